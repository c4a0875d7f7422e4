/*
 * Measures the button's label and works out its clickable frame inside a text card. The overload
 * without a width uses the measured label; the other takes the width from its caller, so its
 * arithmetic needs no font.
 */
#include "editor/TextStudioButtonGeometry.h"

#include "editor/CanvasGeometry.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QString>

#include <cmath>

namespace vorn {

namespace {

constexpr double kTextStudioMinCardWidth = 190;
constexpr double kTextStudioMinCardHeight = 120;
constexpr double kTextStudioButtonHeight = 26;
constexpr double kTextStudioLabelPadding = 39;
constexpr double kTextStudioButtonInset = 10;
constexpr double kTextStudioHitOutset = 4;

}  // namespace

QFont textStudioButtonFont() {
  QFont font = QGuiApplication::font();
  // A point size would grow with the screen's dots per inch; the rest of the interface counts logical pixels.
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  return font;
}

double textStudioButtonLabelWidth() {
  // The first call fixes the value for the whole process, so the real measurement needs a
  // QGuiApplication to exist by then.
  static const double width = [] {
    const QString label = QStringLiteral("Open in Text Studio");
    // Without a GUI application there is no font database to measure with.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      // An estimate of 6.5 per character: the 19 characters give 123.5, rounded up to 124.
      return std::ceil(6.5 * static_cast<double>(label.size()));
    }
    return std::ceil(QFontMetricsF(textStudioButtonFont()).horizontalAdvance(label));
  }();
  return width;
}

std::optional<QRectF> textStudioButtonHitFrame(const QRectF& cardRect, double labelWidth) {
  const QRectF card = canvasgeometry::standardized(cardRect);
  if (card.width() < kTextStudioMinCardWidth || card.height() < kTextStudioMinCardHeight) return std::nullopt;
  const double width = labelWidth + kTextStudioLabelPadding;
  // For a 300 by 200 card at the origin and a label width of 124, the button is 163 wide with its
  // top-left at (127, 164); the outset then gives a hit frame at (123, 160), 171 by 34.
  const QRectF button(card.right() - kTextStudioButtonInset - width,
                      card.bottom() - kTextStudioButtonInset - kTextStudioButtonHeight, width, kTextStudioButtonHeight);
  return button.adjusted(-kTextStudioHitOutset, -kTextStudioHitOutset, kTextStudioHitOutset, kTextStudioHitOutset);
}

std::optional<QRectF> textStudioButtonHitFrame(const QRectF& cardRect) {
  return textStudioButtonHitFrame(cardRect, textStudioButtonLabelWidth());
}

}  // namespace vorn
