/*
 * Builds new modifiers from what a kind declares about itself, decides whether a stack may take
 * another one, and writes the default summary line from the first numeric parameter that was
 * changed.
 */
#include "modifiers/ModifierDescriptor.h"

#include "modifiers/NumberText.h"
#include "platform/MainThread.h"

#include <cmath>

namespace vorn {

Modifier ModifierDescriptor::makeModifier() const {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = kindID();
  modifier.isEnabled = true;
  modifier.parameters = defaultParameters();
  return modifier;
}

bool ModifierDescriptor::canAdd(const QList<Modifier>& existing) const {
  assertMainThread();
  if (allowsMultipleInstances()) return true;
  const QString id = kindID();
  // Disabled modifiers count too, because isEnabled is not looked at.
  for (const Modifier& modifier : existing)
    if (modifier.kindID == id) return false;
  return true;
}

std::optional<QString> ModifierDescriptor::defaultSummary(const Modifier& modifier) const {
  for (const ModifierParameterSpec& parameter : parameterSpecs()) {
    if (!parameter.control.isNumeric()) continue;
    const auto stored = modifier.parameters.value(parameter.key);
    if (!stored) continue;
    const auto x = stored->doubleValue();
    if (!x) continue;
    const auto fallback = parameter.defaultValue.doubleValue();
    // With no double default there is nothing to compare with, so the stored number is shown as it
    // is.
    if (!fallback) return formatSummaryValue(*x);
    const double difference = std::abs(*x - *fallback);
    if (!(difference < 0.0001)) return formatSummaryValue(*x);  // NaN differs too
  }
  return std::nullopt;
}

QString ModifierDescriptor::formatSummaryValue(double value) {
  if (std::isfinite(value) && value == std::round(value)) {
    // A qint64 ends near 9.22e18 and casting a larger double is undefined, so bigger whole numbers
    // are formatted as doubles. The cast also turns -0 into 0.
    if (std::abs(value) < 9.2e18) return QString::number(static_cast<qint64>(value));
    return formatFixed(value, 0);
  }
  return formatFixed(value, 2);
}

}  // namespace vorn
