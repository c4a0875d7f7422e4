/*
 * Builds the editor's widgets and callback tables for the application, joining the root state, the
 * editor state and the editor view. makeApplicationEditorFactories returns builders that the view
 * runs later with itself and its state. The root state may be null: pieces that need it then stay
 * empty, take a default or do nothing. Most callbacks hold a QPointer, which turns null when its
 * object is destroyed, and test it before acting. The player, the card session and similar objects
 * come from EditorViewObjects, so attachEditorViewObjects has to run for a state before its
 * sections are built.
 */
#include "app/ApplicationEditorFactories.h"

#include "app/AppState.h"
#include "app/ApplicationAuthorizedClient.h"
#include "app/EditorViewObjects.h"
#include "backend/APIClient.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/CreditBalanceService.h"
#include "billing/views/CreditsHistoryView.h"
#include "canvas/board/DoodleMarkerInspectorCard.h"
#include "canvas/preview/FloatingPreviewCardSession.h"
#include "cloud/CloudProjectsService.h"
#include "design/foundation/ControlConventions.h"
#include "design/shared/ProfileAvatarImageLoader.h"
#include "editor/CanvasState.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorState.h"
#include "editor/dialogs/CreditsHistoryDialog.h"
#include "editor/dialogs/ExportDialog.h"
#include "editor/dialogs/ExportProgressModal.h"
#include "editor/dialogs/ProjectLoadStatusLayer.h"
#include "editor/support/FeedbackContext.h"
#include "editor/view/EditorEntryItemPresentation.h"
#include "editor/view/EditorRightSidePanelController.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/cloud/EditorCloudGlyph.h"
#include "editor/view/feedback/FeedbackDialog.h"
#include "editor/view/toolbar/EditorToolbar.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "editor/workspace/browser/MediaBrowserDrag.h"
#include "export/options/ExportOptionsScreen.h"
#include "export/options/FloatingPreviewExportSource.h"
#include "export/progress/ExportProgressView.h"
#include "generation/views/GenerationGateDialog.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/GenerationRecipeActionDock.h"
#include "generation/views/InputSelectionChip.h"
#include "inspector/editors/ProjectSettingsView.h"
#include "inspector/pane/InspectorPaneView.h"
#include "inspector/sections/InspectorSubjectContent.h"
#include "inspector/sections/ModifierPickerPopover.h"
#include "library/views/LibraryPanelView.h"
#include "media/HardwareProfile.h"
#include "media/devices/AudioDeviceStore.h"
#include "media/views/CanvasRecorderPanel.h"
#include "platform/FileManagerReveal.h"
#include "render/frame/PreviewFrameService.h"
#include "storage/HistoryStore.h"
#include "storage/SaveScheduler.h"
#include "timeline/monitor/PlayerController.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace vorn {
namespace {

// Takes a whole snapshot instead of a single change, so the toolbar can be refreshed from
// different signals without knowing what moved. With a null appState the user, the credits flag
// and the balance text keep their empty values.
EditorToolbarState applicationToolbarState(EditorView& view, EditorState& state, AppState* appState) {
  EditorToolbarState shown;
  // The full project's name wins once it has one. While it is empty the name from project() stands
  // in: with an empty full name and "Trip" in project(), the toolbar shows "Trip".
  shown.projectName = state.fullProject().name.isEmpty() ? state.project().name : state.fullProject().name;
  if (appState) shown.currentUser = appState->currentUser();
  // A paying account sees its balance; everyone else is offered the plans.
  shown.canShowCreditsAndBilling = appState && appState->hasPaidPlan();
  if (appState) {
    // There may be no balance record yet. The text then stays as it was constructed, so no made-up
    // zero is shown as a balance.
    if (const std::optional<CreditBalance>& balance = appState->creditBalance().balanceRecord())
      shown.creditBalanceText = balance->formattedBalance();
  }
  shown.isCreditsPresented = view.isCreditsPresented();
  shown.canUndo = state.historyStore().canUndo();
  shown.canRedo = state.historyStore().canRedo();
  shown.missingMediaWarningCount = static_cast<int>(state.missingAssetIDs().size());
  shown.selectedSection = state.activeSection();
  return shown;
}

// What the editor's cloud glyph and banners ask of the application: its cloud requests and routes.
EditorCloudServices applicationCloudServices(QPointer<AppState> appState) {
  EditorCloudServices cloud;
  // Being signed in means that a current user exists. A root state that is gone reads as signed
  // out, so the glyph needs no separate case for it.
  cloud.isSignedIn = [appState] { return appState && appState->currentUser().has_value(); };
  // The connection goes back to the caller, who can drop it early; otherwise it ends with
  // `context`. Without a root state an empty connection is returned, and `changed` is never
  // called.
  cloud.observeSignedIn = [appState](QObject* context, std::function<void()> changed) {
    if (!appState) return QMetaObject::Connection();
    return QObject::connect(appState, &AppState::currentUserChanged, context, std::move(changed));
  };
  // Looked up at each call instead of being stored, so it turns null together with the root state.
  // Callers have to test the result.
  cloud.cloudProjects = [appState]() -> CloudProjectsService* {
    return appState ? &appState->cloudProjects() : nullptr;
  };
  // onFinished is handed on only while the root state lives. Without one it is not called at all,
  // so a caller must not wait for an outcome.
  cloud.requestMoveToCloud = [appState](const ProjectStub& stub, std::function<void(MoveToCloudOutcome)> onFinished) {
    if (appState) appState->requestMoveToCloud(stub, std::move(onFinished));
  };
  // Translates the editor's request into the root state's own type, which keeps the editor's cloud
  // code free of AppState. The request arrives by value, so its confirmation callback can be moved
  // out at the end.
  cloud.requestDeleteFromCloud = [appState](EditorCloudDeleteRequest request) {
    if (!appState) return;
    using Subject = AppState::DeleteFromCloudRequest::Subject;
    // The values are given by position, so their order must follow the target type. Only
    // strandedReservation maps to its counterpart and every other subject becomes cloudCopy; a new
    // subject in the editor's enum would land there too until it is mapped here.
    appState->setDeleteFromCloudRequest(AppState::DeleteFromCloudRequest{
        request.projectName,
        request.subject == EditorCloudDeleteRequest::Subject::strandedReservation ? Subject::strandedReservation
                                                                                 : Subject::cloudCopy,
        request.hasLocalCopy, request.bytesUsed, std::move(request.onConfirmed)});
  };
  cloud.requestReplaceCloudCopy = [appState](const ProjectStub& stub, std::function<void()> onConfirmed) {
    if (appState) appState->setReplaceCloudCopyRequest(AppState::ReplaceCloudCopyRequest{stub, std::move(onConfirmed)});
  };
  cloud.openCloudStoragePanel = [appState] {
    if (appState) appState->openCloudStoragePanel();
  };
  cloud.openPlans = [appState] {
    if (appState) appState->openPlansDialog();
  };
  cloud.signIn = [appState] {
    if (appState) appState->signInFromEditor();
  };
  cloud.showProjectList = [appState] {
    if (appState) appState->closeProject();
  };
  // The one entry of this table that needs no root state, so it also works when the editor is
  // built without one.
  cloud.revealFile = [](const QUrl& file) { revealInFileManager(file); };
  return cloud;
}

// Works in three steps: fill the callbacks, create the toolbar with a first snapshot, then connect
// the change signals to one refresh that takes a new snapshot. A value added to
// applicationToolbarState needs its change signal connected here as well, or the toolbar keeps
// showing the old value until some other signal fires.
QWidget* makeApplicationToolbar(EditorView& view, EditorState& state, QPointer<AppState> appState) {
  // The callbacks can run long after this function returns, so they hold guarded pointers. The
  // references `view` and `state` are used directly only while the function itself runs.
  QPointer<EditorView> weakView(&view);
  QPointer<EditorState> editor(&state);
  EditorToolbarServices services;
  services.onBack = [appState] {
    if (appState) appState->closeProject();
  };
  services.onSectionSelected = [weakView](EditorSection section) {
    if (weakView) weakView->selectSection(section);
  };
  services.onExportSelected = [weakView] {
    if (weakView) weakView->exportProject();
  };
  // Goes through the view instead of opening a dialog here, because the view keeps track of what
  // is presented: the snapshot reads isCreditsPresented back from it to mark the button.
  services.onCreditsSelected = [weakView] {
    if (weakView) weakView->openCredits();
  };
  services.onUndo = [editor] {
    if (editor) editor->undo();
  };
  services.onRedo = [editor] {
    if (editor) editor->redo();
  };
  services.onMissingMediaLocate = [weakView] {
    if (weakView) weakView->locateMissingMedia();
  };
  services.onFeedbackSelected = [weakView] {
    if (weakView) weakView->openFeedback();
  };
  services.onRequestPasswordReset = [appState](const QString& email) {
    if (appState) appState->requestPasswordReset(email);
  };
  services.refreshCreditBalance = [appState] {
    if (appState) appState->creditBalance().refresh();
  };
  services.avatarLoader = &VornFoundation::ProfileAvatarImageLoader::shared();
  // The glyph is made on request with its own table of cloud services. If the view or the state is
  // already gone, the toolbar gets null in place of a widget.
  services.makeCloudGlyph = [weakView, editor, appState](QWidget* parent) -> QWidget* {
    if (!weakView || !editor) return nullptr;
    return makeEditorCloudGlyph(*weakView, *editor, applicationCloudServices(appState), parent);
  };
  // No parent is passed, so whoever receives the toolbar has to put it into a widget tree or
  // delete it.
  auto* toolbar = new EditorToolbar(std::move(services), applicationToolbarState(view, state, appState));
  // The toolbar can be captured as a plain pointer because it is the context object of every
  // connection below: Qt drops those connections when it is destroyed, so refresh does not run on
  // a dead toolbar.
  auto refresh = [toolbar, weakView, editor, appState] {
    if (weakView && editor) toolbar->setState(applicationToolbarState(*weakView, *editor, appState));
  };
  HistoryStore* history = &state.historyStore();
  QObject::connect(history, &HistoryStore::canUndoChanged, toolbar, refresh);
  QObject::connect(history, &HistoryStore::canRedoChanged, toolbar, refresh);
  QObject::connect(&state, &EditorState::fullProjectChanged, toolbar, refresh);
  QObject::connect(&state, &EditorState::missingAssetIDsChanged, toolbar, refresh);
  QObject::connect(&state, &EditorState::activeSectionChanged, toolbar, refresh);
  QObject::connect(&view, &EditorView::presentationChanged, toolbar, refresh);
  // The account signals exist only with a root state. planChanged matters for the credits flag and
  // balanceChanged for its text: when hasPaidPlan turns true and planChanged fires, the next
  // snapshot sets the flag without the toolbar being rebuilt.
  if (appState) {
    QObject::connect(appState, &AppState::currentUserChanged, toolbar, refresh);
    QObject::connect(appState, &AppState::planChanged, toolbar, refresh);
    QObject::connect(&appState->creditBalance(), &CreditBalanceService::balanceChanged, toolbar, refresh);
  }
  return toolbar;
}

// Both the canvas area and the assembly workspace take their inspector factories from here, so a
// change reaches the inspector in both sections. The player and the prompts store may be null, and
// each is read again when a widget is made.
InspectorPaneFactories applicationInspectorFactories(PlayerController* player,
                                                     QPointer<SystemPromptsStore> systemPrompts) {
  InspectorPaneFactories factories;
  factories.markerCard = [](EditorState& state, const QList<double>& thicknessPresets) -> QWidget* {
    return new DoodleMarkerInspectorCard(state.canvasState(), state.interfaceFlags(), thicknessPresets);
  };
  factories.subjectContent = &InspectorSubjectContent::make;
  // A generated card's Refine, Retry or Regenerate and Continue Shot, in the pane's context dock.
  factories.recipeDock = [systemPrompts](EditorState& state, const CanvasCard& card) -> QWidget* {
    // The options are worked out from the card and the generation state at the moment the dock is
    // made. If the prompts store is gone by then, data() gives null.
    return new GenerationRecipeActionDock(editorRecipeActionOptions(state.generation(), card, systemPrompts.data()));
  };
  QPointer<PlayerController> weakPlayer(player);
  // The player is null when the state has no view objects, or once the player is destroyed. The
  // settings view is still created and has to cope with a null player.
  factories.projectSettings = [weakPlayer](EditorState& state) -> QWidget* {
    return new inspector::ProjectSettingsView(state, weakPlayer.data());
  };
  // One picker for every add button of the pane: a clip's modifier list and the several-clips adder.
  factories.modifierPicker = [](InspectorKind kind, const QSet<QString>& existingModifierKindIDs,
                                std::function<void(const ModifierDescriptor&)> onAdd,
                                VornFoundation::Binding<bool> isPresented) -> QWidget* {
    return new ModifierPickerPopover(kind, existingModifierKindIDs, std::move(onAdd), std::move(isPresented));
  };
  return factories;
}

// The generation panel of the left dock and the right side panel. It shows the last draft the editor had open
// while its own draft is no longer open, so the editor's last non-empty draft is kept here for it.
void linkApplicationGenerationPanel(EditorCanvasAreaServices& services, EditorState& state,
                                    QPointer<AppState> appState, QPointer<SystemPromptsStore> systemPrompts) {
  // Shared between the connection that writes it and the panels that read it, so a panel that is
  // already open also sees later drafts. It starts with the draft open now, because the signal
  // below tells only of later changes.
  auto lastDraft = std::make_shared<std::optional<PromptDraft>>(state.generation().activeGenerationDraft());
  QPointer<EditorState> editor(&state);
  // An empty draft is skipped, and this is what keeps the last one. Draft A opens and is stored; A
  // closes, the active draft is empty and A stays; B opens and replaces A.
  QObject::connect(&state.generation(), &EditorGeneration::activeGenerationDraftChanged, &state, [lastDraft, editor] {
    if (editor && editor->generation().activeGenerationDraft())
      *lastDraft = editor->generation().activeGenerationDraft();
  });
  services.generationPanel = [editor, lastDraft, appState, systemPrompts](
                                 const QUuid& draftID, const std::optional<QUuid>&, QWidget* parent) -> QWidget* {
    if (!editor) return nullptr;
    GenerationPanelServices panel;
    // Reads the shared holder when the panel asks, not when the panel is made. Capturing the draft
    // itself would freeze it at the value it had when the panel was built.
    panel.fallbackDraft = [lastDraft] { return *lastDraft; };
    panel.systemPrompts = systemPrompts;
    panel.paidPlan = appState.data();
    return new GenerationPanel(editor->generation(), generationPanelProject(*editor), draftID, std::move(panel),
                               parent);
  };
}

}  // namespace

