/*
 * Turns presses, drags, slider keys and screen reader requests into fractions from 0 to 1, writes
 * them through the progress binding and reports them to the scrub callbacks. A pointer scrub runs
 * through scrubTo and finishes in mouseReleaseEvent, while keys and accessibility steps use
 * moveTo, which does the whole scrub in one call. Both paths end in changed(), which repaints,
 * places the time label and notifies accessibility. Progress is not stored here but read from the
 * binding each time, so a change made outside needs refresh() to show. The hover and drag flags
 * also feed two eased looks that size the knob.
 */
#include "design/playback/SeekBar.h"

#include "design/controls/FadedPaint.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::VornFoundation::Playback {
namespace {

constexpr VornTypography::Role kSeekLabelRole{
    VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};
// Beyond 2^53 seconds a double no longer holds whole seconds; larger times are shown as that many, so the
// conversion to an integer stays defined.
constexpr double kLargestShownSeconds = 9007199254740992.0;

// Infinity gives 0 here, not 1, because the finite check comes before the clamp.
double clampedFraction(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

void paintCapsule(QPainter& p, const QRectF& rect, const QColor& color) {
  // Written as a negated comparison so that a NaN width is rejected along with zero and negative
  // ones.
  if (!(rect.width() > 0)) return;
  QPainterPath path;
  // Taking the smaller side keeps a very short fill rounded: a piece 2 wide and 6 tall gets radius
  // 1, not 3.
  const double r = std::min(rect.height(), rect.width()) / 2;
  path.addRoundedRect(rect, r, r);
  p.fillPath(path, color);
}

}  // namespace

QString formattedSeekTime(double seconds, bool forcesHours) {
  if (!std::isfinite(seconds)) return QStringLiteral("--:--");
  // The clamp must come before the cast, since converting an out-of-range double to an integer is
  // undefined. Flooring means a second shows only once it is complete: 3599.9 reads "59:59" and
  // 3600 reads "01:00:00".
  const auto s = std::int64_t(std::floor(std::clamp(seconds, 0.0, kLargestShownSeconds)));
  if (s >= 3600 || forcesHours)
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
  return QString::asprintf("%02lld:%02lld", static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
}

SeekBar::SeekBar(SeekBarOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  // Before anything makes its accessible element (the focus policy announces itself): a screen reader hears a slider.
  setProperty("accessibilityRole", int(QAccessible::Slider));
  // Reached by Tab; a click scrubs and leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  // Half the hit height, 14, which rounds the ends of the focus ring fully.
  setProperty(kFocusRingRadiusProperty, kHitHeight / 2);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Comes last because it names the widget for accessibility and emits accessibilityChanged, which
  // should find the role and the focus policy already set.
  setOptions(std::move(options));
}

// The label is a floating tag in the bar's window, so it has to be removed here. The QPointer is
// null if the tag has already gone, and deleting null does nothing.
SeekBar::~SeekBar() { delete m_label.data(); }

void SeekBar::setOptions(SeekBarOptions options) {
  m_options = std::move(options);
  setAccessibility(this,
                   m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-playback-seek-bar-") +
                                                              accessibilitySlug(m_options.accessibilityLabel)),
                   m_options.accessibilityLabel);
  changed();
}

void SeekBar::refresh() { changed(); }

void SeekBar::changed() {
  update();
  placeHoverLabel();
  Q_EMIT accessibilityChanged();
}

// The result is at least 1, so fractionAt can divide by it even when the bar is narrower than its
// knob. A width of 214 gives 200.
double SeekBar::usableLength() const {
  const double w = width() > 0 ? double(width()) : 1.0;
  return std::max(w - kKnobSize, 1.0);
}

double SeekBar::fractionAt(double x) const {
  // The knob's centre travels from half a knob inside the left end to half a knob inside the right
  // end. At width 214, x = 107 gives (107 - 7) / 200 = 0.5, and a press anywhere in the outer 7
  // points gives exactly 0 or 1.
  const double f = (x - kKnobSize / 2) / usableLength();
  // std::clamp would pass NaN through, so it is tested first.
  return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

double SeekBar::shownProgress() const { return clampedFraction(m_options.progress.get()); }

// With an unknown duration a fraction has no time to show, so the label stays hidden.
bool SeekBar::showsHoverLabel() const { return m_hoverFraction && (m_hovered || m_dragging) && m_options.duration > 0; }

QString SeekBar::hoverLabelText() const {
  if (!m_hoverFraction) return {};
  // The format follows the media's length, not the hovered time, so it stays the same along the
  // bar: a quarter into 7200 seconds reads "00:30:00", not "30:00".
  return formattedSeekTime(*m_hoverFraction * m_options.duration, m_options.duration >= 3600);
}

QRectF SeekBar::hoverLabelRect() const {
  if (!m_hoverFraction) return {};
  const QFontMetricsF metrics(kSeekLabelRole.font());
  const QSizeF size(std::ceil(metrics.horizontalAdvance(hoverLabelText())) + 12, std::ceil(metrics.height()) + 6);
  const double w = width() > 0 ? double(width()) : 1.0;
  // Keeps the anchor 22 points from either end. The inner max holds the upper bound at 22 or more,
  // because std::clamp needs its bounds in order and a bar narrower than 44 would otherwise
  // reverse them.
  const double anchor = std::clamp(*m_hoverFraction * w, 22.0, std::max(w - 22, 22.0));
  // 14 - 26 = -12, so the label's middle lies above the bar's top edge.
  const double centreY = kHitHeight / 2 - 26;
  return QRectF(QPointF(anchor - 24, centreY - size.height() / 2), size);
}

QWidget* SeekBar::hoverLabelWidget() const { return m_label.data(); }

void SeekBar::placeHoverLabel() {
  // Also covers changes that arrive before the bar is shown, such as the setOptions call in the
  // constructor.
  if (!showsHoverLabel() || !isVisible()) {
    PropertySupport::FloatingTag::dismiss(m_label);
    return;
  }
  // The painter callback captures this text by value, so it does not depend on the bar's state
  // when it runs. A new text therefore needs a new place() call, which changed() brings about.
  const QString text = hoverLabelText();
  PropertySupport::FloatingTag::place(m_label, this, hoverLabelRect(), [text](QPainter& p, const QRectF& rect) {
    SoftShadow::paint(p, rect, 5, Palette::withOpacity(Qt::black, 0.34), 6, QPointF(0, 3));
    QPainterPath shape;
    shape.addRoundedRect(rect, 5, 5);
    p.fillPath(shape, Palette::withOpacity(Palette::surfaceHighlight(), 0.98));
    QPainterPath inner;
    inner.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 4.75, 4.75);
    p.strokePath(inner, QPen(Palette::withOpacity(Palette::border(), 0.4), 0.5));
    p.setFont(kSeekLabelRole.font());
    p.setPen(Palette::textPrimary());
    p.drawText(rect, Qt::AlignCenter, text);
  });
}

QString SeekBar::accessibilityValue() const {
  const double progress = m_options.progress.get();
  if (m_options.duration > 0)
    return formattedSeekTime(m_options.duration * clampedFraction(progress), m_options.duration >= 3600);
  // A progress that is not a finite number reads as the start.
  const double shown = std::isfinite(progress) && progress > 0 ? std::round(std::min(progress, 1.0) * 100) : 0.0;
  return QString::number(int(shown)) + QLatin1Char('%');
}

// Needs no range check of its own because moveTo clamps: 0.99 plus a step of 0.02 lands on 1.
void SeekBar::adjust(double delta) { moveTo(m_options.progress.get() + delta); }

// The binding is written before the callbacks run, so they can already read the new position
// through it. changed() comes after them and so shows whatever value they leave behind.
void SeekBar::moveTo(double fraction) {
  if (!isEnabled()) return;
  const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  m_options.progress.set(f);
  if (m_options.onScrubChanged) m_options.onScrubChanged(f);
  if (m_options.onScrubEnded) m_options.onScrubEnded();
  changed();
}

void SeekBar::accessibilityIncrement() { adjust(m_options.keyboardStep); }

// Sets the unit for the other numeric accessors: seconds when the duration is known, percent
// otherwise. It is always above zero, so the setter can divide by it.
double SeekBar::accessibilityMaximum() const { return m_options.duration > 0 ? m_options.duration : 100.0; }

double SeekBar::accessibilityNumericValue() const { return shownProgress() * accessibilityMaximum(); }

double SeekBar::accessibilityStep() const { return m_options.keyboardStep * accessibilityMaximum(); }

void SeekBar::setAccessibilityNumericValue(double value) {
  // With a duration of 120, a request for 30 moves to 0.25. NaN and infinity are dropped, leaving
  // the position alone.
  if (std::isfinite(value)) moveTo(value / accessibilityMaximum());
}

SliderKeys::Range SeekBar::keyRange() const { return {0.0, 1.0, m_options.keyboardStep}; }

void SeekBar::keyPressEvent(QKeyEvent* event) {
  const std::optional<double> target =
      isEnabled() && !m_pressed ? SliderKeys::target(*event, shownProgress(), keyRange()) : std::nullopt;
  if (!target) {
    // The base class ignores the event, which lets a parent widget handle keys that the bar does
    // not use.
    QWidget::keyPressEvent(event);
    return;
  }
  moveTo(*target);
  event->accept();
}

void SeekBar::accessibilityDecrement() { adjust(-m_options.keyboardStep); }

void SeekBar::scrubTo(double x) {
  if (!isEnabled()) return;
  // The first call of a press starts the drag, so the haptic tick comes once and not at every
  // move.
  if (!m_dragging) {
    m_dragging = true;
    HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  }
  const double f = fractionAt(x);
  m_options.progress.set(f);
  // Keeps the time label on the scrubbed position, because hover() leaves the fraction alone
  // during a drag.
  m_hoverFraction = f;
  if (m_options.onScrubChanged) m_options.onScrubChanged(f);
  changed();
}

void SeekBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // An ignored press goes on to the parent, so other buttons can still serve it.
    event->ignore();
    return;
  }
  m_pressed = true;
  scrubTo(event->position().x());
}

