/*
 * Helpers that build a modifier from literal parameters and read its summary as text. The
 * one-letter functions each fix the stored type, which matters because many readers ignore a value
 * of another type.
 */
#pragma once

#include "model/Modifier.h"
#include "modifiers/ModifierDescriptor.h"
#include "support/QtPrinters.h"

#include <initializer_list>
#include <utility>

namespace vorn::test {

// A modifier of the descriptor's kind with exactly the given parameters.
inline Modifier modifierWith(const ModifierDescriptor& descriptor,
                             std::initializer_list<std::pair<const char*, ModifierValue>> values) {
  Modifier modifier = descriptor.makeModifier();
  // Drops the defaults, so a key that the caller leaves out is absent and the reader has to fall
  // back by itself.
  modifier.parameters = {};
  for (const auto& [key, value] : values) modifier.parameters.setValue(QString::fromUtf8(key), value);
  return modifier;
}

inline ModifierValue d(double value) { return ModifierValue::makeDouble(value); }
inline ModifierValue i(qint64 value) { return ModifierValue::makeInt(value); }
inline ModifierValue b(bool value) { return ModifierValue::makeBool(value); }
inline ModifierValue s(const char* value) { return ModifierValue::makeString(QString::fromUtf8(value)); }

inline QString summaryText(const ModifierDescriptor& descriptor, const Modifier& modifier) {
  return descriptor.summary(modifier).value_or(QStringLiteral("<none>"));
}

}  // namespace vorn::test
