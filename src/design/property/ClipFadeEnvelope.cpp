/*
 * Draws a clip's fade-in and fade-out as ramps and lets two handles drag their lengths, with an
 * optional curve selector above. A press picks a handle, and each pointer position becomes a
 * duration through candidate, which keeps the two fades within the clip; it is held as a draft and
 * written through the binding. The bound values last seen are kept so that refresh can tell an
 * outside change. Painting tries a stored raster first and otherwise draws in place; it also moves
 * the child elements that give assistive technology a slider for each handle.
 */
#include "design/property/ClipFadeEnvelope.h"

#include "design/controls/FadedPaint.h"
#include "design/controls/SegmentedControl.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::VornFoundation::Property {
namespace {

constexpr double kEnvelopeSpacing = 8.0;
constexpr double kSelectorHeight = 34.0;
constexpr int kRampSamples = 29;

constexpr VornTypography::Role kEnvelopeLabelRole{
    VornTypography::Family::system,      9,     VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption2, false, true};
constexpr VornTypography::Role kEnvelopeRowRole{
    VornTypography::Family::system,      9,     VornTypography::Weight::medium,
    VornTypography::TextStyle::caption2, false, true};

// The largest canvas, in device pixels, the stored picture is drawn on.
constexpr qint64 kMaxStoreCanvas = qint64(16) << 20;

// The squares at the frame's rounded corners, where its face covers pixels only in part.
constexpr double kFrameCorner = 6.0;
// The squares' side of 6 exceeds the frame's corner radius of 5, so each holds its whole curve.
// All are in the picture's logical coordinates.
std::array<QRectF, 4> frameCorners(const QRectF& picture) {
  return {QRectF(picture.left(), picture.top(), kFrameCorner, kFrameCorner),
          QRectF(picture.right() - kFrameCorner, picture.top(), kFrameCorner, kFrameCorner),
          QRectF(picture.left(), picture.bottom() - kFrameCorner, kFrameCorner, kFrameCorner),
          QRectF(picture.right() - kFrameCorner, picture.bottom() - kFrameCorner, kFrameCorner, kFrameCorner)};
}

double envelopeRowHeight() { return std::ceil(QFontMetricsF(kEnvelopeRowRole.font()).height()); }

}  // namespace

// Gives assistive technology one slider per handle. The element takes no mouse input, which falls
// through to the envelope, and it holds no value: it reads and steps the envelope's. The raw
// pointer stays valid because the envelope is its parent and deletes it.
ClipFadeHandleElement::ClipFadeHandleElement(ClipFadeEnvelope* envelope, bool fadeIn)
    : QWidget(envelope), m_envelope(envelope), m_fadeIn(fadeIn) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setProperty("accessibilityRole", int(QAccessible::Slider));
  auto tr = [](const char* text) { return QCoreApplication::translate("ClipFadeEnvelope", text); };
  setAccessibility(this, {}, fadeIn ? tr("Fade In") : tr("Fade Out"), tr("Drag horizontally to adjust duration"));
}

QString ClipFadeHandleElement::accessibilityValue() const {
  return QString::asprintf("%.1f s", m_fadeIn ? m_envelope->shownFadeIn() : m_envelope->shownFadeOut());
}

void ClipFadeHandleElement::accessibilityIncrement() {
  m_envelope->adjust(m_fadeIn ? ClipFadeEnvelope::Handle::fadeIn : ClipFadeEnvelope::Handle::fadeOut, true);
}

void ClipFadeHandleElement::accessibilityDecrement() {
  m_envelope->adjust(m_fadeIn ? ClipFadeEnvelope::Handle::fadeIn : ClipFadeEnvelope::Handle::fadeOut, false);
}

ClipFadeEnvelope::ClipFadeEnvelope(ClipFadeEnvelopeOptions options, QWidget* parent) : QWidget(parent) {
  installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The elements and the animation must exist before setOptions runs, which places the first and
  // stops the second.
  m_handleElements = {new ClipFadeHandleElement(this, true), new ClipFadeHandleElement(this, false)};
  m_curveAnimation = makeEaseOutAnimation(this);
  m_curveAnimation->setStartValue(0.0);
  m_curveAnimation->setEndValue(1.0);
  connect(m_curveAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_curveProgress = value.toDouble();
    update();
  });
  setOptions(std::move(options));
}

