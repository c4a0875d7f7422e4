/*
 * Runs the inspector pane: a header band, an optional tab strip, the content and a dock, stacked
 * in one column, with the modifier picker as an overlay above them. Signals from the editor's
 * state objects are gathered into one queued refresh(), which settles the target and tab first and
 * then compares a key for each part, rebuilding only those whose key changed. A change of subject
 * swaps the content with a short rise under a fading veil. Content, dock and picker come from
 * factories in the options.
 */
#include "inspector/pane/InspectorPaneView.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/overlay/OverlayHost.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasState.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/pane/InspectorSelectionTabStrip.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/pane/TimelineTransitionInspector.h"
#include "inspector/sections/InspectorHeaderView.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace vorn {

namespace {

constexpr double kPaneSwapSeconds = 0.15;
constexpr double kPaneSwapRise = 6;
constexpr double kPaneHairline = 0.5;
constexpr double kHeaderHairlineOpacity = 0.3;
constexpr double kDockHairlineOpacity = 0.14;
constexpr int kPickerWidth = 200;
constexpr int kPickerHeight = 280;
constexpr double kPickerGap = 6;
constexpr int kPickerFadeMilliseconds = 160;

// The form used in this file's keys, so that equal ids always give equal text.
QString paneIdText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Keeps the order of the ids, so the same selection in another order makes another key; an empty
// list gives an empty text.
QString paneIdList(const QList<QUuid>& ids) {
  QStringList texts;
  for (const QUuid& id : ids) texts << paneIdText(id);
  return texts.join(QLatin1Char(','));
}

// The swap length of the process: made from the effects intensity at the first swap and kept, like the curve; a
// desktop with its animations turned off, asked at every swap, swaps at once.
int paneSwapMilliseconds() {
  static const int milliseconds =
      static_cast<int>(std::lround(VornFoundation::effectsScaledDuration(kPaneSwapSeconds) * 1000.0));
  return milliseconds;
}

// A band of the pane on the raised panel colour with a hairline along one edge (under the header, over the dock).
class InspectorPaneBand : public QWidget {
 public:
  InspectorPaneBand(QColor hairline, bool hairlineAtTop, QWidget* parent)
      : QWidget(parent), m_hairline(std::move(hairline)), m_atTop(hairlineAtTop) {
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    // Keeps one pixel free at the hairline's edge, so that child widgets do not cover the line.
    m_layout->setContentsMargins(0, m_atTop ? 1 : 0, 0, m_atTop ? 0 : 1);
  }
  QVBoxLayout* bandLayout() const { return m_layout; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceRaised());
    // Half a point above the bottom edge, or flush with the top.
    const double y = m_atTop ? 0 : height() - kPaneHairline;
    painter.fillRect(QRectF(0, y, width(), kPaneHairline), m_hairline);
  }

 private:
  QColor m_hairline;
  bool m_atTop;
  QVBoxLayout* m_layout;
};

}  // namespace

// The leaving content of a swap: a picture of it that fades out over a veil of the pane colour, which uncovers the
// entering content as it fades.
class InspectorContentSwapVeil : public QWidget {
 public:
  // Clicks pass through to the entering content while the veil still fades above it.
  explicit InspectorContentSwapVeil(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void start(QPixmap leaving) {
    m_leaving = std::move(leaving);
    m_opacity = 1;
    show();
    // The entering content joined the parent after the veil and would otherwise be stacked above
    // it.
    raise();
    update();
  }
  void setOpacity(double opacity) {
    m_opacity = opacity;
    update();
  }
  // Releases the picture as well, so no copy of the old content is held between swaps.
  void finish() {
    m_leaving = QPixmap();
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Applies to the fill and the picture one after the other. With both opaque, at 0.5 the new
    // content shows through at 0.5 * 0.5, a quarter.
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), Palette::surface());
    // The picture is null when the leaving content was not on screen; then just the pane colour
    // fades.
    if (!m_leaving.isNull()) painter.drawPixmap(0, 0, m_leaving);
  }

 private:
  QPixmap m_leaving;
  double m_opacity = 0;
};

