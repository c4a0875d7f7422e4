#pragma once

#include "design/controls/FoundationButton.h"
#include "design/surfaces/FeedbackKind.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vorn::VornFoundation::Surface {

// Fields of a Banner, in order. Callers fill every field.
struct BannerOptions {
  FeedbackKind kind = FeedbackKind::info;
  QString message;  // always shown; wraps over as many lines as it needs
  std::optional<QString> title;
  std::optional<FeedbackAction> action;  // one button at the trailing end (its role is not drawn)
  // Laid over other views (a toast) rather than in a panel's flow: its tint lies on the opaque surface colour, so
  // nothing beneath shows through its words.
  bool floats = false;
};

// The inline message box in the flow of a panel or sheet: a rounded box tinted by the kind, holding the kind's
// symbol, an optional title over the message, and an optional action button, all aligned at the top when there is
// a title and centred otherwise. It takes the width it is offered and grows in height with its text. It neither
// times out nor dismisses itself.
//
// One accessibility element announced as "<kind name>. [<title>. ]<message>", identified as
// "vorn-foundation-banner-" + slug of the message.
class Banner : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit Banner(BannerOptions options, QWidget* parent = nullptr);

  const BannerOptions& options() const { return m_options; }
  QString accessibilityValue() const { return {}; }
  // The announced text.
  static QString accessibilityLabel(FeedbackKind kind, const std::optional<QString>& title, const QString& message);

  QLabel* titleLabel() const { return m_title; }
  QLabel* messageLabel() const { return m_message; }
  QAbstractButton* actionButton() const { return m_action; }

  static constexpr double kCornerRadius = 8.0;
  static constexpr int kPadding = 12;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BannerOptions m_options;
  QLabel* m_title = nullptr;
  QLabel* m_message = nullptr;
  QAbstractButton* m_action = nullptr;
};

// A banner's button: the title in the kind's tint, turning to the primary text colour over a faint tinted pill
// while hovered; 22 points high. Identified as "vorn-foundation-banner-action-" + slug of the title.
class BannerActionButton : public FoundationButton {
  Q_OBJECT

 public:
  BannerActionButton(QString title, QColor tint, std::function<void()> perform, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double kHeight = 22.0;

 protected:
  FaceLook targetLook() const override;
  void paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) override;

 private:
  QString m_title;
  QColor m_tint;
  std::function<void()> m_perform;
};

}  // namespace vorn::VornFoundation::Surface
