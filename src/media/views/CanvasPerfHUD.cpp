/*
 * Turns the monitor's statistics into label and value rows and paints them as a two-column panel.
 * rows() supplies the content for both sizeHint(), which measures it, and paintEvent(), which
 * draws it; the two walk the list with the same font, constants and steps, so a change to one walk
 * must be made in the other. The monitor's changed signal asks for a new size and a repaint.
 * Without a monitor the size hint is invalid and nothing is painted.
 */
#include "media/views/CanvasPerfHUD.h"

#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "media/CanvasPerfMonitor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

namespace {

// Labels are not measured, so a new one has to fit these 62 units. The value column starts at 8 +
// 62 + 8 = 78.
constexpr double kHudLabelWidth = 62;
constexpr double kHudColumnGap = 8;
constexpr double kHudRowSpacing = 3;
constexpr double kHudPaddingX = 8;
constexpr double kHudPaddingY = 6;
constexpr double kHudDividerHeight = 1;

// Rounded to the nearest whole number, halves away from zero.
long long hudRounded(double value) { return std::isfinite(value) ? std::llround(value) : 0; }

QFont hudFont() { return VornTypography::technicalEmphasis.font(); }

}  // namespace

CanvasPerfHUD::Tint CanvasPerfHUD::fpsTint(double fps) {
  if (fps >= 55) return Tint::good;
  if (fps >= 40) return Tint::warning;
  return Tint::bad;
}

// Here lower is better and the bounds are again inclusive: 17 is good, 17.01 and 25 are warnings,
// anything above is bad, and so is NaN.
CanvasPerfHUD::Tint CanvasPerfHUD::frameTimeTint(double milliseconds) {
  if (milliseconds <= 17) return Tint::good;
  if (milliseconds <= 25) return Tint::warning;
  return Tint::bad;
}

// Rows without a tint, and a value outside the enum, get the ordinary text colour.
QColor CanvasPerfHUD::tintColor(std::optional<Tint> tint) {
  if (!tint) return Palette::textPrimary();
  switch (*tint) {
    case Tint::good:
      return Palette::success();
    case Tint::warning:
      return Palette::warning();
    case Tint::bad:
      return Palette::danger();
  }
  return Palette::textPrimary();
}

QList<CanvasPerfHUD::Row> CanvasPerfHUD::rows(const CanvasPerfMonitor& monitor) {
  const CanvasPerfMonitor::Statistics& s = monitor.statistics();
  const auto rate = [](double perSecond) { return QString::asprintf("%4lld", hudRounded(perSecond)); };
  // A default row has an empty label, which is what isDivider() tests; a real row therefore needs
  // a label.
  const Row divider;
  return {
      {QStringLiteral("fps"), QString::asprintf("%3lld", hudRounded(s.fps)), fpsTint(s.fps)},
      {QStringLiteral("p50"), QString::asprintf("%5.2f ms", s.frameTimeMsP50), std::nullopt},
      {QStringLiteral("p95"), QString::asprintf("%5.2f ms", s.frameTimeMsP95), frameTimeTint(s.frameTimeMsP95)},
      {QStringLiteral("p99"), QString::asprintf("%5.2f ms", s.frameTimeMsP99), std::nullopt},
      divider,
      {QStringLiteral("cards"), QStringLiteral("%1 / %2").arg(s.visibleCardCount).arg(s.totalCardCount), std::nullopt},
      {QStringLiteral("cull"), QString::asprintf("%5.3f ms", s.cullQueryMsLast), std::nullopt},
      {QStringLiteral("cull p95"), QString::asprintf("%5.3f ms", s.cullQueryMsP95), std::nullopt},
      {QStringLiteral("cull hit"), QString::asprintf("%3lld%%", hudRounded(s.cullCacheHitRate * 100)), std::nullopt},
      {QStringLiteral("admit"), QStringLiteral("%1 +%2").arg(s.admittedCardCount).arg(s.pendingAdmissionCount),
       std::nullopt},
      divider,
      {QStringLiteral("host/s"), rate(s.hostBodiesPerSecond), std::nullopt},
      {QStringLiteral("layer/s"), rate(s.layerBodiesPerSecond), std::nullopt},
      {QStringLiteral("cards/s"), rate(s.cardBodiesPerSecond), std::nullopt},
      {QStringLiteral("list/s"), rate(s.displayListBuildsPerSecond), std::nullopt},
      {QStringLiteral("board/s"), rate(s.boardBodiesPerSecond), std::nullopt},
      {QStringLiteral("grid/s"), rate(s.backdropBodiesPerSecond), std::nullopt},
      {QStringLiteral("doodle/s"), rate(s.doodleBodiesPerSecond), std::nullopt},
      divider,
      {QStringLiteral("action"), s.lastInteraction, std::nullopt},
  };
}

