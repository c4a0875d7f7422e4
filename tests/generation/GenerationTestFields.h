/*
 * Builds fields for tests in one call each. The number and enumeration helpers start from the
 * plain one, so their label is the key.
 */
#pragma once

#include "model/CanonicalField.h"

#include <QString>

#include <optional>

namespace vorn {

// A field with a key and a type; the label is the key unless given.
inline CanonicalField testField(const QString& key, CanonicalFieldType type, const QString& label = {}) {
  CanonicalField field;
  field.key = key;
  field.label = label.isEmpty() ? key : label;
  field.type = type;
  return field;
}

inline CanonicalField numberField(const QString& key, std::optional<double> min, std::optional<double> max,
                                  std::optional<double> step = std::nullopt) {
  CanonicalField field = testField(key, CanonicalFieldType::number);
  field.min = min;
  field.max = max;
  field.step = step;
  return field;
}

// Unset options and an empty list stay different here, so a test can tell a field without choices
// from one with none left.
inline CanonicalField enumField(const QString& key, std::optional<QList<QString>> options) {
  CanonicalField field = testField(key, CanonicalFieldType::enum_);
  field.options = std::move(options);
  return field;
}

}  // namespace vorn