InspectorPaneView::InspectorPaneView(EditorState& state, InspectorPaneOptions options, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_options(std::move(options)),
      m_pickerHost(new ModifierPickerHost(this)),
      m_selectionTabState(m_options.initialSelection) {
  assertMainThread();
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-overlay-host"), QStringLiteral("Inspector overlay"));
  // Set on the pane itself, so that the widgets below it can find the host that opens the picker.
  VornFoundation::ViewEnvironment::set(this, inspector::InspectorEnvironment::modifierPickerHost,
                                       QPointer<ModifierPickerHost>(m_pickerHost));
  // Promises Qt that paintEvent() covers the whole widget, so Qt does not clear it first. Keep
  // that fill complete if the painting changes.
  setAttribute(Qt::WA_OpaquePaintEvent);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_body = new QWidget(this);
  outer->addWidget(m_body);
  m_column = new QVBoxLayout(m_body);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);

  auto* headerBand =
      new InspectorPaneBand(Palette::withOpacity(Palette::border(), kHeaderHairlineOpacity), false, m_body);
  m_headerBlock = headerBand;
  m_headerBlock->setObjectName(QStringLiteral("inspector-header-block"));
  m_column->addWidget(m_headerBlock);

  m_contentArea = new QWidget(m_body);
  m_contentArea->setObjectName(QStringLiteral("inspector-content-area"));
  m_contentArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The content child is placed by hand and not by a layout, so the area's resizes have to be
  // caught in eventFilter().
  m_contentArea->installEventFilter(this);
  m_column->addWidget(m_contentArea, 1);
  m_veil = new InspectorContentSwapVeil(m_contentArea);

  auto* dockBand = new InspectorPaneBand(Palette::withOpacity(Palette::accent(), kDockHairlineOpacity), true, m_body);
  m_dock = dockBand;
  VornFoundation::setAccessibility(m_dock, QStringLiteral("inspector-context-action-dock"), QString());
  m_column->addWidget(m_dock);

  m_swap = VornFoundation::makeEaseOutAnimation(this);
  m_swap->setStartValue(0.0);
  m_swap->setEndValue(1.0);
  connect(m_swap, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    // One value drives both halves of the swap: at t = 0.5 the veil is at 0.5 and the content sits
    // 3 pixels below its final place.
    m_veil->setOpacity(1 - t);
    if (m_contentChild) m_contentChild->move(0, qRound(kPaneSwapRise * (1 - t)));
  });
  // The animation no longer counts as running here, so layoutContent() puts the content at y = 0.
  connect(m_swap, &QVariantAnimation::finished, this, [this] {
    m_veil->finish();
    layoutContent();
  });

  EditorReadOnlyInert::wrap(m_body, EditorInertLevel::readableSurface);
  observe();
  // Fills the pane at once instead of waiting for a signal. The tab picked in the options is not
  // synced yet; that waits for the first show.
  refresh();
}

// No animation step may reach the veil or the content while they are being destroyed.
InspectorPaneView::~InspectorPaneView() { m_swap->stop(); }

// isVisibleTo() asks whether the block would show along with the pane, so the answer is right even
// while the pane itself is hidden.
QWidget* InspectorPaneView::headerBlock() const { return m_headerBlock->isVisibleTo(this) ? m_headerBlock : nullptr; }
QWidget* InspectorPaneView::headerRow() const { return m_headerRow; }
InspectorSelectionTabStrip* InspectorPaneView::tabStrip() const { return m_tabStrip; }
QWidget* InspectorPaneView::contentChild() const { return m_contentChild; }
// The dock widget exists throughout; it counts as present only while it holds a row.
QWidget* InspectorPaneView::dock() const { return m_dockRow ? m_dock : nullptr; }
QWidget* InspectorPaneView::dockRow() const { return m_dockRow; }
VornFoundation::OverlayHost* InspectorPaneView::pickerLayer() const { return m_pickerLayer; }

// Climbs the parents to the nearest pane and maps the widget's rectangle into it: a 20 by 20
// button at (10, 300) gives (10, 300, 20, 20). Outside a pane the result stays in the widget's own
// coordinates, at the origin.
QRectF InspectorPaneView::paneRect(const QWidget* widget) {
  const QRectF own(QPointF(0, 0), QSizeF(widget->size()));
  for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (qobject_cast<const InspectorPaneView*>(ancestor)) {
      return own.translated(QPointF(widget->mapTo(ancestor, QPoint(0, 0))));
    }
  }
  return own;
}

