#include "editor/view/canvas/EditorCanvasArea.h"

#include "canvas/board/CanvasBoard.h"
#include "canvas/board/CanvasZoomControls.h"
#include "canvas/renderer/CanvasCARenderView.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "canvas/preview/FloatingPreviewFullscreenOverlay.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasSearchButton.h"
#include "editor/CanvasSearchOverlay.h"
#include "editor/CanvasSearchState.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/dialogs/ProjectLoadStatusLayer.h"
#include "editor/view/EditorViewFactories.h"
#include "editor/view/EditorViewTypes.h"
#include "editor/view/canvas/CanvasBoardWiring.h"
#include "editor/view/canvas/CanvasModeOverlays.h"
#include "editor/view/canvas/MarkerSettingsLifecycleModifier.h"
#include "editor/view/canvas/MovablePreviewPane.h"
#include "editor/view/rail/FloatingLabRail.h"
#include "editor/workspace/EditorUnifiedContextPanel.h"
#include "editor/workspace/PaneDivider.h"
#include "inspector/pane/InspectorPaneView.h"
#include "media/CanvasPerfMonitor.h"
#include "media/HardwareProfile.h"
#include "media/views/CanvasPerfHUD.h"
#include "media/views/CanvasRecorderPlaceholderOverlay.h"
#include "model/LibraryItem.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

constexpr double kCanvasPanelCornerRadius = 12;
constexpr double kDimmedDockOpacity = 0.5;
// The panel's new content for another subject rises this many points to its place as it fades in.
constexpr double kPanelContentRise = 6;

// How a side panel's card is drawn: the panel chrome of most panels, or the Library's own card.
enum class PanelCardLook { chrome, libraryCard };

// The Library's card: on the deepest ground, in from the area's top, bottom and trailing edges by the Library's
// inset, its corners rounded, a soft border over the panel, a shadow under it.
constexpr double kLibraryCardRadius = 12;
constexpr double kLibraryCardInset = 8;
constexpr double kLibraryCardBorder = 1;
constexpr double kLibraryCardBorderOpacity = 0.4;
constexpr double kLibraryShadowOpacity = 0.18;
constexpr double kLibraryShadowRadius = 18;
constexpr double kLibraryShadowDrop = 8;

QPainterPath libraryCardShape(const QRectF& card) {
  QPainterPath path;
  path.addRoundedRect(card, kLibraryCardRadius, kLibraryCardRadius);
  return path;
}

// The Library card's shadow, a sibling under the card so that it reaches past the card's frame onto the canvas;
// it takes no input, so the canvas beside the card keeps its clicks.
class LibraryCardShadow final : public QWidget {
 public:
  // `card` is the frame the shadow lies under; `parent` the frame's parent.
  LibraryCardShadow(QWidget* card, QWidget* parent) : QWidget(parent), m_frame(card) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  // Lies under `card` (in the parent's coordinates), with room for the blur and the drop.
  void follow(const QRectF& card) {
    m_card = card;
    const double reach = kLibraryShadowRadius + kLibraryShadowDrop;
    setGeometry(card.adjusted(-reach, -reach, reach, reach).toAlignedRect());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF card = m_card;
    // While the card comes or goes it is drawn moved, scaled and faded: its shadow goes with it.
    if (const VornFoundation::PresenceEffect* motion = m_frame ? VornFoundation::presenceEffect(m_frame) : nullptr) {
      const QPointF origin = m_frame->pos();
      card = motion->transform(QRectF(m_frame->rect())).mapRect(card.translated(-origin)).translated(origin);
      painter.setOpacity(motion->opacity());
    }
    VornFoundation::SoftShadow::paint(painter, card.translated(-pos()), kLibraryCardRadius,
                                      Palette::withOpacity(Qt::black, kLibraryShadowOpacity), kLibraryShadowRadius,
                                      QPointF(0, kLibraryShadowDrop));
  }

 private:
  QPointer<QWidget> m_frame;
  QRectF m_card;
};

// The Library card's border, drawn over the panel's own edge.
class LibraryCardBorder final : public QWidget {
 public:
  explicit LibraryCardBorder(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), kLibraryCardBorderOpacity), kLibraryCardBorder));
    painter.setBrush(Qt::NoBrush);
    const double half = kLibraryCardBorder / 2;
    painter.drawPath(libraryCardShape(QRectF(rect()).adjusted(half, half, -half, -half)));
  }
};

// The panel chrome's fill, fully opaque, laid under the two contents while one gives way to the other: each is drawn
// part of the way then, and what lies beneath the panel must not show through its body.
class PanelSwapGround final : public QWidget {
 public:
  explicit PanelSwapGround(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editor.panel.swapGround"));
    VornFoundation::keepOffAccessibility(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCanvasPanelCornerRadius,
                        kCanvasPanelCornerRadius);
    painter.fillPath(path, Palette::surface());
  }
};

