/*
 * Turns the common slider base into a slider with a gradient track, a detent and a colour swatch
 * that floats above the thumb during a drag. setOptions() keeps the full options in m_options and
 * hands the base its part as a Shared value. The overrides then read m_options for the value text,
 * the snapping, the footer and the track. The swatch is a separate floating tag, so it has to be
 * placed again whenever the slider moves or its presentation changes, and it is deleted together
 * with the slider.
 */
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/property/PropertySlider.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

using PropertySupport::FloatingTag;

// Half the shorter side as radius gives fully round ends. The key carries the rectangle and the
// colour, which is all the drawing depends on; any further input to the lambda would have to join
// the key, or a stored shape could be shown for the wrong look.
void fillGradientCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
  PropertySupport::sliderShapes().paint(painter, rect, ShapeRasterCache::Key{0} << rect << color, [&](QPainter& p) {
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
  });
}

constexpr double kSwatchWidth = 26.0;
constexpr double kSwatchHeight = 20.0;

}  // namespace

GradientTrackSlider::GradientTrackSlider(GradientTrackSliderOptions options, QWidget* parent)
    : PropertySliderBase(parent) {
  setOptions(std::move(options));
}

// The pointer may be null when no swatch exists; deleting null does nothing.
GradientTrackSlider::~GradientTrackSlider() { delete m_swatch.data(); }

void GradientTrackSlider::setOptions(GradientTrackSliderOptions options) {
  // Stored before applyShared(), because the overrides such as valueText() and paintTrack() read
  // m_options and not the Shared value.
  m_options = std::move(options);
  const bool compactDensity = m_options.density == PropertySliderDensity::modifierCompact;
  Shared shared;
  shared.label = m_options.label;
  shared.value = m_options.value;
  shared.lower = m_options.lower;
  shared.upper = m_options.upper;
  shared.step = m_options.step;
  shared.defaultValue = m_options.defaultValue;
  shared.trackStyle = m_options.trackStyle;
  shared.decimals = m_options.decimals;
  shared.commitsContinuously = m_options.commitsContinuously;
  shared.density = m_options.density;
  shared.automaticLayout = true;
  shared.headerShown = m_options.headerVisibility == GradientTrackSliderOptions::HeaderVisibility::labelAndValue;
  // The default marker is twice as high as the groove in both densities, 10 over 5 or 12 over 6,
  // so it stands out above and below it.
  shared.grooveHeight = compactDensity ? 5.0 : 6.0;
  shared.markerHeight = compactDensity ? 10.0 : 12.0;
  shared.footerSpacing = 6.0;
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-gradient-slider-"), m_options.label),
                   m_options.label);
  applyShared(std::move(shared));
}

QString GradientTrackSlider::valueText() const {
  const double value = currentValue();
  // A caller's formatter replaces the whole text, sign included. Without one, a positive value
  // gets a leading plus, while zero and negative values stay as numberText() writes them.
  if (m_options.formatValue) return m_options.formatValue(value);
  const QString number = PropertySupport::numberText(value, m_options.decimals);
  return value > 0 ? u'+' + number : number;
}

double GradientTrackSlider::valueAtTrackX(double x) const {
  const double v = PropertySliderBase::valueAtTrackX(x);
  if (!m_options.detentValue) return v;
  // The detent catches values within 0.6 % of the range or one step, whichever is larger. With a
  // range of −100 to 100, step 0.1 and a detent at 0, the threshold is 1.2: a pointer value of 1.1
  // becomes 0 and 1.3 stays.
  const double threshold = std::max((m_options.upper - m_options.lower) * 0.006, m_options.step);
  return std::abs(v - *m_options.detentValue) <= threshold ? *m_options.detentValue : v;
}

QColor GradientTrackSlider::colorAt(double f) const {
  // The last argument is the same colour paintTrack() uses for a track without gradient stops, so
  // swatch and track agree.
  return PropertySupport::gradientColorAt(m_options.gradient, f, Palette::textQuaternary());
}

// A swatch that exists but is hidden is reported as null too.
QWidget* GradientTrackSlider::swatch() const { return (m_swatch && m_swatch->isVisible()) ? m_swatch.data() : nullptr; }

void GradientTrackSlider::willSetDraft(double next) {
  if (!m_options.detentValue) return;
  const double detent = *m_options.detentValue;
  // The haptic marks the arrival on the detent: going from 3 to a detent at 0 plays it, staying on
  // 0 or leaving it does not. This needs currentValue() to be still the old value here, so the
  // call has to come before the draft changes.
  if (!PropertySupport::differs(next, detent) && PropertySupport::differs(currentValue(), detent)) {
    HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  }
}

void GradientTrackSlider::presentationChanged() {
  // The swatch lies above the thumb, outside the control's frame; it follows every repaint while dragging.
  m_swatchLook.set(isDragging());
  placeSwatch();
}

void GradientTrackSlider::moveEvent(QMoveEvent* event) {
  // The swatch is positioned from the slider's place, so a move of the slider has to carry it
  // along.
  placeSwatch();
  PropertySliderBase::moveEvent(event);
}

