/*
 * Draws the planning layer above the canvas: attachment halos, board titles, resize handles and
 * arrows, all converted from world to screen by the state's zoom and offset. State signals
 * schedule repaints, and some of them also create, move or remove the inline title editor. Each
 * paint first chooses the offset to draw at, which during a fractional pan is snapped to a coarse
 * grid so that cached arrow shapes can be reused; a timer then brings back the exact position. The
 * overlay takes no mouse input, so the title editor lives in the parent widget when there is one.
 */
#include "canvas/board/CanvasPlanningOverlay.h"

#include "canvas/board/CanvasToolCursors.h"
#include "canvas/board/RegionTitleEditor.h"
#include "design/foundation/ShapeRasterCache.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasGeometry.h"
#include "editor/CanvasState.h"
#include "platform/MainThread.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

// A halo is at full strength up to 14 from a shape and fades over the next 20, so it is gone at
// 34.
constexpr double kPlanningHaloFullDistance = 14;
constexpr double kPlanningHaloFadeDistance = 20;
constexpr double kTitleEditorWidth = 240;
constexpr double kTitleEditorHeight = 26;
constexpr double kTitleEditorMargin = 8;
// While the camera pans by fractions of a pixel, the layer is drawn at quarters of a device pixel (at most an
// eighth from where the camera is; halves, a quarter off, on a pan along both axes), so its stored arrows are met
// again after a few frames instead of every curve meeting the pixel grid anew.
constexpr double kPanPhasesPerPixel = 4;
// Serves two purposes: a fractional step within this time of the last one counts as panning, and
// once it runs out the exact position is painted again.
constexpr int kPanSettleMilliseconds = 120;

// World (10, 20) at zoom 2 and offset (5, 5) lands on screen (25, 45).
QRectF planningScreenRect(const QRectF& world, const QPointF& offset, double zoom) {
  return QRectF(offset + world.topLeft() * zoom, world.size() * zoom);
}

QRectF planningBoardWorldRect(const CanvasRegionBoard& board) {
  return canvasgeometry::standardized(
      QRectF(board.worldOrigin.x, board.worldOrigin.y, board.worldSize.width, board.worldSize.height));
}

double planningTitleWidth(const QString& text) {
  return QFontMetricsF(CanvasPlanningOverlay::titleFont()).horizontalAdvance(text);
}

bool planningRectIsDrawable(const QRectF& rect) { return rect.width() > 1 && rect.height() > 1; }

// Zero inside the rectangle. For a rectangle from (0, 0) to (100, 100) the point (103, 104) is 3
// and 4 outside, so the distance is 5.
double planningDistanceToRect(const QPointF& point, const QRectF& rect) {
  const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
  const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
  return std::hypot(dx, dy);
}