// The card of a side panel. Clicks on it stop here, so they never reach the canvas below. The chrome is the panel
// surface nearly opaque with a soft edge; the Library's card holds the panel in from the frame's top, bottom and
// trailing edges, clipped to its rounded shape.
class EditorPanelCardFrame final : public QWidget {
 public:
  EditorPanelCardFrame(QWidget* content, PanelCardLook look, QWidget* parent)
      : QWidget(parent), m_content(content), m_look(look) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_content) m_content->setParent(this);
    if (m_look == PanelCardLook::libraryCard) {
      m_border = new LibraryCardBorder(this);
      if (parent) m_shadow = new LibraryCardShadow(this, parent);
      if (m_shadow) m_shadow->hide();
    }
  }
  ~EditorPanelCardFrame() override { delete m_shadow.data(); }

  // Another subject's content in the same panel: the frame stays where it is, a picture of the old content fades
  // out over the new one, which fades in while rising `rise` points to its place, over `milliseconds`. The old
  // content goes at once (from the event loop, since it may be running the handler that changed the subject), without
  // a screen reader being told of each of its parts as it goes.
  void swapContent(QWidget* next, double rise, int milliseconds) {
    if (m_content) VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fade(), milliseconds);
    if (QWidget* leaving = std::exchange(m_content, next)) VornFoundation::letGo(leaving);
    if (m_content) {
      m_content->setParent(this);
      placeContent();
      m_content->show();
      QVariantAnimation* step = VornFoundation::playPresence(
          m_content, true, VornFoundation::PresenceTransition::fromBottom(rise), milliseconds);
      // The body stays opaque while both are drawn part of the way: the ground lies under them until the new content
      // is in place.
      delete m_ground.data();
      if (step) {
        m_ground = new PanelSwapGround(this);
        m_ground->setGeometry(contentRect());
        m_ground->show();
        m_ground->lower();
        connect(step, &QObject::destroyed, m_ground.data(), &QObject::deleteLater);
      }
    }
    if (m_border) m_border->raise();
  }

  // Where the content lies in the frame, and its clip.
  void placeContent() {
    const QRect card = contentRect();
    if (m_ground) m_ground->setGeometry(card);
    if (m_content) {
      m_content->setGeometry(card);
      if (m_look == PanelCardLook::libraryCard) {
        m_content->setMask(QRegion(libraryCardShape(QRectF(QPointF(), card.size())).toFillPolygon().toPolygon()));
      }
    }
    if (m_border) {
      m_border->setGeometry(card);
      m_border->raise();
    }
    followWithShadow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_look != PanelCardLook::chrome) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCanvasPanelCornerRadius,
                        kCanvasPanelCornerRadius);
    painter.fillPath(path, Palette::withOpacity(Palette::surface(), 0.96));
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.62), 1));
    painter.drawPath(path);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    placeContent();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    followWithShadow();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (m_shadow) {
      followWithShadow();
      m_shadow->show();
      m_shadow->stackUnder(this);
    }
  }
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    if (m_shadow) m_shadow->hide();
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

 private:
  QRect contentRect() const {
    if (m_look != PanelCardLook::libraryCard) return rect();
    const int inset = static_cast<int>(kLibraryCardInset);
    return rect().adjusted(0, inset, -inset, -inset);
  }
  void followWithShadow() {
    if (m_shadow) m_shadow->follow(QRectF(contentRect().translated(pos())));
  }

 public:
  // Call after each presence step started on the frame: its shadow, which lies outside it, is drawn again at every
  // step of the motion.
  void followPresence() {
    if (!m_shadow) return;
    if (auto* motion = findChild<QVariantAnimation*>(QStringLiteral("vornPresence"), Qt::FindDirectChildrenOnly)) {
      connect(motion, &QVariantAnimation::valueChanged, m_shadow.data(), qOverload<>(&QWidget::update),
              Qt::UniqueConnection);
      connect(motion, &QVariantAnimation::finished, m_shadow.data(), qOverload<>(&QWidget::update),
              Qt::UniqueConnection);
    }
    m_shadow->update();
  }

 private:
  QWidget* m_content;
  PanelCardLook m_look;
  QWidget* m_border = nullptr;
  QPointer<LibraryCardShadow> m_shadow;
  QPointer<QWidget> m_ground;
};

// Overlays go away from inside their own handlers (a close button, a chip's cancel, the Library's close), so
// they are hidden at once, which takes their shortcuts and published frames with them, and deleted from the
// event loop.
template <typename T>
void dismissCanvasOverlay(T*& widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
  widget = nullptr;
}

}  // namespace

EditorCanvasArea::EditorCanvasArea(EditorState& state, EditorCanvasAreaServices services, QWidget* parent)
    : QWidget(parent), m_state(&state), m_services(std::move(services)), m_perfMonitor(m_services.perfMonitor) {
  setObjectName(QStringLiteral("editor.canvasArea"));
  setAttribute(Qt::WA_Hover, true);
  // Pointer moves over children that do not track the mouse come up to the area, so the hover point follows them.
  setMouseTracking(true);
  std::shared_ptr<SaveScheduler> scheduler = m_services.scheduler;
  if (!scheduler) {
    qCWarning(logEditor).noquote() << QStringLiteral("The editor has no scheduler to use; it times its docks itself");
    scheduler = std::make_shared<QtSaveScheduler>();
  }
  // Nested factories are called long after the area is made; an empty one shows now, not when it is needed.
  for (const QString& name : emptyEditorSlots(m_services)) {
    if (name.startsWith(QLatin1String("inspectorFactories."))) logMissingEditorPiece(name);
  }
  m_leftDock = std::make_unique<LeftDockController>(std::move(scheduler));
  m_markerLifecycle = new MarkerSettingsLifecycleModifier(state.canvasState(), state.interfaceFlags(), this);

  CanvasBoardWiring::Inputs inputs;
  inputs.isActive = m_isActive;
  inputs.hasGenerationDraft = activeDraftID().has_value();
  inputs.openTextStudio = m_services.openTextStudio;
  inputs.perfMonitor = m_services.perfMonitor;
  inputs.systemPrompts = m_services.systemPrompts;
  m_board = new CanvasBoard(state.canvasState(), CanvasBoardWiring::boardOptions(state, inputs), this);
  m_board->setObjectName(QStringLiteral("editor.canvas.board"));

  m_zoomBar = new CanvasZoomControlsBar(state.canvasState(), this);
  m_zoomBar->setObjectName(QStringLiteral("editor.canvas.zoomBar"));
  m_zoomBar->setCanvasArea(this);

  connect(m_leftDock.get(), &LeftDockController::presentationChanged, this, [this]() {
    dismissLeftDock();
    refresh();
  });
  m_viewportEase = new VornFoundation::EasedValue(this, QPointF());
  m_viewportEase->setOnStep([this]() {
    if (m_state) m_state->canvasState().setViewportOffset(m_viewportEase->value().toPointF());
  });
  m_reservedWidth = new VornFoundation::EasedValue(this, 0.0);
  // The chrome at the trailing edge follows the side panel's room as it eases.
  m_reservedWidth->setOnStep([this]() { relayout(); });
  connect(m_leftDock.get(), &LeftDockController::isVisibleChanged, this, [this]() { refresh(); });
  observeState();
  refresh();
}

EditorCanvasArea::~EditorCanvasArea() {
  // A pending dock swap dies with the area; the canvas forgets the panel's frame.
  m_leftDock->cancelTransition();
  if (m_state && m_rightPanel) m_state->canvasState().inspectorFrameInCanvas = QRectF();
}

