#include "design/foundation/FoundationAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace vorn::VornFoundation {
namespace {

const char* const kHiddenProperty = "accessibilityHidden";

bool declaresFoundationAccessibility(const QObject* object) {
  return object && (object->metaObject()->indexOfProperty("accessibilityValue") >= 0 ||
                    object->property(kHiddenProperty).isValid());
}

class FoundationAccessibleWidget final : public QAccessibleWidget {
 public:
  explicit FoundationAccessibleWidget(QWidget* widget) : QAccessibleWidget(widget, roleFor(widget)) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return widget()->accessibleName();
      case QAccessible::Description:
        return widget()->accessibleDescription();
      case QAccessible::Value:
        return widget()->property("accessibilityValue").toString();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  int childCount() const override { return isHidden() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return isHidden() ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return isHidden() ? -1 : QAccessibleWidget::indexOfChild(child);
  }

  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    if (isHidden()) result.invisible = true;
    if (widget()->property("accessibilitySelected").toBool()) {
      result.selectable = true;
      result.selected = true;
    }
    return result;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (qobject_cast<QAbstractButton*>(widget())) names << pressAction();
    if (widget()->property("accessibilityAdjustable").toBool()) names << increaseAction() << decreaseAction();
    names << widget()->property("accessibilityActionNames").toStringList();
    return names;
  }

  void doAction(const QString& name) override {
    if (!widget()->isEnabled()) return;
    if (name == pressAction()) {
      if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
    } else if (name == increaseAction()) {
      QMetaObject::invokeMethod(widget(), "accessibilityIncrement");
    } else if (name == decreaseAction()) {
      QMetaObject::invokeMethod(widget(), "accessibilityDecrement");
    } else if (widget()->property("accessibilityActionNames").toStringList().contains(name)) {
      QMetaObject::invokeMethod(widget(), "performAccessibilityAction", Q_ARG(QString, name));
    }
  }

 private:
  bool isHidden() const { return widget()->property(kHiddenProperty).toBool(); }

  static QAccessible::Role roleFor(QWidget* widget) {
    if (qobject_cast<QAbstractButton*>(widget)) return QAccessible::Button;
    const QVariant role = widget->property("accessibilityRole");
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::Client;
  }
};

QAccessibleInterface* foundationAccessibleFactory(const QString&, QObject* object) {
  if (!object->isWidgetType() || !declaresFoundationAccessibility(object)) return nullptr;
  return new FoundationAccessibleWidget(static_cast<QWidget*>(object));
}

}  // namespace

void installAccessibilityFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(foundationAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

void setAccessibilityHidden(QWidget* widget, bool hidden) {
  installAccessibilityFactory();
  widget->setProperty(kHiddenProperty, hidden);
  if (QAccessible::isActive()) {
    QAccessibleEvent reorder(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
}

void setAccessibility(QWidget* widget, const QString& identifier, const QString& label, const QString& hint) {
  widget->setObjectName(identifier);
  widget->setAccessibleName(label);
  widget->setAccessibleDescription(hint);
}

}  // namespace vorn::VornFoundation
