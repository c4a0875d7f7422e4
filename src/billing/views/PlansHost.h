#pragma once

#include "billing/PlansDialogModel.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

// What the plans dialog shows beyond the model's facts: the dialog's load and confirmation state, the credit-pack
// load state and the balance.
struct PlansViewState {
  PlansDialogFacts facts;
  std::optional<PlansDialogContext> loadingContext;
  std::optional<PlansDialogContext> failedContext;
  bool isPlanCancellationConfirmationPresented = false;
  bool isPlanResumeConfirmationPresented = false;
  std::optional<QString> pendingPlanChangeTierKey;
  bool isLoadingPacks = false;
  std::optional<QString> packsErrorMessage;
  // The available credits as the summary shows them; "--" while unknown.
  QString balanceText = QStringLiteral("--");
};

// The narrow door through which the plans dialog reads the application's plans state and runs its plan operations.
// The application implements it over its state; tests hand the dialog a fake. The awaited operations report their
// own outcome (as the billing notice) and never throw to the dialog. Emits changed() whenever anything state() reads
// may have changed.
class PlansHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual PlansViewState state() const = 0;

  virtual void selectSection(PlansDialogSection section) = 0;
  virtual void dismiss() = 0;
  virtual void signOut() = 0;
  virtual void continueWithFreePlan() = 0;
  virtual void requestPlanChange(const QString& tierKey) = 0;
  virtual void clearPendingPlanChange() = 0;
  virtual void requestPlanCancellation() = 0;
  virtual void setPlanCancellationConfirmationPresented(bool presented) = 0;
  virtual void requestPlanResume() = 0;
  virtual void setPlanResumeConfirmationPresented(bool presented) = 0;

  virtual QCoro::Task<void> retryPlansDialog() = 0;
  virtual QCoro::Task<void> startSubscriptionCheckout(QString tierKey) = 0;
  virtual QCoro::Task<void> changePlan(QString tierKey) = 0;
  virtual QCoro::Task<void> cancelPlan() = 0;
  virtual QCoro::Task<void> resumePlan() = 0;
  virtual QCoro::Task<void> startCreditPackCheckout(QString packKey) = 0;
  virtual QCoro::Task<void> openBillingPortal() = 0;
  virtual QCoro::Task<void> refreshPlanChangeStatus() = 0;
  virtual QCoro::Task<void> loadPacks() = 0;

 Q_SIGNALS:
  void changed();
};

}  // namespace vorn
