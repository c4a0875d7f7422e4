#include "editor/view/rail/FloatingLabRail.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/HoverLift.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/tokens/Palette.h"
#include "editor/view/rail/RailDragGhost.h"
#include "editor/view/rail/RailItemButton.h"
#include "platform/Logging.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

constexpr double kHorizontalPadding = 8;
constexpr double kVerticalPadding = 8;
constexpr double kRowSpacing = 8;
constexpr double kLiftCornerRadius = 12;

// Cubic keyframes of the teaching nudge: times in seconds and offsets in points, starting and ending at rest.
constexpr std::array<double, 5> kNudgeTimes{0, 0.1, 0.19, 0.28, 0.42};
constexpr std::array<double, 5> kNudgeValues{0, 6, 2, 4, 0};

HoverLiftOptions railLiftOptions(bool lifted) {
  HoverLiftOptions options;
  options.isHovered = lifted;
  options.isEnabled = true;
  options.scale = RailGlassLook::kLiftScale;
  options.cornerRadius = kLiftCornerRadius;
  options.drawsHoverStroke = false;
  return options;
}

}  // namespace

FloatingLabRail::FloatingLabRail(FloatingLabRailServices services, double railScale, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_railScale(railScale > 0 ? railScale : 1.0),
      m_lift(new HoverLift(this, railLiftOptions(false))),
      m_shadow(new QGraphicsDropShadowEffect(this)) {
  setObjectName(QStringLiteral("canvas.rail"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  if (!m_services.runImportPanel) m_services.runImportPanel = runRailImportPanel;
  if (!m_services.runAfter) {
    m_services.runAfter = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      QTimer::singleShot(delay, this, std::move(task));
    };
  }
  m_shadow->setOffset(0, 7);
  setGraphicsEffect(m_shadow);
  for (const RailItem& item : railItems()) m_buttons.append(new RailItemButton(this, item, this));
  if (m_services.canvasState) {
    connect(m_services.canvasState.data(), &CanvasState::activeToolChanged, this, [this] {
      for (RailItemButton* button : std::as_const(m_buttons)) button->refreshLook();
    });
  }
  // The glass follows the pointer on a spring and its tint eases in and out from one entry's accent to the next.
  m_glassPointer = new VornFoundation::EasedValue(this, QVariant());
  m_glassPointer->setEasing(glassSpring());
  m_glassPointer->setOnStep([this] { refreshGlass(); });
  m_glassTint = new VornFoundation::EasedValue(this, RailGlassLook::resolve(std::nullopt, QRectF(), std::nullopt).tint);
  m_glassTint->setEasing(QEasingCurve::InOutCubic);
  m_glassTint->setOnStep([this] { update(); });
  relayout();
  refreshLook();
}

QEasingCurve FloatingLabRail::glassSpring() {
  // An interactive spring of response 0.24 s at damping 0.68 rises past its target by about 5 % before it settles.
  QEasingCurve spring(QEasingCurve::OutBack);
  spring.setOvershoot(1.0);
  return spring;
}

FloatingLabRail::~FloatingLabRail() {
  if (m_filteringApplication) qApp->removeEventFilter(this);
  // A rail that goes mid-drag (the dock swaps or closes) leaves no drag behind in the editor.
  if (m_railDrag && m_services.setRailDrag) m_services.setRailDrag(std::nullopt);
  // The entries call back into the rail when they are hidden: they go while the rail is still whole.
  const QList<RailItemButton*> buttons = std::exchange(m_buttons, {});
  qDeleteAll(buttons);
  clearReportedFrame();
  // The ghost and the tip live in the canvas area's overlay, not under the rail.
  delete m_ghost.data();
  delete m_leavingGhost.data();
  delete m_tip.data();
}

void FloatingLabRail::setRailScale(double scale) {
  if (!(scale > 0) || scale == m_railScale) return;
  m_railScale = scale;
  relayout();
  placeTip();
}

void FloatingLabRail::setPointerInCanvas(const std::optional<QPointF>& point) {
  if (point == m_pointerInCanvas) return;
  const bool wasReacting = glassLook().strength > 0;
  m_pointerInCanvas = point;
  // Every move over the canvas lands here; away from the rail the glass is drawn the same wherever the pointer is,
  // so those moves repaint nothing. The entries' looks never follow the pointer, only the glass does.
  const bool reacts = RailGlassLook::resolve(point, m_railFrameInCanvas, m_hoveredAction).strength > 0;
  if (!wasReacting && !reacts && !m_glassPointer->isAnimating()) return;
  // A pointer that leaves the canvas draws the glass back as if it went far off to the right, and the glass eases in
  // from there when a pointer first comes near.
  const QPointF away = m_railFrameInCanvas.center() + QPointF(3 * RailGlassLook::kMagneticExtent, 0);
  if (!m_glassPointer->value().isValid()) m_glassPointer->jumpTo(away);
  m_glassPointer->animateTo(point.value_or(away), VornFoundation::motionMilliseconds(kGlassSpringSeconds));
}

RailGlassLook FloatingLabRail::glassLook() const {
  const QVariant pointer = m_glassPointer->value();
  RailGlassLook look =
      RailGlassLook::resolve(pointer.isValid() ? std::optional<QPointF>(pointer.toPointF()) : std::nullopt,
                             m_railFrameInCanvas, m_hoveredAction);
  look.tint = m_glassTint->value().value<QColor>();
  return look;
}

QPointF FloatingLabRail::canvasPoint(const QWidget* widget, const QPointF& point) const {
  if (QWidget* host = overlayHost(); host && widget) return host->mapFromGlobal(widget->mapToGlobal(point));
  return point;
}

QWidget* FloatingLabRail::overlayHost() const {
  if (m_services.canvasArea) return m_services.canvasArea.data();
  return window();
}

// ---- Entries ---------------------------------------------------------------------------------------

RailItemButton* FloatingLabRail::button(const RailAction& action) const {
  for (RailItemButton* button : m_buttons) {
    if (button->action() == action) return button;
  }
  return nullptr;
}

void FloatingLabRail::relayout() {
  const double s = m_railScale;
  const double side = buttonSide();
  const int pixels = std::max(1, int(std::lround(side)));
  const QList<RailItem>& items = railItems();
  m_separatorRects.clear();
  double y = kVerticalPadding * s;
  for (qsizetype index = 0; index < items.size(); ++index) {
    const bool startsToolGroup = items[index].action.isTool() && (index == 0 || !items[index - 1].action.isTool());
    if (startsToolGroup) {
      y += kSeparatorVerticalPadding * s;
      m_separatorRects.append(QRectF((kRailWidth - kSeparatorWidth) / 2, y, kSeparatorWidth, kSeparatorHeight));
      y += kSeparatorHeight + kSeparatorVerticalPadding * s;
    }
    m_buttons[index]->setGeometry(int(std::lround((kRailWidth - pixels) / 2)), int(std::lround(y)), pixels, pixels);
    y += side;
    if (index + 1 < items.size()) y += kRowSpacing * s;
  }
  y += kVerticalPadding * s;
  setFixedSize(int(kRailWidth), int(std::ceil(y)));
  update();
}

QSize FloatingLabRail::sizeHint() const { return size(); }

void FloatingLabRail::setHovered(const RailAction& action, bool isHovering) {
  if (isHovering) {
    if (m_hoveredAction == action) return;
    m_hoveredAction = action;
  } else {
    // The previous entry's exit may arrive after the next entry's entry: leave the newer hover alone.
    if (m_hoveredAction != action) return;
    m_hoveredAction.reset();
  }
  m_glassTint->animateTo(RailGlassLook::resolve(std::nullopt, QRectF(), m_hoveredAction).tint,
                         VornFoundation::motionMilliseconds(kHoverTintSeconds));
  refreshLook();
  Q_EMIT hoveredActionChanged();
}

bool FloatingLabRail::isToolActive(CanvasState::CanvasTool tool) const {
  return m_services.canvasState && isToolActive(tool, m_services.canvasState->activeTool());
}

bool FloatingLabRail::isToolActive(CanvasState::CanvasTool buttonTool, CanvasState::CanvasTool activeTool) {
  if (buttonTool == CanvasState::CanvasTool::doodle) {
    return activeTool == CanvasState::CanvasTool::doodle || activeTool == CanvasState::CanvasTool::eraser;
  }
  return activeTool == buttonTool;
}

void FloatingLabRail::selectTool(CanvasState::CanvasTool tool) {
  if (!m_services.canvasState) return;
  const bool opensMarkerSettings = tool == CanvasState::CanvasTool::doodle || tool == CanvasState::CanvasTool::eraser;
  const bool active = isToolActive(tool);
  m_services.canvasState->setActiveTool(active ? CanvasState::CanvasTool::select : tool);
  if (m_services.setMarkerSettingsVisible) m_services.setMarkerSettingsVisible(!active && opensMarkerSettings);
}

void FloatingLabRail::leaveSpecialTool() {
  if (!m_services.canvasState || m_services.canvasState->activeTool() == CanvasState::CanvasTool::select) return;
  m_services.canvasState->setActiveTool(CanvasState::CanvasTool::select);
  if (m_services.setMarkerSettingsVisible) m_services.setMarkerSettingsVisible(false);
}

void FloatingLabRail::presentImporter() {
  leaveSpecialTool();
  if (m_importerRunning) return;
  // Marked running before the flag goes up, so an owner that answers the flag with runImporter() opens no second
  // panel.
  m_importerRunning = true;
  if (m_services.setImporterPresented) m_services.setImporterPresented(true);
  m_importerRunning = false;
  runImporter();
}

void FloatingLabRail::runImporter() {
  if (m_importerRunning) return;
  m_importerRunning = true;
  // The modal panel runs an event loop in which the rail may be destroyed; the editor's callbacks are kept apart
  // so the flag is still lowered and the files still reach the editor (which the callbacks hold weakly).
  const auto setImporterPresented = m_services.setImporterPresented;
  const auto importFiles = m_services.importFiles;
  const QPointer<FloatingLabRail> self(this);
  const QList<QUrl> chosen = m_services.runImportPanel(RailImportPanelRequest::standard());
  if (self) m_importerRunning = false;
  if (setImporterPresented) setImporterPresented(false);
  if (!chosen.isEmpty() && importFiles) importFiles(chosen);
}

// ---- Dragging --------------------------------------------------------------------------------------

void FloatingLabRail::dragChanged(const QSizeF& translation, const QPointF& point, const RailAction& action) {
  if (std::hypot(translation.width(), translation.height()) < kDragActivationDistance) return;
  const std::optional<RailDrag> drag = railDragFor(action, point);
  if (!drag) return;
  if (m_hoveredAction) {
    m_hoveredAction.reset();
    refreshLook();
    Q_EMIT hoveredActionChanged();
  }
  setTeachTip(std::nullopt);
  leaveSpecialTool();
  setRailDrag(drag);
}

void FloatingLabRail::dragEnded(const QPointF& point, const RailAction& action) {
  const bool wasDragging = m_railDrag && isRailDragFrom(*m_railDrag, action);
  setRailDrag(std::nullopt);
  if (!wasDragging) {
    leaveSpecialTool();
    teach(action);
    return;
  }
  if (!(point.x() > kDropThresholdX)) return;
  const bool recording = action.actionCase() == RailAction::Case::record;
  bool made = false;
  if (recording) {
    made = m_services.startRecording && m_services.startRecording(point);
  } else {
    made = m_services.createCard && m_services.createCard(action.cardKind(), point);
  }
  if (made) return;
  // Nothing came of the drop: no fading card may suggest otherwise.
  removeLeavingGhost();
  logNonFatal(
      logCanvas(), [&] { return QStringLiteral("A drop from the canvas rail was refused"); },
      recording ? QStringLiteral("the recording did not start")
                : QStringLiteral("no %1 card was created").arg(toStoredText(action.cardKind())));
}

void FloatingLabRail::placeAtCanvasCentre(const RailAction& action) {
  if (!action.isDraggable()) return;
  leaveSpecialTool();
  setTeachTip(std::nullopt);
  QWidget* host = overlayHost();
  const QPointF centre = host ? QRectF(host->rect()).center() : QPointF();
  // Past the rail, as a drop must be, whatever the canvas area's width.
  const QPointF point(std::max(centre.x(), kDropThresholdX + 1), centre.y());
  const bool made = action.actionCase() == RailAction::Case::record
                        ? m_services.startRecording && m_services.startRecording(point)
                        : m_services.createCard && m_services.createCard(action.cardKind(), point);
  if (!made) {
    logNonFatal(
        logCanvas(), [&] { return QStringLiteral("A press on the canvas rail was refused"); },
        QStringLiteral("nothing was placed at the canvas centre"));
  }
}

void FloatingLabRail::cancelRailDrag() {
  for (RailItemButton* button : std::as_const(m_buttons)) button->abandonPress();
  setRailDrag(std::nullopt, GhostExit::immediate);
}

void FloatingLabRail::setRailDrag(const std::optional<RailDrag>& drag, GhostExit exit) {
  if (drag == m_railDrag) return;
  const bool wasSet = m_railDrag.has_value();
  m_railDrag = drag;
  // While a drag runs, Escape and a lost window end it; the application filter goes away with the drag.
  if (m_railDrag && !m_filteringApplication) {
    qApp->installEventFilter(this);
    m_filteringApplication = true;
  } else if (!m_railDrag && m_filteringApplication) {
    qApp->removeEventFilter(this);
    m_filteringApplication = false;
  }
  updateGhost(exit);
  if (m_services.setRailDrag) m_services.setRailDrag(m_railDrag);
  if (wasSet != m_railDrag.has_value()) {
    for (RailItemButton* button : std::as_const(m_buttons)) button->refreshLook();
  }
  Q_EMIT railDragChanged();
}

void FloatingLabRail::removeLeavingGhost() {
  if (!m_leavingGhost) return;
  m_leavingGhost->hide();
  m_leavingGhost->deleteLater();
  m_leavingGhost = nullptr;
}

void FloatingLabRail::updateGhost(GhostExit exit) {
  if (!m_railDrag) {
    if (!m_ghost) return;
    removeLeavingGhost();
    m_leavingGhost = m_ghost;
    m_ghost = nullptr;
    if (exit == GhostExit::immediate) {
      removeLeavingGhost();
      return;
    }
    const QPointer<FloatingLabRail> self(this);
    RailDragGhost* leaving = m_leavingGhost;
    leaving->fade().fadeTo(0, quickEaseSeconds(), [self, leaving] {
      leaving->hide();
      leaving->deleteLater();
      if (self && self->m_leavingGhost == leaving) self->m_leavingGhost = nullptr;
    });
    return;
  }
  const double zoom = m_services.canvasState ? m_services.canvasState->viewportZoom() : 1.0;
  if (m_ghost) {
    m_ghost->setLook(m_railDrag->kind, m_railDrag->intent, zoom);
    m_ghost->centreOn(m_railDrag->currentPoint);
    return;
  }
  m_ghost = new RailDragGhost(m_railDrag->kind, m_railDrag->intent, zoom, overlayHost());
  m_ghost->centreOn(m_railDrag->currentPoint);
  m_ghost->raise();
  m_ghost->show();
  m_ghost->fade().fadeTo(0, 0);
  m_ghost->fade().fadeTo(1, quickEaseSeconds());
}

// ---- Teaching --------------------------------------------------------------------------------------

double FloatingLabRail::nudgeOffset(double seconds) {
  if (!(seconds > kNudgeTimes.front()) || seconds >= kNudgeTimes.back()) return 0;
  std::size_t segment = 0;
  while (seconds > kNudgeTimes[segment + 1]) ++segment;
  // Cubic Hermite segments through the keyframes, at rest at both ends and smooth in between.
  const auto velocity = [](std::size_t index) {
    if (index == 0 || index + 1 == kNudgeTimes.size()) return 0.0;
    return (kNudgeValues[index + 1] - kNudgeValues[index - 1]) / (kNudgeTimes[index + 1] - kNudgeTimes[index - 1]);
  };
  const double span = kNudgeTimes[segment + 1] - kNudgeTimes[segment];
  const double t = (seconds - kNudgeTimes[segment]) / span;
  const double t2 = t * t;
  const double t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * kNudgeValues[segment] + (t3 - 2 * t2 + t) * span * velocity(segment) +
         (-2 * t3 + 3 * t2) * kNudgeValues[segment + 1] + (t3 - t2) * span * velocity(segment + 1);
}

void FloatingLabRail::teach(const RailAction& action) {
  m_teachTokens[action] = m_teachTokens.value(action, 0) + 1;
  if (RailItemButton* tile = button(action)) tile->playNudge();
  setTeachTip(action);
  const int generation = ++m_teachTipGeneration;
  const QPointer<FloatingLabRail> self(this);
  // Earlier timers are left running: they find a newer generation and leave the newer tip alone.
  m_services.runAfter(kTeachingTipDuration, [self, generation] {
    if (self && self->m_teachTipGeneration == generation) self->setTeachTip(std::nullopt);
  });
}

RailTeachingTip* FloatingLabRail::teachingTip() const { return m_tip.data(); }

void FloatingLabRail::setTeachTip(const std::optional<RailAction>& action) {
  if (action == m_teachTipAction) return;
  m_teachTipAction = action;
  if (!m_teachTipAction) {
    if (RailTeachingTip* leaving = m_tip.data()) {
      m_tip = nullptr;
      leaving->fade().fadeTo(0, quickEaseSeconds(), [leaving] {
        leaving->hide();
        leaving->deleteLater();
      });
    }
  } else {
    const bool appearing = !m_tip;
    if (appearing) m_tip = new RailTeachingTip(overlayHost());
    if (RailItemButton* tile = button(*m_teachTipAction)) m_tip->setAccent(tile->item().accent);
    placeTip();
    m_tip->raise();
    m_tip->show();
    if (appearing) {
      m_tip->fade().fadeTo(0, 0);
      m_tip->fade().fadeTo(1, quickEaseSeconds());
    }
  }
  Q_EMIT teachTipChanged();
}

void FloatingLabRail::placeTip() {
  if (!m_tip || !m_teachTipAction) return;
  const RailItemButton* tile = button(*m_teachTipAction);
  if (!tile) return;
  // The bubble starts 4 points right of the tile, level with its middle.
  m_tip->placeAt(canvasPoint(tile, QPointF(buttonSide() + 4, tile->height() / 2.0)));
}

double FloatingLabRail::quickEaseSeconds() const {
  // The rail's fades and its drag ghost are at once when less motion is asked for, as every other motion.
  if (VornFoundation::reducesMotion()) return 0;
  const double intensity = m_services.effectsIntensity ? m_services.effectsIntensity() : 1.0;
  return VornFoundation::effectsScaledDuration(VornFoundation::kStateAnimationSeconds, intensity);
}

// ---- Frame and look --------------------------------------------------------------------------------

void FloatingLabRail::refreshGlass() {
  const RailGlassLook look = glassLook();
  m_shadow->setColor(QColor::fromRgbF(0, 0, 0, float(look.glassShadowOpacity)));
  m_shadow->setBlurRadius(look.glassShadowRadius);
  if (m_lift->options().isHovered != look.isLifted) m_lift->setOptions(railLiftOptions(look.isLifted));
  update();
}

void FloatingLabRail::refreshLook() {
  refreshGlass();
  for (RailItemButton* button : std::as_const(m_buttons)) button->refreshLook();
}

void FloatingLabRail::reportFrame() {
  if (!isVisible()) return;
  const QRectF frame(canvasPoint(this, QPointF(0, 0)), QSizeF(size()));
  m_railFrameInCanvas = frame;
  if (m_services.canvasState) m_services.canvasState->toolRailFrameInCanvas = frame;
  placeTip();
  refreshLook();
}

void FloatingLabRail::clearReportedFrame() {
  if (m_services.canvasState) m_services.canvasState->toolRailFrameInCanvas = QRectF();
}

void FloatingLabRail::watchAncestors() {
  for (const QPointer<QWidget>& ancestor : std::as_const(m_watchedAncestors)) {
    if (ancestor) ancestor->removeEventFilter(this);
  }
  m_watchedAncestors.clear();
  // The frame is measured in the canvas area, so only the widgets between the rail and it can move it.
  for (QWidget* ancestor = parentWidget(); ancestor && ancestor != m_services.canvasArea.data();
       ancestor = ancestor->parentWidget()) {
    ancestor->installEventFilter(this);
    m_watchedAncestors.append(ancestor);
  }
}

bool FloatingLabRail::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange && isVisible()) {
    watchAncestors();
    reportFrame();
  }
  return QWidget::event(event);
}

