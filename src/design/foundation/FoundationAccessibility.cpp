#include "design/foundation/FoundationAccessibility.h"

#include "design/foundation/PresenceTransition.h"

#include "platform/ProcessKeeps.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace vorn::VornFoundation {
namespace {

const char* const kHiddenProperty = "accessibilityHidden";
const char* const kAbsentProperty = "accessibilityAbsent";
// On a container that keeps the keyboard itself: its current item (a QPointer<QWidget>).
const char* const kFocusItemProperty = "accessibilityFocusItem";
// On a widget whose own focus is told as its focus child's.
const char* const kFocusThroughItemProperty = "accessibilityFocusThroughItem";

QWidget* focusItemOf(const QWidget* container) {
  return container ? container->property(kFocusItemProperty).value<QPointer<QWidget>>().data() : nullptr;
}

// The container whose current item `widget` is, when one of its ancestors names it so.
const QWidget* focusContainerOf(const QWidget* widget) {
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    if (focusItemOf(up) == widget) return up;
    if (up->isWindow()) break;
  }
  return nullptr;
}

// Text and list widgets keep Qt's own interfaces (their text and selection) whatever value is attached to them.
bool keepsQtAccessibility(const QObject* object) {
  return qobject_cast<const QAbstractScrollArea*>(object) || qobject_cast<const QLineEdit*>(object) ||
         qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object);
}

// A value set as a dynamic property counts as much as a declared one: a control's trigger that is a plain button
// with its value attached would otherwise report none.
bool declaresFoundationAccessibility(const QObject* object) {
  if (!object) return false;
  if (object->metaObject()->indexOfProperty("accessibilityValue") >= 0 || object->property(kHiddenProperty).isValid())
    return true;
  return object->property("accessibilityValue").isValid() && !keepsQtAccessibility(object);
}

QStringList itemNames(const QWidget* widget) { return widget->property("accessibilityItems").toStringList(); }

// One of the choices a control lists in `accessibilityItems`: a radio button that a press chooses.
class FoundationAccessibleItem final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  FoundationAccessibleItem(QWidget* control, int index) : m_control(control), m_index(index) {}

  bool isValid() const override { return m_control && m_index < itemNames(m_control).size(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name && isValid() ? itemNames(m_control).at(m_index) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!m_control) return {};
    QRect inControl;
    QMetaObject::invokeMethod(m_control.data(), "accessibilityItemRect", Q_RETURN_ARG(QRect, inControl),
                              Q_ARG(int, m_index));
    inControl = inControl.intersected(m_control->rect());
    return QRect(m_control->mapToGlobal(inControl.topLeft()), inControl.size());
  }
  QAccessible::Role role() const override { return QAccessible::RadioButton; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!m_control) {
      state.invalid = true;
      return state;
    }
    state.checkable = true;
    state.checked = m_control->property("accessibilitySelectedItem").toInt() == m_index;
    state.disabled = !m_control->isEnabled();
    state.invisible = !m_control->isVisible();
    state.offscreen = rect().isEmpty();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !m_control || !m_control->isEnabled()) return;
    QMetaObject::invokeMethod(m_control.data(), "selectAccessibilityItem", Q_ARG(int, m_index));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QWidget> m_control;
  int m_index;
};

bool carriesNumber(const QWidget* widget) {
  return widget->metaObject()->indexOfProperty("accessibilityNumericValue") >= 0;
}