void GradientTrackSlider::placeSwatch() {
  QPointer<FloatingTag> tag = static_cast<FloatingTag*>(m_swatch.data());
  const double opacity = m_swatchLook.level();
  // Both tests are needed. At the start of a drag the level may still be 0 while the target is on,
  // and after the drag the swatch stays until it has faded out.
  if (!m_swatchLook.target() && opacity <= 0.0) {
    FloatingTag::dismiss(tag);
    return;
  }
  const QRectF track = trackRect();
  // With a height of 20 the swatch spans 16 to 36 above the track's centre line. The thumb's disc
  // reaches at most 9 above it, which leaves a gap of at least 7.
  const QPointF centre(track.left() + thumbX(), track.center().y() - 26);
  const QRectF rect(centre.x() - kSwatchWidth / 2, centre.y() - kSwatchHeight / 2, kSwatchWidth, kSwatchHeight);
  const QColor colour = colorAt(fraction(currentValue()));
  // Colour and opacity are captured by value, so the painter function does not depend on this
  // call's locals. They are fixed until the next placement, which is why each step of the fade has
  // to come through here again.
  FloatingTag::place(tag, this, rect, [colour, opacity](QPainter& painter, const QRectF& box) {
    painter.setOpacity(opacity);
    SoftShadow::paint(painter, box, 6, Palette::withOpacity(QColor(Qt::black), 0.34), 5, QPointF(0, 2));
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, colour);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::textPrimary(), 0.22), 0.75));
    const QRectF inner = box.adjusted(0.375, 0.375, -0.375, -0.375);
    painter.drawRoundedRect(inner, 6 - 0.375, 6 - 0.375);
  });
  // Written back because place() works on the local pointer, while swatch() and the destructor use
  // m_swatch.
  m_swatch = tag.data();
}

bool GradientTrackSlider::hasFooter() const {
  // One of the four is enough, since either end may have a symbol, a text or both.
  return m_options.leadingEndpointLabel || m_options.trailingEndpointLabel || m_options.leadingEndpointSystemImage ||
         m_options.trailingEndpointSystemImage;
}

void GradientTrackSlider::paintFooter(QPainter& painter, const QRectF& rect) const {
  const QColor colour = Palette::textTertiary();
  const QFont font = VornTypography::system9Medium.font();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(colour);
  const double iconSize = VornTypography::system9Semibold.size;
  const double iconWidth = VornIcon::boxSize(iconSize).width();
  // Leading: symbol then text from the left edge; trailing: text then symbol ending at the right edge.
  double x = rect.left();
  if (m_options.leadingEndpointSystemImage) {
    VornIcon(*m_options.leadingEndpointSystemImage, iconSize, colour)
        .paint(painter, {x + iconWidth / 2, rect.center().y()});
    x += iconWidth + 2;
  }
  if (m_options.leadingEndpointLabel) {
    // The label gets half the footer's width, counted from where the symbol and its gap of 2 end.
    // In a footer 200 wide with a symbol 10 wide, the box runs from 12 to 112.
    painter.drawText(QRectF(x, rect.top(), rect.width() / 2, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     *m_options.leadingEndpointLabel);
  }
  double right = rect.right();
  if (m_options.trailingEndpointSystemImage) {
    VornIcon(*m_options.trailingEndpointSystemImage, iconSize, colour)
        .paint(painter, {right - iconWidth / 2, rect.center().y()});
    right -= iconWidth + 2;
  }
  if (m_options.trailingEndpointLabel) {
    // Mirrors the leading side: the box ends where the symbol's gap begins, and right alignment
    // puts the text against it.
    painter.drawText(QRectF(right - rect.width() / 2, rect.top(), rect.width() / 2, rect.height()),
                     Qt::AlignRight | Qt::AlignVCenter, *m_options.trailingEndpointLabel);
  }
}

void GradientTrackSlider::paintTrack(QPainter& painter, const QRectF& track) const {
  using namespace Palette;
  const PropertySupport::EasedState& enabled = enabledLook();
  QLinearGradient gradient(track.left(), 0, track.right(), 0);
  gradient.setStops(m_options.gradient.isEmpty() ? QGradientStops{{0.0, textQuaternary()}, {1.0, textQuaternary()}}
                                                 : m_options.gradient);
  // Painted from back to front: groove, ticks, fill, default marker, then the thumb, which
  // therefore covers whatever lies beneath it.
  paintGroove(painter, track, gradient, enabled.mix(0.4, 0.92), border(), 0.36);
  paintTicks(painter, track, textPrimary(), 0.58, 0.32, 9, 5);
  fillGradientCapsule(painter, fillRect(track), withOpacity(textPrimary(), enabled.mix(0.1, 0.24)));
  if (m_options.defaultValue) {
    const double markerHeight = shared().markerHeight;
    fillGradientCapsule(painter,
                        QRectF(track.left() + xForValue(*m_options.defaultValue) - 0.75,
                               track.center().y() - markerHeight / 2, 1.5, markerHeight),
                        withOpacity(textPrimary(), 0.6));
  }
  const bool compactDensity = compact();
  const double active = activeLook().level();
  const QPointF centre(track.left() + thumbX(), track.center().y());
  // The disc grows by 2 while active, from 16 to 18 or from 15 to 17 when compact; the ring inside
  // keeps its size.
  const double disc = (compactDensity ? 15 : 16) + 2 * active;
  const double ring = compactDensity ? 14 : 15;
  const QRectF discRect(centre.x() - disc / 2, centre.y() - disc / 2, disc, disc);
  SoftShadow::paint(painter, discRect, disc / 2, withOpacity(QColor(Qt::black), 0.34), 5, QPointF(0, 2));
  PropertySupport::paintSliderThumb(painter, discRect, controlFill(), centre, ring / 2 - 0.5,
                                    withOpacity(textPrimary(), 0.7), dragLook().mix(5, 7) / 2, textSecondary());
  painter.setPen(Qt::NoPen);
  painter.setBrush(textSecondary());
}

}  // namespace vorn::VornFoundation::Property
