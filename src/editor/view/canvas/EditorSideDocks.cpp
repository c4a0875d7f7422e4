/*
 * Works out from a few facts of the editor state which panel the right side shows, how much room
 * it takes and how a hidden one is drawn, and runs the left dock's delayed swaps. The right side
 * keeps no state: inputsOf gathers the facts, rightSidePanelTarget picks a target from them, and
 * the width and naming functions work on that target. The left dock does keep state, in
 * LeftDockController: synchronise hides the dock and starts a timer, whose callback swaps the
 * presentation and shows the dock again.
 */
#include "editor/view/canvas/EditorSideDocks.h"

#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "storage/SaveScheduler.h"

#include <algorithm>

namespace vorn {

namespace EditorSideDocks {

Inputs inputsOf(EditorState& state, std::optional<QUuid> generationDraftID) {
  Inputs inputs;
  inputs.generationDraftID = std::move(generationDraftID);
  if (const auto& transition = state.timelineState().editingTransition()) {
    inputs.editingTransitionKey = transitionKey(transition->fromClipID, transition->toClipID);
  }
  inputs.isRecordingActive = state.canvasRecordingSession().phase() != CanvasVoiceRecordingSession::Phase::idle;
  inputs.isLibraryPanelOpen = state.interfaceFlags().isLibraryPanelOpen();
  return inputs;
}

// The order of the clips counts: A to B and B to A give different keys. Each id takes 36
// characters without its braces, so a key is 73 long.
QString transitionKey(const QUuid& fromClipID, const QUuid& toClipID) {
  return fromClipID.toString(QUuid::WithoutBraces) + QLatin1Char('-') + toClipID.toString(QUuid::WithoutBraces);
}

EditorRightPanelCardID rightSidePanelCardID(const Inputs& inputs, const Availability& availability) {
  // A draft whose panel is unavailable does not end the choice: an edited transition still gets
  // its card, and failing that the inspector.
  if (inputs.generationDraftID && availability.generationPanel) {
    return EditorRightPanelCardID::generation(*inputs.generationDraftID);
  }
  if (inputs.editingTransitionKey) return EditorRightPanelCardID::transition(*inputs.editingTransitionKey);
  return EditorRightPanelCardID::inspector();
}

std::optional<EditorRightSidePanelTarget> rightSidePanelTarget(const Inputs& inputs, bool allowsCard,
                                                               const Availability& availability) {
  // An active recorder or library without a view falls through to the next test, so a card can
  // still show. allowsCard holds back neither of these two, only the card.
  if (inputs.isRecordingActive && availability.recorder) return EditorRightSidePanelTarget::recorder();
  if (inputs.isLibraryPanelOpen && availability.library) return EditorRightSidePanelTarget::library();
  if (allowsCard) return EditorRightSidePanelTarget::panel(rightSidePanelCardID(inputs, availability));
  return std::nullopt;
}

// The card must be the target's own: with no card, several selected ids or an id that differs, the
// width stays at 428.
double inspectorPanelWidth(const EditorState::InspectorTarget& target, const std::optional<CanvasCard>& card,
                           double stageWidth) {
  // Text Studio's card: one text card that is done generating.
  const bool isTextStudioCard = target.kind == EditorState::InspectorTarget::Kind::canvasCard &&
                                target.ids.size() == 1 && card && card->id == target.ids.first() &&
                                EditorState::qualifiesForTextStudio(*card);
  if (!isTextStudioCard) return kCardPanelWidth;
  // Without a stage width the formula below would give the minimum of 428, so the full 640 is used
  // instead.
  if (stageWidth <= 0) return kTextInspectorMaximumWidth;
  // A stage of 1100 leaves 580, one of 1300 is capped at 640, and one of 900 would leave 380 and
  // is raised to 428. The minimum is applied last, so on a narrow stage it wins over the 520 kept
  // beside the inspector.
  return std::max(std::min(stageWidth - kStageWidthBesideTextInspector, kTextInspectorMaximumWidth), kCardPanelWidth);
}

double cardWidth(const EditorRightPanelCardID& card, double inspectorWidth) {
  return card.kind == EditorRightPanelCardID::Kind::inspector ? inspectorWidth : kCardPanelWidth;
}

double reservedWidth(const std::optional<EditorRightSidePanelTarget>& target, double inspectorWidth) {
  if (!target) return 0;
  switch (target->kind) {
    case EditorRightSidePanelTarget::Kind::panel:
      // Generation and transition cards are drawn 428 wide but reserve the inspector's width, so that the
      // canvas chrome does not shift when the card changes.
      return inspectorWidth + kPanelWidthGap;
    case EditorRightSidePanelTarget::Kind::library:
      return kLibraryWidth;
    case EditorRightSidePanelTarget::Kind::recorder:
      return kRecorderWidth;
  }
  return 0;
}

double panelScale(bool isVisible, EditorRightSidePanelExitMode mode) {
  if (isVisible) return 1;
  return mode == EditorRightSidePanelExitMode::replacement ? kReplacedScale : 1;
}

// A panel that goes without a replacement shifts by its width plus 12, so 440 for a 428 panel. A
// replaced one stays in place and shrinks to 0.96 in panelScale, so a hidden panel gets one effect
// or the other.
double panelOffset(bool isVisible, EditorRightSidePanelExitMode mode, double width) {
  if (isVisible || mode == EditorRightSidePanelExitMode::replacement) return 0;
  return width + kSlideOutGap;
}

QString panelIdentifier(const EditorRightSidePanelTarget& target) {
  switch (target.kind) {
    case EditorRightSidePanelTarget::Kind::library:
      return QStringLiteral("editor.panel.library");
    case EditorRightSidePanelTarget::Kind::recorder:
      return QStringLiteral("canvas-recorder-panel");
    case EditorRightSidePanelTarget::Kind::panel:
      // A transition card goes by the inspector's identifier, and panelLabel gives it the
      // inspector's label to match.
      return target.card.kind == EditorRightPanelCardID::Kind::generation ? QStringLiteral("editor.panel.generation")
                                                                          : QStringLiteral("editor.panel.inspector");
  }
  return {};
}

QString panelLabel(const EditorRightSidePanelTarget& target) {
  switch (target.kind) {
    case EditorRightSidePanelTarget::Kind::library:
      return QStringLiteral("Library panel");
    case EditorRightSidePanelTarget::Kind::recorder:
      return QStringLiteral("Voice recorder panel");
    case EditorRightSidePanelTarget::Kind::panel:
      return target.card.kind == EditorRightPanelCardID::Kind::generation ? QStringLiteral("Generation panel")
                                                                          : QStringLiteral("Inspector panel");
  }
  return {};
}

}  // namespace EditorSideDocks

LeftDockController::LeftDockController(std::shared_ptr<SaveScheduler> scheduler, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler)) {}

