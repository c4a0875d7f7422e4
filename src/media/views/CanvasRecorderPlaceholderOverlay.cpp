/*
 * Paints a card-shaped marker over the canvas at the recording session's world position, styled by
 * the session's phase. Signals from the session and the canvas state drive it: a phase change
 * updates the shown phase and may start a fade, while a move, pan or zoom only asks for a repaint.
 * Painting reads position and viewport afresh each time, so no geometry is stored that could go
 * stale. The shown phase and the eased presence value are the state that the signal handler, the
 * show event and painting share.
 */
#include "media/views/CanvasRecorderPlaceholderOverlay.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"

#include <QPainter>
#include <QPainterPath>

namespace vorn {

using Phase = CanvasVoiceRecordingSession::Phase;

// Either pointer may be null: without a session the marker stays idle, and without a canvas state
// it is laid out at zoom 1 with no offset.
CanvasRecorderPlaceholderOverlay::CanvasRecorderPlaceholderOverlay(CanvasVoiceRecordingSession* session,
                                                                   CanvasState* canvasState, QWidget* parent)
    : QWidget(parent), m_session(session), m_canvasState(canvasState) {
  setObjectName(QStringLiteral("canvas-recorder-placeholder"));
  setAccessibleName(QStringLiteral("Voice recording placeholder"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Qt then fills no background, so the canvas beneath stays visible around the marker.
  setAttribute(Qt::WA_NoSystemBackground);
  // The marker starts out of sight: it comes in once on screen, as the session opens.
  m_presence = new VornFoundation::EasedValue(this, 0.0);
  if (session != nullptr) {
    connect(session, &CanvasVoiceRecordingSession::phaseChanged, this, &CanvasRecorderPlaceholderOverlay::phaseChanged);
    connect(session, &CanvasVoiceRecordingSession::worldPositionChanged, this, qOverload<>(&QWidget::update));
    // A session that is already open sends no signal for the phase it is in, so the phase is read
    // here; showEvent relies on it to start the fade in.
    m_shownPhase = session->phase();
  }
  if (canvasState != nullptr) {
    connect(canvasState, &CanvasState::viewportZoomChanged, this, qOverload<>(&QWidget::update));
    connect(canvasState, &CanvasState::viewportOffsetChanged, this, qOverload<>(&QWidget::update));
  }
  setAccessibleDescription(accessibilityValue(m_shownPhase));
}

// The count-in and the finishing step count as capturing too, so the red look holds from the first
// count until the take is done.
bool CanvasRecorderPlaceholderOverlay::isCapturing(Phase phase) {
  return phase == Phase::countingIn || phase == Phase::recording || phase == Phase::finishing;
}

QString CanvasRecorderPlaceholderOverlay::accessibilityValue(Phase phase) {
  switch (phase) {
    case Phase::countingIn:
      return QStringLiteral("Counting in");
    case Phase::recording:
      return QStringLiteral("Recording");
    case Phase::finishing:
      return QStringLiteral("Finishing");
    default:
      return QStringLiteral("Waiting");
  }
}

QString CanvasRecorderPlaceholderOverlay::caption(Phase phase) {
  switch (phase) {
    case Phase::countingIn:
      return QStringLiteral("Counting in\u2026");
    case Phase::recording:
      return QStringLiteral("Recording\u2026");
    case Phase::finishing:
      return QStringLiteral("Finishing\u2026");
    default:
      return QStringLiteral("Voice recording");
  }
}

// A session that has been destroyed reads as idle, because the guarded pointer is then null.
void CanvasRecorderPlaceholderOverlay::phaseChanged() {
  const Phase phase = m_session ? m_session->phase() : Phase::idle;
  const bool wasShown = m_shownPhase != Phase::idle;
  const bool shows = phase != Phase::idle;
  // A closing marker keeps the look of its last phase while it fades out.
  if (shows) m_shownPhase = phase;
  setAccessibleDescription(accessibilityValue(phase));
  // The fade runs only when the marker crosses between idle and open. Going from counting in to
  // recording leaves both flags true, so that step just repaints with the new caption.
  if (wasShown != shows) {
    if (!shows) m_shownPhase = Phase::idle;
    m_presence->animateTo(shows ? 1.0 : 0.0,
                          VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
  }
  update();
}

double CanvasRecorderPlaceholderOverlay::presence() const { return m_presence->number(); }

void CanvasRecorderPlaceholderOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_shownPhase != Phase::idle) {
    m_presence->animateTo(1.0, VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
  }
}

// Maps the world position to the overlay as offset + zoom * world, with the marker centred on it.
// At zoom 0.5, offset (100, 50) and world (200, 300), the centre is (200, 200) and the 440 by 142
// card becomes 220 by 71, with its top left at (90, 164.5).
QRectF CanvasRecorderPlaceholderOverlay::markerRect() const {
  const double zoom = m_canvasState ? m_canvasState->viewportZoom() : 1.0;
  const QPointF offset = m_canvasState ? m_canvasState->viewportOffset() : QPointF();
  const WorldPoint world = m_session ? m_session->worldPosition() : WorldPoint{0, 0};
  const QPointF centre(offset.x() + zoom * world.x, offset.y() + zoom * world.y);
  const QSizeF size(kMarkerWidth * zoom, kMarkerHeight * zoom);
  return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void CanvasRecorderPlaceholderOverlay::paintEvent(QPaintEvent*) {
  const double presence = m_presence->number();
  if (presence <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(rect());
  const QRectF target = markerRect();
  const double zoom = target.width() / kMarkerWidth;
  // Entering and leaving, the marker grows from 0.95 of its size as it fades in.
  const double scale = zoom * (0.95 + 0.05 * presence);
  // From here on, drawing uses unscaled card units around the card's centre, so text, strokes and
  // corners all follow the zoom. At presence 0.5 the extra factor is 0.975.
  painter.translate(target.center());
  painter.scale(scale, scale);
  painter.setOpacity(presence);

  const Phase phase = m_shownPhase;
  const bool capturing = isCapturing(phase);
  const QColor& tint = capturing ? Palette::danger() : Palette::info();
  const QRectF card(-kMarkerWidth / 2, -kMarkerHeight / 2, kMarkerWidth, kMarkerHeight);
  QPainterPath shape;
  shape.addRoundedRect(card, 14, 14);
  painter.fillPath(shape, Palette::controlFill());
  if (capturing) {
    QPainterPath inner;
    // The inset is half the pen's width and the radius shrinks by the same amount, which keeps the
    // stroke's outer edge on the card's edge. The 2 wide dashed pen below is inset by 1 for the
    // same reason.
    inner.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
    painter.strokePath(inner, QPen(Palette::withOpacity(Palette::danger(), 0.85), 1));
  } else {
    QPen dashed(Palette::withOpacity(Palette::info(), 0.55), 2);
    dashed.setDashPattern({10.0 / 2, 7.0 / 2});  // in line widths
    QPainterPath inner;
    inner.addRoundedRect(card.adjusted(1, 1, -1, -1), 13, 13);
    painter.strokePath(inner, dashed);
  }

  const QFont captionFont =
      VornTypography::Role{VornTypography::Family::system,     11,    VornTypography::Weight::semibold,
                           VornTypography::TextStyle::caption, false, false}
          .font();
  const QFontMetricsF metrics(captionFont);
  // The disc, an 8 unit gap and one caption line are centred as a block. With a line height of 14
  // the block is 62 high: the disc runs from -31 to 9 and the caption from 17 to 31.
  const double contentHeight = 40 + 8 + metrics.height();
  const double top = -contentHeight / 2;
  const QRectF disc(-20, top, 40, 40);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(tint, 0.16));
  painter.drawEllipse(disc);
  // The 17 unit symbol starts 11.5 below the disc's top, which puts its middle at 20, the disc's
  // centre.
  SymbolImage::draw(painter, QStringLiteral("mic"), QRectF(-8.5, top + 11.5, 17, 17), tint);
  painter.setFont(captionFont);
  painter.setPen(Palette::textTertiary());
  painter.drawText(QRectF(-kMarkerWidth / 2 + 12, top + 48, kMarkerWidth - 24, metrics.height()), Qt::AlignCenter,
                   caption(phase));
}

}  // namespace vorn
