#pragma once

#include "editor/EditorSection.h"
#include "editor/view/EditorViewTypes.h"
#include "editor/view/cloud/EditorCloudServices.h"
#include "storage/ProjectStub.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QWidget;

namespace vorn {

class EditorLeaseControl;
class EditorState;
class EditorView;
class SaveScheduler;
struct EditorWorkspaceSectionStore;

// What the export dialog is given besides the editor state.
struct EditorExportDialogInputs {
  // The timeline's length, never below 10 s, so a short timeline still offers a useful range.
  double durationSeconds = 10;
  // Closes the dialog; also run by the dialog once its confirmation has started an export.
  std::function<void()> onClose;
};

// What the generation gate dialog is given.
struct EditorGenerationGateInputs {
  EditorGenerationGate gate;
  bool isLoadingPlans = false;
  std::function<void()> onShowPlans;
  std::function<void()> onDismiss;
};

// The pieces the editor view places, each made by the subsystem that owns it. A factory that is missing
// leaves its piece out: the view logs that once and shows no empty frame in its place. Every widget made
// here is owned by the view. The view's public actions (EditorView::selectSection, openCredits,
// openFeedback, exportProject, locateMissingMedia, takeBackLease, showRightSidePanel, ...) are what the
// pieces call back.
struct EditorViewFactories {
  using Piece = std::function<QWidget*(EditorView& view, EditorState& state)>;

  // The bar at the top (section picker, undo and redo, export, credits, feedback, missing media).
  Piece toolbar;
  // The canvas area with its board, rail, docks, overlays and preview pane.
  Piece canvasSection;
  // The editor workspace: program monitor, media browser, inspector column and timeline.
  Piece assemblyWorkspace;
  // Dialogs, made anew for every presentation so each starts with fresh form state.
  std::function<QWidget*(EditorView& view, EditorState& state, std::function<void()> onDismiss)> feedbackDialog;
  std::function<QWidget*(EditorView& view, EditorState& state, std::function<void()> onClose)> creditsDialog;
  std::function<QWidget*(EditorView& view, EditorState& state, const EditorExportDialogInputs& inputs)> exportDialog;
  std::function<QWidget*(EditorView& view, EditorState& state, std::function<void()> onChooseAgain)> exportProgress;
  std::function<QWidget*(EditorView& view, const EditorGenerationGateInputs& inputs)> generationGate;
  // The account and the application's cloud dialogs, for the cloud glyph's actions and the cloud banners.
  EditorCloudServices cloud;
};

// What the editor view needs of the application, filled by the application when it makes the view.
// Every member is optional; the comment says what its absence means.
struct EditorViewServices {
  // Makes the project's editor state with the application's environment and the given section memory.
  // Absent: the view stays on its placeholder.
  std::function<std::unique_ptr<EditorState>(const ProjectStub& project, const EditorWorkspaceSectionStore& sections)>
      makeEditorState;
  // Where the last section of each project is remembered; absent: nowhere (logged).
  std::shared_ptr<QSettings> defaults;
  // Make the editor the application's active one, and stop it being so (only while it still is).
  std::function<void(EditorState& state)> activateEditor;
  std::function<void(EditorState& state)> deactivateEditor;
  // The account: whether its billing tier is paid, and whether the signed-in user may send feedback.
  std::function<bool()> hasPaidPlan;
  std::function<bool()> canSubmitFeedback;
  // Opens the plans dialog, on the credit packs for an insufficient-credits gate when given; finishes
  // when the dialog was opened or the user was routed elsewhere.
  std::function<QFuture<void>(const std::optional<EditorGenerationGate>& creditPacksFor)> openPlansDialog;
  // Whether a plans dialog is requested now, and whether its plans are still loading.
  std::function<bool()> isPlansDialogOpen;
  std::function<bool()> isLoadingPlans;
  // The application's feedback request flag, handled by the open editor and then reset.
  std::function<bool()> feedbackRequested;
  std::function<void()> resetFeedbackRequest;
  // The edit lease of a cloud project; absent or null for a local one.
  std::function<std::unique_ptr<EditorLeaseControl>(EditorState& state)> makeLeaseControl;
  // Picks up generations interrupted while the network was away.
  std::function<void(EditorState& state)> resumeInterruptedGenerations;
  // The live effects intensity (1 when absent).
  std::function<double()> effectsIntensity;
  // Times the view's own steps (panel transitions). Absent: logged, and the view times them with Qt timers, as it
  // cannot run without.
  std::shared_ptr<SaveScheduler> scheduler;
};

// The editor's line for a piece it was not given: "The editor has no <name> to show".
void logMissingEditorPiece(const QString& name);

// The slots left empty, by their member names (a nested one as "cloud.signIn"), in declaration order. A
// composition root that wires everything the editor can show lists none.
QStringList emptyEditorSlots(const EditorCloudServices& cloud);
QStringList emptyEditorSlots(const EditorViewFactories& factories);
QStringList emptyEditorSlots(const EditorViewServices& services);

}  // namespace vorn
