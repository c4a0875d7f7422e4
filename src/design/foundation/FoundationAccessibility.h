#pragma once

#include <QString>
#include <QVariant>

class QWidget;

namespace vorn::VornFoundation {

// How the controls of the library reach assistive technology:
// - identifier: the widget's objectName (automation finds controls by it);
// - label: accessibleName; hint: accessibleDescription;
// - value: the Q_PROPERTY `accessibilityValue` (QString), for example "Working" or "42 percent";
// - selected: the Q_PROPERTY `accessibilitySelected` (bool);
// - actions: a QAbstractButton offers "Press"; a widget whose `accessibilityAdjustable` property is true offers
//   increase and decrease, carried out by its invokable `accessibilityIncrement()` / `accessibilityDecrement()`;
//   the names in its `accessibilityActionNames` property (QStringList, for example "Reset to default") are carried
//   out by its invokable `performAccessibilityAction(QString)`;
// - items: a control that offers a few choices side by side lists their names in its `accessibilityItems`
//   property (QStringList) and the chosen one in `accessibilitySelectedItem` (int, -1 for none); each becomes a
//   radio button element of its own, placed at the control's invokable `accessibilityItemRect(int)` (QRect in the
//   control) and chosen with a press through its invokable `selectAccessibilityItem(int)`.
// - numbers: a control that declares `accessibilityNumericValue`, `accessibilityMinimum`, `accessibilityMaximum` and
//   `accessibilityStep` (double properties) carries the value interface, so a screen reader reads and sets the
//   number (a slider); a new number is set through its invokable `setAccessibilityNumericValue(double)`;
// - a control whose `accessibilityRole` is a combo box (a picker's trigger, even a button) tells its value as its
//   description, the form the platform's bridge carries for a combo box; a hint follows the value.
// A QAccessible factory serves every widget that declares `accessibilityValue`; controls call
// installAccessibilityFactory() when they are made, so nothing else has to. The same factory lists the popup menus
// open now among the application's children, where a screen reader walking down from the application meets them,
// and presents the plain scroll areas, answering only for a child index they have (Qt's own reads past its list);
// the application installs it at launch, before assistive technology first asks.
void installAccessibilityFactory();

// Keeps a widget that is only a picture laid over a view for a moment (a motion's former look, a ground under a
// change) off the accessibility bus for good: nothing of it is told, since it is gone before a screen reader told of
// it could ask. Called as it is made, before it is shown. Installs the factory itself.
void keepOffAccessibility(QWidget* widget);

// Hides a widget that stays on screen (a transparent, inert section kept alive) from assistive technology: it
// reports itself invisible and without children until shown again. Installs the factory itself.
void setAccessibilityHidden(QWidget* widget, bool hidden);

// Whether a person and a screen reader meet the widget: it is shown, and no widget holding it is hidden from
// assistive technology (a section out of sight stays on screen, faded out and inert). A view that gives itself the
// keyboard when it is made, shown or laid out does so only where this holds, so the keys never go to what the
// person cannot see.
bool isInSight(const QWidget* widget);

// Tells assistive technology that a control's value changed (a slider's number, a picker's choice); nothing while
// no assistive technology listens.
void announceAccessibleValue(QWidget* widget, const QVariant& value);

// A container that keeps the keyboard itself and moves a drawn current item among the widgets under it (a grid of
// cards, a list of rows) names that item here, none for nothing current: while the container has the focus the item
// reports itself focused and is the container's focus child, and each new item is announced as focused, so a
// screen reader says which one the keys act on. The container declares `accessibilityValue` (the factory serves it)
// and calls announceAccessibleFocusItem() when it takes the focus.
void setAccessibleFocusItem(QWidget* container, QWidget* item);
// Tells assistive technology that the container's current item has the focus; nothing while the container has not
// the focus, has no item shown, or no assistive technology listens.
void announceAccessibleFocusItem(QWidget* container);

// Marks a widget that keeps the keyboard on a current element of its own, one its accessible interface gives as its
// focus child (the canvas's card): as the widget takes the keyboard, assistive technology is told of that element
// rather than of the widget, which a screen reader would say first and then the element after it, for one key. A
// container given items with setAccessibleFocusItem() is told so without it. Installs the factory itself.
void tellFocusThroughCurrentItem(QWidget* container);

// Gives the keyboard to `to` when it is in `layer` and `to` is in sight, before the layer goes: the element a screen
// reader is told of is then the live control, and the layer's parts are not on the way as they go. True when the
// keyboard moved.
bool handKeyboardOut(QWidget* layer, QWidget* to);

// Gives the keyboard to `holder` when the window's own focus widget is in `layer` (the window may have lent the
// keyboard to a dialog of its own, or have none active), for a change that only passes through the holder and ends
// elsewhere (a form whose save dialog took a place, gone once the project it makes opens): the holder's focus is not
// told, not even as its window comes back active and Qt gives the holder the keyboard again, so that the control the
// change ends on is told alone. Once the keyboard has gone on from it in its window, the holder is told as any other.
// True when the keyboard moved.
bool passKeyboardThrough(QWidget* layer, QWidget* holder);

// Tells the focus `widget` has just been given (called as it takes it) once the event that gave it is handled,
// rather than as it came: for a widget that tells its focus as an element of its own, which the same event changes
// (a press on a canvas takes the keyboard, then chooses a card or none). What it tells meanwhile of its own focus is
// held back too; the element current then is told, once.
void tellFocusOnceHandled(QWidget* widget);

// Tells assistive technology once more that `widget` has the focus, though it was the element last told: for a widget
// that keeps the keyboard while what it is changes (a text left editing, now read rather than typed into).
void tellFocusAgain(QWidget* widget);

// Convenience for controls: objectName, accessibleName and accessibleDescription at once.
void setAccessibility(QWidget* widget, const QString& identifier, const QString& label, const QString& hint = {});

}  // namespace vorn::VornFoundation