// Changes in the editor's state go through the queued refresh, while the picker host's signals act
// immediately. The pane is the receiver in each connection, so they end with it.
void InspectorPaneView::observe() {
  CanvasState& canvas = m_state.canvasState();
  TimelineState& timeline = m_state.timelineState();
  for (auto signal :
       {&CanvasState::selectionObservationChanged, &CanvasState::cardsChanged, &CanvasState::activeToolChanged}) {
    connect(&canvas, signal, this, &InspectorPaneView::scheduleRefresh);
  }
  for (auto signal : {&TimelineState::selectedClipIDsChanged, &TimelineState::timelineChanged,
                      &TimelineState::editingTransitionChanged}) {
    connect(&timeline, signal, this, &InspectorPaneView::scheduleRefresh);
  }
  for (auto signal : {&EditorState::activeSectionChanged, &EditorState::fullProjectChanged}) {
    connect(&m_state, signal, this, &InspectorPaneView::scheduleRefresh);
  }
  for (auto signal : {&EditorGeneration::activeGenerationDraftChanged, &EditorGeneration::isContinuingShotChanged}) {
    connect(&m_state.generation(), signal, this, &InspectorPaneView::scheduleRefresh);
  }
  connect(&m_state.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this,
          &InspectorPaneView::scheduleRefresh);
  for (auto signal : {&ModifierPickerHost::isPresentedChanged, &ModifierPickerHost::kindChanged,
                      &ModifierPickerHost::existingModifierKindIDsChanged}) {
    connect(m_pickerHost, signal, this, &InspectorPaneView::updatePickerLayer);
  }
  connect(m_pickerHost, &ModifierPickerHost::anchorChanged, this, &InspectorPaneView::followPickerAnchor);
}

void InspectorPaneView::followPickerAnchor() {
  // An open picker moves with its button (a scroll, a resize): the list and what was typed into it stay.
  if (!m_pickerLayer || !m_pickerHost->isPresented()) {
    // Without an open layer there is nothing to move; this opens the picker or closes it,
    // whichever the host asks for.
    updatePickerLayer();
    return;
  }
  // Works on a copy of the options so that everything but the two anchor rectangles is kept. Both
  // must move together, as they are made from the same rectangle when the picker opens.
  VornFoundation::OverlayHostOptions options = m_pickerLayer->options();
  options.anchor = m_pickerHost->anchor();
  options.interactiveAnchor = m_pickerHost->anchor();
  m_pickerLayer->setOptions(std::move(options));
}

