#pragma once

#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace vorn {

// The pieces the sign-in and waitlist screens share: the "Vorn Studio" wordmark, the announced banner element, the
// blurred backdrop, and the underlined text button of the waitlist.

// "Vorn" upright in the bright text colour and "Studio" italic in the body text colour, 6 points apart.
class BrandWordmark : public QWidget {
 public:
  BrandWordmark(VornTypography::Role upright, VornTypography::Role italic, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VornTypography::Role m_upright;
  VornTypography::Role m_italic;
};

// A banner that assistive technology reads as one element: its identifier, its label and the message as its value;
// the banner inside is not announced on its own.
class AnnouncedBanner : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  AnnouncedBanner(bool isError, const QString& message, const QString& identifier, const QString& label,
                  QWidget* parent = nullptr);

  const QString& message() const { return m_message; }
  QString accessibilityValue() const { return m_message; }

 private:
  QString m_message;
};

// The backdrop of a screen that fills a window by itself: the canvas colour, the "landing" artwork scaled to fill and
// blurred, and a radial shade from the centre that keeps the content readable.
class AuthBackdrop {
 public:
  struct Shade {
    double innerOpacity;  // the canvas colour at the centre
    double middleOpacity;
    double radius;  // where the shade reaches clear
  };

  void paint(QPainter& painter, const QRectF& area, const Shade& shade);

  // The artwork as drawn at `size`: scaled to fill (cropped, aspect kept) and blurred by about `radius` points. The
  // blur is made once per size by shrinking and smoothly growing the picture back.
  static QImage blurredLanding(const QSize& size, double radius);

 private:
  QImage m_cached;
};

// A text button drawn as an underlined line of small text with 8 points of padding above and below; the whole padded
// rectangle takes clicks.
class UnderlinedTextButton : public QAbstractButton {
 public:
  UnderlinedTextButton(const QString& title, const QColor& color, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double kVerticalPadding = 8.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
};

// The image resources of the screens.
QImage authArtwork(const QString& name, const QSize& size);

// A label of the screens in a typography role and a colour.
QLabel* authLabel(const QString& text, const VornTypography::Role& role, const QColor& color,
                  QWidget* parent = nullptr);

}  // namespace vorn
