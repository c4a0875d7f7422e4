/*
 * Turns parameter values into the texts shown for them and reads typed numbers back. displayText()
 * chooses by the shape's kind: number shapes go through numberText(), which picks clock, plain,
 * grouped or "%g" form, while seeds skip the field's unit and are grouped directly. Whole-number
 * forms are used only when the number converts to a 64-bit integer; otherwise formatGeneral writes
 * it.
 */
#include "generation/GenerationPropertyText.h"

#include "platform/CLocaleNumber.h"

#include <cmath>

namespace vorn::GenerationPropertyText {
namespace {

const QString& autoText() {
  static const QString text = QStringLiteral("Auto");
  return text;
}

std::optional<double> numberOf(const GenerationPropertyValue& value) {
  if (const double* number = std::get_if<double>(&value.value)) return *number;
  if (const qint64* number = std::get_if<qint64>(&value.value)) return static_cast<double>(*number);
  return std::nullopt;
}

const QString* textOf(const GenerationPropertyValue& value) { return std::get_if<QString>(&value.value); }

QString nonEmptyTextOrAuto(const GenerationPropertyValue& value) {
  const QString* text = textOf(value);
  return text && !text->isEmpty() ? *text : autoText();
}

}  // namespace

std::optional<double> parseNumber(QStringView text) { return parseCLocaleNumber(text, OutOfRangeNumbers::reject); }

QString displayText(const std::optional<GenerationPropertyValue>& value, const CanonicalField& field,
                    const GenerationPropertyShape& shape) {
  if (!value) return autoText();
  switch (shape.kind()) {
    case GenerationPropertyShape::Kind::fixed:
      if (const QString* text = textOf(*value)) return *text;
      // The kind was just matched, so as<Fixed>() can't be null here.
      return shape.as<GenerationPropertyShape::Fixed>()->option;
    case GenerationPropertyShape::Kind::options:
    case GenerationPropertyShape::Kind::ratios:
    case GenerationPropertyShape::Kind::shortText:
    case GenerationPropertyShape::Kind::longText:
      return nonEmptyTextOrAuto(*value);
    case GenerationPropertyShape::Kind::discreteNumbers:
    case GenerationPropertyShape::Kind::rangedNumber:
    case GenerationPropertyShape::Kind::freeNumber:
      if (const std::optional<double> number = numberOf(*value)) return numberText(*number, field);
      return autoText();
    case GenerationPropertyShape::Kind::toggle: {
      // A value that is not a bool gives a null pointer, which reads as off.
      const bool* flag = std::get_if<bool>(&value->value);
      return flag && *flag ? QStringLiteral("On") : QStringLiteral("Off");
    }
    case GenerationPropertyShape::Kind::seed:
      if (textOf(*value)) return nonEmptyTextOrAuto(*value);
      if (const double* number = std::get_if<double>(&value->value)) return seedText(*number);
      // An integer seed is grouped without passing through double, which would round digits beyond
      // 2^53.
      if (const qint64* number = std::get_if<qint64>(&value->value)) return groupedIntegerText(*number);
      return autoText();
  }
  return autoText();
}

bool usesClock(const CanonicalField& field) {
  // An absent unit compares unequal to "seconds". A max of exactly 90 still shows plain numbers.
  return field.unit == QLatin1StringView("seconds") && field.max && *field.max > 90;
}

QString numberText(double number, const CanonicalField& field) {
  if (usesClock(field)) {
    // Rounded before the split into minutes, so 119.6 becomes 120 and shows 2:00, never 1:60.
    if (const std::optional<qint64> seconds = exactInt64(std::round(number))) return clockText(*seconds);
    return formatGeneral(number);
  }
  // A nan is unequal to itself and leaves here; an infinity equals its own rounding and is caught
  // by the integer conversion below.
  if (number != std::round(number)) return formatGeneral(number);
  const std::optional<qint64> whole = exactInt64(number);
  if (!whole) return formatGeneral(number);
  // Both limits are exclusive, so -10000 is grouped just as 10000 is.
  if (*whole > -10000 && *whole < 10000) return QString::number(*whole);
  return groupedIntegerText(*whole);
}

QString clockText(qint64 seconds) {
  const qint64 minutes = seconds / 60;
  const qint64 rest = seconds % 60;
  // printf "%02d": at least two characters, the sign counting as one.
  QString restText = QString::number(rest);
  // 125 seconds give 2 and 5, and the padding makes 2:05 out of 2:5.
  if (restText.size() < 2) restText.prepend(QLatin1Char('0'));
  return QString::number(minutes) + QLatin1Char(':') + restText;
}

QString groupedIntegerText(qint64 number) {
  // The magnitude as unsigned, so that the most negative number has one too.
  const quint64 magnitude = number < 0 ? 0 - static_cast<quint64>(number) : static_cast<quint64>(number);
  const QString digits = QString::number(magnitude);
  QString text;
  if (number < 0) text.append(QLatin1Char('-'));
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // Counts the digits left, this one included. For 1234567 a space goes in before the 2 (6 left)
    // and the 5 (3 left); the test on `i` keeps 123456 from starting with a space.
    const qsizetype following = digits.size() - i;
    if (i > 0 && following % 3 == 0) text.append(QChar(kThinSpace));
    text.append(digits.at(i));
  }
  return text;
}

QString seedText(double seed) {
  if (const std::optional<qint64> whole = exactInt64(std::trunc(seed))) return groupedIntegerText(*whole);
  return formatGeneral(seed);
}

std::optional<QString> unitSuffix(const std::optional<QString>& unit) {
  if (!unit || unit->isEmpty()) return std::nullopt;
  if (*unit == QLatin1StringView("seconds")) return QStringLiteral("s");
  return *unit;
}

}  // namespace vorn::GenerationPropertyText
