/*
 * Keeps the label and hint for the group's lifetime and replaces only the text field under them,
 * carrying the keyboard focus and the Return action over to the new field.
 */
#include "backend/views/SignInFieldGroup.h"

#include "backend/views/AuthViewPieces.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn {
namespace {

// The text and focus bindings are not compared. Options that differ only there count as the same
// look, and configure() keeps the field it has.
bool sameLook(const VornFoundation::TextFieldOptions& a, const VornFoundation::TextFieldOptions& b) {
  return a.placeholder == b.placeholder && a.kind == b.kind && a.systemImage == b.systemImage &&
         a.presentation == b.presentation && a.accessibilityLabel == b.accessibilityLabel &&
         a.accessibilityIdentifier == b.accessibilityIdentifier;
}

}  // namespace

SignInFieldGroup::SignInFieldGroup(QColor labelColor, QColor hintColor, QWidget* parent)
    : QWidget(parent),
      m_label(authLabel({}, VornTypography::system10Semibold, labelColor, this)),
      m_hint(authLabel({}, VornTypography::system9, hintColor, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* labelRow = new QHBoxLayout;
  labelRow->setContentsMargins(0, 0, 0, 0);
  labelRow->setSpacing(12);
  labelRow->addWidget(m_label, 0, Qt::AlignBottom);
  labelRow->addStretch(1);
  labelRow->addWidget(m_hint, 0, Qt::AlignBottom);
  column->addLayout(labelRow);
}

void SignInFieldGroup::configure(const QString& label, const QString& hint, VornFoundation::TextFieldOptions options) {
  m_label->setText(label);
  m_hint->setText(hint);
  m_hint->setVisible(!hint.isEmpty());
  if (m_field && sameLook(m_field->options(), options)) return;
  // Read before the old field is hidden: hiding a widget takes its focus, and the new field could
  // not tell that it should have it.
  const bool hadFocus = m_field && m_field->lineEdit()->hasFocus();
  if (m_field) {
    // The old field may be the one whose edit led here: it leaves the tree now and goes once its handlers return.
    m_field->hide();
    m_field->setParent(nullptr);
    m_field->deleteLater();
  }
  m_field = new VornFoundation::TextField(std::move(options), this);
  static_cast<QVBoxLayout*>(layout())->addWidget(m_field);
  // The action is looked up when Return is pressed, so one set after configure() still runs and
  // survives a rebuild of the field. An empty action does nothing.
  connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (m_returnAction) m_returnAction();
  });
  if (hadFocus) m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

}  // namespace vorn
