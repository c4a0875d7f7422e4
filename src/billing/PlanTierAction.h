#pragma once

#include "billing/BillingRecords.h"
#include "billing/PlansDialogContext.h"

#include <QString>

#include <optional>

namespace vorn {

// The one action a row of the plans table offers. current, scheduled and unavailable are status labels that cannot
// be chosen; the others are buttons.
enum class PlanTierAction { current, useFree, subscribe, upgrade, downgrade, change, scheduled, keepCurrent, unavailable };

// What a tier row offers, given the tier in force (none when the account has no known plan), why the dialog is open
// (none read as not managing) and the subscription.
PlanTierAction resolvePlanTierAction(const BillingTier& tier, const std::optional<BillingTier>& currentTier,
                                     std::optional<PlansDialogContext> context,
                                     const std::optional<BillingSubscription>& subscription);

bool isPlanTierStatus(PlanTierAction action);
QString planTierActionText(PlanTierAction action);
std::optional<QString> planTierActionSymbol(PlanTierAction action);
// What a screen reader announces for the action on the tier named `name`.
QString planTierActionAccessibilityLabel(PlanTierAction action, const QString& name);
// "plans-tier-<key>-<suffix>".
QString planTierActionIdentifier(PlanTierAction action, const QString& tierKey);

// One row of the plans table, identified by its tier's key.
struct PlanTierRowModel {
  BillingTier tier;
  PlanTierAction action = PlanTierAction::current;
  bool isCurrent = false;
  friend bool operator==(const PlanTierRowModel&, const PlanTierRowModel&) = default;
};

}  // namespace vorn