LeftDockController::~LeftDockController() { cancelTransition(); }

void LeftDockController::noteGenerationDraft(const std::optional<QUuid>& activeDraftID) {
  // An empty draft leaves the old value standing, so the last draft is still known after it
  // closes.
  if (activeDraftID) m_lastGenerationDraftID = activeDraftID;
}

void LeftDockController::synchronise(const EditorLeftDockPresentation& desired,
                                     const std::optional<QUuid>& activeDraftID) {
  assertMainThread();
  noteGenerationDraft(activeDraftID);
  // Comes before the comparison, so that asking for the shown presentation during a pause drops
  // the pending swap. Rail, then a panel, then the rail again within 150 ms brings the rail back
  // without presentationChanged. Repeating a pending request starts its pause afresh.
  cancelTransition();
  if (m_presentation == desired) {
    setVisible(true);
    return;
  }
  const std::uint64_t generation = ++m_transitionGeneration;
  // The timer is cancelled by the dock's destructor, and the callback checks the dock is still there and that
  // no newer request replaced this one, so a closed editor or an older request never swaps.
  QPointer<LeftDockController> self(this);
  m_pendingTimer =
      m_scheduler->startTimer(EditorSideDocks::kLeftDockPause, [self, generation, desired, activeDraftID]() {
        if (!self || self->m_transitionGeneration != generation) return;
        // Cleared before the signals, so that observers see no pending transition and
        // cancelTransition does not cancel a timer that has already fired.
        self->m_pendingTimer.reset();
        self->m_presentation = desired;
        self->noteGenerationDraft(activeDraftID);
        Q_EMIT self->presentationChanged();
        self->setVisible(true);
      });
  // Told last, so that an observer that synchronises again finds the transition in place.
  setVisible(false);
}

void LeftDockController::cancelTransition() {
  // Raised even with no timer pending, which makes the number held by any earlier callback stale.
  ++m_transitionGeneration;
  if (m_pendingTimer) {
    m_scheduler->cancelTimer(*m_pendingTimer);
    m_pendingTimer.reset();
  }
}

void LeftDockController::setVisible(bool visible) {
  // Further requests during one pause find the dock already hidden and emit nothing more.
  if (m_isVisible == visible) return;
  m_isVisible = visible;
  Q_EMIT isVisibleChanged();
}

}  // namespace vorn