void EditorCanvasArea::observeState() {
  EditorState& state = *m_state;
  CanvasState& canvas = state.canvasState();
  const auto refreshAll = [this]() { refresh(); };
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, refreshAll);
  // The editor's Import command raises the importer flag without the rail's button; the rail runs the panel.
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, [this]() {
    if (m_state && m_state->interfaceFlags().isImporterPresented() && m_labRail && !m_labRail->isImporterRunning()) {
      // From the event loop: the modal panel must not run inside the flag's notification.
      QMetaObject::invokeMethod(this, &EditorCanvasArea::runRequestedImporter, Qt::QueuedConnection);
    }
  });
  connect(&state, &EditorState::isLoadingProjectChanged, this, refreshAll);
  connect(&state, &EditorState::projectLoadErrorMessageChanged, this, refreshAll);
  connect(&state, &EditorState::isCanvasHydratingChanged, this, refreshAll);
  connect(&state, &EditorState::activeSectionChanged, this, refreshAll);
  connect(&state, &EditorState::editingModeChanged, this, refreshAll);
  connect(&state, &EditorState::fullscreenPreviewCardIDChanged, this, refreshAll);
  connect(&state, &EditorState::fullProjectChanged, this, refreshAll);
  connect(&canvas, &CanvasState::cardsChanged, this, refreshAll);
  connect(&canvas, &CanvasState::selectionObservationChanged, this, refreshAll);
  connect(&canvas, &CanvasState::previewingCardIDChanged, this, refreshAll);
  connect(&canvas, &CanvasState::inputSelectionChanged, this, refreshAll);
  connect(&canvas, &CanvasState::activeToolChanged, this, refreshAll);
  connect(&canvas, &CanvasState::canvasScreenSizeChanged, this, refreshAll);
  connect(&state.timelineState(), &TimelineState::selectedClipIDsChanged, this, refreshAll);
  connect(&state.timelineState(), &TimelineState::editingTransitionChanged, this, refreshAll);
  connect(&state.canvasRecordingSession(), &CanvasVoiceRecordingSession::phaseChanged, this, refreshAll);
  connect(&state.canvasSearch(), &CanvasSearchState::isPresentedChanged, this, refreshAll);
  if (m_services.perfMonitor) {
    connect(m_services.perfMonitor, &CanvasPerfMonitor::isEnabledChanged, this, refreshAll);
  }
}

std::optional<QUuid> EditorCanvasArea::activeDraftID() const {
  return m_services.activeGenerationDraftID ? m_services.activeGenerationDraftID() : std::nullopt;
}

double EditorCanvasArea::effectsIntensity() const {
  return m_services.effectsIntensity ? m_services.effectsIntensity() : 1.0;
}

int EditorCanvasArea::motionMilliseconds() const {
  // What nobody sees yet changes at once.
  return isVisible() ? VornFoundation::motionMilliseconds(editorMotionSeconds(effectsIntensity())) : 0;
}

int EditorCanvasArea::panelContentSwapMilliseconds() const {
  return isVisible() ? VornFoundation::motionMilliseconds(VornFoundation::effectsScaledDuration(
                           VornFoundation::kStateAnimationSeconds, effectsIntensity()))
                     : 0;
}

int EditorCanvasArea::fastMotionMilliseconds() const {
  return isVisible() ? VornFoundation::motionMilliseconds(editorFastMotionSeconds(effectsIntensity())) : 0;
}

EditorSideDocks::Availability EditorCanvasArea::availability() const {
  EditorSideDocks::Availability available;
  available.library = bool(m_services.libraryPanel);
  available.recorder = bool(m_services.recorderPanel);
  available.generationPanel = bool(m_services.generationPanel);
  return available;
}

void EditorCanvasArea::setActive(bool active) {
  if (m_isActive == active) return;
  m_isActive = active;
  m_board->setActive(active);
}

void EditorCanvasArea::setRailDragArmed(bool armed) { m_board->setRailDragArmed(armed); }

void EditorCanvasArea::generationDraftDidChange() {
  m_leftDock->noteGenerationDraft(activeDraftID());
  refresh();
}

CanvasAreaRules::Metrics EditorCanvasArea::metrics() const {
  std::optional<double> panelWidth;
  if (m_panelState.target) {
    panelWidth = EditorSideDocks::reservedWidth(m_panelState.target, inspectorPanelWidth());
  }
  return CanvasAreaRules::metrics(QSizeF(size()), m_services.bottomInset, panelWidth);
}

double EditorCanvasArea::railScale() const { return CanvasAreaRules::railScale(metrics().stageHeight); }

bool EditorCanvasArea::isLeftDockDimmed() const {
  return m_state->canvasState().inputSelection().has_value() || m_state->editingMode().readOnly;
}

double EditorCanvasArea::inspectorPanelWidth() const {
  // Only the column of a card Text Studio works on widens; the editor is the one to say which card that is.
  if (!m_state->isInspectingTextStudioCard()) return EditorSideDocks::kCardPanelWidth;
  const auto target = m_state->inspectorTarget();
  std::optional<CanvasCard> card;
  if (target.kind == EditorState::InspectorTarget::Kind::canvasCard && target.ids.size() == 1) {
    card = m_state->canvasState().card(target.ids.first());
  }
  return EditorSideDocks::inspectorPanelWidth(target, card, m_stageWidth);
}

std::optional<EditorRightSidePanelTarget> EditorCanvasArea::desiredRightSidePanelTarget() const {
  EditorState& state = *m_state;
  const auto draft = activeDraftID();
  CanvasAreaRules::PanelDemand demand;
  demand.isLibraryPanelOpen = state.interfaceFlags().isLibraryPanelOpen();
  demand.isMarkerSettingsOpenWhileDrawing = state.interfaceFlags().isMarkerSettingsVisible() &&
                                            CanvasAreaRules::isDrawingTool(state.canvasState().activeTool());
  demand.hasGenerationDraft = draft.has_value();
  demand.inspectsCanvasCards = CanvasAreaRules::inspectsCanvasCards(state.inspectorTarget());
  demand.showInspector = state.interfaceFlags().showInspector();
  return EditorSideDocks::rightSidePanelTarget(EditorSideDocks::inputsOf(state, draft),
                                               CanvasAreaRules::allowsPanelCard(demand), availability());
}

void EditorCanvasArea::setRightSidePanelState(const EditorRightSidePanelState& state) {
  assertMainThread();
  if (m_panelState == state) return;
  const bool leaves = m_panelState.target && !state.target;
  m_panelState = state;
  m_reservedWidth->animateTo(state.reservedWidth, motionMilliseconds());
  if (leaves && m_state) m_state->canvasState().inspectorFrameInCanvas = QRectF();
  // The reserved width moves the preview pane and the chrome as well as the panel.
  refresh();
}

void EditorCanvasArea::refresh() {
  assertMainThread();
  if (!m_state) return;
  EditorState& state = *m_state;
  m_board->setLoadingProject(state.isLoadingProject());
  m_board->setPendingDrafts(activeDraftID().has_value());
  m_board->setGenerationPanelOpen(activeDraftID().has_value());
  m_zoomBar->setScreenSize(CanvasAreaRules::zoomBarScreenSize(state.canvasState().canvasScreenSize()));
  refreshLeftDock();
  refreshModeOverlays();
  synchroniseRightSidePanel();
  rebuildRightSidePanel();
  refreshPreviewPane();
  refreshSearch();
  refreshPerfHUD();
  refreshLoading();
  refreshFullscreen();
  restack();
  relayout();
  const double scale = railScale();
  if (scale != m_lastRailScale) {
    m_lastRailScale = scale;
    Q_EMIT railScaleChanged();
  }
}