// Folds a burst of signals into one refresh: a selection that emits three of them queues a single
// call. Running it later also lets the code that emitted the signal finish before widgets are
// deleted.
void InspectorPaneView::scheduleRefresh() {
  if (m_refreshQueued) return;
  m_refreshQueued = true;
  QMetaObject::invokeMethod(
      this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Derived afresh on each call, so it reflects the editor's present state and not that of the last
// refresh.
InspectorSelectionPresentation InspectorPaneView::presentation() const {
  return InspectorSelectionPresentation::derive(m_state);
}

InspectorSelectionTab InspectorPaneView::shownTab() const {
  return m_selectionTabState.resolvedSelection(presentation());
}

bool InspectorPaneView::isMarkerMode() const {
  const CanvasState::CanvasTool tool = m_state.canvasState().activeTool();
  return tool == CanvasState::CanvasTool::doodle || tool == CanvasState::CanvasTool::eraser;
}

// Names the subject on show; refresh() swaps the content when this text changes. The order, marker
// tool before transition before target, must match makeContent(), or the key would stand for other
// content than the one built.
QString InspectorPaneView::contentIdentity() const {
  using Kind = EditorState::InspectorTarget::Kind;
  if (isMarkerMode()) return QStringLiteral("marker-tool");
  if (const auto& transition = m_state.timelineState().editingTransition()) {
    return QStringLiteral("transition:") + paneIdText(transition->fromClipID) + QLatin1Char('-') +
           paneIdText(transition->toClipID);
  }
  const EditorState::InspectorTarget target = m_state.inspectorTarget();
  switch (target.kind) {
    case Kind::canvasCard:
      // The section is part of the key, so the same card gets new content when the user moves
      // between editor and canvas.
      return (m_state.activeSection() == EditorSection::editor ? QStringLiteral("editor") : QStringLiteral("canvas")) +
             QStringLiteral("-canvas-card:") + paneIdText(target.ids.value(0));
    case Kind::timelineClip:
      return QStringLiteral("timeline-clip:") + paneIdText(target.ids.value(0));
    case Kind::multipleCards:
      // Several ids are joined in order, for example "canvas-multi:<kind>:A,B"; adding or removing
      // one card therefore counts as a new subject.
      return QStringLiteral("canvas-multi:") + toString(target.cardKind) + QLatin1Char(':') + paneIdList(target.ids);
    case Kind::multipleClips:
      return QStringLiteral("timeline-multi:") + paneIdList(target.ids);
    case Kind::none:
      return m_state.interfaceFlags().isProjectSettingsPresented() ? QStringLiteral("project-settings")
                                                                   : QStringLiteral("empty");
  }
  return QStringLiteral("empty");
}

void InspectorPaneView::selectTab(InspectorSelectionTab tab) {
  // A pick that the tab state turns down changes nothing, so no refresh follows.
  if (!m_selectionTabState.pick(tab, presentation())) return;
  refresh();
}

void InspectorPaneView::refresh() {
  assertMainThread();
  // Cleared before the work starts, so a change made during the refresh can queue another one.
  m_refreshQueued = false;
  // A pane whose panel gave its place to another card's waits for its deletion: a content built now for the card
  // reached next would be told to a screen reader and go at once.
  if (m_refreshing || VornFoundation::isLetGo(this)) return;
  // Building widgets can run foreign code; a nested call returns at the check above instead of
  // deleting parts that are half built.
  m_refreshing = true;
  // Has to come first, because it may end the transition edit that the steps below read.
  handleTargetChange();
  const InspectorSelectionPresentation current = presentation();
  // Before the first show the initial selection is left alone; later, a changed presentation lets
  // the tab state adjust before the tab is resolved.
  if (m_hasAppeared && m_lastPresentation != current) m_selectionTabState.sync(current);
  m_lastPresentation = current;

  rebuildHeader();
  rebuildTabStrip(current);
  const QString identity = contentIdentity();
  const InspectorSelectionTab tab = m_selectionTabState.resolvedSelection(current);
  // Another subject swaps with animation if there was content to leave. Another tab of the same
  // subject is replaced without one.
  if (identity != m_contentKey) {
    rebuildContent(m_contentChild != nullptr);
  } else if (m_contentTab != tab) {
    rebuildContent(false);
  }
  m_contentTab = tab;
  const DockKey key = dockKey(current);
  if (m_dockKey != key) rebuildDock(key);
  m_refreshing = false;
}

// Compares with the target and transition of the previous refresh. The first call has nothing to
// compare and only records them.
void InspectorPaneView::handleTargetChange() {
  TimelineState& timeline = m_state.timelineState();
  const EditorState::InspectorTarget target = m_state.inspectorTarget();
  if (m_lastTarget && *m_lastTarget != target) {
    m_pickerHost->setPresented(false);
    // A transition edit belongs to the selection it was opened from and ends with it.
    timeline.setEditingTransition(std::nullopt);
  } else if (m_lastTarget && m_lastTransition != timeline.editingTransition()) {
    // The target is the same but the transition edit began, ended or moved, so only the picker
    // closes.
    m_pickerHost->setPresented(false);
  }
  m_lastTarget = target;
  // Read again after the possible reset above, so that the reset is not taken for a new change on
  // the next refresh.
  m_lastTransition = timeline.editingTransition();
}

void InspectorPaneView::rebuildHeader() {
  const auto& transition = m_state.timelineState().editingTransition();
  const EditorState::InspectorTarget target = m_state.inspectorTarget();
  const bool shows = m_options.showsHeader && !isMarkerMode();
  QString key;
  if (shows) {
    // Carries what decides which header is built. The project settings flag counts only without a
    // target: opening the settings with a card selected leaves the key as it is. A hidden header
    // has an empty key.
    key = transition ? QStringLiteral("transition:%1:%2:%3")
                           .arg(paneIdText(transition->trackID), paneIdText(transition->fromClipID),
                                paneIdText(transition->toClipID))
                     : QStringLiteral("target:%1:%2:%3")
                           .arg(int(target.kind))
                           .arg(paneIdList(target.ids))
                           .arg(int(target.kind == EditorState::InspectorTarget::Kind::none &&
                                    m_state.interfaceFlags().isProjectSettingsPresented()));
  }
  m_headerBlock->setVisible(shows);
  if (key == m_headerKey) {
    // The subject is the same, so the header updates in place and its widget survives. A
    // transition header fails the cast and is left as it is.
    if (auto* header = qobject_cast<InspectorHeaderView*>(m_headerRow.data())) header->refresh();
    return;
  }
  m_headerKey = key;
  // Clears the guarded pointer too, so headerRow() gives null when no new header follows.
  delete m_headerRow.data();
  if (!shows) return;
  // Valid because the constructor stores an InspectorPaneBand in this member.
  auto* band = static_cast<InspectorPaneBand*>(m_headerBlock);
  if (transition) {
    // Copied, since `transition` refers to the timeline state, which may change or drop it while
    // the header lives.
    const TimelineTransitionEditSelection selection = *transition;
    // The callback sets a length for the next content swap only; rebuildContent() uses it in place
    // of the default and then forgets it.
    m_headerRow = new TimelineTransitionInspectorHeader(
        m_state.timelineState(), selection,
        [this] { m_nextSwapSeconds = VornFoundation::effectsScaledDuration(VornFoundation::kSlideAnimationSeconds); },
        m_headerBlock);
  } else {
    using Kind = EditorState::InspectorTarget::Kind;
    InspectorHeaderView::Options header;
    header.target = target;
    const QUuid id = target.ids.value(0);
    // The callbacks capture the editor state and not the pane, so they do not depend on the pane's
    // members.
    EditorState* state = &m_state;
    if (target.kind == Kind::canvasCard) {
      if (const CanvasCard* card = m_state.canvasState().findCard(id)) {
        if (const Asset* asset = m_state.fullProject().asset(card->assetID)) header.asset = *asset;
      }
      header.onRename = [state, id](const QString& name) { state->renameCard(id, name); };
    } else if (target.kind == Kind::timelineClip) {
      // A clip or asset that can't be found leaves header.asset unset; the header is built all the
      // same.
      if (const auto found = m_state.timelineState().findClip(id)) {
        if (const Asset* asset = m_state.fullProject().asset(found->clip.assetID)) header.asset = *asset;
      }
      header.onRename = [state, id](const QString& name) { state->renameClip(id, name); };
    }
    if (target.kind != Kind::none) {
      // Closing means deselecting: once cards, board, arrow, clips and transition are cleared, the
      // resulting signals bring the pane to its empty state.
      header.onClose = [state] {
        CanvasState& canvas = state->canvasState();
        canvas.setSelectedCardIDs({});
        // Ends a title edit before the board it belongs to is deselected.
        canvas.commitRegionBoardTitleEdit();
        canvas.setSelectedRegionBoardID(std::nullopt);
        canvas.setSelectedPlanningArrowID(std::nullopt);
        state->timelineState().clearSelection();
        state->timelineState().setEditingTransition(std::nullopt);
      };
    } else if (m_state.interfaceFlags().isProjectSettingsPresented()) {
      // With no target and no settings open, onClose stays unset.
      header.onClose = [state] { state->interfaceFlags().setProjectSettingsPresented(false); };
    }
    m_headerRow =
        new InspectorHeaderView(m_state.canvasState(), m_state.timelineState(), std::move(header), m_headerBlock);
  }
  band->bandLayout()->addWidget(m_headerRow);
  // A layout shows a widget added to a shown parent only on a later turn of the event loop: a frame drawn before
  // that would show the header without its title while the body swaps.
  m_headerRow->show();
}

void InspectorPaneView::rebuildTabStrip(const InspectorSelectionPresentation& presentation) {
  // The marker tool and a transition edit take over the whole content, so tabs have nothing to
  // switch there.
  const bool shows =
      !isMarkerMode() && !m_state.timelineState().editingTransition() && presentation.tabPolicy.showsTabStrip;
  QString key;
  std::optional<CanvasCardMetadata::GenerationPhase> phase;
  if (shows) {
    const auto card = InspectorSelectionLookup::inspectedCard(m_state, m_state.inspectorTarget());
    if (card) phase = card->metadata.generationPhase;
    const InspectorSelectionTabPolicy& policy = presentation.tabPolicy;
    // Joins what the strip is built from, so an equal key means the present strip still fits.
    // Flags are written as 0 or 1, and a card without a generation phase gives -1 in the fifth
    // place.
    key = QStringLiteral("%1|%2|%3|%4|%5|%6")
              .arg(presentation.primaryTabTitle)
              .arg(int(policy.primaryEnabled))
              .arg(int(policy.generationEnabled))
              .arg(int(m_selectionTabState.resolvedSelection(presentation)))
              .arg(phase ? int(phase->kind) : -1)
              .arg(presentation.tabStripAccessibilityIdentifier);
  }
  if (key == m_stripKey) return;
  m_stripKey = key;
  // Also runs when the strip is merely to be hidden: the key is then empty, the old strip goes and
  // none is made.
  delete m_tabStrip.data();
  if (!shows) return;
  m_tabStrip = new InspectorSelectionTabStrip(
      presentation.primaryTabTitle,
      VornFoundation::Binding<InspectorSelectionTab>([this] { return shownTab(); },
                                                     [this](const InspectorSelectionTab& tab) {
                                                       // After the click returns: the pick rebuilds the strip.
                                                       QMetaObject::invokeMethod(
                                                           this, [this, tab] { selectTab(tab); }, Qt::QueuedConnection);
                                                     }),
      phase, presentation.tabPolicy, m_body);
  m_tabStrip->setObjectName(presentation.tabStripAccessibilityIdentifier);
  // Place 1 lies between the header block at 0 and the content area, which moves down.
  m_column->insertWidget(1, m_tabStrip);
  m_tabStrip->show();
}

// Builds the content for the present state and returns it without a parent; rebuildContent() takes
// it over and places it.
QWidget* InspectorPaneView::makeContent() {
  if (isMarkerMode()) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 8);
    if (m_options.factories.markerCard) {
      column->addWidget(m_options.factories.markerCard(m_state, kMarkerThicknessPresets));
    } else if (!m_reportedMissingMarkerCard) {
      // Remembered so that the pane logs the absent factory once and not on each rebuild.
      m_reportedMissingMarkerCard = true;
      logNonFatal(logEditor(), QStringLiteral("Inspector marker settings unavailable"),
                  QStringLiteral("no marker card was provided to the inspector pane"));
    }
    column->addStretch(1);
    return holder;
  }
  if (const auto& transition = m_state.timelineState().editingTransition()) {
    return new TimelineTransitionInspectorCard(m_state, *transition);
  }
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("inspector-content-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Hides the bars only; the area can still be scrolled, for instance by the wheel.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the column follow the viewport's size, so it takes the pane's width and can stretch to
  // its height.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("inspector-content-column"));
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(12, 0, 12, 0);
  column->setSpacing(0);
  const EditorState::InspectorTarget target = m_state.inspectorTarget();
  // Stays null when the matching factory is not set or, without a target, the project settings are
  // closed. The column is then empty.
  QWidget* subject = nullptr;
  if (target.kind == EditorState::InspectorTarget::Kind::none) {
    if (m_state.interfaceFlags().isProjectSettingsPresented() && m_options.factories.projectSettings) {
      subject = m_options.factories.projectSettings(m_state);
    }
  } else if (m_options.factories.subjectContent) {
    const InspectorSelectionPresentation current = presentation();
    QPointer<InspectorPaneView> self(this);
    subject = m_options.factories.subjectContent(
        m_state, current, m_selectionTabState.resolvedSelection(current), [self](InspectorSelectionTab tab) {
          // After the click that asked returns: the switch rebuilds the content holding the clicked view.
          QMetaObject::invokeMethod(
              self, [self, tab] { self->selectTab(tab); }, Qt::QueuedConnection);
        });
  }
  // The subject asks by property to fill the viewport and then gets all the stretch. Any other
  // subject keeps its own height, and the stretch below holds it at the top.
  const bool fills = subject && subject->property(kFillsViewportProperty).toBool();
  if (subject) column->addWidget(subject, fills ? 1 : 0);
  if (!fills) column->addStretch(1);
  scroll->setWidget(inner);
  // setWidget() turns the background on; the content stands on the pane's colour.
  inner->setAutoFillBackground(false);
  return scroll;
}

// Replaces the content in a fixed order: end a running swap, picture the old content, delete it,
// build and place the new one, then start the animation. The picture has to come before the
// deletion.
void InspectorPaneView::rebuildContent(bool animated) {
  m_swap->stop();
  // stop() does not emit finished(), so the veil of an interrupted swap is put away by hand.
  m_veil->finish();
  QPixmap leaving;
  // Reduced motion wins over everything, then a length set for this one swap, then the usual one.
  // A set length of 0.25 s gives 250 ms, and 0.0 swaps at once.
  const int milliseconds = VornFoundation::reducesMotion()
                               ? 0
                               : (m_nextSwapSeconds ? qRound(*m_nextSwapSeconds * 1000) : paneSwapMilliseconds());
  // Dropped even if this rebuild is not animated, so it cannot leak into a later swap.
  m_nextSwapSeconds.reset();
  animated = animated && milliseconds > 0;
  if (animated && m_contentChild && m_contentChild->isVisible() && !m_contentChild->size().isEmpty()) {
    // On screen the content leaves its ground to the pane; a plain grab would fill it with the content's own window
    // colour, darker than the pane, and the first frames of the swap would flash that ground over the whole body.
    const double ratio = m_contentChild->devicePixelRatioF();
    // Sized in device pixels so the picture stays sharp: content of 300 by 500 at a ratio of 2
    // needs 600 by 1000. The ratio set on the pixmap brings it back to 300 by 500 when drawn.
    leaving = QPixmap((QSizeF(m_contentChild->size()) * ratio).toSize());
    leaving.setDevicePixelRatio(ratio);
    leaving.fill(Palette::surface());
    m_contentChild->render(&leaving, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  delete m_contentChild.data();
  m_contentKey = contentIdentity();
  m_contentChild = makeContent();
  // setParent() leaves a widget hidden, which is why show() is called below once the geometry is
  // set.
  m_contentChild->setParent(m_contentArea);
  // Names only content that came without a name; the scroll area keeps its own.
  m_contentChild->setObjectName(m_contentChild->objectName().isEmpty() ? QStringLiteral("inspector-content")
                                                                       : m_contentChild->objectName());
  m_contentChild->setProperty("contentIdentity", m_contentKey);
  // The swap is stopped at this point, so the content gets the full area at y = 0.
  layoutContent();
  m_contentChild->show();
  // Holds the length really used, for example 0.15 for 150 ms, and 0 for a swap without animation.
  m_lastSwapSeconds = animated ? milliseconds / 1000.0 : 0;
  if (!animated) return;
  m_veil->setGeometry(m_contentArea->rect());
  m_veil->start(leaving);
  // Sets the starting offset now, so no frame shows the content at its final place before the
  // animation's first step.
  m_contentChild->move(0, qRound(kPaneSwapRise));
  m_swap->setDuration(milliseconds);
  m_swap->start();
}

void InspectorPaneView::layoutContent() {
  const QRect area = m_contentArea->rect();
  if (m_contentChild) {
    // A resize in the middle of a swap keeps the current offset; resetting it would make the
    // content jump.
    const int rise = m_swap->state() == QAbstractAnimation::Running ? m_contentChild->y() : 0;
    m_contentChild->setGeometry(0, rise, area.width(), area.height());
  }
  m_veil->setGeometry(area);
}

// Gives a card only on the generation tab, and only while it has a pending request and is not
// generating at the moment. Each failed test returns no value, which leaves the dock without a
// recipe row.
std::optional<CanvasCard> InspectorPaneView::recipeDockCard(const InspectorSelectionPresentation& presentation) const {
  if (m_selectionTabState.resolvedSelection(presentation) != InspectorSelectionTab::generation) return std::nullopt;
  auto card = InspectorSelectionLookup::inspectedCard(m_state, m_state.inspectorTarget());
  if (!card || !card->metadata.pendingRequest) return std::nullopt;
  const auto& phase = card->metadata.generationPhase;
  if (phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::generating) return std::nullopt;
  return card;
}

// Collects what the dock depends on; refresh() rebuilds the dock when it differs from the last
// key. A transition comes first and rules out the recipe card.
InspectorPaneView::DockKey InspectorPaneView::dockKey(const InspectorSelectionPresentation& presentation) const {
  DockKey key;
  key.transition = m_state.timelineState().editingTransition();
  if (!key.transition && m_options.factories.recipeDock) key.recipeCard = recipeDockCard(presentation);
  // Without a recipe card these fields keep their defaults, so changes in the generation state do
  // not rebuild a dock that shows none of them.
  if (key.recipeCard) {
    key.generationPanelOpen = m_state.generation().hasActiveGenerationDraft();
    key.continuingShot = m_state.generation().isContinuingShot();
    key.canContinueShot = m_state.generation().canContinueShot(key.recipeCard->id);
  }
  return key;
}

void InspectorPaneView::rebuildDock(const DockKey& key) {
  m_dockKey = key;
  delete m_dockRow.data();
  auto* band = static_cast<InspectorPaneBand*>(m_dock);
  if (key.transition) {
    auto* row = new QWidget(m_dock);
    row->setObjectName(QStringLiteral("inspector-dock-transition-row"));
    row->setFixedHeight(44);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(8);
    const TimelineTransitionEditSelection selection = *key.transition;
    layout->addWidget(new QuietTransitionRemoveButton(
        [this, selection] {
          // Set before the removal, whose signals lead to the refresh: the content that follows
          // then appears at once, without a swap.
          m_nextSwapSeconds = 0.0;
          removeEditedTransition(m_state, selection);
        },
        row));
    layout->addStretch(1);
    m_dockRow = row;
  } else if (key.recipeCard) {
    auto* row = new QWidget(m_dock);
    row->setObjectName(QStringLiteral("inspector-dock-recipe-row"));
    row->setFixedHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    // Needs no check for an empty factory, because dockKey() sets recipeCard only when the factory
    // exists.
    layout->addWidget(m_options.factories.recipeDock(m_state, *key.recipeCard));
    m_dockRow = row;
  }
  if (m_dockRow) {
    band->bandLayout()->addWidget(m_dockRow);
    m_dockRow->show();
  }
  // Hides the whole band without a row; otherwise its hairline and padding would remain at the
  // bottom.
  m_dock->setVisible(m_dockRow != nullptr);
}

// Brings the overlay in line with the picker host: closes it, opens it, or replaces an open one
// when the kind or the list of existing modifiers changed.
void InspectorPaneView::updatePickerLayer() {
  if (!m_pickerHost->isPresented()) {
    // The member is emptied as the layer starts to leave, so a picker opened during the fade gets
    // a layer of its own.
    if (m_pickerLayer) {
      // The closing picker fades out untouchable, then goes.
      std::exchange(m_pickerLayer, nullptr)->leave(VornFoundation::PresenceTransition::fade(), kPickerFadeMilliseconds);
    }
    return;
  }
  if (!m_options.factories.modifierPicker) {
    logNonFatal(logEditor(), QStringLiteral("Inspector modifier picker unavailable"),
                QStringLiteral("no modifier picker was provided to the inspector pane"));
    return;
  }
  // A new request while open replaces the picker in place.
  const bool replacing = m_pickerLayer != nullptr;
  // The keyboard goes back to what opened the picker (its add button) when the picker closes with it.
  QPointer<QWidget> opener = replacing ? m_pickerLayer->focusReturn() : QApplication::focusWidget();
  // Gives up the old layer before its successor is built; its focus target was read above and
  // carries over.
  if (m_pickerLayer) VornFoundation::letGo(m_pickerLayer);
  // The picker's callbacks check this guarded pointer, so a late pick or close after the host is
  // gone does nothing.
  QPointer<ModifierPickerHost> host(m_pickerHost);
  const VornFoundation::Binding<bool> presented([host] { return host && host->isPresented(); },
                                                [host](const bool& value) {
                                                  // The picker may only close itself.
                                                  if (host && !value) host->setPresented(false);
                                                });
  QWidget* content = m_options.factories.modifierPicker(
      m_pickerHost->kind(), m_pickerHost->existingModifierKindIDs(),
      [host](const ModifierDescriptor& descriptor) {
        if (host) host->pick(descriptor);
      },
      presented);
  content->setFixedSize(kPickerWidth, kPickerHeight);
  const QRectF anchor = m_pickerHost->anchor();
  // The same rectangle serves as the placement anchor and as the interactive one;
  // followPickerAnchor() updates both later.
  VornFoundation::OverlayHostOptions options{presented,  anchor,
                                             anchor,     VornFoundation::OverlayPlacement::belowTrailing,
                                             kPickerGap, {VornFoundation::OverlayInteractionMode::transient, true},
                                             {},         false};
  m_pickerLayer = new VornFoundation::OverlayHost(std::move(options), content, this);
  m_pickerLayer->setObjectName(QStringLiteral("inspector-modifier-picker-layer"));
  m_pickerLayer->setFocusReturn(opener);
  // A replacement appears without a fade, so the picker does not flicker while it stays open.
  if (!replacing) m_pickerLayer->enter(VornFoundation::PresenceTransition::fade(), kPickerFadeMilliseconds);
}

void InspectorPaneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::surface());
}

void InspectorPaneView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

void InspectorPaneView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_hasAppeared) return;
  // Set before refresh(), which from now on syncs the tab state whenever the presentation changes.
  // The sync here happens once; showing the pane again later does not repeat it.
  m_hasAppeared = true;
  m_selectionTabState.sync(presentation());
  refresh();
}

