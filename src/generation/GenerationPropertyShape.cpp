/*
 * Maps a model parameter's field to the shape that decides how it is edited. of() looks at the key
 * "seed" first and then at the field type, leaving enums and numbers to their own helpers. The
 * enum helper tries each option as a ratio through parse(), which reads both sides with the strict
 * number reader; the number helper counts the possible values and lists them with steppedValues()
 * when they are few.
 */
#include "generation/GenerationPropertyShape.h"

#include "generation/GenerationPropertyText.h"

#include <QSet>

#include <cmath>

namespace vorn {
namespace {

// Text parameters edited on one line; every other text parameter gets the long-text area.
const QSet<QString>& shortTextKeys() {
  static const QSet<QString> keys{QStringLiteral("languageCode"), QStringLiteral("language"),
                                  QStringLiteral("voiceName"),    QStringLiteral("voice"),
                                  QStringLiteral("outputFormat"), QStringLiteral("format")};
  return keys;
}

bool isRatioSeparator(QChar c) { return c == u':' || c == u'x' || c == u'X' || c == QChar(0x00D7); }

// Space, tab and the other space separators; line breaks stay.
QStringView trimmedHorizontally(QStringView text) {
  // Tab is a control character and not in the space separator category, so it is named separately.
  const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  while (!text.isEmpty() && horizontal(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && horizontal(text.back())) text.chop(1);
  return text;
}

GenerationPropertyShape enumShape(const CanonicalField& field) {
  const QList<QString> options = field.options.value_or(QList<QString>());
  if (options.isEmpty()) return GenerationPropertyShape::ShortText{};
  // Tested before the ratios, so a lone "16:9" is fixed and not a list of one ratio.
  if (options.size() == 1) return GenerationPropertyShape::Fixed{options.front()};
  QList<GenerationRatioOption> ratios;
  for (const QString& option : options) {
    if (const std::optional<GenerationRatioOption> ratio = GenerationRatioOption::parse(option)) ratios.append(*ratio);
  }
  // One option that is not a ratio turns the whole list into plain options: "16:9" with "auto"
  // gives Options.
  if (ratios.size() == options.size()) return GenerationPropertyShape::Ratios{ratios};
  return GenerationPropertyShape::Options{options};
}

GenerationPropertyShape numberShape(const CanonicalField& field) {
  const double step = field.step.value_or(1.0);
  // A missing bound leaves nothing to count, so the number is free and keeps the bound it has.
  if (!field.min) return GenerationPropertyShape::FreeNumber{std::nullopt, field.max, step};
  if (!field.max) return GenerationPropertyShape::FreeNumber{field.min, std::nullopt, step};
  const double min = *field.min;
  const double max = *field.max;
  if (step > 0 && max > min) {
    // Counted in double: a span that is huge for its step overflows any integer, and counts past 60 all mean the
    // same typed number.
    const double count = std::floor((max - min) / step) + 1;
    // From 0 to 1 by 0.25 there are 4 + 1 = 5 values, listed one by one; 0 to 10 by 1 has 11 and
    // becomes a range; 0 to 100 by 1 has 101 and falls through to a free number.
    if (std::isfinite(count) && count <= 5) {
      return GenerationPropertyShape::DiscreteNumbers{GenerationPropertyShape::steppedValues(min, max, step)};
    }
    if (std::isfinite(count) && count <= 60) return GenerationPropertyShape::RangedNumber{min, max, step};
  }
  return GenerationPropertyShape::FreeNumber{min, max, step};
}

}  // namespace

std::optional<GenerationRatioOption> GenerationRatioOption::parse(const QString& text) {
  QList<QStringView> pieces;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!isRatioSeparator(text.at(i))) continue;
    pieces.append(QStringView(text).sliced(start, i - start));
    start = i + 1;
  }
  // The text after the last separator is a piece too, even when empty: "16:" gives "16" and "",
  // and the empty one then fails to read.
  pieces.append(QStringView(text).sliced(start));
  if (pieces.size() != 2) return std::nullopt;
  const std::optional<double> width = GenerationPropertyText::parseNumber(trimmedHorizontally(pieces.at(0)));
  const std::optional<double> height = GenerationPropertyText::parseNumber(trimmedHorizontally(pieces.at(1)));
  // Written as !(x > 0) so that a nan, which the number reader accepts, is refused as well.
  if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
  return GenerationRatioOption{text, *width, *height};
}

// Covers the same fields that equality compares, so equal options hash alike.
void GenerationRatioOption::hash(Hasher& hasher) const {
  hasher.addString(raw);
  hasher.addDouble(width);
  hasher.addDouble(height);
}

std::size_t qHash(const GenerationRatioOption& option, std::size_t seed) { return hashOf(option, seed); }

GenerationPropertyShape GenerationPropertyShape::of(const CanonicalField& field) {
  if (field.key == QLatin1StringView("seed")) return Seed{};
  switch (field.type) {
    case CanonicalFieldType::text:
      if (shortTextKeys().contains(field.key)) return ShortText{};
      return LongText{};
    case CanonicalFieldType::boolean:
      return Toggle{};
    case CanonicalFieldType::enum_:
      return enumShape(field);
    case CanonicalFieldType::number:
      return numberShape(field);
  }
  return LongText{};
}

QList<double> GenerationPropertyShape::steppedValues(double min, double max, double step) {
  QList<double> values;
  // A step of 0 would never reach max, and the loop below has no other end. The negated tests also
  // turn away nan.
  if (!(step > 0) || !(max > min)) return values;
  for (double i = 0;; ++i) {
    // Computed from the index and not by adding up, so rounding errors don't build up along the
    // list. From 1 to 10 by 4 gives 1, 5, 9; the next value, 13, is past max and ends the loop.
    const double value = std::fma(i, step, min);
    if (value < max) {
      values.append(value);
      continue;
    }
    if (value == max) values.append(value);
    break;
  }
  return values;
}

}  // namespace vorn
