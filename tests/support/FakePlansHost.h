/*
 * Plays the application's part behind the plans dialog. A view reads `current` through state(); a
 * request that alters it goes through update(), which emits changed(), while the awaited
 * operations all run through operation(). Those operations and the requests log their call before
 * doing anything else, so a test can check what was asked even while the operation is still held.
 */
#pragma once

// Header-only: for test executables that link the billing views.

#include "billing/views/PlansHost.h"
#include "platform/SharedFlight.h"

#include <QStringList>

#include <memory>

namespace vorn::test {

// A plans host over a state the test writes: it records every call by name ("changePlan:pro"), and the awaited
// operations end at once, or, while `hold` is set, when the test calls release(). The requests that change the
// dialog's state change it as the application does, so the dialog redraws as it would.
class FakePlansHost : public PlansHost {
 public:
  PlansViewState current;
  QStringList calls;
  bool hold = false;

  PlansViewState state() const override { return current; }
  // The change is made before the signal goes out, so a slot that reads state() sees the new
  // values. The signal is sent even when nothing differs.
  void update(const std::function<void(PlansViewState&)>& change) {
    change(current);
    Q_EMIT changed();
  }
  // Ends every held operation.
  void release() {
    // The member is emptied before finish() runs, so an operation held from then on makes a gate
    // of its own instead of awaiting a finished one. `hold` keeps its value.
    const std::shared_ptr<SharedFlight> gate = std::exchange(m_gate, nullptr);
    if (gate) gate->finish();
  }
  // Matches whole entries: after changePlan("pro"), count("changePlan") is 0 and
  // count("changePlan:pro") is 1.
  int count(const QString& call) const { return int(calls.count(call)); }

  void selectSection(PlansDialogSection section) override {
    calls.append(QStringLiteral("selectSection:") +
                 (section == PlansDialogSection::plans ? QStringLiteral("plans") : QStringLiteral("creditPacks")));
    // Credit packs open only with a paid plan. Without one the call is still logged, but the
    // section stays and changed() is not emitted.
    if (section == PlansDialogSection::plans || current.facts.hasPaidPlan) {
      update([section](PlansViewState& state) { state.facts.section = section; });
    }
  }
  void dismiss() override { calls.append(QStringLiteral("dismiss")); }
  void signOut() override { calls.append(QStringLiteral("signOut")); }
  void continueWithFreePlan() override { calls.append(QStringLiteral("continueWithFreePlan")); }
  void requestPlanChange(const QString& tierKey) override {
    calls.append(QStringLiteral("requestPlanChange:") + tierKey);
    update([tierKey](PlansViewState& state) { state.pendingPlanChangeTierKey = tierKey; });
  }
  // Leaves no entry in `calls`, like the two setters for the confirmations below.
  void clearPendingPlanChange() override {
    update([](PlansViewState& state) { state.pendingPlanChangeTierKey.reset(); });
  }
  void requestPlanCancellation() override {
    calls.append(QStringLiteral("requestPlanCancellation"));
    update([](PlansViewState& state) { state.isPlanCancellationConfirmationPresented = true; });
  }
  void setPlanCancellationConfirmationPresented(bool presented) override {
    update([presented](PlansViewState& state) { state.isPlanCancellationConfirmationPresented = presented; });
  }
  void requestPlanResume() override {
    calls.append(QStringLiteral("requestPlanResume"));
    update([](PlansViewState& state) { state.isPlanResumeConfirmationPresented = true; });
  }
  void setPlanResumeConfirmationPresented(bool presented) override {
    update([presented](PlansViewState& state) { state.isPlanResumeConfirmationPresented = presented; });
  }

  QCoro::Task<void> retryPlansDialog() override { return operation(QStringLiteral("retryPlansDialog")); }
  QCoro::Task<void> startSubscriptionCheckout(QString tierKey) override {
    return operation(QStringLiteral("startSubscriptionCheckout:") + tierKey);
  }
  QCoro::Task<void> changePlan(QString tierKey) override { return operation(QStringLiteral("changePlan:") + tierKey); }
  QCoro::Task<void> cancelPlan() override { return operation(QStringLiteral("cancelPlan")); }
  QCoro::Task<void> resumePlan() override { return operation(QStringLiteral("resumePlan")); }
  QCoro::Task<void> startCreditPackCheckout(QString packKey) override {
    return operation(QStringLiteral("startCreditPackCheckout:") + packKey);
  }
  QCoro::Task<void> openBillingPortal() override { return operation(QStringLiteral("openBillingPortal")); }
  QCoro::Task<void> refreshPlanChangeStatus() override { return operation(QStringLiteral("refreshPlanChangeStatus")); }
  QCoro::Task<void> loadPacks() override { return operation(QStringLiteral("loadPacks")); }

 private:
  QCoro::Task<void> operation(QString call) {
    calls.append(call);
    // Read once, as the operation starts: clearing `hold` later does not end one that already
    // waits, only release() does.
    if (!hold) co_return;
    // The first held operation makes the gate and later ones join it: with cancelPlan() and
    // loadPacks() both held, one release() ends both.
    if (!m_gate) m_gate = std::make_shared<SharedFlight>();
    SharedFlightAwaiter waiting{m_gate};
    co_await waiting;
  }

  std::shared_ptr<SharedFlight> m_gate;
};

}  // namespace vorn::test
