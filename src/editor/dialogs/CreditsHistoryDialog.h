#pragma once

#include "editor/dialogs/EditorModalDialogFrame.h"

#include <QWidget>

#include <functional>

namespace vorn {

// What the credits dialog hands the credits history view; the application's factory adds the balance service
// and the signed-in user.
struct CreditsHistoryContent {
  bool canPurchaseCreditPacks = false;
  bool isManagePlanLoading = false;
  std::function<void()> onBuyCredits;
  std::function<void()> onManagePlan;
};

// A built history view, and how to tell it that the plans dialog's preparation started or ended.
struct CreditsHistoryViewHandle {
  QWidget* view = nullptr;
  std::function<void(bool)> setManagePlanLoading;
};

using CreditsHistoryViewFactory =
    std::function<CreditsHistoryViewHandle(CreditsHistoryContent content, QWidget* parent)>;

// What the credits dialog needs from the editor view.
struct CreditsDialogServices {
  CreditsHistoryViewFactory makeHistoryView;
  // The account's billing tier has a price above 0.
  bool canPurchaseCreditPacks = false;
  // Whether the plans dialog is being prepared; read when the dialog is made and at each refresh().
  std::function<bool()> isManagePlanLoading;
  std::function<void()> onBuyCredits;
  std::function<void()> onManagePlan;
  // The close button, Escape and a backdrop click.
  std::function<void()> onClose;
};

// The editor's credits dialog: the account's credits history in the editor modal frame, sized to the window within
// 720…920 × 560…720, with a close button in its top trailing corner. It holds no state; it passes its inputs to
// the history view.
class CreditsHistoryDialog final : public EditorModalDialogFrame {
  Q_OBJECT

 public:
  // None, after logging and closing, when there is no history view to host.
  static CreditsHistoryDialog* present(CreditsDialogServices services, QWidget* parent);

  CreditsHistoryDialog(CreditsDialogServices services, QWidget* parent);

  QWidget* historyView() const { return m_history.view; }
  QWidget* closeButton() const { return m_closeButton; }
  bool isManagePlanLoading() const { return m_isManagePlanLoading; }

  // Re-reads the manage-plan loading flag and hands a change to the history view; the view calls it whenever
  // the application's flag changes.
  void refresh();

 private:
  void requestClose();

  CreditsDialogServices m_services;
  CreditsHistoryViewHandle m_history;
  QWidget* m_closeButton = nullptr;
  bool m_isManagePlanLoading = false;
};

}  // namespace vorn
