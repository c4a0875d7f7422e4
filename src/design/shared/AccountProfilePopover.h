#pragma once

#include "backend/records/AccountRecords.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn::VornFoundation {

class AvatarImageLoader;

// The plan row a caller may add to the account card.
struct AccountProfilePlanPresentation {
  QString status;
  QString actionTitle;
  bool isActionEnabled = true;
  bool isActionLoading = false;
  std::function<void()> action;
};

// The plan row's text button: title and symbol in the info tint, a soft highlight while hovered and enabled.
class AccountProfilePlanButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit AccountProfilePlanButton(const AccountProfilePlanPresentation& presentation, QWidget* parent = nullptr);

  QString symbolName() const;
  bool isHovered() const { return m_hovered; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_loading;
  bool m_hovered = false;
};

// The signed-in account's card: avatar, name, e-mail and a password reset, in a credentials layout (318 wide) or,
// with a plan row, a plan layout (360 wide). It sends nothing itself: the resets hand the e-mail to the caller.
class AccountProfilePopover : public QWidget {
  Q_OBJECT

 public:
  AccountProfilePopover(const UserDTO& user, std::optional<AccountProfilePlanPresentation> plan,
                        std::function<void(const QString& email)> onRequestPasswordReset,
                        AvatarImageLoader* loader = nullptr, QWidget* parent = nullptr);

  // Up to two upper-cased initials of the display name's first words; "VS" for a blank name.
  static QString initials(const QString& displayName);
  static constexpr int kCredentialsWidth = 318;
  static constexpr int kPlanWidth = 360;
};

}  // namespace vorn::VornFoundation
