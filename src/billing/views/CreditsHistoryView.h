#pragma once

#include "backend/records/AccountRecords.h"
#include "billing/CreditHistory.h"
#include "platform/CancellationToken.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace vorn {

namespace VornFoundation {
class EasedValue;
}

class CreditBalanceService;
class CreditHistoryListView;
class CreditHistoryStatusView;

namespace VornFoundation {
class ActionButton;
class SegmentedControl;
}  // namespace VornFoundation

// The content of the editor's credits dialog: a rounded panel with the "Credits" header, the account column (the
// balance, red below zero, when it was worked out, the plan with its monthly credits and next grant, an explanation
// and the buy and manage buttons) and the activity column (the All / Used / Added filter over the ledger by day, with
// its loading, failed, empty and no-match states and a footer for paging).
//
// It owns nothing but its filter: everything it shows is read from the credit balance service on each change. Each
// time it comes on screen it refreshes the balance and the first ledger page together (leaving the screen stops the
// balance's retries); the last listed row coming into view asks for the next page; a filter that leaves nothing to
// show keeps asking for pages until a row passes it, no page is left, or a page fails. Named "editor.dialog.credits.*".
class CreditsHistoryView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    CreditBalanceService* service = nullptr;
    std::optional<UserDTO> user;
    bool canPurchaseCreditPacks = false;
    bool isManagePlanLoading = false;
    std::function<void()> onBuyCredits;
    std::function<void()> onManagePlan;
  };

  // Which one of the list area's states shows, tested in this order.
  enum class ListState { loading, failed, empty, noMatchingActivity, list };

  explicit CreditsHistoryView(Options options, QWidget* parent = nullptr);
  ~CreditsHistoryView() override;

  void setManagePlanLoading(bool loading);
  void setUser(const std::optional<UserDTO>& user);

  CreditActivityFilter activityFilter() const { return m_filter; }
  // What choosing a segment does: a change redraws and starts the loader below.
  void setActivityFilter(CreditActivityFilter filter);

  // Derived afresh on every call from the service's ledger.
  QList<CreditHistoryRow> allRows() const;
  QList<CreditHistoryRow> visibleRows() const;
  ListState listState() const;
  QColor balanceColor() const;
  std::optional<QString> lastUpdatedText() const;

  // The paging action of the list: a next page when `row` is the last visible row and the service can load one.
  void loadNextPageIfNeeded(const CreditHistoryRow& row);
  // Loads pages while the filter shows no row and a page is left; stops at the first page that fails or changes
  // nothing.
  QCoro::Task<void> loadMoreUntilVisible();

  // For tests and the gallery.
  QLabel* balanceLabel() const { return m_balance; }
  CreditHistoryStatusView* statusView() const { return m_status; }
  CreditHistoryListView* listView() const { return m_list; }
  VornFoundation::SegmentedControl* filterControl() const { return m_filterControl; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeSummaryColumn();
  QWidget* makeActivityColumn();
  void scheduleRedraw();
  void redraw();
  void redrawSummary();
  void redrawButtons();
  void redrawList();

  Options m_options;
  QPointer<CreditBalanceService> m_service;
  CreditActivityFilter m_filter = CreditActivityFilter::all;
  CancellationToken m_appearance;
  bool m_redrawScheduled = false;

  QLabel* m_balance = nullptr;
  // The number the balance figure shows while it counts to the service's.
  VornFoundation::EasedValue* m_shownBalance = nullptr;
  QLabel* m_updated = nullptr;
  QLabel* m_planName = nullptr;
  QLabel* m_monthly = nullptr;
  QLabel* m_nextGrant = nullptr;
  QLabel* m_explanation = nullptr;
  VornFoundation::ActionButton* m_buyButton = nullptr;
  VornFoundation::ActionButton* m_manageButton = nullptr;
  VornFoundation::SegmentedControl* m_filterControl = nullptr;
  QStackedLayout* m_listArea = nullptr;
  CreditHistoryStatusView* m_status = nullptr;
  CreditHistoryListView* m_list = nullptr;
};

}  // namespace vorn
