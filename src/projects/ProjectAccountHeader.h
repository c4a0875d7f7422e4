#pragma once

#include "backend/records/AccountRecords.h"
#include "design/foundation/ControlConventions.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace vorn {

namespace VornFoundation {
namespace Surface {
class ActivityRing;
}
class Avatar;
class AvatarImageLoader;
class Popup;
}  // namespace VornFoundation

// The hover highlight both account buttons fade in and out, over the strip's motion time.
class ProjectAccountHoverFade : public QObject {
  Q_OBJECT

 public:
  ProjectAccountHoverFade(QWidget* owner, std::function<double()> effectsIntensity);
  void setHovered(bool hovered);
  bool isHovered() const { return m_hovered; }
  // 0 un-hovered to 1 hovered, following the animation.
  double progress() const { return m_progress; }

 private:
  QWidget* m_owner;
  std::function<double()> m_effectsIntensity;
  QVariantAnimation* m_animation;
  bool m_hovered = false;
  double m_progress = 0;
};

// The account button at the top right of the project list: avatar, name and plan over a chevron. It opens the
// account popover; without a signed-in user it is disabled and shows the fallback name. Named
// "project-account-settings-button"; its value reads "name, plan, Expanded" or "..., Collapsed".
class ProjectAccountTrigger : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityValueChanged)

 public:
  struct Inputs {
    QString initials;
    QUrl imageURL;
    QString displayName;
    QString planLabel;
    bool isExpanded = false;
    bool isEnabled = false;
  };

  ProjectAccountTrigger(Inputs inputs, std::function<double()> effectsIntensity,
                        VornFoundation::AvatarImageLoader* loader, QWidget* parent = nullptr);

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return m_inputs; }
  QString accessibilityValue() const;
  bool isHovered() const { return m_hover->isHovered(); }
  VornFoundation::Avatar* avatar() const { return m_avatar; }

 Q_SIGNALS:
  void accessibilityValueChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  QSize sizeHint() const override;

 private:
  void showPressed(bool pressed);

  Inputs m_inputs;
  ProjectAccountHoverFade* m_hover;
  VornFoundation::Avatar* m_avatar = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_plan = nullptr;
  QWidget* m_chevron = nullptr;
};

// The account summary of the project list's title row: the trigger and the account popover under it, with the
// plan's status, "View plans" and the password reset. The popover's open state is the list's, reached through
// `isAccountPopoverPresented`; the header writes it only from its three actions.
class ProjectAccountSummaryHeader : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    std::optional<UserDTO> currentUser;
    // "0" for an empty balance, "--" while none is known.
    QString creditBalanceText = QStringLiteral("--");
    std::optional<QDateTime> scheduledCancellationDate;
    bool isBillingLoading = false;
    VornFoundation::Binding<bool> isAccountPopoverPresented;
    std::function<void()> onPlanSelected;
    std::function<void(const QString& email)> onRequestPasswordReset;
  };

  ProjectAccountSummaryHeader(Inputs inputs, std::function<double()> effectsIntensity,
                              VornFoundation::AvatarImageLoader* loader = nullptr, QWidget* parent = nullptr);

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return m_inputs; }
  ProjectAccountTrigger* trigger() const { return m_trigger; }
  // The account record was read again unchanged: its address may serve a new picture, which the avatar loads once
  // the loader has dropped the old one.
  void refreshPicture();

  // The trigger's action: flips the popover for a signed-in user, nothing otherwise.
  void toggle();
  // The popover's "View plans": nothing while billing loads; otherwise closes the popover and selects the plan.
  void selectPlan();
  // The popover's password reset: closes the popover and asks for the mail.
  void requestPasswordReset(const QString& email);
  // The popover's content for the current inputs; none without a user.
  QWidget* makePopoverContent() const;

 private:
  ProjectAccountTrigger::Inputs triggerInputs() const;
  void setPresented(bool presented);

  Inputs m_inputs;
  std::function<double()> m_effectsIntensity;
  VornFoundation::AvatarImageLoader* m_loader;
  ProjectAccountTrigger* m_trigger = nullptr;
  VornFoundation::Popup* m_popup = nullptr;
};

// The card inviting a signed-in user without a paid plan to choose one; it opens the plans dialog. While the
// dialog is being prepared it shows a spinner and "Loading plans…" and takes no clicks. Named
// "project-account-choose-plan-button".
class ProjectGetPlanCTA : public QAbstractButton {
  Q_OBJECT

 public:
  ProjectGetPlanCTA(bool isLoading, std::function<void()> onGetPlan, std::function<double()> effectsIntensity,
                    QWidget* parent = nullptr);

  void setLoading(bool loading);
  bool isLoading() const { return m_loading; }
  bool isHovered() const { return m_hover->isHovered(); }
  QString titleText() const;
  QString pillText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeSpinner();

  bool m_loading;
  ProjectAccountHoverFade* m_hover;
  VornFoundation::Surface::ActivityRing* m_spinner = nullptr;
};

}  // namespace vorn
