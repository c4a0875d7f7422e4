#pragma once

#include "editor/EditorState.h"
#include "editor/view/EditorViewTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vorn {

class SaveScheduler;

// What the left dock shows: the lab rail, or the generation panel of one draft.
struct EditorLeftDockPresentation {
  std::optional<QUuid> generationDraftID;  // none: the rail

  static EditorLeftDockPresentation rail() { return {}; }
  static EditorLeftDockPresentation generationPanel(const QUuid& draftID) { return {draftID}; }
  bool isRail() const { return !generationDraftID; }
  friend bool operator==(const EditorLeftDockPresentation&, const EditorLeftDockPresentation&) = default;
};

// The rules of the editor's two docks: which right side panel wins, how wide it is and how a hidden one is drawn.
namespace EditorSideDocks {

inline constexpr double kCardPanelWidth = 428;
inline constexpr double kTextInspectorMaximumWidth = 640;
inline constexpr double kStageWidthBesideTextInspector = 520;
inline constexpr double kPanelWidthGap = 8;
inline constexpr double kLibraryWidth = 368;
inline constexpr double kRecorderWidth = 436;
inline constexpr double kPanelInset = 8;
inline constexpr double kSlideOutGap = 12;
inline constexpr double kReplacedScale = 0.96;
inline constexpr std::chrono::milliseconds kLeftDockPause{150};

// What the editor can show on the right: a target whose view nobody supplied is skipped.
struct Availability {
  bool library = true;
  bool recorder = true;
  bool generationPanel = true;
};

// The facts of the editor state the rules read.
struct Inputs {
  std::optional<QUuid> generationDraftID;  // the open generation draft
  std::optional<QString> editingTransitionKey;
  bool isRecordingActive = false;  // the canvas recorder is in any phase but idle
  bool isLibraryPanelOpen = false;
};

// The facts of one editor: its generation draft comes through the view's services, the rest from its state.
Inputs inputsOf(EditorState& state, std::optional<QUuid> generationDraftID);
QString transitionKey(const QUuid& fromClipID, const QUuid& toClipID);

EditorRightPanelCardID rightSidePanelCardID(const Inputs& inputs, const Availability& availability = {});
// First match wins: a running recording, the open Library, then a card when the canvas area allows one.
std::optional<EditorRightSidePanelTarget> rightSidePanelTarget(const Inputs& inputs, bool allowsCard,
                                                               const Availability& availability = {});

// The inspector widens for a text card that is done generating, to what the stage leaves beside it.
double inspectorPanelWidth(const EditorState::InspectorTarget& target, const std::optional<CanvasCard>& card,
                           double stageWidth);
// The width a panel card is drawn at.
double cardWidth(const EditorRightPanelCardID& card, double inspectorWidth);
double reservedWidth(const std::optional<EditorRightSidePanelTarget>& target, double inspectorWidth);
double panelScale(bool isVisible, EditorRightSidePanelExitMode mode);
double panelOffset(bool isVisible, EditorRightSidePanelExitMode mode, double width);

// The accessibility identifier and label of a target's panel.
QString panelIdentifier(const EditorRightSidePanelTarget& target);
QString panelLabel(const EditorRightSidePanelTarget& target);

}  // namespace EditorSideDocks

// The left dock's state machine: the presentation shown and whether the dock is visible. Changing presentation
// hides the dock, pauses 0.15 s and swaps; a newer request during the pause wins, and the pending swap dies with
// the dock, so an editor closed during the pause swaps nothing. Main thread only.
class LeftDockController : public QObject {
  Q_OBJECT

 public:
  explicit LeftDockController(std::shared_ptr<SaveScheduler> scheduler, QObject* parent = nullptr);
  ~LeftDockController() override;

  const EditorLeftDockPresentation& presentation() const { return m_presentation; }
  bool isVisible() const { return m_isVisible; }
  bool isTransitionPending() const { return m_pendingTimer.has_value(); }
  // The last generation draft seen, handed to every generation panel as its fallback draft.
  const std::optional<QUuid>& lastGenerationDraftID() const { return m_lastGenerationDraftID; }

  // Brings the dock in step with the desired presentation; `activeDraftID` is the open generation draft.
  void synchronise(const EditorLeftDockPresentation& desired, const std::optional<QUuid>& activeDraftID);
  void noteGenerationDraft(const std::optional<QUuid>& activeDraftID);
  // Stops a pending swap; the shell calls it when the editor closes.
  void cancelTransition();

 Q_SIGNALS:
  void presentationChanged();
  void isVisibleChanged();

 private:
  void setVisible(bool visible);

  std::shared_ptr<SaveScheduler> m_scheduler;
  EditorLeftDockPresentation m_presentation;
  bool m_isVisible = true;
  std::optional<std::uint64_t> m_pendingTimer;
  std::uint64_t m_transitionGeneration = 0;
  std::optional<QUuid> m_lastGenerationDraftID;
};

}  // namespace vorn