void ClipFadeEnvelope::setOptions(ClipFadeEnvelopeOptions options) {
  m_options = std::move(options);
  m_draftIn.reset();
  m_draftOut.reset();
  m_seenIn = m_options.fadeIn.get();
  m_seenOut = m_options.fadeOut.get();
  // New options draw their curve at once; only a change of the bound curve moves the ramps.
  m_curveAnimation->stop();
  m_curveFrom = m_curveTo = m_options.curve.get();
  m_curveProgress = 1.0;
  setAccessibility(
      this, m_options.accessibilityIdentifier.value_or(QStringLiteral("vorn-foundation-clip-fade-envelope")), {});
  delete m_selector;
  m_selector = nullptr;
  if (m_options.showsCurveSelector) {
    const Binding<FadeCurve> curve = m_options.curve;
    auto tr = [](const char* text) { return QCoreApplication::translate("ClipFadeEnvelope", text); };
    QList<Segment> segments{{int(FadeCurve::linear), tr("Linear"), std::nullopt, false, std::nullopt},
                            {int(FadeCurve::easeIn), tr("Ease In"), std::nullopt, false, std::nullopt},
                            {int(FadeCurve::easeOut), tr("Ease Out"), std::nullopt, false, std::nullopt},
                            {int(FadeCurve::easeInOut), tr("S-Curve"), std::nullopt, false, std::nullopt}};
    // curve.set runs the caller's code, which may destroy this widget; the QPointer then reads
    // null and curveChanged is skipped.
    QPointer<ClipFadeEnvelope> self(this);
    m_selector =
        new SegmentedControl({segments,
                              Binding<QVariant>([curve] { return QVariant(int(curve.get())); },
                                                [curve, self](const QVariant& value) {
                                                  curve.set(FadeCurve(value.toInt()));
                                                  if (self) self->curveChanged();
                                                }),
                              76.0, true, kSelectorHeight, 48.0, QStringLiteral("vorn-foundation-clip-fade-curve")},
                             this);
    // Assistive technology lists the children in this order: the selector above the picture comes first.
    m_selector->lower();
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_selector->show();
  }
  updateGeometry();
  // Adding or removing the selector need not change the widget's size, so no resize event can be
  // counted on; the children are laid out directly. The handler ignores its argument, which is
  // null here.
  resizeEvent(nullptr);
  update();
}

// Takes up bound values changed elsewhere. A draft yields to an outside change, except on the
// handle being dragged, which stays under the pointer.
void ClipFadeEnvelope::refresh() {
  const double in = m_options.fadeIn.get();
  const double out = m_options.fadeOut.get();
  // Written as a negated equality, so a NaN counts as changed, since it never equals itself.
  if (!(in == m_seenIn) && m_active != Handle::fadeIn) m_draftIn.reset();
  if (!(out == m_seenOut) && m_active != Handle::fadeOut) m_draftOut.reset();
  m_seenIn = in;
  m_seenOut = out;
  if (m_selector) m_selector->refresh();
  curveChanged();
  update();
}

// Both the selector's setter and refresh come here; the second report of one change finds
// m_curveTo already equal and leaves a running move alone.
void ClipFadeEnvelope::curveChanged() {
  const FadeCurve target = m_options.curve.get();
  if (target == m_curveTo) return;
  m_curveAnimation->stop();
  const int ms = effectsScaledMilliseconds(kStateAnimationSeconds);
  // A change during a move starts from the curve drawn last, which is the nearer of the two shapes.
  m_curveFrom = m_curveProgress < 0.5 ? m_curveFrom : m_curveTo;
  // At a progress of 0.3 the old shape stays the start, at 0.7 the former target becomes it.
  // m_curveTo may change only after that choice, which still reads it.
  m_curveTo = target;
  if (ms <= 0 || !isVisible()) {
    m_curveProgress = 1.0;
  } else {
    m_curveProgress = 0.0;
    m_curveAnimation->setDuration(ms);
    m_curveAnimation->start();
  }
  update();
}

// Blends the heights of both curves: progress 0 gives the old one, 1 the new. Shapes of 0.2 and
// 0.6 at progress 0.5 give 0.4.
double ClipFadeEnvelope::rampShape(double t) const {
  const double from = fadeCurveShape(m_curveFrom, t);
  return from + (fadeCurveShape(m_curveTo, t) - from) * m_curveProgress;
}

// At least 0.1, so code that divides by it never divides by zero; fade positions, limits and the
// text row all use it.
double ClipFadeEnvelope::effectiveDuration() const {
  // A duration that is not a finite number would turn every fade into a non-number; it counts as the shortest clip.
  if (!std::isfinite(m_options.duration)) return 0.1;
  return std::max(m_options.duration, 0.1);
}

