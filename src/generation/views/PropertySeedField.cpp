/*
 * Lets a seed be typed or drawn at random, and reports it through one callback. Typed text goes
 * through commit on Return or on a focus loss, and is reported without being rewritten; a draw
 * replaces the text first and then reports the number directly, without parsing it back. The
 * starting value is used once, in the constructor, so later options change the slug and the
 * callback but not the text.
 */
#include "generation/views/PropertySeedField.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/GenerationPropertyText.h"
#include "generation/views/PropertySymbolButton.h"
#include "platform/CLocaleNumber.h"

#include <QLineEdit>
#include <QRandomGenerator>

#include <cmath>

namespace vorn {
namespace {

constexpr int kSeedTextPadding = 12;
// The bound is exclusive: draws run from 0 to 999999999, which fits quint32 and is held exactly by
// a double.
constexpr quint32 kSeedLimit = 1000000000;

const VornTypography::Role kSeedRole{VornTypography::Family::system,         13,    VornTypography::Weight::regular,
                                     VornTypography::TextStyle::subheadline, false, true};

}  // namespace

PropertySeedField::PropertySeedField(PropertySeedFieldOptions options, QWidget* parent)
    : PropertyFramedField(PropertyFieldBackground::Motion::eased, parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)),
      m_reroll(new PropertySymbolButton(QStringLiteral("die.face.5"), 12, Palette::textSecondary(),
                                        QSize(int(kButtonWidth), int(kHeight)), this)) {
  setFixedHeight(int(kHeight));
  preparePropertyLineEdit(m_lineEdit, kSeedRole.font());
  // Shown by the line edit while its text is empty, which is also how a field without a starting
  // seed begins.
  m_lineEdit->setPlaceholderText(QStringLiteral("Auto"));
  m_lineEdit->setText(startText(m_options.value));
  watchFocus(m_lineEdit, [this] { commit(); });
  connect(m_lineEdit, &QLineEdit::returnPressed, this, &PropertySeedField::commit);
  connect(m_reroll, &QAbstractButton::clicked, this, &PropertySeedField::reroll);
  apply();
}

QString PropertySeedField::startText(const std::optional<double>& seed) {
  if (!seed) return {};
  // A seed of 12.7 starts as "12". This affects the text alone; the stored option keeps its
  // fraction.
  return wholeNumberText(std::trunc(*seed));
}

void PropertySeedField::setOptions(PropertySeedFieldOptions options) {
  m_options = std::move(options);
  apply();
}

void PropertySeedField::apply() {
  VornFoundation::setAccessibility(m_lineEdit, QStringLiteral("generation-property-seed-") + m_options.slug,
                                   QStringLiteral("Seed"));
  VornFoundation::setAccessibility(m_reroll, QStringLiteral("generation-property-seed-reroll-") + m_options.slug,
                                   QStringLiteral("Re-roll seed"));
}

QString PropertySeedField::draft() const { return m_lineEdit->text(); }

void PropertySeedField::commit() {
  // White space is dropped first, so a grouped number such as "1 000" is read as 1000. No bounds
  // are applied, and kSeedLimit does not restrict typed seeds.
  const std::optional<double> seed = GenerationPropertyText::parseNumber(withoutWhiteSpace(draft()));
  if (seed && m_options.onCommit) m_options.onCommit(*seed);
}

void PropertySeedField::reroll() {
  const quint32 seed = QRandomGenerator::system()->bounded(kSeedLimit);
  // The text is set before the callback, so draft() already matches the reported seed when the
  // callback runs.
  m_lineEdit->setText(QString::number(seed));
  if (m_options.onCommit) m_options.onCommit(double(seed));
}

QSize PropertySeedField::sizeHint() const { return QSize(int(kButtonWidth + 140), int(kHeight)); }
QSize PropertySeedField::minimumSizeHint() const { return QSize(int(kButtonWidth + 60), int(kHeight)); }

void PropertySeedField::resizeEvent(QResizeEvent*) {
  // At width 200 the button takes the last 46, from 154, and the editor gets 154 - 24 = 130
  // starting at 12. Below 46 the button stays at 0 instead of moving off the left edge.
  const int fieldWidth = std::max(width() - int(kButtonWidth), 0);
  m_lineEdit->setGeometry(kSeedTextPadding, 0, std::max(fieldWidth - 2 * kSeedTextPadding, 0), int(kHeight));
  m_reroll->move(fieldWidth, 0);
}

}  // namespace vorn
