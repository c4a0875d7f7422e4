#pragma once

#include "billing/views/PlansHost.h"

#include <QPointer>

namespace vorn {

class AppState;

// The plans dialog's view of the running application: the root state's plans request, confirmations and plan
// operations, the billing service's tiers, packs and subscription, the signed-in user and the credit balance.
// Announces a change whenever any of them changes. Main thread.
class AppPlansHost : public PlansHost {
  Q_OBJECT

 public:
  explicit AppPlansHost(AppState* appState, QObject* parent = nullptr);

  PlansViewState state() const override;

  void selectSection(PlansDialogSection section) override;
  void dismiss() override;
  void signOut() override;
  void continueWithFreePlan() override;
  void requestPlanChange(const QString& tierKey) override;
  void clearPendingPlanChange() override;
  void requestPlanCancellation() override;
  void setPlanCancellationConfirmationPresented(bool presented) override;
  void requestPlanResume() override;
  void setPlanResumeConfirmationPresented(bool presented) override;

  QCoro::Task<void> retryPlansDialog() override;
  QCoro::Task<void> startSubscriptionCheckout(QString tierKey) override;
  QCoro::Task<void> changePlan(QString tierKey) override;
  QCoro::Task<void> cancelPlan() override;
  QCoro::Task<void> resumePlan() override;
  QCoro::Task<void> startCreditPackCheckout(QString packKey) override;
  QCoro::Task<void> openBillingPortal() override;
  QCoro::Task<void> refreshPlanChangeStatus() override;
  QCoro::Task<void> loadPacks() override;

 private:
  QPointer<AppState> m_appState;
};

}  // namespace vorn