void EditorCanvasArea::refreshLeftDock() {
  EditorState& state = *m_state;
  if (!state.interfaceFlags().showLeftRail()) {
    // Without the dock nothing synchronises.
    dismissLeftDock();
    return;
  }
  if (!m_leftDockWidget) {
    m_leftDock->synchronise(EditorLeftDockPresentation::rail(), activeDraftID());
    const EditorLeftDockPresentation& shown = m_leftDock->presentation();
    // The dock comes and goes as a whole; its content inside dims on its own while inert.
    QWidget* dock = new QWidget(this);
    auto* holder = new QVBoxLayout(dock);
    holder->setContentsMargins(0, 0, 0, 0);
    if (shown.isRail()) {
      dock->setObjectName(QStringLiteral("editor.canvas.leftDock"));
      m_leftDockContent = new QWidget(dock);
      auto* layout = new QVBoxLayout(m_leftDockContent);
      layout->setContentsMargins(0, 0, 0, 0);
      m_rail = m_services.labRail ? m_services.labRail(*this, m_leftDockContent) : nullptr;
      m_labRail = qobject_cast<FloatingLabRail*>(m_rail);
      if (m_rail) layout->addWidget(m_rail);
      auto* search = new CanvasSearchButton([this]() {
        if (m_state) m_state->openCanvasSearch();
      });
      search->setEffectsIntensityProvider([this]() { return effectsIntensity(); });
      layout->addWidget(search);
      // The rail shrinks to 90 % about its leading edge as it goes.
      m_leftDockTransition = VornFoundation::PresenceTransition::scaled(0.9, VornFoundation::PresenceAnchor::leading);
    } else if (m_services.generationPanel) {
      dock->setObjectName(QStringLiteral("editor.panel.generation"));
      dock->setAccessibleName(tr("Generation panel"));
      m_leftDockContent = new EditorPanelCardFrame(
          m_services.generationPanel(*shown.generationDraftID, m_leftDock->lastGenerationDraftID(), nullptr),
          PanelCardLook::chrome, dock);
      m_leftDockTransition =
          VornFoundation::PresenceTransition::scaled(0.96, VornFoundation::PresenceAnchor::topLeading);
    } else {
      delete dock;
      return;
    }
    holder->addWidget(m_leftDockContent);
    m_leftDockWidget = dock;
    m_leftDockWidget->setVisible(m_leftDock->isVisible());
  }
  const bool dimmed = isLeftDockDimmed();
  m_leftDockWidget->setEnabled(!dimmed);
  // Half transparent while inert, easing there and back.
  VornFoundation::easePresence(m_leftDockContent, dimmed ? kDimmedDockOpacity : 1.0,
                               VornFoundation::PresenceTransition::fade(), motionMilliseconds());
  // It leaves while the dock swaps its presentation and comes back with the new one.
  if (!m_leftDock->isVisible() && m_labRail) m_labRail->cancelRailDrag();
  VornFoundation::setPresent(m_leftDockWidget, m_leftDock->isVisible(), m_leftDockTransition, fastMotionMilliseconds());
  if (auto* layout = qobject_cast<QVBoxLayout*>(m_leftDockContent->layout())) {
    layout->setSpacing(int(std::lround(12 * railScale())));
  }
}

void EditorCanvasArea::dismissLeftDock() {
  // A dock swapped out has already left (hidden); one still on its way finishes leaving first, its rail's drag
  // ended now, as hiding would.
  if (m_labRail) m_labRail->cancelRailDrag();
  if (m_leftDockWidget) {
    VornFoundation::dismissPresence(std::exchange(m_leftDockWidget, nullptr), m_leftDockTransition,
                                    fastMotionMilliseconds());
  }
  m_leftDockContent = nullptr;
  m_rail = nullptr;
  m_labRail = nullptr;
}

FloatingLabRail* EditorCanvasArea::labRail() const { return m_labRail.data(); }

std::function<QWidget*(EditorCanvasArea& area, QWidget* parent)> EditorCanvasArea::floatingLabRail(
    RailImportPanelRunner importPanel) {
  return [importPanel](EditorCanvasArea& area, QWidget* parent) -> QWidget* {
    return area.makeLabRail(parent, importPanel);
  };
}

FloatingLabRail* EditorCanvasArea::makeLabRail(QWidget* parent, RailImportPanelRunner importPanel) {
  EditorState& state = *m_state;
  QPointer<EditorState> editor(&state);
  FloatingLabRailServices rail;
  rail.canvasState = &state.canvasState();
  rail.canvasArea = this;
  rail.setMarkerSettingsVisible = [editor](bool visible) {
    if (editor) editor->interfaceFlags().setMarkerSettingsVisible(visible);
  };
  rail.setImporterPresented = [editor](bool presented) {
    if (editor) editor->interfaceFlags().setImporterPresented(presented);
  };
  rail.setRailDrag = [editor](const std::optional<RailDrag>& drag) {
    if (editor) editor->interfaceFlags().setRailDrag(drag);
  };
  // The area's points are the board's view points: the board fills the area.
  rail.createCard = [editor](CardKind kind, const QPointF& point) {
    return editor && CanvasBoardWiring::createCard(*editor, kind, point);
  };
  rail.startRecording = [editor](const QPointF& point) { return editor && editor->startRailRecording(point); };
  rail.importFiles = [editor](const QList<QUrl>& files) {
    if (editor) editor->importExternalFiles(files, std::nullopt);
  };
  rail.runImportPanel = std::move(importPanel);
  rail.effectsIntensity = m_services.effectsIntensity;
  auto* made = new FloatingLabRail(std::move(rail), railScale(), parent);
  made->setPointerInCanvas(m_hoverLocation);
  connect(this, &EditorCanvasArea::canvasHoverLocationChanged, made,
          [this, made]() { made->setPointerInCanvas(m_hoverLocation); });
  connect(this, &EditorCanvasArea::railScaleChanged, made, [this, made]() { made->setRailScale(railScale()); });
  // The board is held weakly: it is deleted before the dock when the area goes, and a rail still on its way out
  // (the dock is deleted from the event loop) may call after that.
  const QPointer<CanvasBoard> board(m_board);
  connect(&state.interfaceFlags(), &EditorInterfaceFlags::railDragChanged, made, [board, editor]() {
    if (board && editor) board->setRailDragArmed(editor->interfaceFlags().railDrag().has_value());
  });
  // A rail that goes mid-drag (the dock swaps or closes) leaves no drop look behind.
  connect(made, &QObject::destroyed, this, [board]() {
    if (board) board->setRailDragArmed(false);
  });
  m_labRail = made;
  // An import asked for while the dock showed no rail runs once the rail is back.
  if (state.interfaceFlags().isImporterPresented()) {
    QMetaObject::invokeMethod(this, &EditorCanvasArea::runRequestedImporter, Qt::QueuedConnection);
  }
  return made;
}

void EditorCanvasArea::runRequestedImporter() {
  if (m_state && m_state->interfaceFlags().isImporterPresented() && m_labRail) m_labRail->runImporter();
}

