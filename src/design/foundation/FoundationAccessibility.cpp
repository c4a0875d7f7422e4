#include "design/foundation/FoundationAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace vorn::VornFoundation {
namespace {

bool declaresFoundationAccessibility(const QObject* object) {
  return object && object->metaObject()->indexOfProperty("accessibilityValue") >= 0;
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

  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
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

void setAccessibility(QWidget* widget, const QString& identifier, const QString& label, const QString& hint) {
  widget->setObjectName(identifier);
  widget->setAccessibleName(label);
  widget->setAccessibleDescription(hint);
}

}  // namespace vorn::VornFoundation