QRectF ClipFadeEnvelope::pictureRect() const {
  const double top = m_selector ? kSelectorHeight + kEnvelopeSpacing : 0.0;
  return QRectF(0, top, width(), kCanvasHeight);
}

double ClipFadeEnvelope::pictureWidth() const {
  const double w = width();
  return (std::isfinite(w) && w > 0) ? w : 1.0;
}

// The stretch of the picture that stands for the whole clip; at least 1, because candidate divides
// by it.
double ClipFadeEnvelope::usableWidth() const { return std::max(pictureWidth() - 2 * kHorizontalInset, 1.0); }

// The two fades may not overlap: in a clip of 5 s with the other fade at 2 s, this one may reach 3
// s. A bound value outside the clip is clamped first, so the limit is never negative.
double ClipFadeEnvelope::limitFor(Handle handle) const {
  const double t = effectiveDuration();
  const double other = handle == Handle::fadeIn ? shownFadeOut() : shownFadeIn();
  return std::max(t - PropertySupport::clampToRange(other, 0.0, t), 0.0);
}

// The hit area and the place of a handle. With a usable width of 200 and a clip of 10 s, a fade of
// 2.5 s lies 50 from the left inset for the fade-in and 150 for the fade-out, which is measured
// from the clip's end.
QRectF ClipFadeEnvelope::handleColumn(Handle handle) const {
  const double t = effectiveDuration();
  const double u = usableWidth();
  const double w = pictureWidth();
  const double x = handle == Handle::fadeIn ? kHorizontalInset + u * (shownFadeIn() / t)
                                            : kHorizontalInset + u * (1 - shownFadeOut() / t);
  // std::clamp would be undefined here if the picture is narrower than two insets and the bounds
  // cross; min over max is defined and then gives the right-hand bound.
  const double centre =
      std::min(std::max(std::isnan(x) ? kHorizontalInset : x, kHorizontalInset), w - kHorizontalInset);
  const QRectF picture = pictureRect();
  return QRectF(centre - kHandleHitWidth / 2, picture.top(), kHandleHitWidth, kCanvasHeight);
}

// Where the columns overlap the fade-out wins, which matches the painting order: its handle is
// drawn last, on top.
std::optional<ClipFadeEnvelope::Handle> ClipFadeEnvelope::handleAt(QPointF point) const {
  if (handleColumn(Handle::fadeOut).contains(point)) return Handle::fadeOut;
  if (handleColumn(Handle::fadeIn).contains(point)) return Handle::fadeIn;
  return std::nullopt;
}

// Inverse of handleColumn: the pointer's position, not its travel, sets the value. With 200 usable
// and a clip of 10 s, 50 past the inset is 2.5 s of fade-in or 7.5 s of fade-out, before limitFor
// cuts it.
double ClipFadeEnvelope::candidate(Handle handle, double pictureX) const {
  const double u = usableWidth();
  const double x = std::isnan(pictureX) ? 0.0 : std::clamp(pictureX - kHorizontalInset, 0.0, u);
  const double t = effectiveDuration();
  const double raw = handle == Handle::fadeIn ? x / u * t : (u - x) / u * t;
  return std::clamp(raw, 0.0, limitFor(handle));
}

// Runs for the press as well as for each move, so pressing beside a handle's centre already moves
// it there.
void ClipFadeEnvelope::dragChange(Handle handle, double pictureX) {
  if (!isEnabled()) return;
  if (!m_active) {
    PropertySupport::callEnvironment(this, Environment::valueEditingBegan);
    if (m_options.onEditingChanged) m_options.onEditingChanged(true);
  }
  m_active = handle;
  const double value = candidate(handle, pictureX);
  const double shown = handle == Handle::fadeIn ? shownFadeIn() : shownFadeOut();
  if (!PropertySupport::differs(value, shown)) {
    update();
    return;
  }
  const Binding<double>& binding = handle == Handle::fadeIn ? m_options.fadeIn : m_options.fadeOut;
  (handle == Handle::fadeIn ? m_draftIn : m_draftOut) = value;
  if (m_options.commitsContinuously && PropertySupport::differs(value, binding.get())) {
    // The binding is read back after the write, since its setter may store something else; refresh
    // then compares with what is really bound.
    binding.set(value);
    (handle == Handle::fadeIn ? m_seenIn : m_seenOut) = binding.get();
  }
  update();
}

