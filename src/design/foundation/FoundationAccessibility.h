#pragma once

#include <QString>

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
// A QAccessible factory serves every widget that declares `accessibilityValue`; controls call
// installAccessibilityFactory() when they are made, so nothing else has to.
void installAccessibilityFactory();

// Hides a widget that stays on screen (a transparent, inert section kept alive) from assistive technology: it
// reports itself invisible and without children until shown again. Installs the factory itself.
void setAccessibilityHidden(QWidget* widget, bool hidden);

// Convenience for controls: objectName, accessibleName and accessibleDescription at once.
void setAccessibility(QWidget* widget, const QString& identifier, const QString& label, const QString& hint = {});

}  // namespace vorn::VornFoundation