// Usable with no root state, no prompts store and no view objects; the matching services are null
// then. The result is a table of values and callbacks, and apart from the link to the draft signal
// nothing happens until the area uses it.
EditorCanvasAreaServices makeApplicationCanvasAreaServices(EditorView& view, EditorState& state, AppState* application,
                                                           SystemPromptsStore* prompts) {
  const QPointer<AppState> appState(application);
  const QPointer<SystemPromptsStore> systemPrompts(prompts);
  // A gallery builds the pieces without a root state; they scale by this machine then.
  HardwareProfile* hardware = application ? &application->hardwareProfile() : &HardwareProfile::shared();
  // Without a root state the Library views take their own default.
  LibraryService* library = application ? &application->mediaLibrary() : nullptr;
  // The view objects are read once, here. If they are attached to the state after this call, the
  // player, the card session and the performance monitor in this table stay null.
  EditorViewObjects* objects = EditorViewObjects::of(state);
  QPointer<EditorView> weakView(&view);
  QPointer<EditorState> editor(&state);
  EditorCanvasAreaServices services;
  // The docks' timed steps run on Qt timers.
  services.scheduler = std::make_shared<QtSaveScheduler>();
  // A function instead of a number, so that the hardware profile is asked at each call and a
  // changed intensity takes effect without rebuilding the canvas area.
  services.effectsIntensity = [hardware] { return VornFoundation::effectsIntensity(hardware->effectsIntensity()); };
  services.previewCardSession = objects ? objects->cardSession() : nullptr;
  services.playerController = objects ? objects->player() : nullptr;
  // Ctrl+Shift+P on the board toggles it; the area shows its read-out while it is on.
  services.perfMonitor = objects ? objects->perfMonitor() : nullptr;
  // The floating lab rail, its importer on the application's file panel.
  services.labRail = EditorCanvasArea::floatingLabRail();
  // `library` here and `hardware` above are captured as plain pointers, not guarded ones, so the
  // objects behind them have to outlive this table and its callbacks.
  services.libraryPanel = [library](std::function<void(const LibraryItem&)> onAddToCanvas,
                                    std::function<void()> onClose, QWidget* parent) -> QWidget* {
    LibraryPanelView::Options options;
    options.service = library;
    options.onAddToCanvas = std::move(onAddToCanvas);
    options.onClose = std::move(onClose);
    // A dragged row carries what the media browser's Library rows carry, so the timeline takes it too.
    options.dragItemProvider = &libraryItemDragData;
    return new LibraryPanelView(std::move(options), parent);
  };
  // Has to come after playerController is set above, because that value is passed on: placed
  // earlier, the inspector's project settings would be built without the player.
  services.inspectorFactories = applicationInspectorFactories(services.playerController, systemPrompts);
  services.recorderPanel = [editor, appState](QWidget* parent) -> QWidget* {
    if (!editor) return nullptr;
    // The recording session belongs to the editor state, not to the panel. The cancel callback
    // guards it separately, so a late cancel does nothing once the session is gone.
    CanvasVoiceRecordingSession* session = &editor->canvasRecordingSession();
    QPointer<CanvasVoiceRecordingSession> weakSession(session);
    // The take review draws its waveform from the editor's cache, as the canvas and the timeline do.
    return new CanvasRecorderPanel(
        session, appState ? &appState->audioDevices() : nullptr,
        [weakSession] {
          if (weakSession) weakSession->cancel();
        },
        editor->sharedWaveformCache(), nullptr, parent);
  };
  services.showRightSidePanel = [weakView](const std::optional<EditorRightSidePanelTarget>& target) {
    if (weakView) weakView->showRightSidePanel(target);
  };
  services.closeProject = [appState] {
    if (appState) appState->closeProject();
  };

  services.systemPrompts = systemPrompts;
  // The open generation draft is the editor's: the placeholder's Escape and the picking chip end or confirm it.
  services.activeGenerationDraftID = [editor]() -> std::optional<QUuid> {
    // A missing editor and a closed draft both give nullopt, so the area treats them alike.
    // Testing the draft first also makes the access to its id in the next line valid.
    if (!editor || !editor->generation().activeGenerationDraft()) return std::nullopt;
    return editor->generation().activeGenerationDraft()->id;
  };
  services.cancelGenerationDraft = [editor](const QUuid& draftID) {
    if (editor) editor->generation().closeGenerationDraft(draftID);
  };
  services.confirmInputSelection = [editor] {
    if (editor) editor->generation().confirmInputSelection();
  };
  // The chip follows the canvas's open selection and its cards for as long as the selection is open.
  services.inputSelectionChip = [editor](std::function<void()> onCancel, std::function<void()> onConfirm,
                                         QWidget* parent) -> QWidget* {
    if (!editor) return nullptr;
    return InputSelectionChip::following(editor->canvasState(), std::move(onCancel), std::move(onConfirm), parent);
  };
  // A text card's "Open in Text Studio" selects the card alone and binds its studio; the inspector then shows it.
  services.openTextStudio = [editor](const QUuid& cardID) {
    if (editor) editor->openTextStudio(cardID);
  };
  // The mode layer over the canvas holds no card of its own while a draft is open: the draft shows in its panel.
  services.generationPlaceholder = [](const QUuid&, QWidget*) -> QWidget* { return nullptr; };
  linkApplicationGenerationPanel(services, state, appState, systemPrompts);
  return services;
}