// The opacity multiplies the colour's own alpha: an alpha of 0.5 drawn at 0.86 ends at 0.43.
QPen planningPen(const QColor& color, double opacity, double width) {
  QPen pen(Palette::withOpacity(color, color.alphaF() * opacity), width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setMiterLimit(10);
  return pen;
}

// Leaves its pen and brush set on the painter, so later drawing must set what it needs.
void drawPlanningHandle(QPainter& painter, const QPointF& centre, double diameter, const QColor& fill,
                        double strokeWidth) {
  painter.setPen(QPen(Palette::tintPurple(), strokeWidth));
  painter.setBrush(fill);
  painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

}  // namespace

CanvasPlanningOverlay::CanvasPlanningOverlay(CanvasState& state, QWidget* parent) : QWidget(parent), m_state(&state) {
  setObjectName(QStringLiteral("canvas.planningOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  // The state's title hit tests measure with the font the titles are drawn in.
  state.regionBoardTitleTextWidth = &planningTitleWidth;
  // update() merges requests, so several signals before the next paint, such as zoom and offset
  // together, cost one repaint.
  const auto repaint = [this] { update(); };
  for (auto signal :
       {&CanvasState::viewportZoomChanged, &CanvasState::viewportOffsetChanged, &CanvasState::cardsChanged,
        &CanvasState::regionBoardsChanged, &CanvasState::planningArrowsChanged,
        &CanvasState::regionBoardPresentationPreviewChanged, &CanvasState::planningArrowPresentationPreviewChanged,
        &CanvasState::activeRegionBoardIDChanged, &CanvasState::activePlanningArrowIDChanged,
        &CanvasState::planningHaloProbeChanged, &CanvasState::selectedRegionBoardIDChanged,
        &CanvasState::selectedPlanningArrowIDChanged, &CanvasState::hoveredRegionBoardTitleIDChanged}) {
    connect(&state, signal, this, repaint);
  }
  // The editor follows the edited board and the camera.
  for (auto signal : {&CanvasState::editingRegionBoardIDChanged, &CanvasState::regionBoardsChanged,
                      &CanvasState::regionBoardPresentationPreviewChanged, &CanvasState::viewportZoomChanged,
                      &CanvasState::viewportOffsetChanged, &CanvasState::canvasScreenSizeChanged}) {
    connect(&state, signal, this, [this] {
      refreshTitleEditor();
      update();
    });
  }
  // The state seeds the draft with the title only after naming the board, so the editor made for the board
  // catches the draft up; its own keystrokes write the same text back and change nothing here.
  connect(&state, &CanvasState::editingRegionBoardTitleDraftChanged, this, [this] {
    if (!m_titleEditor || !m_state) return;
    const QString& draft = m_state->editingRegionBoardTitleDraft();
    // The comparison matters while typing: setText moves the cursor to the end and drops the undo
    // history, even for equal text.
    if (m_titleEditor->field()->text() != draft) m_titleEditor->field()->setText(draft);
  });
  m_panSettle = new QTimer(this);
  m_panSettle->setSingleShot(true);
  m_panSettle->setInterval(kPanSettleMilliseconds);
  connect(m_panSettle, &QTimer::timeout, this, [this] {
    // Needed only when the last paint was snapped. The repaint finds the camera unmoved, so
    // drawnOffset returns the exact offset and clears the flag.
    if (m_drawnOnGrid) update();
  });
  // Picks up an edit that was already under way before the signals were connected.
  refreshTitleEditor();
}

CanvasPlanningOverlay::~CanvasPlanningOverlay() {
  if (m_state && m_state->regionBoardTitleTextWidth) m_state->regionBoardTitleTextWidth = nullptr;
  // The editor is usually a child of the parent widget, not of this overlay, so it has to be
  // deleted here.
  delete m_titleEditor.data();
}

RegionTitleEditor* CanvasPlanningOverlay::titleEditor() const { return m_titleEditor.data(); }

QFont CanvasPlanningOverlay::titleFont() { return VornTypography::system10Semibold.font(); }

QString CanvasPlanningOverlay::regionBoardTitleText(const CanvasRegionBoard& board) {
  return CanvasState::regionBoardTitleText(board);
}

QRectF CanvasPlanningOverlay::regionBoardTitleRect(const CanvasRegionBoard& board, const QPointF& offset, double zoom) {
  const QRectF screen = planningScreenRect(planningBoardWorldRect(board), offset, canvasgeometry::clampedZoom(zoom));
  // Text 100 wide gives 112; very short titles still get 72 and long ones stop at 280. Zoom moves
  // this rectangle but does not scale it.
  const double width = std::clamp(planningTitleWidth(regionBoardTitleText(board)) + 12, 72.0, 280.0);
  return QRectF(screen.left() + 6, screen.top() + 4, width, 24);
}

QRectF CanvasPlanningOverlay::titleEditorFrame(const CanvasRegionBoard& board, const QPointF& offset, double zoom,
                                               const QSizeF& screenSize) {
  const double w = screenSize.width();
  const double h = screenSize.height();
  double width = kTitleEditorWidth;
  // A canvas 200 wide leaves 184 for the editor. At 16 or less nothing is left, and the empty
  // rectangle returned below means no editor is shown. A size of zero or less sets no limit.
  if (w > 0) width = std::min(width, std::max(w - 2 * kTitleEditorMargin, 0.0));
  if (width <= 0) return {};
  const QRectF screen = planningScreenRect(planningBoardWorldRect(board), offset, canvasgeometry::clampedZoom(zoom));
  double x = screen.left() + 6;
  double y = screen.top() + 4;
  // On a canvas 800 wide the left edge stops at 800 - 8 - 240 = 552. The inner max keeps the upper
  // bound from falling below the lower one, which std::clamp requires.
  if (w > 0) x = std::clamp(x, kTitleEditorMargin, std::max(kTitleEditorMargin, w - kTitleEditorMargin - width));
  if (h > 0) {
    y = std::clamp(y, kTitleEditorMargin, std::max(kTitleEditorMargin, h - kTitleEditorMargin - kTitleEditorHeight));
  }
  return QRectF(x, y, width, kTitleEditorHeight);
}

Qt::CursorShape CanvasPlanningOverlay::resizeCursor(CanvasRegionBoardResizeHandle handle) {
  return regionBoardResizeCursor(handle);
}

// Small boards get fewer handles, so these do not crowd each other: 20 x 100 on screen gets one,
// 30 x 100 gets the four corners, and 48 x 48 or more gets the full set.
QList<CanvasRegionBoardResizeHandle> CanvasPlanningOverlay::resizeHandles(const QSizeF& screenSize) {
  using Handle = CanvasRegionBoardResizeHandle;
  const double w = screenSize.width();
  const double h = screenSize.height();
  if (w < 24 || h < 24) return {Handle::bottomRight};
  if (w < 48 || h < 48) return {Handle::topLeft, Handle::topRight, Handle::bottomRight, Handle::bottomLeft};
  return QList<Handle>(kAllRegionBoardResizeHandles.begin(), kAllRegionBoardResizeHandles.end());
}

double CanvasPlanningOverlay::haloIntensity(double distance) {
  // At distance 24 the result is 1 - 10 / 20 = 0.5. Values of 0.01 or less become 0, which lets
  // the caller skip the ring.
  if (distance <= kPlanningHaloFullDistance) return 1;
  const double intensity = 1 - (distance - kPlanningHaloFullDistance) / kPlanningHaloFadeDistance;
  return intensity > 0.01 ? intensity : 0;
}

CanvasPlanningOverlay::ArrowStroke CanvasPlanningOverlay::arrowStroke(bool selected, bool active) {
  // Selection takes precedence, so the active flag matters only for an unselected arrow.
  if (selected) return {Palette::tintPurple(), 1, 2.5};
  return {Palette::tintBlue(), active ? 1.0 : 0.86, 2};
}

// Brings the editor in line with the state and may be called at any time: it removes one that is
// no longer wanted or belongs to another board, creates a missing one, and otherwise only moves
// it.
void CanvasPlanningOverlay::refreshTitleEditor() {
  if (!m_state) return;
  const CanvasState& state = *m_state;
  std::optional<CanvasRegionBoard> board;
  QRectF frame;
  if (const std::optional<QUuid> editing = state.editingRegionBoardID()) {
    board = state.regionBoard(*editing);
    if (board) frame = titleEditorFrame(*board, state.viewportOffset(), state.viewportZoom(), state.canvasScreenSize());
  }
  const bool wanted = board && !frame.isEmpty();
  // The order of the conditions matters: board is read only when an editor is wanted, which
  // implies that it holds a value.
  if (m_titleEditor && (!wanted || m_titleEditor->board().id != board->id)) {
    // The editor may be the one ending the edit right now: it goes once its handler has returned.
    m_titleEditor->hide();
    m_titleEditor->deleteLater();
    // Cleared at once, not when the deferred deletion happens, so that a change of board can
    // create the new editor in this same call.
    m_titleEditor.clear();
  }
  if (!wanted) return;
  // Qt withholds mouse events from the children of a mouse-transparent widget too, so the editor
  // goes into the parent. Its frame is computed in overlay coordinates and is therefore shifted by
  // pos() below.
  QWidget* host = parentWidget() ? parentWidget() : this;
  if (!m_titleEditor) {
    m_titleEditor = new RegionTitleEditor(*m_state, *board, host);
    m_titleEditor->setGeometry(frame.translated(host == this ? QPointF() : QPointF(pos())).toAlignedRect());
    m_titleEditor->show();
  } else {
    m_titleEditor->setGeometry(frame.translated(host == this ? QPointF() : QPointF(pos())).toAlignedRect());
  }
  m_titleEditor->raise();
}

// Each call records the offset and zoom as the last painted ones, so it belongs once in each
// paint. A second call in the same paint would see no movement and return the exact offset.
QPointF CanvasPlanningOverlay::drawnOffset(const QPointF& offset, double zoom) {
  const std::optional<QPointF> before = m_paintedOffset;
  const double zoomBefore = m_paintedZoom;
  m_paintedOffset = offset;
  m_paintedZoom = zoom;
  // A held camera, a zoom (every shape changes anyway) and a pan by whole device pixels (the stored pixels
  // only move) are drawn exactly where they are.
  m_drawnOnGrid = false;
  const double ratio = devicePixelRatioF();
  if (!before || zoomBefore != zoom || ratio < 1 || ratio != std::round(ratio)) return offset;
  // The step in device pixels: at ratio 2 a pan of 0.5 is one whole pixel and is drawn exactly,
  // while 0.3 is 0.6 of a pixel and counts as fractional.
  const QPointF step = (offset - *before) * ratio;
  const bool acrossX = step.x() != std::round(step.x());
  const bool acrossY = step.y() != std::round(step.y());
  if (!acrossX && !acrossY) return offset;
  // A single move (a jump to a place) is drawn exactly; the steps that follow it closely are a pan.
  const bool panning = m_panSettle->isActive();
  m_panSettle->start();
  if (!panning) return offset;
  m_drawnOnGrid = true;
  // A pan on both axes meets the phases of both: halves keep their pairs as few as quarters on one axis.
  const double grid = (acrossX && acrossY ? kPanPhasesPerPixel / 2 : kPanPhasesPerPixel) * ratio;
  const auto snapped = [grid](double value) { return std::round(value * grid) / grid; };
  // An axis that moved by whole device pixels keeps its exact offset.
  return QPointF(acrossX ? snapped(offset.x()) : offset.x(), acrossY ? snapped(offset.y()) : offset.y());
}

// Paints from back to front: halos, titles and board handles, then arrows. Everything in one paint
// uses the same offset, so the parts stay aligned with each other when it is snapped.
void CanvasPlanningOverlay::paintEvent(QPaintEvent*) {
  if (!m_state) return;
  const CanvasState& state = *m_state;
  const double zoom = canvasgeometry::clampedZoom(state.viewportZoom());
  const QPointF offset = drawnOffset(state.viewportOffset(), zoom);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QList<CanvasRegionBoard> boards = state.displayedRegionBoards();

  // Halo around what an arrow end being placed could attach to.
  if (const std::optional<QPointF> probe = state.planningHaloProbe()) {
    const std::optional<CanvasPlanningAnchorTarget> target = state.planningHaloTarget();
    const auto glow = [&](const QRectF& world, const CanvasPlanningAnchorTarget& candidate) {
      const QRectF screen = planningScreenRect(world, offset, zoom);
      if (!planningRectIsDrawable(screen)) return;
      // The probe is compared with screen rectangles as it is, so it must already be in screen
      // coordinates, and the halo's reach does not change with zoom.
      const double intensity = haloIntensity(planningDistanceToRect(*probe, screen));
      if (intensity <= 0) return;
      const bool isTarget = target && *target == candidate;
      QPainterPath ring;
      ring.addRoundedRect(screen.adjusted(-14, -14, 14, 14), 22, 22);
      // The current target stands out from other candidates: at half intensity its ring has
      // opacity 0.5, the others 0.275 and a thinner line.
      painter.strokePath(ring, QPen(Palette::withOpacity(Palette::tintPurple(), intensity * (isTarget ? 1 : 0.55)),
                                    isTarget ? 2.4 : 1.8));
    };
    for (const CanvasCard& card : state.cards()) {
      // A card's world position is its centre, so half the size is taken off; a board is placed by
      // its origin.
      glow(QRectF(card.worldPosition.x - card.worldSize.width / 2, card.worldPosition.y - card.worldSize.height / 2,
                  card.worldSize.width, card.worldSize.height),
           CanvasPlanningAnchorTarget::card(card.id));
    }
    for (const CanvasRegionBoard& board : boards) {
      glow(planningBoardWorldRect(board), CanvasPlanningAnchorTarget::region(board.id));
    }
  }

  // Board titles and the selected board's handles.
  painter.setFont(titleFont());
  for (const CanvasRegionBoard& board : boards) {
    const QRectF screen = planningScreenRect(planningBoardWorldRect(board), offset, zoom);
    if (!planningRectIsDrawable(screen)) continue;
    // The title is left out while its editor stands in the same place. An empty optional never
    // equals an id, so with no edit running the titles are all drawn.
    if (state.editingRegionBoardID() != board.id) {
      if (state.hoveredRegionBoardTitleID() == board.id) {
        QPainterPath pill;
        pill.addRoundedRect(regionBoardTitleRect(board, offset, zoom), 5, 5);
        painter.fillPath(pill, Palette::withOpacity(Palette::surface(), 0.92));
      }
      painter.setPen(Palette::textSecondary());
      const QFontMetricsF metrics(painter.font());
      // drawText with a point places the baseline there, so the ascent is added to put the top of
      // the text 10 below the board's edge.
      painter.drawText(QPointF(screen.left() + 10, screen.top() + 10 + metrics.ascent()), regionBoardTitleText(board));
    }
    if (state.selectedRegionBoardID() == board.id && state.activeRegionBoardID() != board.id) {
      for (CanvasRegionBoardResizeHandle handle : resizeHandles(screen.size())) {
        // Fractions of the board's rectangle: 0.5 across a board 200 wide puts the handle 100 from
        // its left edge.
        const auto [fx, fy] = handleFractions(handle);
        drawPlanningHandle(painter, QPointF(screen.left() + fx * screen.width(), screen.top() + fy * screen.height()),
                           8, Palette::backgroundDeep(), 1.5);
      }
    }
  }

  // Arrows.
  painter.setBrush(Qt::NoBrush);
  for (const CanvasPlanningArrow& arrow : state.displayedPlanningArrows()) {
    const QPointF s = offset + QPointF(arrow.start.x, arrow.start.y) * zoom;
    const QPointF e = offset + QPointF(arrow.end.x, arrow.end.y) * zoom;
    // Without a control point the midpoint stands in: a line from (0, 0) to (100, 40) gets its
    // middle handle at (50, 20).
    const QPointF c = arrow.control ? offset + QPointF(arrow.control->x, arrow.control->y) * zoom : (s + e) / 2;
    // The body and head relative to the start, from world distances so that a pan leaves them (and their stored
    // pixels) unchanged.
    const QPointF toEnd = QPointF(arrow.end.x - arrow.start.x, arrow.end.y - arrow.start.y) * zoom;
    const QPointF toControl =
        arrow.control ? QPointF(arrow.control->x - arrow.start.x, arrow.control->y - arrow.start.y) * zoom : toEnd / 2;
    const bool selected = state.selectedPlanningArrowID() == arrow.id;
    const bool active = state.activePlanningArrowID() == arrow.id;
    const ArrowStroke stroke = arrowStroke(selected, active);

    if (selected && arrow.control) {
      QPen guide(Palette::withOpacity(Palette::tintPurple(), 0.32), 1);
      guide.setCapStyle(Qt::FlatCap);
      guide.setJoinStyle(Qt::MiterJoin);
      guide.setDashPattern({3, 4});
      painter.setPen(guide);
      painter.drawPolyline(QPolygonF{s, c, e});
    }
    const QPen pen = planningPen(stroke.color, stroke.opacity, stroke.width);
    // More than the half width that the round caps and joins need: a pen of 2.5 gives 4.5 on each
    // side.
    const double reach = pen.widthF() + 2;
    // A quadratic curve stays within the triangle of its start, control and end points, so these
    // two rectangles together contain it. normalized() is needed because either point may lie left
    // of or above the start.
    const QRectF bodyBounds =
        QRectF(QPointF(0, 0), toEnd).normalized().united(QRectF(QPointF(0, 0), toControl).normalized());
    // The key has to name everything the drawing depends on, or a stored shape would be shown for
    // a different arrow. Its first number separates bodies (0) from heads (1), and the control
    // flag separates a straight arrow from a curved one with its control at the midpoint.
    m_shapes.paint(painter, s, bodyBounds.adjusted(-reach, -reach, reach, reach),
                   VornFoundation::ShapeRasterCache::Key{0, toEnd.x(), toEnd.y(), toControl.x(), toControl.y(),
                                                         double(arrow.control.has_value()), pen.widthF()}
                       << pen.color(),
                   [&](QPainter& p) {
                     QPainterPath body(QPointF(0, 0));
                     if (arrow.control) {
                       body.quadTo(toControl, toEnd);
                     } else {
                       body.lineTo(toEnd);
                     }
                     p.strokePath(body, pen);
                   });
    // A quadratic curve arrives at its end along the line from the control point, so the head is
    // turned that way; a straight arrow uses its start.
    const QPointF from = arrow.control ? toControl : QPointF(0, 0);
    const double theta = std::atan2(toEnd.y() - from.y(), toEnd.x() - from.x());
    constexpr double kSpread = std::numbers::pi / 7;
    // Each barb is 12 long and lies about 25.7 degrees off the shaft. For an arrow pointing right,
    // theta is 0 and the barbs end near (-10.8, 5.2) and (-10.8, -5.2) from the tip.
    const QPointF p1 = -12 * QPointF(std::cos(theta - kSpread), std::sin(theta - kSpread));
    const QPointF p2 = -12 * QPointF(std::cos(theta + kSpread), std::sin(theta + kSpread));
    // Drawn relative to the tip. The barbs can point in any direction, so the bounds are a square
    // reaching 12 plus the pen's margin to every side.
    m_shapes.paint(
        painter, e, QRectF(-12 - reach, -12 - reach, 24 + 2 * reach, 24 + 2 * reach),
        VornFoundation::ShapeRasterCache::Key{1, p1.x(), p1.y(), p2.x(), p2.y(), pen.widthF()} << pen.color(),
        [&](QPainter& p) {
          QPainterPath head(p1);
          head.lineTo(0, 0);
          head.lineTo(p2);
          p.strokePath(head, pen);
        });

    // Drawn after the body and head so that the handles lie on top. The middle handle appears on
    // straight arrows as well, at the midpoint.
    if (selected) {
      drawPlanningHandle(painter, s, 10, Palette::backgroundDeep(), 2);
      drawPlanningHandle(painter, e, 10, Palette::backgroundDeep(), 2);
      drawPlanningHandle(painter, c, 9, Palette::tintPurple(), 2);
    }
  }
}

}  // namespace vorn
