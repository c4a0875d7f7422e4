/*
 * Turns up to three fractions into adjoining segments and paints them over a rounded track.
 * segmentWidths() does the arithmetic without touching the widget, and paintEvent() draws its
 * result, so setOptions() only has to store the values and request a repaint.
 */
#include "cloud/views/QuotaMeterBar.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// A fraction that is not a number draws as nothing rather than poisoning the clamp.
double clampedFraction(double value, double upper) {
  if (std::isnan(value)) return 0.0;
  // The upper bound is raised to 0 because std::clamp needs low <= high, and 1 minus the earlier
  // segments can round to just below 0.
  return std::clamp(value, 0.0, std::max(0.0, upper));
}

}  // namespace

QuotaMeterBar::QuotaMeterBar(QuotaMeterBarOptions options, QWidget* parent) : QWidget(parent), m_options(options) {
  setObjectName(QStringLiteral("quota-meter-bar"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  VornFoundation::setAccessibilityHidden(this, true);
}

void QuotaMeterBar::setOptions(QuotaMeterBarOptions options) {
  m_options = options;
  update();
}

// Earlier segments take precedence and later ones get what is left. Fractions of 0.9 and 0.3 on a
// track of 200 give 180 and 20, not 60, so an overfull plan fills the bar exactly.
QuotaMeterBar::Widths QuotaMeterBar::segmentWidths(const QuotaMeterBarOptions& options, double width) {
  const double track = std::isfinite(width) && width > 0 ? width : 1.0;
  const double used = clampedFraction(options.usedFraction, 1.0);
  const double incoming = clampedFraction(options.incomingFraction, 1.0 - used);
  const double others = clampedFraction(options.othersFraction, 1.0 - used - incoming);
  return {used * track, incoming * track, others * track};
}

QSize QuotaMeterBar::sizeHint() const { return QSize(120, kHeight); }

// A zero minimum width lets a layout shrink the bar freely.
QSize QuotaMeterBar::minimumSizeHint() const { return QSize(0, kHeight); }

void QuotaMeterBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bar(0, 0, width(), kHeight);
  if (bar.width() <= 0) return;
  const double radius = kHeight / 2.0;
  QPainterPath outline;
  outline.addRoundedRect(bar, radius, radius);
  // Clipping to the track keeps segment corners inside its rounded ends.
  painter.setClipPath(outline);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(Palette::surfaceHighlight(), 0.55));
  painter.drawRoundedRect(bar, radius, radius);

  const Widths widths = segmentWidths();
  const QColor hue = m_options.isOver ? Palette::warning() : Palette::tintBlue();
  auto capsule = [&](double x, double w, double opacity) {
    if (w <= 0) return;
    // A segment narrower than the bar's height gets a smaller radius: 2 wide means a radius of 1.
    const double r = std::min(radius, w / 2.0);
    painter.setBrush(Palette::withOpacity(hue, opacity));
    painter.drawRoundedRect(QRectF(x, 0, w, kHeight), r, r);
  };
  // With an others segment the bar shows shares of the account (the cloud sync details), whose lighter tones differ.
  const bool shares = widths.others > 0 || m_options.othersFraction != 0.0;
  capsule(0, widths.used, shares ? 0.95 : 0.9);
  capsule(widths.used, widths.incoming, shares || !m_options.isOver ? 0.35 : 0.42);
  capsule(widths.used + widths.incoming, widths.others, m_options.isOver ? 0.32 : 0.3);
}

}  // namespace vorn
