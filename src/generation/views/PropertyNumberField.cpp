/*
 * Turns a typed draft into a bounded number and offers two buttons that step it. Return, a focus
 * loss and the buttons all read the same draft through parse; commit then only reports, while
 * nudge also rewrites the text. The line edit holds the sole copy of the draft, and the options
 * supply the bounds, step and callback anew at each action, so setOptions takes effect at once.
 */
#include "generation/views/PropertyNumberField.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/GenerationPropertyText.h"
#include "generation/views/PropertySymbolButton.h"
#include "platform/CLocaleNumber.h"

#include <QLineEdit>

#include <cmath>

namespace vorn {
namespace {

const VornTypography::Role kNumberRole{VornTypography::Family::system,         13,    VornTypography::Weight::regular,
                                       VornTypography::TextStyle::subheadline, false, true};

// Either bound may be absent. The maximum is applied last and so wins if the bounds cross: with
// min 10 and max 5, a value of 7 becomes 10 and then 5.
double clamped(double value, const std::optional<double>& min, const std::optional<double>& max) {
  if (min && value <= *min) value = *min;
  if (max && value > *max) value = *max;
  return value;
}

// The draft after a step: the number cut toward zero, or minutes and seconds of it.
QString steppedDraft(double number, bool usesClock) {
  // Cutting toward zero turns 12.7 into 12 and -12.7 into -12. A number outside the 64-bit range
  // has no such integer and takes the general form below, even in a clock field.
  const std::optional<qint64> whole = exactInt64(std::trunc(number));
  if (!whole) return formatGeneral(number);
  if (!usesClock) return QString::number(*whole);
  return GenerationPropertyText::clockText(*whole);
}

}  // namespace

PropertyNumberField::PropertyNumberField(PropertyNumberFieldOptions options, QWidget* parent)
    : PropertyFramedField(PropertyFieldBackground::Motion::immediate, parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)),
      m_minus(new PropertySymbolButton(QStringLiteral("minus"), 11, Palette::textSecondary(),
                                       QSize(int(kButtonWidth), int(kHeight)), this)),
      m_plus(new PropertySymbolButton(QStringLiteral("plus"), 11, Palette::textSecondary(),
                                      QSize(int(kButtonWidth), int(kHeight)), this)) {
  setFixedHeight(int(kHeight));
  preparePropertyLineEdit(m_lineEdit, kNumberRole.font());
  m_lineEdit->setAlignment(Qt::AlignCenter);
  m_lineEdit->setText(m_options.draft);
  // Return and a focus loss are separate triggers, so pressing Return and then leaving the field
  // reports the same draft twice.
  watchFocus(m_lineEdit, [this] { commit(); });
  connect(m_lineEdit, &QLineEdit::returnPressed, this, &PropertyNumberField::commit);
  // The step is read at the click, not captured here, so a step changed through setOptions applies
  // to the next click.
  connect(m_minus, &QAbstractButton::clicked, this, [this] { nudge(-m_options.step); });
  connect(m_plus, &QAbstractButton::clicked, this, [this] { nudge(m_options.step); });
  apply();
}

void PropertyNumberField::setOptions(PropertyNumberFieldOptions options) {
  m_options = std::move(options);
  apply();
}

void PropertyNumberField::apply() {
  VornFoundation::setAccessibility(m_lineEdit, QStringLiteral("generation-property-number-") + m_options.slug, {});
  VornFoundation::setAccessibility(m_minus, QStringLiteral("generation-property-number-minus-") + m_options.slug,
                                   QStringLiteral("Decrease"));
  VornFoundation::setAccessibility(m_plus, QStringLiteral("generation-property-number-plus-") + m_options.slug,
                                   QStringLiteral("Increase"));
}

std::optional<double> PropertyNumberField::parse(const QString& text, bool usesClock) {
  if (usesClock && text.contains(QLatin1Char(':'))) {
    // Empty pieces are dropped before the count, so ":30" leaves one piece and is refused, while
    // "1::30" still leaves two.
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    const std::optional<double> minutes = GenerationPropertyText::parseNumber(pieces.at(0));
    const std::optional<double> seconds = GenerationPropertyText::parseNumber(pieces.at(1));
    if (!minutes || !seconds) return std::nullopt;
    // The seconds are not held below 60: "1:30" gives 90 and "1:90" gives 150.
    return *minutes * 60 + *seconds;
  }
  // A clock field also accepts a text without a colon, which then counts as plain seconds: "90" is
  // 90. White space is removed on this path only; the pieces of a clock text go to parseNumber as
  // they were split.
  return GenerationPropertyText::parseNumber(withoutWhiteSpace(text));
}

QString PropertyNumberField::draft() const { return m_lineEdit->text(); }

void PropertyNumberField::commit() {
  const std::optional<double> number = parse(draft(), m_options.usesClock);
  if (!number) return;
  // With max 10, a draft of "12" reports 10.
  if (m_options.onCommit) m_options.onCommit(clamped(*number, m_options.min, m_options.max));
}

// Picks a starting number, adds the signed step, then applies the bounds. The draft itself is not
// clamped before the step: with max 10 and step 1, minus on "50" gives 49 and then 10.
void PropertyNumberField::nudge(double delta) {
  double next = 0;
  if (const std::optional<double> current = parse(draft(), m_options.usesClock)) {
    next = *current + delta;
    if (m_options.min && next <= *m_options.min) next = *m_options.min;
  } else if (m_options.min) {
    // An unreadable draft steps from min: with min 1 and step 1, plus gives 2, while minus gives 0
    // and is raised back to 1.
    next = *m_options.min + delta;
    if (next <= *m_options.min) next = *m_options.min;
  } else {
    // Without a min the start is 0, so the result is the step itself, negative for minus.
    next = delta;
  }
  if (m_options.max && next > *m_options.max) next = *m_options.max;
  // Tested before the text and the callback are touched, so a sum that overflows leaves both
  // alone.
  if (!std::isfinite(next)) return;
  // The text is replaced before the callback runs, so a callback that asks for draft() sees the
  // new one.
  m_lineEdit->setText(steppedDraft(next, m_options.usesClock));
  if (m_options.onCommit) m_options.onCommit(next);
}

QSize PropertyNumberField::sizeHint() const { return QSize(int(2 * kButtonWidth + 120), int(kHeight)); }
QSize PropertyNumberField::minimumSizeHint() const { return QSize(int(2 * kButtonWidth + 40), int(kHeight)); }

void PropertyNumberField::resizeEvent(QResizeEvent*) {
  m_minus->move(0, 0);
  m_plus->move(width() - int(kButtonWidth), 0);
  // The editor gets what the two buttons leave, 200 - 92 = 108 for a width of 200, and never less
  // than 0.
  m_lineEdit->setGeometry(int(kButtonWidth), 0, std::max(width() - 2 * int(kButtonWidth), 0), int(kHeight));
}

}  // namespace vorn
