#pragma once

#include "model/Modifier.h"

#include <QString>

#include <optional>

namespace vorn {

// The parameter under the name when it holds a double; nothing for any other case or a missing name.
std::optional<double> modifierDouble(const Modifier& modifier, const QString& name);
// The parameter under the name when it holds an integer.
std::optional<qint64> modifierInt(const Modifier& modifier, const QString& name);
// Words per line of a "caption.style" modifier as the caption style resolves it: the integer
// "maxWordsPerLine", 4 when missing or not an integer, kept within 1 to 8.
int resolvedCaptionMaxWordsPerLine(const Modifier& captionStyle);

}  // namespace vorn