void ClipFadeEnvelope::dragEnd(Handle handle, double pictureX) {
  if (!isEnabled()) {
    cancel();
    return;
  }
  // The final value is taken from the position of the release itself, and it is written even when
  // continuous commits are off.
  const double value = candidate(handle, pictureX);
  const Binding<double>& binding = handle == Handle::fadeIn ? m_options.fadeIn : m_options.fadeOut;
  if (PropertySupport::differs(value, binding.get())) binding.set(value);
  (handle == Handle::fadeIn ? m_seenIn : m_seenOut) = binding.get();
  (handle == Handle::fadeIn ? m_draftIn : m_draftOut).reset();
  m_active.reset();
  if (m_options.onEditingChanged) m_options.onEditingChanged(false);
  update();
}

// Ends an edit without writing: a draft is lost, values already committed stay.
// onEditingChanged(false) is sent only if an edit was running, so an idle envelope reports
// nothing.
void ClipFadeEnvelope::cancel() {
  const bool was = m_active.has_value();
  m_active.reset();
  m_draftIn.reset();
  m_draftOut.reset();
  m_pressed.reset();
  if (was && m_options.onEditingChanged) m_options.onEditingChanged(false);
  update();
}

void ClipFadeEnvelope::adjust(Handle handle, bool increment) {
  const double duration = m_options.duration;
  // A twentieth of the clip, at most 0.1 s: 10 s gives 0.1, 1 s gives 0.05. Below 0.1 s the step
  // is 0.005, a twentieth of the shortest clip that is drawn.
  const double step = duration < 0.1 ? 0.005 : std::min(duration / 20, 0.1);
  const double shown = handle == Handle::fadeIn ? shownFadeIn() : shownFadeOut();
  const double value = std::clamp(shown + (increment ? step : -step), 0.0, limitFor(handle));
  const Binding<double>& binding = handle == Handle::fadeIn ? m_options.fadeIn : m_options.fadeOut;
  if (PropertySupport::differs(value, binding.get())) binding.set(value);
  (handle == Handle::fadeIn ? m_seenIn : m_seenOut) = binding.get();
  (handle == Handle::fadeIn ? m_draftIn : m_draftOut).reset();
  update();
}

void ClipFadeEnvelope::mousePressEvent(QMouseEvent* event) {
  const std::optional<Handle> handle = event->button() == Qt::LeftButton ? handleAt(event->position()) : std::nullopt;
  if (!handle) {
    event->ignore();
    return;
  }
  m_pressed = handle;
  dragChange(*handle, event->position().x());
}

// Qt reports the second of two quick presses as a double click; it must grab a handle like the
// first.
void ClipFadeEnvelope::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ClipFadeEnvelope::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressed) {
    dragChange(*m_pressed, event->position().x());
    return;
  }
  setHovered(isEnabled() ? handleAt(event->position()) : std::nullopt);
}

void ClipFadeEnvelope::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_pressed || event->button() != Qt::LeftButton) return;
  // m_pressed is emptied before dragEnd runs the caller's callbacks; the hover, left alone during
  // the drag, is looked up again afterwards.
  const Handle handle = *std::exchange(m_pressed, std::nullopt);
  dragEnd(handle, event->position().x());
  setHovered(isEnabled() ? handleAt(event->position()) : std::nullopt);
}

void ClipFadeEnvelope::setHovered(std::optional<Handle> handle) {
  if (handle == m_hovered) return;
  m_hovered = handle;
  update();
}

void ClipFadeEnvelope::leaveEvent(QEvent* event) {
  setHovered(std::nullopt);
  QWidget::leaveEvent(event);
}

void ClipFadeEnvelope::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    m_hovered.reset();
    cancel();
  }
  QWidget::changeEvent(event);
}

// A hidden widget may never see the release, so the edit is dropped here.
void ClipFadeEnvelope::hideEvent(QHideEvent* event) {
  cancel();
  QWidget::hideEvent(event);
}

QSize ClipFadeEnvelope::sizeHint() const {
  double height = kCanvasHeight + kEnvelopeSpacing + envelopeRowHeight();
  if (m_selector) height += kSelectorHeight + kEnvelopeSpacing;
  return QSize(320, int(std::ceil(height)));
}

QSize ClipFadeEnvelope::minimumSizeHint() const { return QSize(240, sizeHint().height()); }

void ClipFadeEnvelope::resizeEvent(QResizeEvent*) {
  if (m_selector) m_selector->setGeometry(0, 0, width(), int(kSelectorHeight));
  placeHandleElements();
}

