#pragma once

#include "model/Modifier.h"
#include "modifiers/InspectorKind.h"
#include "modifiers/ModifierCategory.h"
#include "modifiers/ModifierParameterSpec.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vorn {

// What one kind of modifier is: its identity, where it is offered, its parameter table, defaults
// and one-line summary. There is exactly one descriptor object per kind (a function-local constant
// returned by the kind's `shared()`); the system passes references to it wherever a kind is meant.
// Tables that take work to build are built once on first use.
//
// Editors are views and live with the inspector; they are made from a descriptor there, so this
// contract carries no view members.
class ModifierDescriptor {
 public:
  virtual ~ModifierDescriptor() = default;

  virtual QString kindID() const = 0;
  virtual QString displayName() const = 0;
  virtual ModifierCategory category() const = 0;
  virtual const QSet<InspectorKind>& supportedKinds() const = 0;
  virtual QString iconName() const = 0;
  virtual bool allowsMultipleInstances() const = 0;
  virtual const QList<ModifierParameterSpec>& parameterSpecs() const = 0;
  virtual ModifierParameterBag defaultParameters() const = 0;
  // The short text shown in the header of the modifier's editor; nothing shows no summary.
  virtual std::optional<QString> summary(const Modifier& modifier) const { return defaultSummary(modifier); }

  // A new modifier of this kind: fresh id, enabled, default parameters.
  Modifier makeModifier() const;
  // Whether this kind may join the given stack (single-instance kinds only once, enabled or not).
  bool canAdd(const QList<Modifier>& existing) const;
  // The first slider or stepper (in table order) whose stored double differs from its default by
  // 0.0001 or more, formatted; nothing when none does.
  std::optional<QString> defaultSummary(const Modifier& modifier) const;
  // Whole numbers as integers ("3", "-12", "0" for -0), others with two decimals ("2.50").
  static QString formatSummaryValue(double value);

 protected:
  ModifierDescriptor() = default;
  ModifierDescriptor(const ModifierDescriptor&) = delete;
  ModifierDescriptor& operator=(const ModifierDescriptor&) = delete;
};

}  // namespace vorn
