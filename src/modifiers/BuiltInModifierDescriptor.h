#pragma once

#include "modifiers/ModifierDescriptor.h"

#include <initializer_list>

namespace vorn {

// Base of the built-in kinds: holds the identity members that every kind answers from constants,
// so a kind only writes its parameter table, defaults and summary.
class BuiltInModifierDescriptor : public ModifierDescriptor {
 public:
  struct Identity {
    const char* kindID;
    const char* displayName;
    ModifierCategory category;
    std::initializer_list<InspectorKind> supportedKinds;
    const char* iconName;
    bool allowsMultipleInstances;
  };

  QString kindID() const override { return m_kindID; }
  QString displayName() const override { return m_displayName; }
  ModifierCategory category() const override { return m_category; }
  const QSet<InspectorKind>& supportedKinds() const override { return m_supportedKinds; }
  QString iconName() const override { return m_iconName; }
  bool allowsMultipleInstances() const override { return m_allowsMultipleInstances; }
  const QList<ModifierParameterSpec>& parameterSpecs() const override { return m_parameterSpecs; }
  // The default value of every parameter of the table, which is what most kinds start with.
  ModifierParameterBag defaultParameters() const override;

 protected:
  BuiltInModifierDescriptor(const Identity& identity, QList<ModifierParameterSpec> parameterSpecs);

  // The stored double of `key`, or the default of its parameter (0 when the table has no such parameter).
  double doubleParameter(const Modifier& modifier, const QString& key) const;
  const ModifierParameterSpec* parameterSpec(const QString& key) const;

 private:
  QString m_kindID;
  QString m_displayName;
  ModifierCategory m_category;
  QSet<InspectorKind> m_supportedKinds;
  QString m_iconName;
  bool m_allowsMultipleInstances;
  QList<ModifierParameterSpec> m_parameterSpecs;
};

// Shorthands for building parameter tables.
inline ModifierParameterSpec sliderSpec(const char* key, const char* label, double min, double max, double step,
                                        double defaultValue) {
  return {QString::fromUtf8(key), QString::fromUtf8(label), ControlSpec::slider(min, max, step),
          ModifierValue::makeDouble(defaultValue)};
}

}  // namespace vorn