void ClipFadeEnvelope::placeHandleElements() {
  for (const Handle handle : {Handle::fadeIn, Handle::fadeOut}) {
    // Rounded outwards to whole units, so the element covers the column; unchanged geometry is
    // left alone because every paint comes through here.
    const QRect column = handleColumn(handle).toAlignedRect();
    if (handleElement(handle)->geometry() != column) handleElement(handle)->setGeometry(column);
  }
}

// Draws everything inside the frame except the handles. paintStoredPicture keys its raster on what
// this method reads, so a new input here, such as another colour, must join that key.
void ClipFadeEnvelope::paintPicture(QPainter& p, const QRectF& picture) const {
  using namespace Palette;
  const double t = effectiveDuration();
  const double fiShown = shownFadeIn();
  const double foShown = shownFadeOut();
  const QRectF body(picture.left() + kHorizontalInset, picture.top() + kClipTop, usableWidth(),
                    std::max(kCanvasHeight - kClipBottomInset - kClipTop, 1.0));
  // std::clamp lets a NaN through, as each of its comparisons is false; here it becomes 0.
  auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
  const double fi = unit(fiShown / t);
  const double fo = unit(1 - foShown / t);
  const double inX = body.left() + body.width() * fi;
  const double outX = body.left() + body.width() * fo;
  const double topY = picture.top() + kClipTop + 8;
  const double baseY = picture.top() + kCanvasHeight - kClipBottomInset - 7;
  QPainterPath bodyPath;
  bodyPath.addRoundedRect(body, 5, 5);

  QLinearGradient bodyFill(body.center().x(), body.top(), body.center().x(), body.bottom());
  bodyFill.setColorAt(0, controlFill());
  bodyFill.setColorAt(1, surface());
  p.fillPath(bodyPath, bodyFill);

  p.save();
  p.setClipPath(bodyPath, Qt::IntersectClip);
  QLinearGradient shade(body.left(), body.center().y(), body.right(), body.center().y());
  shade.setColorAt(0, withOpacity(backgroundDeep(), 0.55));
  shade.setColorAt(std::clamp(fi, 0.0, 1.0), withOpacity(backgroundDeep(), 0));
  shade.setColorAt(std::clamp(fo, 0.0, 1.0), withOpacity(backgroundDeep(), 0));
  shade.setColorAt(1, withOpacity(backgroundDeep(), 0.55));
  p.fillRect(body, shade);

  std::array<QPointF, kRampSamples> rampIn;
  std::array<QPointF, kRampSamples> rampOut;
  for (int k = 0; k < kRampSamples; ++k) {
    const double s = std::min(double(k) / (kRampSamples - 1), 1.0);
    const double shape = rampShape(s);
    // Shape 0 lies on the base line and 1 at the top. The fade-out uses 1 - shape, so the same
    // curve starts at the top and falls.
    rampIn[k] = QPointF(body.left() + (inX - body.left()) * s, baseY - (baseY - topY) * shape);
    rampOut[k] = QPointF(outX + (body.right() - outX) * s, baseY - (baseY - topY) * (1 - shape));
  }
  QPainterPath area(QPointF(body.left(), baseY));
  for (const QPointF& point : rampIn) area.lineTo(point);
  area.lineTo(outX, topY);
  for (const QPointF& point : rampOut) area.lineTo(point);
  area.lineTo(body.right(), baseY);
  area.closeSubpath();
  QLinearGradient areaFill(body.center().x(), topY, body.center().x(), baseY);
  areaFill.setColorAt(0, withOpacity(info(), 0.34));
  areaFill.setColorAt(1, withOpacity(info(), 0.05));
  p.fillPath(area, areaFill);
  p.restore();

  QPen silence(withOpacity(border(), 0.7), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  silence.setDashPattern({1, 3});
  p.setPen(silence);
  p.drawLine(QPointF(body.left(), baseY), QPointF(body.right(), baseY));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(info(), 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(rampIn.data(), kRampSamples);
  p.setPen(QPen(withOpacity(info(), 0.9), 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(inX, topY), QPointF(outX, topY));
  p.setPen(QPen(info(), 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(rampOut.data(), kRampSamples);
  p.setPen(Qt::NoPen);
  p.setBrush(info());
  p.drawEllipse(QPointF(inX, topY), 2.1, 2.1);
  p.drawEllipse(QPointF(outX, topY), 2.1, 2.1);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withOpacity(border(), 0.5), 1));
  p.drawPath(bodyPath);
}

void ClipFadeEnvelope::paintHandle(QPainter& p, const QRectF& picture, Handle handle) const {
  using namespace Palette;
  const QRectF column = handleColumn(handle);
  const double active = activeLook(handle).level();
  const double hovered = hoverLook(handle).level();
  const double cx = column.center().x();
  const double baseY = picture.top() + kCanvasHeight - kClipBottomInset - 7;
  const double lineHeight = std::max(kCanvasHeight - kClipBottomInset - 7 - 14, 1.0);
  const double lineWidth = 1.0 + 0.5 * active;
  // Opacity is 0.64 at rest and 0.85 hovered; the active level overrides the hover and ends at 1
  // either way.
  const double lineOpacity = (0.64 + 0.21 * hovered) * (1 - active) + active;
  QPainterPath line;
  line.addRoundedRect(QRectF(cx - lineWidth / 2, picture.top() + 14, lineWidth, lineHeight), lineWidth / 2,
                      lineWidth / 2);
  p.fillPath(line, withOpacity(textPrimary(), lineOpacity));
  const double diameter = 6 + active;
  const QRectF knob(cx - diameter / 2, baseY - diameter / 2, diameter, diameter);
  p.setPen(Qt::NoPen);
  p.setBrush(PropertySupport::mixColors(panel(), textPrimary(), active));
  p.drawEllipse(knob);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withOpacity(textPrimary(), 0.8 + 0.2 * active), 1.4));
  p.drawEllipse(knob.adjusted(0.7, 0.7, -0.7, -0.7));

  const QString text = QString::asprintf("%.1f s", handle == Handle::fadeIn ? shownFadeIn() : shownFadeOut());
  const QFont font = kEnvelopeLabelRole.font();
  const QRectF label = labelRect(picture, handle);
  QPainterPath labelPath;
  labelPath.addRoundedRect(label.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
  p.fillPath(labelPath, PropertySupport::mixColors(controlFill(), withOpacity(info(), 0.22), active));
  p.setPen(QPen(PropertySupport::mixColors(withOpacity(border(), 0.7), withOpacity(info(), 0.9), active), 1));
  p.drawPath(labelPath);
  p.setFont(font);
  p.setPen(PropertySupport::mixColors(textSecondary(), textPrimary(), active));
  p.drawText(label, Qt::AlignCenter, text);
}

// Also tells paintStoredPicture whether a label reaches a corner, so the text must be formatted
// exactly as paintHandle draws it. The box adds 6 on each side of the text and is centred on the
// handle.
QRectF ClipFadeEnvelope::labelRect(const QRectF& picture, Handle handle) const {
  const QString text = QString::asprintf("%.1f s", handle == Handle::fadeIn ? shownFadeIn() : shownFadeOut());
  const double textWidth = std::ceil(QFontMetricsF(kEnvelopeLabelRole.font()).horizontalAdvance(text));
  return QRectF(handleColumn(handle).center().x() - (textWidth + 12) / 2, picture.top(), textWidth + 12, 16);
}

// Draws face, picture and handles from a stored raster and returns true, or returns false with
// nothing drawn, and the caller draws in place. The outline is left to the caller in both cases.
bool ClipFadeEnvelope::paintStoredPicture(QPainter& p, const QRectF& picture, const QPainterPath& frame,
                                          const QColor& face) {
  using namespace Palette;
  // Stored pixels composite to the drawn ones where the opaque face lies under every later layer (all but the
  // frame's rounded corners, given the picture on whole device pixels) and where the face is the only layer (the
  // corners, unless a handle's label reaches one). That asks for a raster device at a whole pixel ratio and nothing
  // that changes how layers meet it: a clip, an opacity, another composition, an extra scale.
  const QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() || !p.device()) return false;
  const double ratio = engine->paintDevice()->devicePixelRatio();
  if (ratio < 1 || ratio != std::round(ratio) || face.alpha() != 255) return false;
  if (p.opacity() != 1 || p.hasClipping() || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  const QTransform device = p.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() != ratio || device.m22() != ratio) return false;
  const QPointF origin = device.map(picture.topLeft());
  const QSizeF pixels = picture.size() * ratio;
  if (origin != QPointF(std::round(origin.x()), std::round(origin.y())) ||
      pixels != QSizeF(std::round(pixels.width()), std::round(pixels.height())) || pixels.isEmpty()) {
    return false;
  }
  // Gradients are computed from device coordinates, which round differently elsewhere: the picture is stored
  // where it lies on the device, and only while it stays there.
  const QRect target(origin.toPoint(), pixels.toSize());
  // The canvas starts at the device's origin, so its size follows the target's far corner, not the
  // target's own size. A corner at 3000 by 2000 needs 6,000,000 pixels and passes; 6000 by 3000
  // needs 18,000,000, above the limit of 16,777,216. qint64 keeps the product from overflowing.
  if (target.left() < 0 || target.top() < 0 || qint64(target.right() + 1) * (target.bottom() + 1) > kMaxStoreCanvas) {
    return false;
  }

  // Every value the drawing depends on must be here, since an equal key shows the old pixels. The
  // device offset is part of it, so moving the widget also makes a new raster.
  ShapeRasterCache::Key key{ratio,
                            device.dx(),
                            device.dy(),
                            picture.width(),
                            picture.height(),
                            double(int(p.renderHints())),
                            double(p.device()->logicalDpiX()),
                            double(p.device()->logicalDpiY()),
                            effectiveDuration(),
                            shownFadeIn(),
                            shownFadeOut(),
                            double(m_curveFrom),
                            double(m_curveTo),
                            m_curveProgress,
                            m_activeInLook.level(),
                            m_activeOutLook.level(),
                            m_hoverInLook.level(),
                            m_hoverOutLook.level()};
  key << face << controlFill() << surface() << backgroundDeep() << info() << border() << textPrimary()
      << textSecondary();
  const QFont font = kEnvelopeLabelRole.font();
  // The first paint of a look records the key, the second builds the image, and the third and
  // later ones reuse it.
  if (key.values() != m_stored.key || font != m_stored.font) {
    // A look seen once (a drag step, an easing frame) is drawn in place; it is stored if the next paint repeats it.
    m_stored = {key.values(), font, QImage()};
    return false;
  }
  if (m_stored.image.isNull()) {
    // Drawn with the painter's own device transform on a canvas reaching the picture's place; only that place is
    // cleared, and kept.
    QImage canvas(target.right() + 1, target.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    // Text sizes follow the device's resolution, as they do drawn in place.
    canvas.setDotsPerMeterX(qRound(p.device()->logicalDpiX() / 0.0254));
    canvas.setDotsPerMeterY(qRound(p.device()->logicalDpiY() / 0.0254));
    {
      QPainter layer(&canvas);
      // The canvas starts with undefined pixels. Source writes transparency over them, where the
      // usual composition would let a transparent fill change nothing.
      layer.setCompositionMode(QPainter::CompositionMode_Source);
      layer.fillRect(QRectF(QPointF(target.topLeft()) / ratio, QSizeF(target.size()) / ratio), Qt::transparent);
      layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
      // A new painter has hints of its own; clearing those p lacks and then setting p's leaves
      // exactly the same set.
      layer.setRenderHints(~p.renderHints(), false);
      layer.setRenderHints(p.renderHints());
      // The canvas's ratio multiplies the offset again: with a ratio of 2, a device offset of 40
      // is set as 20.
      layer.setWorldTransform(QTransform::fromTranslate(device.dx() / ratio, device.dy() / ratio));
      // The image is still null on this way out, so the next paint of this look tries once more.
      if (layer.deviceTransform() != device) return false;
      // Same layers in the same order as the drawing in place in paintEvent; a change to one needs
      // the other.
      layer.fillPath(frame, face);
      layer.setClipPath(frame);
      paintPicture(layer, picture);
      paintHandle(layer, picture, Handle::fadeIn);
      paintHandle(layer, picture, Handle::fadeOut);
    }
    // Composited one device pixel to one.
    m_stored.image = canvas.copy(target);
    // The copy has the canvas's ratio. Under the identity transform used below, a ratio of 2 would
    // draw it at half size.
    m_stored.image.setDevicePixelRatio(1);
    // A label reaching a rounded corner meets the face's partly covered pixels: the corners are then drawn in place.
    m_stored.labelInCorner = false;
    for (const Handle handle : {Handle::fadeIn, Handle::fadeOut}) {
      const QRectF label = labelRect(picture, handle).adjusted(-1, -1, 1, 1);
      for (const QRectF& square : frameCorners(picture)) {
        m_stored.labelInCorner = m_stored.labelInCorner || label.intersects(square);
      }
    }
  }
  const bool labelInCorner = m_stored.labelInCorner;

  // Device pixels one to one, whatever offset a redirected painter carries.
  p.save();
  // Cancels all that lies between painter and device: the combined transform becomes the identity,
  // so the coordinates below are device pixels.
  p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());
  // Rounding in the inversion may leave something over; then the saved state comes back and the
  // picture is drawn in place.
  if (!p.deviceTransform().isIdentity()) {
    p.restore();
    return false;
  }
  const QPoint at = origin.toPoint();
  const int w = m_stored.image.width();
  const int h = m_stored.image.height();
  // In device pixels: 12 at a ratio of 2. A raster no larger than two corners either way has no
  // room for the bands and is composited whole.
  const int c = int(kFrameCorner * ratio);
  const bool banded = w > 2 * c && h > 2 * c;
  if (!banded) {
    p.drawImage(at, m_stored.image);
  } else {
    // Away from the corners the stored pixels are opaque: copied as they are.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect band : {QRect(c, 0, w - 2 * c, c), QRect(0, c, w, h - 2 * c), QRect(c, h - c, w - 2 * c, c)}) {
      p.drawImage(at + band.topLeft(), m_stored.image, band);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!labelInCorner) {
      for (const QRect square :
           {QRect(0, 0, c, c), QRect(w - c, 0, c, c), QRect(0, h - c, c, c), QRect(w - c, h - c, c, c)}) {
        p.drawImage(at + square.topLeft(), m_stored.image, square);
      }
    }
  }
  p.restore();
  // Corners reached by a label: the restore above brought back logical coordinates, and face and
  // handles are drawn there afresh, clipped to the four squares.
  if (labelInCorner && banded) {
    p.save();
    QRegion squares;
    for (const QRectF& square : frameCorners(picture)) squares += square.toAlignedRect();
    p.setClipRegion(squares);
    p.fillPath(frame, face);
    p.setClipPath(frame, Qt::IntersectClip);
    paintHandle(p, picture, Handle::fadeIn);
    paintHandle(p, picture, Handle::fadeOut);
    p.restore();
  }
  return true;
}