bool InspectorPaneView::event(QEvent* event) {
  if (event->type() == VornFoundation::presenceLeavingEventType() && m_options.keyboardHome && m_lastTarget &&
      m_lastTarget->kind == EditorState::InspectorTarget::Kind::canvasCard && m_lastTarget->ids.size() == 1) {
    // The card last shown: the deselection that closes the panel reaches the pane once its panel was let go of,
    // and the pane builds nothing more then.
    QWidget* focus = QApplication::focusWidget();
    // Moves the keyboard only if the focus lies inside the pane that is leaving; focus elsewhere
    // is not taken away. The event still goes on to the base class.
    if (focus && isAncestorOf(focus)) m_options.keyboardHome(this, m_lastTarget->ids.constFirst());
  }
  return QWidget::event(event);
}

bool InspectorPaneView::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts to the resize and does not consume it, so the content area handles its own event
  // as usual.
  if (watched == m_contentArea && event->type() == QEvent::Resize) layoutContent();
  return QWidget::eventFilter(watched, event);
}

// The pane takes every click that reaches it, so clicks on its empty space never land on the views behind it.
void InspectorPaneView::mousePressEvent(QMouseEvent* event) { event->accept(); }
// An accepted mouse event is not passed on to the parent widget, so the release and the double
// click have to be accepted as well as the press.
void InspectorPaneView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void InspectorPaneView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vorn
