#pragma once

#include "backend/records/AccountRecords.h"
#include "editor/EditorSection.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace vorn::VornFoundation {
class AvatarButton;
class AvatarImageLoader;
class Badge;
class GlyphButton;
class Popup;
class SegmentedControl;
}  // namespace vorn::VornFoundation

namespace vorn {

class CreditBalanceButton;
class HeaderIconButton;
class MissingMediaHeaderWarningButton;

// What the editor toolbar asks of the editor view and the application. Every action runs on the main thread from
// the control's own action; absent callbacks do nothing.
struct EditorToolbarServices {
  // Back to the project list.
  std::function<void()> onBack;
  // The section the user picked; the toolbar shows it once the owner passes it back in the state.
  std::function<void(EditorSection)> onSectionSelected;
  std::function<void()> onExportSelected;
  // The credits pill, in every state of the pill (the owner picks the credits or the plans dialog).
  std::function<void()> onCreditsSelected;
  std::function<void()> onUndo;
  std::function<void()> onRedo;
  // "Locate..." in the missing-media popover.
  std::function<void()> onMissingMediaLocate;
  std::function<void()> onFeedbackSelected;
  // A password reset asked for in the account popover, with the account's e-mail address; the popover is closed
  // first.
  std::function<void(const QString& email)> onRequestPasswordReset;
  // Starts the credit service's balance refresh; the toolbar asks at most once, when first shown with credits on.
  std::function<void()> refreshCreditBalance;
  // Makes the cloud-sync glyph; absent means no glyph (and no gap for it).
  std::function<QWidget*(QWidget* parent)> makeCloudGlyph;
  // Loads account pictures for the avatar; none shows the initials only.
  VornFoundation::AvatarImageLoader* avatarLoader = nullptr;
};

// The values the editor toolbar shows; the editor view sets them again whenever one changes.
struct EditorToolbarState {
  QString projectName;
  std::optional<UserDTO> currentUser;
  // Whether the credit balance is shown (the account has a paid plan).
  bool canShowCreditsAndBilling = false;
  // The formatted balance; absent while none has arrived.
  std::optional<QString> creditBalanceText;
  // Whether the credits dialog is open: the pill's selected look.
  bool isCreditsPresented = false;
  bool canUndo = false;
  bool canRedo = false;
  int missingMediaWarningCount = 0;
  EditorSection selectedSection = EditorSection::canvas;
};

// The header bar across the top of an open project's editor window, 56 points tall: back and, in wide windows,
// the project's name with an "Experimental" badge on the left; the Storyboard/Montage picker centred in the bar;
// on the right the missing-media warning, undo and redo (inert while the editor is read-only), the cloud-sync
// glyph, export, feedback (for accounts that may send it), the credits pill and the account avatar with its
// popover. It owns nothing but whether it has asked for its one credit refresh and whether the account popover is
// open. Named "editor.toolbar", its controls "editor.toolbar.*".
class EditorToolbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 56;
  static constexpr int kRowHeight = 40;
  static constexpr int kHorizontalPadding = 12;
  // The leading cluster's inset while the window is not full screen, clear of the window's own buttons.
  static constexpr int kWindowedLeadingInset = 84;
  static constexpr double kProjectNameMinimumWidth = 820;

  EditorToolbar(EditorToolbarServices services, EditorToolbarState state, QWidget* parent = nullptr);
  ~EditorToolbar() override;

  const EditorToolbarState& state() const { return m_state; }
  void setState(EditorToolbarState state);

  bool didRequestCreditRefresh() const { return m_didRequestCreditRefresh; }
  bool isAccountPopoverPresented() const { return m_accountPopoverPresented; }
  void setAccountPopoverPresented(bool presented);

  // Whether a bar whose content (inside the padding) is `contentWidth` wide shows the project name and badge.
  static bool showsProjectName(double contentWidth) { return contentWidth >= kProjectNameMinimumWidth; }
  // Up to two upper-cased initials of the display name's first space-separated words; "VS" without a user or
  // with a blank name.
  static QString accountInitials(const std::optional<UserDTO>& user);
  // The pill's text: the balance ("--" while none has arrived) when credits are shown, else "Get plan".
  static QString creditText(const EditorToolbarState& state);
  static bool showsFeedback(const std::optional<UserDTO>& user);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void apply();
  void layoutRow();
  void requestPasswordReset(const QString& email);

  EditorToolbarServices m_services;
  EditorToolbarState m_state;
  bool m_didRequestCreditRefresh = false;
  bool m_accountPopoverPresented = false;
  QPointer<QWidget> m_watchedWindow;

  QWidget* m_leading = nullptr;
  QHBoxLayout* m_leadingLayout = nullptr;
  HeaderIconButton* m_back = nullptr;
  QLabel* m_name = nullptr;
  VornFoundation::Badge* m_badge = nullptr;
  VornFoundation::SegmentedControl* m_picker = nullptr;
  QWidget* m_trailing = nullptr;
  QWidget* m_editGroup = nullptr;
  MissingMediaHeaderWarningButton* m_warning = nullptr;
  HeaderIconButton* m_undo = nullptr;
  HeaderIconButton* m_redo = nullptr;
  QWidget* m_cloud = nullptr;
  HeaderIconButton* m_export = nullptr;
  VornFoundation::GlyphButton* m_feedback = nullptr;
  CreditBalanceButton* m_credits = nullptr;
  VornFoundation::AvatarButton* m_avatar = nullptr;
  VornFoundation::Popup* m_accountPopup = nullptr;
};

}  // namespace vorn
