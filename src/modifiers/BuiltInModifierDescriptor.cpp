/*
 * Copies a kind's constant identity and parameter table into members at construction, then answers
 * defaults and typed reads by walking that table.
 */
#include "modifiers/BuiltInModifierDescriptor.h"

#include "modifiers/ModifierParameterReading.h"

namespace vorn {

BuiltInModifierDescriptor::BuiltInModifierDescriptor(const Identity& identity,
                                                     QList<ModifierParameterSpec> parameterSpecs)
    : m_kindID(QString::fromUtf8(identity.kindID)),
      m_displayName(QString::fromUtf8(identity.displayName)),
      m_category(identity.category),
      m_supportedKinds(identity.supportedKinds.begin(), identity.supportedKinds.end()),
      m_iconName(QString::fromUtf8(identity.iconName)),
      m_allowsMultipleInstances(identity.allowsMultipleInstances),
      m_parameterSpecs(std::move(parameterSpecs)) {}

ModifierParameterBag BuiltInModifierDescriptor::defaultParameters() const {
  ModifierParameterBag bag;
  for (const ModifierParameterSpec& parameter : m_parameterSpecs) bag.setValue(parameter.key, parameter.defaultValue);
  return bag;
}

// Searches in table order, so the first entry with the key wins. The pointer aims into
// m_parameterSpecs and stays valid only while this descriptor lives.
const ModifierParameterSpec* BuiltInModifierDescriptor::parameterSpec(const QString& key) const {
  for (const ModifierParameterSpec& candidate : m_parameterSpecs)
    if (candidate.key == key) return &candidate;
  return nullptr;
}

double BuiltInModifierDescriptor::doubleParameter(const Modifier& modifier, const QString& key) const {
  const ModifierParameterSpec* known = parameterSpec(key);
  // The fallback is 0 both for a key outside the table and for a parameter whose default is not a
  // double.
  const double fallback = known ? known->defaultValue.doubleValue().value_or(0) : 0;
  return readDouble(modifier.parameters, key, fallback);
}

}  // namespace vorn
