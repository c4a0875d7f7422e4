#pragma once

#include "model/Modifier.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace vorn {

// Typed reads of a modifier's parameter bag. A value counts only when it is stored in the case the
// kind declares for it; a missing key or any other case (an int where a double is declared
// included) reads as the given default. Nothing is converted.

inline double readDouble(const ModifierParameterBag& bag, const QString& key, double fallback) {
  if (auto value = bag.value(key))
    if (auto number = value->doubleValue()) return *number;
  return fallback;
}

inline bool readBool(const ModifierParameterBag& bag, const QString& key, bool fallback) {
  if (auto value = bag.value(key))
    if (auto flag = value->boolValue()) return *flag;
  return fallback;
}

inline QString readString(const ModifierParameterBag& bag, const QString& key, const QString& fallback) {
  if (auto value = bag.value(key))
    if (auto text = value->stringValue()) return *text;
  return fallback;
}

inline qint64 readInt(const ModifierParameterBag& bag, const QString& key, qint64 fallback) {
  if (auto value = bag.value(key))
    if (auto number = value->intValue()) return *number;
  return fallback;
}

// A stored number bounded to a kind's range where it drives rendering or retiming: values written
// by agents or older files can lie outside the editor's range, and a non-finite one must never reach
// a kernel. Non-finite values give `fallback` (itself inside the range).
inline double clampForRendering(double value, double lower, double upper, double fallback) {
  if (!std::isfinite(value)) return fallback;
  return std::clamp(value, lower, upper);
}

}  // namespace vorn
