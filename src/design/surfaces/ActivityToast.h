#pragma once

#include "design/controls/FoundationButton.h"
#include "design/surfaces/FeedbackKind.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorn::VornFoundation {
class LimitedText;
}

namespace vorn::VornFoundation::Surface {

class MeterBar;

// The progress a toast shows: a known fraction (0 to 1) or running work of unknown length.
struct ToastProgress {
  bool indeterminate = false;
  double fraction = 0.0;

  static ToastProgress determinate(double fraction) { return {false, fraction}; }
  static ToastProgress running() { return {true, 0.0}; }
  friend bool operator==(const ToastProgress&, const ToastProgress&) = default;
};

// Fields of an ActivityToast, in order. Callers fill every field.
struct ActivityToastOptions {
  FeedbackKind kind = FeedbackKind::info;
  std::optional<QString> title;           // no line limit
  QString message;                        // at most three lines, the last cut with an ellipsis
  std::optional<ToastProgress> progress;  // absent: no bar
  QList<FeedbackAction> actions;          // buttons in this order; may be empty
};

// The floating notification card: a dark card tinted by the kind, with the kind's symbol, the title and message,
// small action buttons and, for work in progress, a 4-point meter bar lined up under the text. The card is 320 to
// 520 points wide; the widget adds room around it for the card's shadow (shadowMargins()). The toast has no timer
// and no close button: its owner places, replaces and removes it, and clicks only reach its actions.
//
// Assistive technology sees a container "Notification" ("vorn-foundation-activity-toast") holding one text element
// "<kind name>. [<title>. ]<message>", the buttons and the bar; the symbol is hidden.
class ActivityToast : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit ActivityToast(ActivityToastOptions options, QWidget* parent = nullptr);

  const ActivityToastOptions& options() const { return m_options; }
  QString accessibilityValue() const { return {}; }

  // The card inside the widget.
  QRectF cardRect() const;
  QWidget* textBlock() const { return m_textBlock; }
  QLabel* titleLabel() const { return m_title; }
  LimitedText* messageText() const { return m_message; }
  MeterBar* meterBar() const { return m_meter; }
  QList<QAbstractButton*> actionButtons() const { return m_buttons; }

  // The fraction a determinate progress shows: clamped to 0…1, 0 when not finite.
  static double shownFraction(double fraction);

  static QMargins shadowMargins() { return QMargins(16, 8, 16, 24); }
  static constexpr int kMinimumCardWidth = 320;
  static constexpr int kMaximumCardWidth = 520;
  static constexpr double kCornerRadius = 8.0;
  static constexpr int kMessageLines = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ActivityToastOptions m_options;
  QWidget* m_textBlock = nullptr;
  QLabel* m_title = nullptr;
  LimitedText* m_message = nullptr;
  MeterBar* m_meter = nullptr;
  QList<QAbstractButton*> m_buttons;
};

// One toast action: the title over a rounded pill at least 28 points high; a primary action in the kind's tint on a
// faint tinted pill, a secondary one in the secondary text colour without a pill; hovering turns either's text to
// the primary text colour. Identified as "vorn-foundation-activity-toast-action-" + slug of the title.
class ActivityToastActionButton : public FoundationButton {
  Q_OBJECT

 public:
  ActivityToastActionButton(FeedbackAction action, QColor tint, QWidget* parent = nullptr);

  const FeedbackAction& action() const { return m_action; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static FaceLook lookFor(FeedbackAction::Role role, const QColor& tint, bool hovered);
  static constexpr double kMinimumHeight = 28.0;

 protected:
  FaceLook targetLook() const override { return lookFor(m_action.role, m_tint, isHovered()); }
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;

 private:
  FeedbackAction m_action;
  QColor m_tint;
};

}  // namespace vorn::VornFoundation::Surface
