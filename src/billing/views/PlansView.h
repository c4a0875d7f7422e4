#pragma once

#include "billing/PlansDialogModel.h"
#include "billing/views/PlansHost.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace vorn {

namespace VornFoundation::Surface {
class ConfirmationModal;
}

// The plans and credits dialog: a panel (940 wide at most, 680 high at most) with a header whose close button shows
// only when the dialog may be closed, a scroll area (intro, the account summary on a paid plan, the Plans / Credit
// packs selector and the chosen section) and a footer with a note and one action; the cancel-plan, plan-change and
// resume-plan confirmations lie above it. It keeps nothing but its busy flags: everything else is read from the
// host on each change, and every plan operation runs through the host. Each asynchronous action refuses to start
// while a conflicting flag is set, sets its own flag at once and clears it when the operation ends.
//
// The root view hosts it full-window while the application's plans request is set (its own objectName,
// "plans-dialog", is the host's); the panel stack is "plans-dialog-panel".
class PlansView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kIdealWidth = 940;
  static constexpr int kMaximumHeight = 680;
  static constexpr int kScrollMaximumHeight = 528;

  explicit PlansView(PlansHost* host, QWidget* parent = nullptr);
  ~PlansView() override;

  // The values of this redraw, derived afresh from the host.
  PlansViewState hostState() const;
  PlansDialogModel model() const;

  const std::optional<QString>& busyTierKey() const { return m_busyTierKey; }
  const std::optional<QString>& busyPackKey() const { return m_busyPackKey; }
  bool isOpeningPortal() const { return m_isOpeningPortal; }
  bool isCancellingPlan() const { return m_isCancellingPlan; }
  bool isResumingPlan() const { return m_isResumingPlan; }
  bool isRefreshingPlanChange() const { return m_isRefreshingPlanChange; }

  // The actions of the dialog's controls.
  void closeIfClosable();
  void selectTier(const PlanTierRowModel& row);
  void buyPack(const BillingPack& pack);
  void confirmPlanCancellation();
  void dismissPlanCancellation();
  void confirmPlanChange(const PlanTierRowModel& row);
  void dismissPlanChange();
  void confirmPlanResume();
  void dismissPlanResume();
  void openPaymentPortal();
  void refreshPlanChange();

  QCoro::Task<void> performTierTask(PlanTierRowModel row);
  QCoro::Task<void> performBuyTask(BillingPack pack);

  // Rebuilds at once what a change schedules for the next turn of the event loop.
  void redraw();
  QWidget* panel() const { return m_panel; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool planActionsEnabled(const PlansViewState& state) const;
  bool packActionsEnabled(const PlansViewState& state) const;
  void scheduleRedraw();
  void setFlag(bool& flag, bool value);
  void setBusyKey(std::optional<QString>& key, std::optional<QString> value);
  void layoutPanel();

  QWidget* makeHeader(const PlansDialogModel& model);
  QWidget* makeIntro();
  QWidget* makeAccountSummary(const PlansViewState& state, const PlansDialogModel& model);
  QWidget* makeSectionSelector(const PlansViewState& state);
  QWidget* makeSectionContent(const PlansViewState& state, const PlansDialogModel& model);
  QWidget* makePlansSection(const PlansViewState& state, const PlansDialogModel& model);
  QWidget* makeCreditPacksSection(const PlansViewState& state, const PlansDialogModel& model);
  QWidget* makeFooter(const PlansViewState& state, const PlansDialogModel& model);
  void showConfirmations(const PlansViewState& state, const PlansDialogModel& model);

  static QCoro::Task<void> runCancellation(QPointer<PlansView> self);
  static QCoro::Task<void> runResumption(QPointer<PlansView> self);
  static QCoro::Task<void> runPortal(QPointer<PlansView> self);
  static QCoro::Task<void> runRefresh(QPointer<PlansView> self);
  static QCoro::Task<void> runRetry(QPointer<PlansHost> host);
  static QCoro::Task<void> runPackReload(QPointer<PlansHost> host);

  QPointer<PlansHost> m_host;
  std::optional<QString> m_busyTierKey;
  std::optional<QString> m_busyPackKey;
  bool m_isOpeningPortal = false;
  bool m_isCancellingPlan = false;
  bool m_isResumingPlan = false;
  bool m_isRefreshingPlanChange = false;

  bool m_redrawScheduled = false;
  QWidget* m_panel = nullptr;
  QScrollArea* m_scroll = nullptr;
  QList<QPointer<QWidget>> m_confirmations;
};

}  // namespace vorn