void SeekBar::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking delivers moves with no button down, so only the press flag tells a scrub from a
  // plain hover.
  if (m_pressed) scrubTo(event->position().x());
}

void SeekBar::mouseReleaseEvent(QMouseEvent* event) {
  // The button test comes first, so releasing another button does not clear the press.
  if (event->button() != Qt::LeftButton || !std::exchange(m_pressed, false)) return;
  if (!isEnabled() || !m_dragging) return;
  m_dragging = false;
  if (m_options.onScrubEnded) m_options.onScrubEnded();
  changed();
}

void SeekBar::hover(std::optional<double> x) {
  // Hover is recorded even during a drag; only the fraction then belongs to scrubTo.
  m_hovered = x.has_value();
  if (!x)
    m_hoverFraction.reset();
  else if (!m_dragging)
    m_hoverFraction = fractionAt(*x);
  changed();
}

void SeekBar::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The label lies in the window's space, not the bar's, so it has to be placed again whenever the
  // bar moves.
  placeHoverLabel();
}

void SeekBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHoverLabel();
}

void SeekBar::hideEvent(QHideEvent* event) {
  // The label is outside the bar and would not vanish with it.
  PropertySupport::FloatingTag::dismiss(m_label);
  QWidget::hideEvent(event);
}

QSize SeekBar::sizeHint() const { return QSize(200, int(kHitHeight)); }