bool FloatingLabRail::eventFilter(QObject* watched, QEvent* event) {
  if (m_filteringApplication && m_railDrag) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      cancelRailDrag();
      return true;
    }
    if (event->type() == QEvent::WindowDeactivate && watched == window()) cancelRailDrag();
  }
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
      if (watched != qApp && m_watchedAncestors.contains(qobject_cast<QWidget*>(watched))) reportFrame();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FloatingLabRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const RailGlassLook look = glassLook();
  const QRectF bounds(QPointF(0, 0), QSizeF(size()));
  m_lift->paint(painter, bounds, [&](QPainter& inner) {
    paintRailGlass(inner, bounds, look);
    for (const QRectF& separator : std::as_const(m_separatorRects)) {
      inner.fillRect(separator, Palette::withOpacity(Palette::border(), 0.4));
    }
    paintRailSheen(inner, bounds, look);
  });
}

void FloatingLabRail::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchAncestors();
  reportFrame();
}

void FloatingLabRail::hideEvent(QHideEvent* event) {
  cancelRailDrag();
  setTeachTip(std::nullopt);
  clearReportedFrame();
  QWidget::hideEvent(event);
}

void FloatingLabRail::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  reportFrame();
}

void FloatingLabRail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reportFrame();
}

}  // namespace vorn