class FoundationAccessibleWidget final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit FoundationAccessibleWidget(QWidget* widget) : QAccessibleWidget(widget, roleFor(widget)) {}
  ~FoundationAccessibleWidget() override {
    for (const QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
  }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name:
        return widget()->accessibleName();
      case QAccessible::Description: {
        // The bridge reads no value text from a combo box that is not Qt's own: its value leads the description.
        const QString hint = widget()->accessibleDescription();
        if (role() != QAccessible::ComboBox) return hint;
        const QString value = widget()->property("accessibilityValue").toString();
        if (value.isEmpty() || hint.isEmpty()) return value.isEmpty() ? hint : value;
        return value + QStringLiteral(". ") + hint;
      }
      case QAccessible::Value:
        return widget()->property("accessibilityValue").toString();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && carriesNumber(widget())) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return widget()->property("accessibilityNumericValue"); }
  void setCurrentValue(const QVariant& value) override {
    if (!widget()->isEnabled()) return;
    QMetaObject::invokeMethod(widget(), "setAccessibilityNumericValue", Q_ARG(double, value.toDouble()));
  }
  QVariant maximumValue() const override { return widget()->property("accessibilityMaximum"); }
  QVariant minimumValue() const override { return widget()->property("accessibilityMinimum"); }
  QVariant minimumStepSize() const override { return widget()->property("accessibilityStep"); }

  // A control's listed items come first, then its child widgets.
  int childCount() const override {
    return isHidden() ? 0 : static_cast<int>(itemNames(widget()).size()) + QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    if (isHidden() || index < 0) return nullptr;
    const int items = static_cast<int>(itemNames(widget()).size());
    return index < items ? item(index) : QAccessibleWidget::child(index - items);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (isHidden()) return -1;
    const int items = static_cast<int>(itemNames(widget()).size());
    for (int i = 0; i < items; ++i) {
      if (m_items.size() > i && QAccessible::accessibleInterface(m_items.at(i)) == child) return i;
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : widgetIndex + items;
  }

  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    if (isHidden()) result.invisible = true;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button && button->isCheckable()) {
      result.checkable = true;
      result.checked = button->isChecked();
    }
    if (widget()->property("accessibilitySelected").toBool()) {
      result.selectable = true;
      result.selected = true;
    }
    // The current item of a container that keeps the keyboard has the focus while the container has it.
    if (const QWidget* container = focusContainerOf(widget())) {
      result.focusable = true;
      result.focused = container->hasFocus();
    }
    return result;
  }

  QAccessibleInterface* focusChild() const override {
    if (widget()->hasFocus()) {
      QWidget* item = focusItemOf(widget());
      if (item && item->isVisible()) return QAccessible::queryAccessibleInterface(item);
    }
    return QAccessibleWidget::focusChild();
  }

  QStringList actionNames() const override {
    QStringList names;
    if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
      names << pressAction();
      if (button->isCheckable()) names << toggleAction();
    }
    if (widget()->property("accessibilityAdjustable").toBool()) names << increaseAction() << decreaseAction();
    names << widget()->property("accessibilityActionNames").toStringList();
    return names;
  }

  void doAction(const QString& name) override {
    if (!widget()->isEnabled()) return;
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if ((name == pressAction() || (name == toggleAction() && button && button->isCheckable())) && button) {
      button->click();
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

  QAccessibleInterface* item(int index) const {
    while (m_items.size() <= index) {
      m_items.append(QAccessible::registerAccessibleInterface(
          new FoundationAccessibleItem(widget(), static_cast<int>(m_items.size()))));
    }
    return QAccessible::accessibleInterface(m_items.at(index));
  }

  // Item elements by index, made when first asked for; an index past the current items reports itself invalid.
  mutable QList<QAccessible::Id> m_items;

  static QAccessible::Role roleFor(QWidget* widget) {
    const QVariant role = widget->property("accessibilityRole");
    // A button takes another role only as a combo box (a picker's trigger).
    if (qobject_cast<QAbstractButton*>(widget) &&
        !(role.isValid() && role.toInt() == int(QAccessible::ComboBox))) {
      return QAccessible::Button;
    }
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::Client;
  }
};

// A scroll area as Qt presents it (its viewport, then the containers of the scroll bars that show and the corner
// widget that shows), answering only for an index it has. Qt 6.4's own interface reads its list at whatever index
// it is asked for, and a screen reader asks by the count it read before walking the viewport's contents: a scroll
// bar that hid meanwhile (a page that shrank, a window that closed) had it read past the list's end and take what
// lay there for a widget. The scroll areas Qt gives other interfaces (item views, text editors, the MDI area) keep
// them.
class FoundationAccessibleScrollArea final : public QAccessibleWidget {
 public:
  explicit FoundationAccessibleScrollArea(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

  static bool serves(const QObject* object) {
    return qobject_cast<const QAbstractScrollArea*>(object) && !qobject_cast<const QAbstractItemView*>(object) &&
           !qobject_cast<const QTextEdit*>(object) && !qobject_cast<const QPlainTextEdit*>(object) &&
           !qobject_cast<const QMdiArea*>(object);
  }

  bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }
  int childCount() const override { return static_cast<int>(parts().size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList shown = parts();
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(parts().indexOf(static_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!area()->isVisible()) return nullptr;
    for (QWidget* part : parts()) {
      if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
        return QAccessible::queryAccessibleInterface(part);
    }
    return nullptr;
  }

 private:
  QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }

  QWidgetList parts() const {
    QWidgetList shown;
    if (QWidget* viewport = area()->viewport()) shown.append(viewport);
    for (const QScrollBar* bar : {area()->horizontalScrollBar(), area()->verticalScrollBar()}) {
      if (bar && bar->isVisible() && bar->parentWidget()) shown.append(bar->parentWidget());
    }
    if (QWidget* corner = area()->cornerWidget(); corner && corner->isVisible()) shown.append(corner);
    return shown;
  }
};

// The application as assistive technology sees it: its windows, then the popup menus open now. Qt leaves popups out
// of the application's children while it names the application as their parent, so a screen reader walking down
// from the application would never meet an open context menu.
class FoundationAccessibleApplication final : public QAccessibleApplication {
 public:
  int childCount() const override { return QAccessibleApplication::childCount() + int(openMenus().size()); }
  QAccessibleInterface* child(int index) const override {
    const int windows = QAccessibleApplication::childCount();
    if (index < windows) return QAccessibleApplication::child(index);
    const QList<QWidget*> menus = openMenus();
    return index - windows < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index - windows)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child && child->object() && child->object()->isWidgetType()) {
      const int at = int(openMenus().indexOf(static_cast<QWidget*>(child->object())));
      if (at >= 0) return QAccessibleApplication::childCount() + at;
    }
    return QAccessibleApplication::indexOfChild(child);
  }

 private:
  static QList<QWidget*> openMenus() {
    QList<QWidget*> menus;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->windowType() == Qt::Popup && qobject_cast<QMenu*>(widget)) menus << widget;
    }
    return menus;
  }
};