QSize SeekBar::minimumSizeHint() const { return QSize(int(kKnobSize), int(kHitHeight)); }

bool SeekBar::event(QEvent* event) {
  // Only a shortcut check reads the position: other events (those of a tear-down among them) never call the
  // binding, whose owner may be going.
  if (event->type() == QEvent::ShortcutOverride &&
      SliderKeys::claimShortcut(event, shownProgress(), keyRange(), isEnabled())) {
    return true;
  }
  // Hover comes from hover events, which a disabled widget still receives: a disabled bar still shows the time.
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      hover(static_cast<QHoverEvent*>(event)->position().x());
      break;
    case QEvent::HoverLeave:
      hover(std::nullopt);
      break;
    default:
      break;
  }
  // The base call dispatches to the mouse handlers, which change m_dragging. The eased looks are
  // set after it so that they take the state this event produced, not the one before it.
  const bool handled = QWidget::event(event);
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  m_hoverLook.set(m_hovered);
  m_dragLook.set(m_dragging);
  return handled;
}

void SeekBar::paintEvent(QPaintEvent*) {
  using namespace Palette;
  const bool enabled = isEnabled();
  QPainter painter(this);
  paintFaded(painter, *this, enabled ? 1.0 : 0.56, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const double u = usableLength();
    const double left = kKnobSize / 2;
    const double midY = kHitHeight / 2;
    const double top = midY - kTrackHeight / 2;
    paintCapsule(p, QRectF(left, top, u, kTrackHeight), withOpacity(surfaceHighlight(), 0.85));
    // Fills are painted over the track in order, buffered first, so the progress fill covers it
    // where both reach.
    paintCapsule(p, QRectF(left, top, clampedFraction(m_options.buffered) * u, kTrackHeight),
                 withOpacity(textTertiary(), 0.34));
    const double progress = shownProgress();
    paintCapsule(p, QRectF(left, top, progress * u, kTrackHeight), withOpacity(accent(), enabled ? 0.95 : 0.5));

    // The hover blend is the starting value of the drag blend, so a drag begun on a hovered bar
    // grows the knob from 1.06 to 1.18 without first dropping to 1.
    const double scale = m_dragLook.mix(m_hoverLook.mix(1.0, 1.06), 1.18);
    const QImage& knob = knobSprite(scale, m_dragLook.mix(3, 6), p);
    const qreal ratio = knob.devicePixelRatio();
    // The sprite's width and height are in device pixels; dividing by twice the ratio gives half
    // its size in points, which centres it on the playhead.
    p.drawImage(QPointF(left + progress * u, midY) - QPointF(knob.width(), knob.height()) / (2 * ratio), knob);
  });
}