// QWidget::event runs the handlers above, so m_active and m_hovered hold their new values by the
// time the looks are set.
bool ClipFadeEnvelope::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (!PropertySupport::changesInteraction(event->type())) return handled;
  // The handles' states change only while events are handled; their looks start easing when the handling is done.
  m_activeInLook.set(m_active == Handle::fadeIn);
  m_activeOutLook.set(m_active == Handle::fadeOut);
  m_hoverInLook.set(m_hovered == Handle::fadeIn);
  m_hoverOutLook.set(m_hovered == Handle::fadeOut);
  return handled;
}

void ClipFadeEnvelope::paintEvent(QPaintEvent*) {
  using namespace Palette;
  // Every change of a shown fade ends in a paint; the handles' elements follow their columns from here.
  placeHandleElements();
  QPainter painter(this);
  paintFaded(painter, *this, isEnabled() ? 1.0 : 0.52, [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF picture = pictureRect();
    QPainterPath frame;
    frame.addRoundedRect(picture, 5, 5);
    // Shared by all envelopes; the leading 0 or 1 in the key tells the filled face from the
    // outline.
    static ShapeRasterCache frames;
    const QColor face = panel();
    if (!paintStoredPicture(p, picture, frame, face)) {
      frames.paint(p, picture, ShapeRasterCache::Key{0} << picture << face,
                   [&](QPainter& q) { q.fillPath(frame, face); });
      p.save();
      p.setClipPath(frame);
      paintPicture(p, picture);
      paintHandle(p, picture, Handle::fadeIn);
      paintHandle(p, picture, Handle::fadeOut);
      p.restore();
    }
    // The outline lies above the picture and its handles, so it follows either way of drawing
    // them.
    const QColor outline = withOpacity(border(), 0.56);
    frames.paint(p, picture, ShapeRasterCache::Key{1} << picture << outline, [&](QPainter& q) {
      q.setBrush(Qt::NoBrush);
      q.setPen(QPen(outline, 0.75));
      q.drawRoundedRect(picture.adjusted(0.375, 0.375, -0.375, -0.375), 4.625, 4.625);
    });

    const QRectF row(0, picture.bottom() + kEnvelopeSpacing, width(), envelopeRowHeight());
    const QFont rowFont = kEnvelopeRowRole.font();
    p.setFont(rowFont);
    p.setPen(textFaint());
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QCoreApplication::translate("ClipFadeEnvelope", "Start"));
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QCoreApplication::translate("ClipFadeEnvelope", "End"));
    QFont lengthFont = rowFont;
    lengthFont.setWeight(QFont::DemiBold);
    p.setFont(lengthFont);
    p.setPen(textSecondary());
    // Shows the effective duration: a clip of 0.04 s reads 0.1.
    p.drawText(row, Qt::AlignCenter,
               QCoreApplication::translate("ClipFadeEnvelope", "%1 s clip")
                   .arg(QString::asprintf("%.1f", effectiveDuration())));
  });
}

}  // namespace vorn::VornFoundation::Property
