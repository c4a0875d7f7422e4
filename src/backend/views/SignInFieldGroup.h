#pragma once

#include "design/inputs/TextField.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {

// One labelled text field of the sign-in steps: a label row (the label, and a one-line hint at the trailing end)
// over the field. The field is made anew when its look changes (placeholder, symbol, kind), keeping its text and
// focus binding. Return in the field runs the group's Return action, when it has one.
class SignInFieldGroup : public QWidget {
 public:
  SignInFieldGroup(QColor labelColor, QColor hintColor, QWidget* parent = nullptr);

  // Sets the label, the hint (empty: none) and the field; the field is rebuilt only when its options differ.
  void configure(const QString& label, const QString& hint, VornFoundation::TextFieldOptions options);
  void setReturnAction(std::function<void()> action) { m_returnAction = std::move(action); }

  VornFoundation::TextField* field() const { return m_field; }
  QLabel* label() const { return m_label; }
  QLabel* hint() const { return m_hint; }

 private:
  QLabel* m_label;
  QLabel* m_hint;
  VornFoundation::TextField* m_field = nullptr;
  std::function<void()> m_returnAction;
};

}  // namespace vorn