CanvasPerfHUD::CanvasPerfHUD(CanvasPerfMonitor* monitor, QWidget* parent) : QWidget(parent), m_monitor(monitor) {
  setObjectName(QStringLiteral("canvas-perf-hud"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  if (monitor != nullptr) {
    connect(monitor, &CanvasPerfMonitor::changed, this, [this] {
      // New numbers can change the widest value, so the layout is told as well as the painter.
      updateGeometry();
      update();
    });
  }
}

// Spacing is added between rows, not before the first. The 17 text rows and 3 dividers make 19
// gaps, so the height is 12 + 57 + 3 plus 17 text heights: 310 for a text height of 14.
QSize CanvasPerfHUD::sizeHint() const {
  if (!m_monitor) return {};
  const QFontMetricsF metrics(hudFont());
  double valueWidth = 0;
  double height = 0;
  const QList<Row> all = rows(*m_monitor);
  for (int i = 0; i < all.size(); ++i) {
    if (i > 0) height += kHudRowSpacing;
    if (all[i].isDivider()) {
      height += kHudDividerHeight;
      continue;
    }
    height += metrics.height();
    valueWidth = std::max(valueWidth, metrics.horizontalAdvance(all[i].value));
  }
  // Rounded up so that a fractional width or height does not cut off the last glyph or line.
  return {static_cast<int>(std::ceil(2 * kHudPaddingX + kHudLabelWidth + kHudColumnGap + valueWidth)),
          static_cast<int>(std::ceil(2 * kHudPaddingY + height))};
}

void CanvasPerfHUD::paintEvent(QPaintEvent*) {
  if (!m_monitor) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), height());
  QPainterPath shape;
  shape.addRoundedRect(box, 6, 6);
  painter.fillPath(shape, Palette::withOpacity(Palette::surfaceRaised(), 0.92));
  QPainterPath inner;
  // The half-unit border is centred on its path. Insetting by a quarter keeps it inside the box,
  // and the radius shrinks by the same quarter to follow the outer corner.
  inner.addRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 5.75, 5.75);
  painter.strokePath(inner, QPen(Palette::borderSoft(), 0.5));

  const QFont font = hudFont();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  double y = kHudPaddingY;
  const QList<Row> all = rows(*m_monitor);
  for (int i = 0; i < all.size(); ++i) {
    if (i > 0) y += kHudRowSpacing;
    const Row& row = all[i];
    if (row.isDivider()) {
      painter.fillRect(QRectF(kHudPaddingX, y, width() - 2 * kHudPaddingX, kHudDividerHeight),
                       Palette::withOpacity(Palette::border(), 0.3));
      y += kHudDividerHeight;
      continue;
    }
    // drawText() takes a baseline while `y` is the top of the row, hence the ascent.
    const double baseline = y + metrics.ascent();
    painter.setPen(Palette::textTertiary());
    painter.drawText(QPointF(kHudPaddingX, baseline), row.label);
    painter.setPen(tintColor(row.tint));
    painter.drawText(QPointF(kHudPaddingX + kHudLabelWidth + kHudColumnGap, baseline), row.value);
    y += metrics.height();
  }
}

}  // namespace vorn
