/*
 * Reads typed numbers from a modifier's parameters and derives the caption word limit from one of
 * them.
 */
#include "editor/ModifierReading.h"

#include <algorithm>

namespace vorn {

std::optional<double> modifierDouble(const Modifier& modifier, const QString& name) {
  const std::optional<ModifierValue> value = modifier.parameters.value(name);
  return value ? value->doubleValue() : std::nullopt;
}

std::optional<qint64> modifierInt(const Modifier& modifier, const QString& name) {
  const std::optional<ModifierValue> value = modifier.parameters.value(name);
  return value ? value->intValue() : std::nullopt;
}

int resolvedCaptionMaxWordsPerLine(const Modifier& captionStyle) {
  const qint64 words = modifierInt(captionStyle, QStringLiteral("maxWordsPerLine")).value_or(4);
  // Clamped while still 64 bits wide, so narrowing to int cannot overflow: 0 gives 1, 5000000000
  // gives 8.
  return static_cast<int>(std::clamp<qint64>(words, 1, 8));
}

}  // namespace vorn
