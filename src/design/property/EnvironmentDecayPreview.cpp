/*
 * Paints a small picture of a reverb from four parameters. setOptions() stores them and asks for a
 * repaint; paintEvent() then draws panel, baseline, direct sound, tail bars and outline, in that
 * order. The numbers reach the drawing only through clampedReverb(). tailPath() seeds its
 * generator from the clamped values, so its bars depend on nothing but the parameters and the
 * canvas size. The amplitude formula stands in both tailPath() and paintEvent() and has to change
 * in both together.
 */
#include "design/property/EnvironmentDecayPreview.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"

#include <QAccessible>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

struct ClampedReverb {
  double preDelay, decay, diffusion, wetDry;
};

ClampedReverb clampedReverb(const EnvironmentDecayPreviewOptions& options) {
  using PropertySupport::clampToRange;
  // tailPath() divides by 75, 100 and 5.95 (which is 6 − 0.05), so these limits and its formulas
  // belong together.
  return {clampToRange(options.preDelay, 0, 75), clampToRange(options.decay, 0.05, 6),
          clampToRange(options.diffusion, 0, 100), clampToRange(options.wetDry, 0, 100)};
}

// A NaN, infinite, zero or negative side becomes 1, which is below the smallest canvas tailPath()
// draws on, so the path stays empty.
double previewSide(double side) { return (std::isfinite(side) && side > 0) ? side : 1.0; }

}  // namespace

double XorShift64Star::next() {
  m_state ^= m_state >> 12;
  m_state ^= m_state << 25;
  m_state ^= m_state >> 27;
  const std::uint64_t product = m_state * 0x2545F4914F6CDD1DULL;
  // The shift leaves 53 bits, which a double holds exactly; the largest result is 1 − 2^-53, so 1
  // itself is never returned.
  return double(product >> 11) * 0x1.0p-53;
}

EnvironmentDecayPreview::EnvironmentDecayPreview(EnvironmentDecayPreviewOptions options, QWidget* parent)
    : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Graphic));
  setOptions(std::move(options));
}

void EnvironmentDecayPreview::setOptions(EnvironmentDecayPreviewOptions options) {
  m_options = std::move(options);
  setAccessibleName(m_options.accessibilityLabel);
  update();
}

std::uint64_t EnvironmentDecayPreview::seed(const EnvironmentDecayPreviewOptions& options) {
  const ClampedReverb r = clampedReverb(options);
  // The clamped parameters bound the sum to 0…1400, so the truncation cannot overflow.
  const double sum = ((100 * r.decay + 7 * r.preDelay) + 3 * r.diffusion) + r.wetDry;
  // The default options give 30 + 24.5 + 90 + 20 = 164.5, hence seed 164.
  return std::uint64_t(std::int64_t(sum));
}

QPainterPath EnvironmentDecayPreview::tailPath(const EnvironmentDecayPreviewOptions& options, double w, double h) {
  QPainterPath path;
  w = previewSide(w);
  h = previewSide(h);
  const double baseline = h - 10;
  if (baseline <= 10 || w <= 20) return path;
  const ClampedReverb r = clampedReverb(options);
  const double amplitude = (h - 20) * (r.wetDry / 100 * 0.7 + 0.3);
  XorShift64Star generator(seed(options));
  const double preDelayOffset = (w - 20) * (r.preDelay / 75) * 0.3;
  const double start = 10 + preDelayOffset;
  const double length = (w - 20) - preDelayOffset;
  if (length <= 0) return path;
  const double density = r.diffusion / 100 * 0.8 + 0.18;
  // Diffusion 30 gives density 0.42 and a stride of about 3.75. The smallest stride, about 2.02 at
  // diffusion 100, still exceeds the bar width of 1.4, so bars never overlap.
  const double stride = (2.6 - 2.2 * density) * 1.4 + 1.4;
  // The rate falls from 5.5 at decay 0.05 to 0.9 at decay 6, where the envelope still ends near
  // 0.41.
  const double rate = 5.5 - 4.6 * (r.decay - 0.05) / 5.95;
  int bars = 0;
  for (int k = 0;; ++k) {
    const double t = k * stride;
    if (!(t < length)) break;
    const double envelope = std::exp(-rate * t / length);
    if (density < 0.6) {
      const double r1 = generator.next();
      // A skipped bar uses one draw and a kept one two, so adding or reordering draws changes the
      // bars that follow. At density 0.42, draws above 0.77 leave a gap.
      if (r1 > density + 0.35) continue;
    }
    const double r2 = generator.next();
    const double height = amplitude * envelope * (0.55 + 0.45 * r2);
    if (height >= 0.6) {
      path.addRect(QRectF(start + t, baseline - height, 1.4, height));
      if (++bars >= 220) break;
    }
  }
  return path;
}

void EnvironmentDecayPreview::paintEvent(QPaintEvent*) {
  using namespace Palette;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = previewSide(width());
  const double h = previewSide(height());
  QPainterPath frame;
  frame.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
  p.save();
  p.setClipPath(frame);
  p.fillRect(QRectF(0, 0, w, h), panel());
  const double baseline = h - 10;
  if (baseline > 10 && w > 20) {
    const ClampedReverb r = clampedReverb(m_options);
    p.setPen(QPen(withOpacity(textTertiary(), 0.22), 1));
    p.drawLine(QPointF(10, baseline + 0.5), QPointF(w - 10, baseline + 0.5));
    const double amplitude = (h - 20) * (r.wetDry / 100 * 0.7 + 0.3);
    if (r.wetDry < 100) {
      p.setPen(QPen(withOpacity(textPrimary(), 0.35), 1.4));
      p.drawLine(QPointF(11, baseline), QPointF(11, baseline - 0.55 * amplitude));
    }
    QLinearGradient fill(0, 10, 0, baseline);
    fill.setColorAt(0, info());
    fill.setColorAt(1, infoMuted());
    p.fillPath(tailPath(m_options, w, h), fill);
  }
  // Lifts the rounded clip before the outline is drawn over the panel's edge.
  p.restore();
  static ShapeRasterCache outlines;
  const QColor outline = withOpacity(border(), 0.52);
  outlines.paint(p, QRectF(0, 0, w, h), ShapeRasterCache::Key{w, h} << outline, [&](QPainter& q) {
    // The inset is half the pen width, which keeps the whole stroke inside the widget; the radius
    // shrinks from 8 by the same amount.
    q.setBrush(Qt::NoBrush);
    q.setPen(QPen(outline, 0.75));
    q.drawRoundedRect(QRectF(0.375, 0.375, w - 0.75, h - 0.75), 7.625, 7.625);
  });
}

}  // namespace vorn::VornFoundation::Property