namespace {

QWidget* makeApplicationCanvasSection(EditorView& view, EditorState& state, QPointer<AppState> appState,
                                      QPointer<SystemPromptsStore> systemPrompts) {
  auto* area = new EditorCanvasArea(state, makeApplicationCanvasAreaServices(view, state, appState, systemPrompts));
  QObject::connect(&state.generation(), &EditorGeneration::activeGenerationDraftChanged, area,
                   &EditorCanvasArea::generationDraftDidChange);
  // The present section is applied by hand, since activeSectionChanged reports only later
  // switches. Without this call the area would not learn which section the project opened in.
  area->setActive(state.activeSection() == EditorSection::canvas);
  // `state` may be captured by reference because it is also the sender: the slot runs only when it
  // emits. The area is the context, so the connection ends with it.
  QObject::connect(&state, &EditorState::activeSectionChanged, area,
                   [area, &state] { area->setActive(state.activeSection() == EditorSection::canvas); });
  // The view's panel controller times the right side panel; the area follows each of its steps.
  EditorRightSidePanelController* panel = view.rightSidePanel();
  // Passes target, visibility, exit mode and reserved width together, so the area does not lay
  // itself out from a mix of old and new values during a step of the panel's transition.
  auto followPanel = [area, panel] {
    area->setRightSidePanelState(
        {panel->currentTarget(), panel->isVisible(), panel->exitMode(), panel->reservedWidth()});
  };
  QObject::connect(panel, &EditorRightSidePanelController::changed, area, followPanel);
  // Run once directly to take over the state the panel is already in; the signal covers only the
  // changes after this point.
  followPanel();
  return area;
}

QWidget* makeApplicationAssemblyWorkspace(EditorView& view, EditorState& state, QPointer<AppState> appState,
                                          QPointer<SystemPromptsStore> systemPrompts, LibraryService* library) {
  EditorViewObjects* objects = EditorViewObjects::of(state);
  // Unlike the canvas area, the workspace is not built at all without view objects, because the
  // player, the preview host, the frame engine and the timeline bars all come from them. The
  // caller gets null.
  if (!objects) return nullptr;
  EditorAssemblyWorkspaceServices services;
  services.cardSession = objects->cardSession();
  services.playerController = objects->player();
  services.livePreviewHost = objects->livePreviewHost();
  QPointer<PreviewFrameService> engine(objects->frameEngine());
  // The workspace reports widths through this callback without knowing the engine. An empty
  // `pixels` is passed on as it is, and reports that arrive after the engine is destroyed are
  // dropped.
  services.reportSurfaceWidth = [engine](const PreviewSurfaceID& surface, std::optional<double> pixels) {
    if (engine) engine->setSurfaceWidth(surface, pixels);
  };
  services.timelineBarServices = objects->timelineBars();
  services.inspectorFactories = applicationInspectorFactories(objects->player(), systemPrompts);
  services.library = library;
  // Uses the editor state handed in at the call, not the outer `state`, so the column needs no
  // captured reference and belongs to the state the workspace names.
  services.makeLeftColumn = [library](EditorState& editor, bool presentsEmptyContent, QWidget* parent) -> QWidget* {
    EditorProjectItemsPane::Options options;
    options.state = &editor;
    options.libraryService = library;
    options.presentsEmptyContent = presentsEmptyContent;
    return new EditorProjectItemsPane(std::move(options), parent);
  };
  // The present section goes in at construction, so no separate setActive call is needed here; the
  // connection below handles later switches.
  auto* workspace = new EditorAssemblyWorkspace(state, std::move(services),
                                                state.activeSection() == EditorSection::editor, false, false);
  QObject::connect(&state, &EditorState::activeSectionChanged, workspace,
                   [workspace, &state] { workspace->setActive(state.activeSection() == EditorSection::editor); });
  // The timeline region and the inspector column can each be null. One that is missing is simply
  // left out of the view's entry transition, while the other still takes part.
  if (workspace->timelineRegion()) {
    EditorEntryItemPresentation::attach(workspace->timelineRegion(), EditorEntryElement::timeline,
                                        view.entryTransition());
  }
  if (workspace->inspectorColumn()) {
    EditorEntryItemPresentation::attach(workspace->inspectorColumn(), EditorEntryElement::inspector,
                                        view.entryTransition());
  }
  // A project that loads, or fails to, says so in the editor section as it does on the canvas: a project reopened
  // into the editor section would otherwise show an empty workspace that refuses every edit without a word.
  const auto closeProject = [appState] {
    if (appState) appState->closeProject();
  };
  // The workspace is the parent, so the layer is deleted with it. The recovery actions get a
  // guarded closeProject, which does nothing without a root state.
  auto* loadStatus =
      new ProjectLoadStatusLayer(state, editorProjectLoadRecoveryActions(state, closeProject), workspace);
  // What the layer shows can change, and a widget shown later may lie beneath its siblings, so
  // each change raises it. shown() is null while there is nothing to tell, for example after a
  // load has ended well.
  QObject::connect(loadStatus, &ProjectLoadStatusLayer::shownChanged, workspace, [loadStatus] {
    if (QWidget* shown = loadStatus->shown()) shown->raise();
  });
  return workspace;
}

QWidget* makeApplicationFeedbackDialog(EditorView& view, EditorState& state, std::function<void()> onDismiss,
                                       std::function<APIClient()> authorizedClient) {
  QPointer<EditorState> editor(&state);
  FeedbackDialogOptions options;
  options.surface = FeedbackSurface::editor;
  // Collected when the dialog asks, so the report describes the editor at that moment and not when
  // the dialog opened. Once the state is gone the context is an empty object.
  options.contextProvider = [editor] {
    return editor ? editorFeedbackContext(*editor, FeedbackSystemFacts::current()) : QJsonObject();
  };
  options.onDismiss = std::move(onDismiss);
  options.authorizedClient = std::move(authorizedClient);
  // The view is the parent, so the dialog cannot outlive it. The client maker moved in above is a
  // function, so a client is taken only when the dialog needs one.
  return new FeedbackDialog(std::move(options), &view);
}

// The credits dialog around the history of the application's one credit balance service. Buying credits and managing
// the plan close it first and then open the plans on the matching section.
QWidget* makeApplicationCreditsDialog(EditorView& view, QPointer<AppState> appState, std::function<void()> onClose) {
  // The dialog shows an account's credits, so without a root state there is nothing to build it
  // from and the caller gets null.
  if (!appState) return nullptr;
  // A function that makes functions: it fixes the section and returns the callback for a button,
  // so buying credits and managing the plan share the same order of close and open.
  const auto closeThenOpenPlans = [appState, onClose](PlansDialogSection section) {
    return [appState, onClose, section] {
      // Copied first: closing deletes the dialog, and with it the button running this.
      const QPointer<AppState> state = appState;
      const PlansDialogSection opened = section;
      const std::function<void()> close = onClose;
      if (close) close();
      // Works only with the local copies, as the captured ones may be gone after the close. The
      // root state is tested here, after the close, because closing runs code from outside this
      // function.
      if (state) state->openPlansDialog(opened, std::nullopt);
    };
  };
  CreditsDialogServices services;
  // Read once, so it stays the same for as long as the dialog is open. The loading flag below is a
  // function instead, because it can change while the dialog is shown.
  services.canPurchaseCreditPacks = appState->hasPaidPlan();
  services.isManagePlanLoading = [appState] { return appState && appState->loadingPlansDialogContext().has_value(); };
  services.onBuyCredits = closeThenOpenPlans(PlansDialogSection::creditPacks);
  services.onManagePlan = closeThenOpenPlans(PlansDialogSection::plans);
  services.onClose = onClose;
  services.makeHistoryView = [appState](CreditsHistoryContent content, QWidget* parent) -> CreditsHistoryViewHandle {
    if (!appState) return {};
    CreditsHistoryView::Options options;
    options.service = &appState->creditBalance();
    options.user = appState->currentUser();
    options.canPurchaseCreditPacks = content.canPurchaseCreditPacks;
    options.isManagePlanLoading = content.isManagePlanLoading;
    options.onBuyCredits = std::move(content.onBuyCredits);
    options.onManagePlan = std::move(content.onManagePlan);
    auto* history = new CreditsHistoryView(std::move(options), parent);
    // The user given in the options is only the first one; this keeps the history in step when the
    // account changes or signs out. The history is the context, so its plain pointer is valid
    // whenever the slot runs.
    QObject::connect(appState, &AppState::currentUserChanged, history, [history, appState] {
      if (appState) history->setUser(appState->currentUser());
    });
    QPointer<CreditsHistoryView> weakHistory(history);
    // Pairs the widget with a setter for its loading flag, so the dialog can update the view
    // without knowing its type. After the view is deleted the setter does nothing.
    return {history, [weakHistory](bool loading) {
              if (weakHistory) weakHistory->setManagePlanLoading(loading);
            }};
  };
  CreditsHistoryDialog* dialog = CreditsHistoryDialog::present(std::move(services), &view);
  // present can give null, in which case there is nothing to keep up to date and the null goes on
  // to the caller. Otherwise the dialog refreshes whenever the loading context of the plans dialog
  // changes.
  if (dialog) {
    QObject::connect(appState, &AppState::loadingPlansDialogContextChanged, dialog, [dialog] { dialog->refresh(); });
  }
  return dialog;
}

QWidget* makeApplicationExportDialog(EditorView& view, EditorState& state, const EditorExportDialogInputs& inputs) {
  EditorViewObjects* objects = EditorViewObjects::of(state);
  // Both pointers may be null from the start, when the state has no view objects, or become null
  // before the options screen is made. The screen is built either way, without a player or card
  // preview.
  QPointer<FloatingPreviewCardSession> session(objects ? objects->cardSession() : nullptr);
  QPointer<PlayerController> player(objects ? objects->player() : nullptr);
  ExportDialogServices services;
  services.makeOptionsScreen = [session, player](ExportDialogContent content, QWidget* parent) -> QWidget* {
    ExportOptionsScreenInputs screenInputs;
    screenInputs.projectResolution = content.projectResolution;
    screenInputs.playerController = player.data();
    // Without a live frame the screen receives a null QImage, so it can test isNull() instead of
    // handling an optional.
    screenInputs.livePreviewFrame = content.livePreviewFrame.value_or(QImage());
    screenInputs.duration = content.duration;
    screenInputs.scope = content.scope;
    screenInputs.scopeDisplayName = content.scopeDisplayName;
    screenInputs.previewCard = content.previewCard;
    screenInputs.previewCardURL = content.previewCardURL;
    screenInputs.onCancel = content.onCancel;
    screenInputs.onConfirm = content.onConfirm;
    screenInputs.externalChannelCountHint = content.externalChannelCountHint;
    screenInputs.missingMedia = content.missingMedia;
    // The screen's inputs need the source before the screen exists, so it is created without a
    // parent and handed to the screen just after. Without a card session it stays null and no
    // preview source is passed.
    FloatingPreviewExportSource* source = session ? new FloatingPreviewExportSource(session.data()) : nullptr;
    screenInputs.cardPreviewSession = source;
    auto* screen = new ExportOptionsScreen(std::move(screenInputs), content.options, parent);
    // Made after the screen's own children, so it outlives every view of the screen that reads it.
    if (source) source->setParent(screen);
    return screen;
  };
  services.onClose = inputs.onClose;
  return ExportDialog::present(state.exports(), exportProjectSource(state), std::move(services), &view);
}

QWidget* makeApplicationExportProgress(EditorView& view, EditorState& state, std::function<void()> onChooseAgain) {
  ExportProgressServices services;
  // Takes the chooseAgain it is given and does not capture onChooseAgain, so the modal stays
  // between the view's button and the caller's callback.
  services.makeProgressView = [](EditorExport& exports, std::function<void()> chooseAgain,
                                 QWidget* parent) -> QWidget* {
    return new ExportProgressView(exports, std::move(chooseAgain), parent);
  };
  services.onChooseAgain = std::move(onChooseAgain);
  return ExportProgressModal::present(state.exports(), std::move(services), &view);
}

}  // namespace

