/*
 * Puts one line edit on the eased frame and passes each change of its text straight to the
 * caller's callback. The callback and slug live in the stored options, which setOptions replaces
 * as a whole while the line edit keeps its text.
 */
#include "generation/views/PropertyLineField.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Typography.h"

#include <QLineEdit>

namespace vorn {
namespace {

constexpr int kLineTextPadding = 12;

}  // namespace

PropertyLineField::PropertyLineField(PropertyLineFieldOptions options, QWidget* parent)
    : PropertyFramedField(PropertyFieldBackground::Motion::eased, parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)) {
  setFixedHeight(int(kHeight));
  preparePropertyLineEdit(m_lineEdit, VornTypography::system13.font());
  m_lineEdit->setText(m_options.draft);
  // No focus-loss callback is given, since each change has already been reported by the time the
  // focus leaves.
  watchFocus(m_lineEdit);
  // Connected after the start text is in, so that only the person's changes are reported.
  connect(m_lineEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Looked up at the time of the change, so a callback set later through setOptions is used
    // without a new connection.
    if (m_options.onCommit) m_options.onCommit(text);
  });
  apply();
}

void PropertyLineField::setOptions(PropertyLineFieldOptions options) {
  m_options = std::move(options);
  apply();
}

void PropertyLineField::apply() {
  VornFoundation::setAccessibility(m_lineEdit, QStringLiteral("generation-property-text-") + m_options.slug,
                                   m_options.slug + QStringLiteral(" text"));
}

QString PropertyLineField::draft() const { return m_lineEdit->text(); }

QSize PropertyLineField::sizeHint() const { return QSize(200, int(kHeight)); }
QSize PropertyLineField::minimumSizeHint() const { return QSize(2 * kLineTextPadding + 20, int(kHeight)); }

void PropertyLineField::resizeEvent(QResizeEvent*) {
  // The padding is taken from both sides, and a widget narrower than 24 gives the editor width 0
  // instead of a negative one.
  m_lineEdit->setGeometry(kLineTextPadding, 0, std::max(width() - 2 * kLineTextPadding, 0), int(kHeight));
}

}  // namespace vorn