// A widget that is only a picture laid over a view for a moment: it answers nothing, so nothing of it is told.
class AbsentAccessibleWidget final : public QAccessibleWidget {
 public:
  explicit AbsentAccessibleWidget(QWidget* widget) : QAccessibleWidget(widget) {}
  bool isValid() const override { return false; }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* foundationAccessibleFactory(const QString&, QObject* object) {
  if (object == qApp && qobject_cast<QApplication*>(object)) return new FoundationAccessibleApplication;
  if (!object->isWidgetType()) return nullptr;
  if (object->property(kAbsentProperty).toBool()) return new AbsentAccessibleWidget(static_cast<QWidget*>(object));
  if (!declaresFoundationAccessibility(object)) {
    return FoundationAccessibleScrollArea::serves(object)
               ? new FoundationAccessibleScrollArea(static_cast<QAbstractScrollArea*>(object))
               : nullptr;
  }
  return new FoundationAccessibleWidget(static_cast<QWidget*>(object));
}

bool tellsFocusThroughItem(const QObject* object) {
  return object && object->isWidgetType() &&
         (object->property(kFocusItemProperty).isValid() || object->property(kFocusThroughItemProperty).toBool());
}

// The element last told to have the focus, while the keyboard stays in the window it was told in.
QAccessible::Id s_toldFocus = 0;

// The widget holding the keyboard untold while a change passes through it (passKeyboardThrough()).
QPointer<QWidget> s_passingThrough;

// The widget whose focus is told once the event that gave it is handled (tellFocusOnceHandled()).
QPointer<QWidget> s_focusTellingHeld;

// Whether a focus event is the holder's, which is not told; one of another widget of its window ends the passing.
bool isPassingThrough(const QAccessibleEvent* event) {
  if (!s_passingThrough) return false;
  const QObject* object = event->object();
  if (object == s_passingThrough) return true;
  if (object && object->isWidgetType() && static_cast<const QWidget*>(object)->window() == s_passingThrough->window()) {
    s_passingThrough = nullptr;
  }
  return false;
}

// Whether a view hidden from assistive technology holds the widget (the view's own changes, as it is hidden, are
// told).
bool liesInAccessibilityHidden(const QWidget* widget) {
  for (const QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
    if (holder->property(kHiddenProperty).toBool()) return true;
    if (holder->isWindow()) break;
  }
  return false;
}

void tellPlatform(QAccessibleEvent* event, QAccessible::UpdateHandler self) {
  // The platform's bridge is reached only with no handler installed.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(self);
}

// Every change told to assistive technology passes here. A widget that keeps the keyboard on a current element is
// told through it, and an element told again to have the focus while nothing else was told in between is not told
// twice: Qt tells a widget's focus as the keyboard reaches it, and the widget tells its current element after it.
void tellAccessibilityUpdate(QAccessibleEvent* event) {
  switch (event->type()) {
    // A menu or a dialog told in between takes the screen reader's attention: the element the keyboard comes back
    // to after it is told again, though it was the last told.
    case QAccessible::PopupMenuStart:
    case QAccessible::PopupMenuEnd:
    case QAccessible::MenuStart:
    case QAccessible::MenuEnd:
    case QAccessible::DialogStart:
    case QAccessible::DialogEnd:
      s_toldFocus = 0;
      break;
    default:
      break;
  }
  // A view let go of for good is gone for a screen reader from then on, though it waits for its deletion: what it
  // would be told of it (each part stopping to show as it is hidden, the names a closing view clears) it would ask
  // about once the parts are gone.
  if (const QObject* object = event->object(); object && object->isWidgetType() &&
                                                 isLetGo(static_cast<const QWidget*>(object))) {
    return;
  }
  if (event->type() == QAccessible::Focus && s_focusTellingHeld && event->object() == s_focusTellingHeld) return;
  if (event->type() != QAccessible::Focus) {
    // Nor is anything told of what lies in a view hidden from assistive technology (the editor's section not in
    // front): a screen reader cannot reach it, and what it builds and throws away there (a loading card) it would
    // ask about once gone.
    if (const QObject* object = event->object(); object && object->isWidgetType() &&
                                                   liesInAccessibilityHidden(static_cast<const QWidget*>(object))) {
      return;
    }
    return tellPlatform(event, tellAccessibilityUpdate);
  }
  if (isPassingThrough(event)) return;
  QAccessibleInterface* told = event->accessibleInterface();
  if (!told) return tellPlatform(event, tellAccessibilityUpdate);
  if (event->child() < 0 && tellsFocusThroughItem(event->object())) {
    if (QAccessibleInterface* item = told->focusChild(); item && item != told && item->isValid()) told = item;
  }
  const QAccessible::Id id = QAccessible::uniqueId(told);
  if (id == s_toldFocus) return;
  s_toldFocus = id;
  if (told == event->accessibleInterface()) return tellPlatform(event, tellAccessibilityUpdate);
  QAccessibleEvent throughItem(told, QAccessible::Focus);
  tellPlatform(&throughItem, tellAccessibilityUpdate);
}

}  // namespace

void installAccessibilityFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(foundationAccessibleFactory);
    QAccessible::installUpdateHandler(tellAccessibilityUpdate);
    // A test that starts as a fresh process would finds no element told already.
    processkeeps::add([] {
      s_toldFocus = 0;
      s_passingThrough = nullptr;
      s_focusTellingHeld = nullptr;
    });
    // Another window active, or none: the focus in the window the keyboard comes back to is told again.
    if (qApp) QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [] { s_toldFocus = 0; });
    return true;
  }();
  Q_UNUSED(installed);
}

void keepOffAccessibility(QWidget* widget) {
  installAccessibilityFactory();
  widget->setProperty(kAbsentProperty, true);
}

void setAccessibilityHidden(QWidget* widget, bool hidden) {
  installAccessibilityFactory();
  widget->setProperty(kHiddenProperty, hidden);
  // A view let go of for good (one played out before its deletion) is not told about: it is gone by the time a
  // screen reader told of its children asks about it.
  if (QAccessible::isActive() && !isLetGo(widget)) {
    QAccessibleEvent reorder(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
}

bool isInSight(const QWidget* widget) {
  if (!widget || !widget->isVisible()) return false;
  for (const QWidget* holder = widget; holder; holder = holder->parentWidget()) {
    if (holder->property(kHiddenProperty).toBool()) return false;
    if (holder->isWindow()) break;
  }
  return true;
}

void announceAccessibleValue(QWidget* widget, const QVariant& value) {
  if (!widget || !QAccessible::isActive()) return;
  QAccessibleValueChangeEvent changed(widget, value);
  QAccessible::updateAccessibility(&changed);
  if (widget->property("accessibilityRole").toInt() == int(QAccessible::ComboBox)) {
    QAccessibleEvent described(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
  }
}

void setAccessibleFocusItem(QWidget* container, QWidget* item) {
  if (!container) return;
  installAccessibilityFactory();
  QWidget* was = focusItemOf(container);
  container->setProperty(kFocusItemProperty, QVariant::fromValue(QPointer<QWidget>(item)));
  if (item != was) announceAccessibleFocusItem(container);
}

void announceAccessibleFocusItem(QWidget* container) {
  if (!container || !QAccessible::isActive() || !container->hasFocus()) return;
  QWidget* item = focusItemOf(container);
  if (!item || !item->isVisible()) return;
  QAccessibleInterface* current = QAccessible::queryAccessibleInterface(item);
  if (!current) return;
  QAccessibleEvent focus(current, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

void tellFocusThroughCurrentItem(QWidget* container) {
  installAccessibilityFactory();
  container->setProperty(kFocusThroughItemProperty, true);
}

bool handKeyboardOut(QWidget* layer, QWidget* to) {
  QWidget* focus = QApplication::focusWidget();
  if (!layer || !focus || !(focus == layer || layer->isAncestorOf(focus)) || !isInSight(to)) return false;
  to->setFocus(Qt::OtherFocusReason);
  return to->hasFocus();
}

void tellFocusOnceHandled(QWidget* widget) {
  if (!widget) return;
  installAccessibilityFactory();
  s_focusTellingHeld = widget;
  QMetaObject::invokeMethod(
      widget,
      [widget] {
        if (s_focusTellingHeld != widget) return;
        s_focusTellingHeld = nullptr;
        if (!widget->hasFocus() || !QAccessible::isActive()) return;
        QAccessibleEvent told(widget, QAccessible::Focus);
        QAccessible::updateAccessibility(&told);
      },
      Qt::QueuedConnection);
}

bool passKeyboardThrough(QWidget* layer, QWidget* holder) {
  // The window's own focus widget: a dialog of its own may have the keyboard now, or none be active, and the window
  // gets it back there.
  QWidget* focus = layer ? layer->window()->focusWidget() : nullptr;
  if (!focus || !(focus == layer || layer->isAncestorOf(focus)) || !isInSight(holder)) return false;
  installAccessibilityFactory();
  s_passingThrough = holder;
  holder->setFocus(Qt::OtherFocusReason);
  return true;
}

void tellFocusAgain(QWidget* widget) {
  if (!widget || !QAccessible::isActive()) return;
  installAccessibilityFactory();
  s_toldFocus = 0;
  QAccessibleEvent focus(widget, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

void setAccessibility(QWidget* widget, const QString& identifier, const QString& label, const QString& hint) {
  installAccessibilityFactory();
  widget->setObjectName(identifier);
  // Only a change is told: a screen reader asks again for what it is told changed.
  if (widget->accessibleName() != label) widget->setAccessibleName(label);
  if (widget->accessibleDescription() != hint) widget->setAccessibleDescription(hint);
}

}  // namespace vorn::VornFoundation