void attachEditorViewObjects(EditorState& state, std::shared_ptr<PlayerController> player,
                             std::shared_ptr<EditorPreviewFrameService> previewFrames) {
  // The pointer is not kept here: the builders find the object again through
  // EditorViewObjects::of(state). Attach it before the view builds its sections, since the
  // assembly workspace comes out null without it.
  new EditorViewObjects(state, std::move(player), std::move(previewFrames));
}

// Runs none of the widget builders itself. The root state and the prompts store are captured as
// guarded pointers, so a builder called after they are gone passes null on, and the functions
// above handle that case.
EditorViewFactories makeApplicationEditorFactories(AppState* appState, SystemPromptsStore* systemPrompts) {
  QPointer<AppState> weakState(appState);
  QPointer<SystemPromptsStore> prompts(systemPrompts);
  // Without a root state the Library views take their own default.
  LibraryService* library = appState ? &appState->mediaLibrary() : nullptr;
  EditorViewFactories factories;
  factories.toolbar = [weakState](EditorView& view, EditorState& state) {
    return makeApplicationToolbar(view, state, weakState);
  };
  factories.canvasSection = [weakState, prompts](EditorView& view, EditorState& state) {
    return makeApplicationCanvasSection(view, state, weakState, prompts);
  };
  factories.assemblyWorkspace = [weakState, prompts, library](EditorView& view, EditorState& state) {
    return makeApplicationAssemblyWorkspace(view, state, weakState, prompts, library);
  };
  // The client maker is chosen once, here, from the root state or its absence, and copied into
  // each dialog. It still asks the session at every call, so a dialog opened after a new sign-in
  // uses the new session's client.
  factories.feedbackDialog = [client = applicationAuthorizedClient(appState)](EditorView& view, EditorState& state,
                                                                              std::function<void()> onDismiss) {
    return makeApplicationFeedbackDialog(view, state, std::move(onDismiss), client);
  };
  factories.creditsDialog = [weakState](EditorView& view, EditorState&, std::function<void()> onClose) {
    return makeApplicationCreditsDialog(view, weakState, std::move(onClose));
  };
  // Plain function pointers, since neither export piece needs the root state; they work from the
  // editor state and view they are given.
  factories.exportDialog = &makeApplicationExportDialog;
  factories.exportProgress = &makeApplicationExportProgress;
  factories.generationGate = [](EditorView&, const EditorGenerationGateInputs& inputs) -> QWidget* {
    return new GenerationGateDialog(inputs.gate, inputs.isLoadingPlans, inputs.onShowPlans, inputs.onDismiss);
  };
  // A finished table, not a builder like the other entries. Its callbacks test the root state when
  // they are called, so it may be filled here even if the root state goes away first.
  factories.cloud = applicationCloudServices(weakState);
  return factories;
}

}  // namespace vorn