void EditorCanvasArea::refreshModeOverlays() {
  EditorState& state = *m_state;
  CanvasState& canvas = state.canvasState();

  if (canvas.inputSelection() && !m_inputSelectionRow) {
    QPointer<EditorState> editor(&state);
    auto cancel = [editor]() {
      if (editor) editor->canvasState().setInputSelection(std::nullopt);
    };
    auto confirm = [this]() {
      // The confirmation runs from the event loop, after the key press that asked for it.
      QMetaObject::invokeMethod(
          this,
          [this]() {
            if (m_services.confirmInputSelection) m_services.confirmInputSelection();
          },
          Qt::QueuedConnection);
    };
    QWidget* chip = m_services.inputSelectionChip ? m_services.inputSelectionChip(cancel, confirm, nullptr) : nullptr;
    m_inputSelectionBorder = new InputSelectionBorder(this);
    m_inputSelectionRow = new InputSelectionChipRow(chip, cancel, confirm, this);
    VornFoundation::setPresent(m_inputSelectionBorder, true, VornFoundation::PresenceTransition::fade(),
                               motionMilliseconds());
    m_inputSelectionRow->appear();
  } else if (!canvas.inputSelection() && m_inputSelectionRow) {
    // The row slides away on its own and deletes itself when it is out of sight.
    m_inputSelectionRow->dismiss();
    m_inputSelectionRow = nullptr;
    VornFoundation::dismissPresence(std::exchange(m_inputSelectionBorder, nullptr),
                                    VornFoundation::PresenceTransition::fade(), motionMilliseconds());
  }

  const auto draft = activeDraftID();
  if (draft != m_generationLayerDraft) {
    dismissCanvasOverlay(m_generationLayer);
    m_generationLayerDraft = draft;
    if (draft) {
      // The shortcut cancels the draft that was open when the layer was built.
      const QUuid draftID = *draft;
      QWidget* placeholder =
          m_services.generationPlaceholder ? m_services.generationPlaceholder(draftID, nullptr) : nullptr;
      m_generationLayer = new CanvasModeLayer(placeholder, CanvasModeShortcuts::cancelGeneration([this, draftID]() {
                                                if (m_services.cancelGenerationDraft) {
                                                  m_services.cancelGenerationDraft(draftID);
                                                }
                                              }),
                                              this);
      m_generationLayer->setObjectName(QStringLiteral("editor.canvas.generationPlaceholder"));
      m_generationLayer->show();
    }
  }

  CanvasVoiceRecordingSession& session = state.canvasRecordingSession();
  const bool recording = session.phase() != CanvasVoiceRecordingSession::Phase::idle;
  if (recording && !m_recordingLayer) {
    QPointer<CanvasVoiceRecordingSession> recorder(&session);
    m_recordingLayer = new CanvasModeLayer(new CanvasRecorderPlaceholderOverlay(&session, &canvas),
                                           CanvasModeShortcuts::cancelRecording([recorder]() {
                                             if (recorder) recorder->cancel();
                                           }),
                                           this);
    m_recordingLayer->setObjectName(QStringLiteral("editor.canvas.recordingPlaceholder"));
    m_recordingLayer->show();
  } else if (!recording && m_recordingLayer) {
    // The marker eases out inside the layer; the layer stays, drawn as it is and taking no keys, until it has.
    VornFoundation::dismissPresence(std::exchange(m_recordingLayer, nullptr),
                                    VornFoundation::PresenceTransition::fade().withoutFade(),
                                    VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
  }
}

void EditorCanvasArea::synchroniseRightSidePanel() {
  const auto desired = desiredRightSidePanelTarget();
  if (m_hasSynchronisedPanel && desired == m_lastDesiredTarget) return;
  m_hasSynchronisedPanel = true;
  m_lastDesiredTarget = desired;
  Q_EMIT desiredRightSidePanelTargetChanged();
  if (m_services.showRightSidePanel) {
    m_services.showRightSidePanel(desired);
    return;
  }
  EditorRightSidePanelState next;
  next.target = desired;
  next.isVisible = desired.has_value();
  next.reservedWidth = EditorSideDocks::reservedWidth(desired, inspectorPanelWidth());
  const bool leaves = m_panelState.target && !next.target;
  m_panelState = next;
  if (leaves) m_state->canvasState().inspectorFrameInCanvas = QRectF();
}

QWidget* EditorCanvasArea::makePanelContent(const EditorRightSidePanelTarget& target) {
  EditorState& state = *m_state;
  switch (target.kind) {
    case EditorRightSidePanelTarget::Kind::library: {
      if (!m_services.libraryPanel) return nullptr;
      QPointer<EditorState> editor(&state);
      return m_services.libraryPanel(
          [editor](const LibraryItem& item) {
            if (editor) CanvasBoardWiring::addLibraryItemAtCentre(*editor, item);
          },
          [editor]() {
            if (editor) editor->interfaceFlags().setLibraryPanelOpen(false);
          },
          nullptr);
    }
    case EditorRightSidePanelTarget::Kind::recorder:
      return m_services.recorderPanel ? m_services.recorderPanel(nullptr) : nullptr;
    case EditorRightSidePanelTarget::Kind::panel:
      if (target.card.kind == EditorRightPanelCardID::Kind::generation) {
        return m_services.generationPanel
                   ? m_services.generationPanel(target.card.draftID, m_leftDock->lastGenerationDraftID(), nullptr)
                   : nullptr;
      }
      // With nothing to inspect and the marker settings hidden the inspector card stays empty.
      if (target.card.kind == EditorRightPanelCardID::Kind::inspector && !m_rightPanelShowsSubject) return nullptr;
      {
        InspectorPaneFactories factories = m_services.inspectorFactories;
        // Closed with the keyboard in it, the inspector's panel gives the keyboard to its card on the canvas.
        const auto keyboardHome = [board = QPointer<CanvasBoard>(m_board)](QWidget* layer, const QUuid& id) {
          CanvasCARenderView* canvas = board ? board->rendererHost()->renderView() : nullptr;
          if (!canvas) return;
          canvas->keepKeyboardOnCard(id);
          if (!VornFoundation::handKeyboardOut(layer, canvas)) canvas->keepKeyboardOnCard(std::nullopt);
        };
        if (target.card.kind == EditorRightPanelCardID::Kind::inspector && m_rightPanelContextCardID) {
          if (const auto card = state.canvasState().card(*m_rightPanelContextCardID)) {
            auto* panel = new EditorUnifiedContextPanel(state, *card, std::nullopt, std::move(factories));
            panel->setKeyboardHome(keyboardHome);
            return panel;
          }
        }
        InspectorPaneOptions options;
        options.factories = std::move(factories);
        options.keyboardHome = keyboardHome;
        return new InspectorPaneView(state, std::move(options));
      }
  }
  return nullptr;
}

std::optional<QUuid> EditorCanvasArea::contextPanelCardID() const {
  const auto target = m_state->inspectorTarget();
  if (target.kind != EditorState::InspectorTarget::Kind::canvasCard || target.ids.size() != 1) return std::nullopt;
  const auto card = m_state->canvasState().card(target.ids.first());
  if (!card || !CanvasAreaRules::isPreviewableKind(card->kind)) return std::nullopt;
  return card->id;
}

void EditorCanvasArea::rebuildRightSidePanel() {
  const auto& target = m_panelState.target;
  const bool showsSubject = m_state->inspectorTarget().kind != EditorState::InspectorTarget::Kind::none ||
                            m_state->interfaceFlags().isMarkerSettingsVisible();
  // A different media card gets its own context panel rather than a changed one.
  const std::optional<QUuid> contextCard = showsSubject ? contextPanelCardID() : std::nullopt;
  const bool sameInspectorContent =
      !target || target->kind != EditorRightSidePanelTarget::Kind::panel ||
      target->card.kind != EditorRightPanelCardID::Kind::inspector ||
      (showsSubject == m_rightPanelShowsSubject && contextCard == m_rightPanelContextCardID);
  // A panel let go of on its way out leaves nothing to follow until another is asked for.
  if (target == m_rightPanelTarget && (m_rightPanel || !target || !m_panelState.isVisible)) {
    if (m_rightPanel && !m_panelState.isVisible && m_lastDesiredTarget != target) {
      // On its way out for good (closed, or giving way to another panel): let go of as it plays out rather than
      // hidden at its end, which would tell a screen reader that each of its parts stopped showing just before the
      // next step lets them go. Asked for again meanwhile, the panel is made anew.
      auto* leaving = static_cast<EditorPanelCardFrame*>(std::exchange(m_rightPanel, nullptr));
      VornFoundation::dismissPresence(leaving, rightPanelTransition(), motionMilliseconds());
      leaving->followPresence();
      return;
    }
    if (m_rightPanel) {
      // The same panel about another subject (another card to inspect) stays where it is and only its content
      // changes; one on its way out leaves with the content it showed.
      if (!sameInspectorContent && m_panelState.isVisible) {
        m_rightPanelShowsSubject = showsSubject;
        m_rightPanelContextCardID = contextCard;
        static_cast<EditorPanelCardFrame*>(m_rightPanel)
            ->swapContent(makePanelContent(*target), kPanelContentRise, panelContentSwapMilliseconds());
      }
      VornFoundation::setPresent(m_rightPanel, m_panelState.isVisible, rightPanelTransition(), motionMilliseconds());
      static_cast<EditorPanelCardFrame*>(m_rightPanel)->followPresence();
    }
    return;
  }
  if (m_rightPanel) {
    // A panel that is leaving (hidden before its target changed) finishes leaving.
    auto* leaving = static_cast<EditorPanelCardFrame*>(std::exchange(m_rightPanel, nullptr));
    VornFoundation::dismissPresence(leaving, rightPanelTransition(), motionMilliseconds());
    leaving->followPresence();
  }
  m_rightPanelTarget = target;
  m_rightPanelShowsSubject = showsSubject;
  m_rightPanelContextCardID = contextCard;
  if (!target) return;
  // The Library has a card of its own; the others get the panel chrome.
  const PanelCardLook look =
      target->kind == EditorRightSidePanelTarget::Kind::library ? PanelCardLook::libraryCard : PanelCardLook::chrome;
  m_rightPanel = new EditorPanelCardFrame(makePanelContent(*target), look, this);
  m_rightPanel->setObjectName(EditorSideDocks::panelIdentifier(*target));
  m_rightPanel->setAccessibleName(EditorSideDocks::panelLabel(*target));
  HoverCursorReset::install(m_rightPanel);
  m_rightPanel->hide();
  VornFoundation::setPresent(m_rightPanel, m_panelState.isVisible, rightPanelTransition(), motionMilliseconds());
  static_cast<EditorPanelCardFrame*>(m_rightPanel)->followPresence();
}

VornFoundation::PresenceTransition EditorCanvasArea::rightPanelTransition() const {
  // Replaced, it shrinks to 96 % about its top-trailing corner where it stands; closing or opening, it slides out
  // to (in from) the right by the room it keeps plus 12 points. Both fade.
  if (m_panelState.exitMode == EditorRightSidePanelExitMode::replacement) {
    return VornFoundation::PresenceTransition::scaled(0.96, VornFoundation::PresenceAnchor::topTrailing);
  }
  const double width =
      m_panelState.target ? EditorSideDocks::reservedWidth(m_panelState.target, inspectorPanelWidth()) : 0.0;
  return VornFoundation::PresenceTransition::fromTrailing(
      EditorSideDocks::panelOffset(false, EditorRightSidePanelExitMode::slide, width));
}

void EditorCanvasArea::refreshPreviewPane() {
  EditorState& state = *m_state;
  CanvasState& canvas = state.canvasState();
  std::optional<CanvasCard> previewing;
  if (const auto& id = canvas.previewingCardID()) previewing = canvas.card(*id);
  const auto card =
      CanvasAreaRules::previewPaneCard(state.activeSection(), state.interfaceFlags().showCanvasCompositionPreview(),
                                       previewing, state.inspectorTarget());
  if (!card || !m_services.previewCardSession) {
    if (m_previewPane) std::exchange(m_previewPane, nullptr)->leave(motionMilliseconds());
    return;
  }
  MovablePreviewPaneOptions options;
  options.card = card;
  options.cardURL = state.assetURL(card->assetID);
  options.canvasState = &canvas;
  options.playerController = m_services.playerController;
  options.livePreviewFrame = state.playback().livePreviewFrame();
  options.projectResolution = state.fullProject().resolution;
  options.isInGap = state.playback().isPlayheadInVideoGap();
  options.trailingInset = m_panelState.reservedWidth;
  options.bottomInset = m_services.bottomInset;
  options.cardSession = m_services.previewCardSession;
  options.previewSize = state.interfaceFlags().canvasPreviewSize();
  options.overlaySpace = m_services.overlaySpace;
  QPointer<EditorState> editor(&state);
  options.onPreviewSizeChange = [editor](EditorInterfaceFlags::CanvasPreviewSize size) {
    if (editor && editor->interfaceFlags().canvasPreviewSize() != size)
      editor->interfaceFlags().setCanvasPreviewSize(size);
  };
  options.onClose = [this, editor]() {
    if (!editor) return;
    editor->canvasState().setPreviewingCardID(std::nullopt);
    if (m_services.previewCardSession) m_services.previewCardSession->teardown();
    editor->interfaceFlags().setShowCanvasCompositionPreview(false);
  };
  if (m_previewPane) {
    m_previewPane->setOptions(std::move(options));
  } else {
    m_previewPane = new MovablePreviewPane(std::move(options), this);
    m_previewPane->setGeometry(rect());
    m_previewPane->appear(motionMilliseconds());
  }
}

void EditorCanvasArea::refreshSearch() {
  EditorState& state = *m_state;
  // It grows from a little smaller about its middle as it fades in, and shrinks back as it fades out.
  const auto transition = VornFoundation::PresenceTransition::scaled(0.97, VornFoundation::PresenceAnchor::centre);
  if (!state.canvasSearch().isPresented()) {
    if (m_searchOverlay)
      VornFoundation::dismissPresence(std::exchange(m_searchOverlay, nullptr), transition, motionMilliseconds());
    return;
  }
  if (m_searchOverlay) return;
  QPointer<EditorState> editor(&state);
  m_searchOverlay = new CanvasSearchOverlay(
      &state.canvasSearch(), state.canvasState().cards(), state.tagNamesByID(),
      [this, editor](const QUuid& id) {
        if (!editor) return;
        // The camera eases to the card it centres on, from where it was.
        CanvasState& canvas = editor->canvasState();
        const QPointF before = canvas.viewportOffset();
        editor->revealCanvasSearchResult(id);
        const QPointF after = canvas.viewportOffset();
        if (after == before) return;
        m_viewportEase->jumpTo(before);
        canvas.setViewportOffset(before);
        m_viewportEase->animateTo(after, motionMilliseconds());
      },
      [editor]() {
        if (editor) editor->closeCanvasSearch();
      },
      this);
  m_searchOverlay->setEffectsIntensityProvider([this]() { return effectsIntensity(); });
  m_searchOverlay->setGeometry(rect());
  VornFoundation::setPresent(m_searchOverlay, true, transition, motionMilliseconds());
}

void EditorCanvasArea::refreshPerfHUD() {
  const bool enabled = m_perfMonitor && m_perfMonitor->isEnabled();
  if (!enabled) {
    dismissCanvasOverlay(m_perfHUD);
    return;
  }
  if (m_perfHUD) return;
  m_perfHUD = new CanvasPerfHUD(m_perfMonitor, this);
  m_perfHUD->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_perfHUD->show();
}

void EditorCanvasArea::refreshLoading() {
  // The layer follows the load by itself from then on: its card eases in and out, its panel comes and goes.
  if (m_loadStatus || !m_services.closeProject) return;
  m_loadStatus =
      new ProjectLoadStatusLayer(*m_state, editorProjectLoadRecoveryActions(*m_state, m_services.closeProject), this);
  connect(m_loadStatus, &ProjectLoadStatusLayer::shownChanged, this, &EditorCanvasArea::restack);
}

QWidget* EditorCanvasArea::loadingOverlay() const { return m_loadStatus ? m_loadStatus->shown() : nullptr; }

void EditorCanvasArea::refreshFullscreen() {
  EditorState& state = *m_state;
  std::optional<CanvasCard> card;
  if (const auto& id = state.fullscreenPreviewCardID()) card = state.canvasState().card(*id);
  const auto shown = CanvasAreaRules::fullscreenCard(state.activeSection(), card);
  const std::optional<QUuid> shownID = shown ? std::optional<QUuid>(shown->id) : std::nullopt;
  if (shownID == m_fullscreenCardID && (m_fullscreenOverlay || !shownID)) return;
  // It fades in and out, and eases from one card to the next, only while the machine has room for effects.
  const HardwareProfile* hardware = state.hardwareProfile();
  const bool unconstrained =
      !hardware || hardware->performanceBudget() == HardwareProfile::PerformanceBudget::unconstrained;
  const int milliseconds = unconstrained ? motionMilliseconds() : 0;
  const auto fade = VornFoundation::PresenceTransition::fade();
  m_fullscreenCardID = shownID;
  FloatingPreviewFullscreenPresentation presentation;
  if (shown) {
    presentation.card = shown;
    presentation.cardURL = state.assetURL(shown->assetID);
    presentation.projectResolution = state.fullProject().resolution;
  }
  if (m_fullscreenOverlay && shown && m_services.previewCardSession && !m_fullscreenOverlay->isDismissing()) {
    // Another card in the same overlay: the one shown gives way to the next in place.
    VornFoundation::crossFade(m_fullscreenOverlay, fade, milliseconds);
    m_fullscreenOverlay->setPresentation(std::move(presentation));
    return;
  }
  if (m_fullscreenOverlay)
    VornFoundation::dismissPresence(std::exchange(m_fullscreenOverlay, nullptr), fade, milliseconds);
  if (!shown || !m_services.previewCardSession) return;
  QPointer<EditorState> editor(&state);
  m_fullscreenOverlay = new FloatingPreviewFullscreenOverlay(
      presentation, m_services.previewCardSession,
      [editor]() {
        if (editor) editor->setFullscreenPreviewCardID(std::nullopt);
      },
      this, &state.waveformCache());
  m_fullscreenOverlay->setGeometry(rect());
  VornFoundation::setPresent(m_fullscreenOverlay, true, fade, milliseconds);
}

void EditorCanvasArea::restack() {
  // Back to front, as the area draws them.
  QWidget* order[] = {m_leftDockWidget,  m_inputSelectionBorder, m_inputSelectionRow,
                      m_generationLayer, m_recordingLayer,       m_rightPanel,
                      m_previewPane,     m_searchOverlay,        m_zoomBar,
                      m_perfHUD,         loadingOverlay(),       m_fullscreenOverlay};
  // Raising repaints; the order is set again only when an overlay came or went.
  QList<QWidget*> present;
  for (QWidget* widget : order) {
    if (widget) present.append(widget);
  }
  // Guarded pointers: a new overlay at the address of a deleted one still counts as new.
  const bool unchanged = std::equal(present.begin(), present.end(), m_stackedOverlays.begin(), m_stackedOverlays.end(),
                                    [](QWidget* now, const QPointer<QWidget>& before) { return now == before.data(); });
  if (unchanged) return;
  m_stackedOverlays.clear();
  for (QWidget* widget : present) m_stackedOverlays.append(widget);
  m_board->lower();
  for (QWidget* widget : present) widget->raise();
}

void EditorCanvasArea::relayout() {
  if (!m_state) return;
  const double w = width();
  const double h = height();
  const auto sizes = metrics();
  const double b = m_services.bottomInset;
  const double reserved = m_reservedWidth->number();
  m_board->setGeometry(rect());

  if (m_leftDockWidget) {
    if (m_leftDock->presentation().isRail()) {
      const int dockHeight = std::min(m_leftDockWidget->sizeHint().height(), int(sizes.stageHeight));
      const double top = std::max((sizes.stageHeight - dockHeight) / 2, 0.0);
      m_leftDockWidget->setGeometry(QRectF(kOverlayMargin, top, kLeftDockWidth, dockHeight).toAlignedRect());
    } else {
      const QRectF frame(8, 8, EditorSideDocks::kCardPanelWidth, sizes.contentHeight);
      m_leftDockWidget->setGeometry(frame.toAlignedRect());
      m_state->canvasState().toolRailFrameInCanvas = frame;
    }
  }
  if (m_inputSelectionBorder) m_inputSelectionBorder->setGeometry(QRectF(0, 0, w, sizes.stageHeight).toAlignedRect());
  if (m_inputSelectionRow) m_inputSelectionRow->place(w, h, sizes.trailingInset, b);
  if (m_generationLayer) m_generationLayer->setGeometry(rect());
  if (m_recordingLayer) m_recordingLayer->setGeometry(rect());

  // How far in from the trailing edge the shown panel reaches. The reserved width that the panel's
  // controller hands over is a fixed guess for every panel; the corner chrome keeps clear of the card
  // as it is actually placed.
  double panelReach = 0;
  if (m_rightPanel && m_panelState.target) {
    const auto& target = *m_panelState.target;
    const double inset = EditorSideDocks::kPanelInset;
    double width = 0;
    QRectF frame;
    switch (target.kind) {
      case EditorRightSidePanelTarget::Kind::library:
        width = EditorSideDocks::kLibraryWidth;
        frame = QRectF(w - width, 0, width, h);
        break;
      case EditorRightSidePanelTarget::Kind::recorder:
        width = EditorSideDocks::kCardPanelWidth;
        frame = QRectF(w - inset - width, inset, width, sizes.panelHeight);
        break;
      case EditorRightSidePanelTarget::Kind::panel:
        width = EditorSideDocks::cardWidth(target.card, inspectorPanelWidth());
        frame = QRectF(w - inset - width, inset, width, sizes.panelHeight);
        break;
    }
    // Placed where it stands when shown: its coming and going is drawn by its presence.
    m_rightPanel->setGeometry(frame.toAlignedRect());
    if (m_panelState.isVisible) panelReach = std::max(0.0, w - frame.left());
    // The card fills its chrome at once, also while the area is not on screen yet.
    static_cast<EditorPanelCardFrame*>(m_rightPanel)->placeContent();
    m_state->canvasState().inspectorFrameInCanvas = m_panelState.isVisible ? frame : QRectF();
  }

  if (m_previewPane) m_previewPane->setGeometry(rect());
  if (m_searchOverlay) m_searchOverlay->setGeometry(rect());
  // While the room kept for the panel eases, the chrome keeps clear of the card in the same proportion, so that it
  // glides along with the panel instead of jumping to the card's edge as the card starts in.
  const double reservedTarget = m_reservedWidth->target().toDouble();
  const double along =
      m_reservedWidth->isAnimating() && reservedTarget > 0 ? std::clamp(reserved / reservedTarget, 0.0, 1.0) : 1.0;
  const double trailing = std::max(reserved, panelReach * along);
  const QSize bar = m_zoomBar->sizeHint();
  m_zoomBar->setGeometry(QRectF(w - trailing - kOverlayMargin - bar.width(), h - b - kOverlayMargin - bar.height(),
                                bar.width(), bar.height())
                             .toAlignedRect());
  if (m_perfHUD) {
    const QSize hud = m_perfHUD->sizeHint();
    m_perfHUD->setGeometry(QRectF(w - trailing - kOverlayMargin - hud.width(), h - b - kOverlayMargin - hud.height(),
                                  hud.width(), hud.height())
                               .toAlignedRect());
  }
  // The loading card and the recovery panel place themselves in the area.
  if (m_fullscreenOverlay) m_fullscreenOverlay->setGeometry(rect());
}

void EditorCanvasArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The stage width feeds the text inspector's width; it changes only with the area.
  m_stageWidth = width();
  refresh();
}

