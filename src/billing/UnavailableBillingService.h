#pragma once

#include "billing/BillingService.h"

namespace vorn {

// The billing service of a build without the billing subsystem: it offers no plans and no packs, its refreshes do
// nothing and every checkout, portal or plan change fails with "Plans aren't available in this build yet.". It
// never talks to the back end, so nothing looks bought or changed that was not. Main thread.
class UnavailableBillingService final : public BillingService {
  Q_OBJECT

 public:
  static constexpr char kUnavailableMessage[] = "Plans aren't available in this build yet.";

  using BillingService::BillingService;

  void bindAccount(const QString& id) override;
  void resetAccountState() override;
  void persistPendingState() override {}
  void clearErrorMessage() override;

  QCoro::Task<bool> loadTiers() override;
  QCoro::Task<void> loadPacks() override;
  QCoro::Task<void> loadSubscription() override;
  QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startSubscriptionCheckout(
      QString tierKey, std::optional<QString> successURL, std::optional<QString> cancelURL) override;
  QCoro::Task<std::optional<BillingCheckoutSessionResponse>> startPackCheckout(
      QString packKey, std::optional<QString> successURL, std::optional<QString> cancelURL) override;
  QCoro::Task<std::optional<QString>> createPortalSession(std::optional<QString> returnURL,
                                                          BillingDeepLinkDestination destination) override;
  QCoro::Task<void> confirmCheckout(std::optional<QString> sessionID, std::optional<BillingAccountSnapshot> baseline,
                                    std::optional<BillingCheckoutKind> kind) override;
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> refreshPendingSubscriptionChange() override;
  void markCheckoutCancelled() override;
  // Nothing can be re-read: the return ends failed.
  QCoro::Task<void> refreshAfterPortalReturn() override;
  QCoro::Task<void> cancelSubscription(bool atPeriodEnd) override;
  QCoro::Task<std::optional<BillingSubscriptionChangeOutcome>> changeSubscription(QString tierKey) override;
};

}  // namespace vorn
