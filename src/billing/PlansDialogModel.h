#pragma once

#include "billing/BillingRecords.h"
#include "billing/PlanTierAction.h"
#include "billing/PlansDialogContext.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace vorn {

// What the plans dialog reads of the application and billing state at one redraw.
struct PlansDialogFacts {
  std::optional<PlansDialogContext> context;
  PlansDialogSection section = PlansDialogSection::plans;
  std::optional<CreditPackPurchaseContext> purchaseContext;
  // As the billing service lists them.
  QList<BillingTier> tiers;
  QList<BillingPack> packs;
  std::optional<BillingSubscription> subscription;
  // A plan change billing accepted and has not confirmed yet.
  std::optional<QString> pendingSubscriptionChangeTierKey;
  // The key of the application's current billing tier.
  std::optional<QString> currentBillingTierKey;
  bool hasPaidPlan = false;
  // Of the signed-in user's tier, and when the next monthly grant lands.
  std::optional<QString> userTierDisplayName;
  std::optional<qint64> userMonthlyCreditGrant;
  std::optional<QDateTime> nextGrantAt;
};

// The trailing button of the dialog's footer.
enum class PlansFooterAction { none, signOut, close, resumePlan, cancelPlan };

// The values and texts the plans dialog derives from its facts: sorted lists, the row actions, the current plan's
// name, the callouts' and confirmations' texts and the footer. Made afresh for every redraw, never stored.
class PlansDialogModel {
 public:
  explicit PlansDialogModel(PlansDialogFacts facts, QLocale locale = QLocale());

  const PlansDialogFacts& facts() const { return m_facts; }

  // sortOrder ascending, then key, stable.
  const QList<BillingTier>& sortedTiers() const { return m_sortedTiers; }
  const QList<BillingPack>& sortedPacks() const { return m_sortedPacks; }
  bool showsStorage() const;
  bool isCancellationScheduled() const;
  std::optional<BillingTier> currentTier() const;
  QList<PlanTierRowModel> tierRows() const;
  std::optional<PlanTierRowModel> rowForTier(const std::optional<QString>& key) const;
  std::optional<BillingTier> tierWithKey(const QString& key) const;

  // Closable from the header, the footer and the backdrop.
  bool isClosable() const;

  QString currentPlanName() const;
  bool hasScheduledTierChange() const;
  std::optional<QDateTime> scheduledCancellationDate() const;
  std::optional<QString> scheduledTierName() const;
  std::optional<QString> pendingChangeTierName() const;

  QString plansSectionSubtitle() const;
  bool showsCancellationCallout() const;
  bool showsScheduledChangeCallout() const;
  bool showsProcessingCallout() const { return pendingChangeTierName().has_value(); }
  QString cancellationCalloutMessage() const;
  QString scheduledChangeCalloutMessage() const;
  QString processingCalloutTitle() const;
  std::optional<QString> cancellationPillText() const;
  std::optional<QString> scheduledChangePillText() const;
  // "This generation needs N credits · M available", when a purchase context is set.
  std::optional<QString> generationContextText() const;

  QString cancelPlanMessage() const;
  QString planChangeTitle(const PlanTierRowModel& row) const;
  QString planChangeConfirmTitle(const PlanTierRowModel& row) const;
  QString planChangeMessage(const PlanTierRowModel& row) const;
  QString resumePlanTitle() const;
  QString resumePlanMessage() const;

  QString footerNote() const;
  PlansFooterAction footerAction() const;
  std::optional<QString> nextGrantText() const;

 private:
  enum class ChangeCase { keepCurrent, toFree, upgrade, other };
  ChangeCase changeCase(const PlanTierRowModel& row) const;

  PlansDialogFacts m_facts;
  QLocale m_locale;
  QList<BillingTier> m_sortedTiers;
  QList<BillingPack> m_sortedPacks;
};

}  // namespace vorn