void EditorCanvasArea::setHoverLocation(const std::optional<QPointF>& location) {
  if (m_hoverLocation == location) return;
  m_hoverLocation = location;
  Q_EMIT canvasHoverLocationChanged();
}

bool EditorCanvasArea::event(QEvent* event) {
  if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) setHoverLocation(std::nullopt);
  return QWidget::event(event);
}

bool EditorCanvasArea::eventFilter(QObject* watched, QEvent* event) {
  // The pointer is followed over every child of the area (the board, the docks), not only over the area itself.
  if (event->type() == QEvent::MouseMove) {
    const QPointF local = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
    if (rect().contains(local.toPoint())) {
      setHoverLocation(local);
    } else {
      setHoverLocation(std::nullopt);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void EditorCanvasArea::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  qApp->installEventFilter(this);
  refresh();
}

void EditorCanvasArea::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  qApp->removeEventFilter(this);
  setHoverLocation(std::nullopt);
}

QStringList emptyEditorSlots(const EditorCanvasAreaServices& services) {
  QStringList empty;
  const auto note = [&empty](bool set, const char* name) {
    if (!set) empty.append(QString::fromLatin1(name));
  };
  note(bool(services.scheduler), "scheduler");
  note(bool(services.effectsIntensity), "effectsIntensity");
  note(services.perfMonitor, "perfMonitor");
  note(services.previewCardSession, "previewCardSession");
  note(services.playerController, "playerController");
  note(bool(services.labRail), "labRail");
  note(bool(services.generationPanel), "generationPanel");
  note(bool(services.recorderPanel), "recorderPanel");
  note(bool(services.libraryPanel), "libraryPanel");
  const InspectorPaneFactories& inspector = services.inspectorFactories;
  note(bool(inspector.markerCard), "inspectorFactories.markerCard");
  note(bool(inspector.subjectContent), "inspectorFactories.subjectContent");
  note(bool(inspector.projectSettings), "inspectorFactories.projectSettings");
  note(bool(inspector.recipeDock), "inspectorFactories.recipeDock");
  note(bool(inspector.modifierPicker), "inspectorFactories.modifierPicker");
  note(bool(services.openTextStudio), "openTextStudio");
  note(bool(services.inputSelectionChip), "inputSelectionChip");
  note(bool(services.generationPlaceholder), "generationPlaceholder");
  note(bool(services.activeGenerationDraftID), "activeGenerationDraftID");
  note(bool(services.cancelGenerationDraft), "cancelGenerationDraft");
  note(bool(services.confirmInputSelection), "confirmInputSelection");
  note(bool(services.systemPrompts), "systemPrompts");
  note(bool(services.showRightSidePanel), "showRightSidePanel");
  note(bool(services.closeProject), "closeProject");
  return empty;
}

}  // namespace vorn