const QImage& SeekBar::knobSprite(double scale, double blur, const QPainter& painter) {
  // The knob (shadow, disc, ring) is the same picture frame after frame while it rests, so it is drawn once and
  // copied; each ellipse and shadow drawn afresh costs the raster engine a path fill.
  const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  // Uses the ratio of the device really painted on, which may differ from the widget's when
  // painting is redirected to an image.
  const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
  if (!m_knobSprite.isNull() && m_knobSpriteScale == scale && m_knobSpriteBlur == blur &&
      m_knobSprite.devicePixelRatio() == ratio)
    return m_knobSprite;
  using namespace Palette;
  const double d = kKnobSize * scale;
  // Leaves room for the shadow around the disc. At rest, blur 3 gives a pad of 8 and a side of 14
  // + 16 = 30 points, or 60 pixels at ratio 2.
  const double pad = std::ceil(blur * 1.5) + 3;
  const double side = d + 2 * pad;
  m_knobSprite =
      QImage(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))), QImage::Format_ARGB32_Premultiplied);
  m_knobSprite.setDevicePixelRatio(ratio);
  m_knobSprite.fill(Qt::transparent);
  // Taken from the rounded-up pixel size, not from side, so the disc stays centred in the real
  // image at fractional ratios.
  const double centre = m_knobSprite.width() / (2 * ratio);
  QPainter p(&m_knobSprite);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF knob(centre - d / 2, centre - d / 2, d, d);
  SoftShadow::paint(p, knob, d / 2, withOpacity(accent(), 0.4), blur, QPointF(0, 1));
  p.setPen(Qt::NoPen);
  p.setBrush(accent());
  p.drawEllipse(knob);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withOpacity(paper(), 0.85), 1.5));
  // Half the 1.5 pen width, which keeps the ring inside the disc.
  p.drawEllipse(knob.adjusted(0.75, 0.75, -0.75, -0.75));
  p.end();
  m_knobSpriteScale = scale;
  m_knobSpriteBlur = blur;
  // The reference points at the cached member, so a later call with another scale, blur or ratio
  // changes the picture behind it.
  return m_knobSprite;
}

}  // namespace vorn::VornFoundation::Playback
