#include "editor/view/EditorView.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/KeyboardFocus.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/FocusScope.h"
#include "design/keyboard/Hotkey.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "design/surfaces/Banner.h"
#include "design/surfaces/Modals.h"
#include "design/surfaces/NoticeColumn.h"
#include "design/tokens/Palette.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasState.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorExport.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/TimelineState.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/support/LeaseCollisionDialog.h"
#include "editor/support/ReadOnlyBanner.h"
#include "editor/view/EditorEntryItemPresentation.h"
#include "editor/view/EditorLeaseControl.h"
#include "editor/view/EditorRightSidePanelController.h"
#include "editor/view/PanelKeyboardHandOff.h"
#include "export/crop/CropRotateDialog.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "generation/views/GenerationViewEnvironment.h"
#include "inspector/pane/InspectorPaneView.h"
#include "modifiers/visual/CropRotateState.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "render/export/ExportScope.h"
#include "storage/SaveScheduler.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPainter>
#include <QSettings>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace vorn {
namespace {

using VornFoundation::EventModifier;
using VornFoundation::HotkeyOptions;
using VornFoundation::PresenceTransition;
using VornFoundation::ViewEnvironment;
using VornFoundation::PresenceAnchor::centre;
using VornFoundation::PresenceAnchor::topTrailing;
namespace Surface = VornFoundation::Surface;

const char* const kZProperty = "vornEditorZ";

// Runs `done` on the main thread once `future` has finished, unless `owner` has gone by then: the watcher
// is the owner's child, so a view destroyed mid-wait never hears back.
void whenFinished(QObject* owner, const QFuture<void>& future, std::function<void()> done) {
  auto* watcher = new QFutureWatcher<void>(owner);
  QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    done();
  });
  watcher->setFuture(future);
}

Surface::FeedbackKind feedbackKind(EditorState::TransientMessage::Kind kind) {
  switch (kind) {
    case EditorState::TransientMessage::Kind::info:
      return Surface::FeedbackKind::info;
    case EditorState::TransientMessage::Kind::success:
      return Surface::FeedbackKind::success;
    case EditorState::TransientMessage::Kind::warning:
      return Surface::FeedbackKind::warning;
    case EditorState::TransientMessage::Kind::error:
      return Surface::FeedbackKind::error;
  }
  return Surface::FeedbackKind::info;
}

// Holds one workspace section; the holder, not the section, carries the inactive treatment so the
// section's own effects (its entry presentation) stay its own.
QWidget* makeSectionHolder(const QString& name, QWidget* piece, QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(name);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  if (piece) layout->addWidget(piece);
  return holder;
}

// Cross-fades a section in or out over `milliseconds`. The hidden one stays shown, drawn at nothing, so neither is
// ever rebuilt; the one in front carries no effect once the fade is over, since an effect renders its widget through
// an offscreen picture, which the visible section should not pay for. Its input changes at once.
void setSectionActive(QWidget* holder, bool active, int milliseconds) {
  if (!holder) return;
  VornFoundation::easePresence(holder, active ? 1.0 : 0.0, PresenceTransition::fade(), milliseconds);
  holder->setAttribute(Qt::WA_TransparentForMouseEvents, !active);
  VornFoundation::setAccessibilityHidden(holder, !active);
  ViewEnvironment::set(holder, VornFoundation::Environment::hotkeysEnabled, active);
  if (active) holder->raise();
}

}  // namespace

EditorView::EditorView(ProjectStub project, EditorEntryTransition entryTransition, bool loadsProjectOnAppear,
                       EditorViewServices services, EditorViewFactories factories, QWidget* parent)
    : QWidget(parent),
      m_project(std::move(project)),
      m_entryTransition(entryTransition),
      m_loadsProjectOnAppear(loadsProjectOnAppear),
      m_services(std::move(services)),
      m_factories(std::move(factories)),
      m_scheduler(m_services.scheduler),
      m_hotkeys(new VornFoundation::HotkeyRegistry(this)) {
  setObjectName(QStringLiteral("editor.view"));
  if (!m_scheduler) {
    qCWarning(logEditor).noquote() << QStringLiteral("The editor has no scheduler to use; it times its panels itself");
    m_scheduler = std::make_shared<QtSaveScheduler>();
  }
  // A click on the editor's bare background gives it the keys for its shortcuts; Tab passes it by, since it is no
  // control of its own.
  setFocusPolicy(Qt::ClickFocus);
  ViewEnvironment::set(this, VornFoundation::Environment::hotkeyRegistry,
                       QPointer<VornFoundation::HotkeyRegistry>(m_hotkeys));
  // The side docks own the panel widths; until they are placed every panel reserves the inspector's.
  m_rightPanel = new EditorRightSidePanelController(
      m_scheduler, [](const EditorRightSidePanelTarget&) { return 320.0; }, this);
  connect(m_rightPanel, &EditorRightSidePanelController::changed, this, &EditorView::presentationChanged);
}

EditorView::~EditorView() {
  disappear();
  // The pieces refer to the editor state; they go before it does.
  const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  qDeleteAll(children);
  m_lease.reset();
  m_state.reset();
}

double EditorView::effectsIntensity() const {
  return m_services.effectsIntensity ? m_services.effectsIntensity() : 1.0;
}

void EditorView::logMissingFactory(const char* name) {
  const QString key = QString::fromLatin1(name);
  if (m_loggedMissing.contains(key)) return;
  m_loggedMissing.insert(key);
  logMissingEditorPiece(key);
}

// ---- Opening -------------------------------------------------------------------------------------

void EditorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A toast made before the view was in its window stands among that window's notices.
  if (m_toast) Surface::NoticeColumn::of(this)->stand(m_toast);
  scheduleEditorState();
  if (m_state && !m_appeared) appear();
}

void EditorView::scheduleEditorState() {
  if (m_stateTaskStarted) return;
  m_stateTaskStarted = true;
  // The first frame is the placeholder; the state is made right after it, in one step.
  QTimer::singleShot(0, this, [this] { ensureEditorState(); });
}

void EditorView::paintEvent(QPaintEvent*) {
  // A view drawn before it is shown (the entry's fade draws the screen it reveals from a picture of it) is on its
  // way to the screen: its first frame is drawn now, so the state is made after it as on showing.
  if (!m_shell) scheduleEditorState();
  // Under the shell too: room a banner takes as it moves in is the editor's ground until the banner covers it.
  QPainter painter(this);
  painter.fillRect(rect(), Palette::backgroundDeep());
}

void EditorView::ensureEditorState() {
  assertMainThread();
  if (m_state) return;
  if (!m_services.makeEditorState) {
    logMissingFactory("editor state");
    return;
  }
  EditorWorkspaceSectionStore sections;
  sections.defaults = m_services.defaults;
  if (!sections.defaults) {
    qCWarning(logEditor).noquote() << QStringLiteral("The editor has no section memory to use; it remembers no section");
  }
  m_state = m_services.makeEditorState(m_project, sections);
  if (!m_state) return;
  // Set before the shell is built: the generation views below decode their pictures as they are made.
  ViewEnvironment::set(this, GenerationViewEnvironment::imageThumbnails, m_state->imageThumbnails());
  if (m_services.makeLeaseControl) m_lease = m_services.makeLeaseControl(*m_state);
  // The first load is asked for once the editor is made, also when the view is still on its way to the screen; its
  // wait runs while the shell is built.
  if (m_loadsProjectOnAppear) m_state->startInitialLoad();
  buildShell();
  observeState();
  installModelDisplayNames();
  update();
  Q_EMIT stateCreated();
  if (isVisible()) appear();
}

void EditorView::installModelDisplayNames() {
  GenerationService& service = m_state->generation().generationService();
  const auto install = [this, service = QPointer<GenerationService>(&service)] {
    // A copy of the names as the catalog lists them now; the first model of an id wins.
    QHash<QString, QString> names;
    if (ModelCatalogService* catalog = service ? service->modelCatalog() : nullptr) {
      for (const ModelDescriptor& model : catalog->allModels()) {
        if (!names.contains(model.publicId)) names.insert(model.publicId, model.displayName);
      }
    }
    ViewEnvironment::set(this, GenerationViewEnvironment::modelDisplayNameResolver,
                         ModelDisplayNameResolver([names](const QString& modelID) {
                           const auto found = names.constFind(modelID);
                           return found != names.constEnd() ? found.value() : fallbackModelDisplayName(modelID);
                         }));
  };
  const auto follow = [this, install, service = QPointer<GenerationService>(&service)] {
    if (m_modelCatalogConnection) disconnect(m_modelCatalogConnection);
    if (ModelCatalogService* catalog = service ? service->modelCatalog() : nullptr) {
      m_modelCatalogConnection = connect(catalog, &ModelCatalogService::allModelsChanged, this, install);
    }
    install();
  };
  connect(&service, &GenerationService::modelCatalogChanged, this, follow);
  follow();
}

QWidget* EditorView::makePiece(const char* name, const EditorViewFactories::Piece& factory) {
  if (!factory) {
    logMissingFactory(name);
    return nullptr;
  }
  return factory(*this, *m_state);
}

void EditorView::buildShell() {
  // The cloud's actions are called long after the shell is built; an empty one shows now, not when it is needed.
  for (const QString& name : emptyEditorSlots(m_factories.cloud)) logMissingFactory(name.toLatin1().constData());
  m_shell = new QWidget(this);
  m_shell->setObjectName(QStringLiteral("editor.shell"));
  m_shell->setAccessibleName(QStringLiteral("Editor"));
  m_shellLayout = new QVBoxLayout(m_shell);
  m_shellLayout->setContentsMargins(0, 0, 0, 0);
  m_shellLayout->setSpacing(0);

  m_toolbar = makePiece("toolbar", m_factories.toolbar);
  if (m_toolbar) {
    // The holder dims the bar during an input pick; the bar's own effect is its entry presentation.
    m_toolbarHolder = new QWidget(m_shell);
    m_toolbarHolder->setObjectName(QStringLiteral("editor.toolbarHolder"));
    auto* toolbarLayout = new QVBoxLayout(m_toolbarHolder);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    toolbarLayout->addWidget(m_toolbar);
    m_shellLayout->addWidget(m_toolbarHolder);
    EditorEntryItemPresentation::attach(m_toolbar, EditorEntryElement::header, m_entryTransition);
  }

  m_workspaceStack = new QWidget(m_shell);
  m_workspaceStack->setObjectName(QStringLiteral("editor.workspaceStack"));
  auto* stack = new QStackedLayout(m_workspaceStack);
  stack->setStackingMode(QStackedLayout::StackAll);
  // What the sections stand on, drawn afresh under them as they cross-fade: Qt leaves the editor's own ground
  // unpainted under the opaque views inside a section, also while the section is drawn faded over it.
  auto* ground = new QWidget(m_workspaceStack);
  ground->setObjectName(QStringLiteral("editor.workspaceGround"));
  ground->setAutoFillBackground(true);
  QPalette groundColour = ground->palette();
  groundColour.setColor(QPalette::Window, Palette::backgroundDeep());
  ground->setPalette(groundColour);
  ground->setAttribute(Qt::WA_TransparentForMouseEvents);
  ground->setFocusPolicy(Qt::NoFocus);
  VornFoundation::setAccessibilityHidden(ground, true);
  stack->addWidget(ground);
  m_canvasSection = makePiece("canvas section", m_factories.canvasSection);
  m_assemblyWorkspace = makePiece("assembly workspace", m_factories.assemblyWorkspace);
  m_canvasHolder = makeSectionHolder(QStringLiteral("editor.canvasSection"), m_canvasSection, m_workspaceStack);
  m_assemblyHolder =
      makeSectionHolder(QStringLiteral("editor.assemblyWorkspace"), m_assemblyWorkspace, m_workspaceStack);
  stack->addWidget(m_canvasHolder);
  stack->addWidget(m_assemblyHolder);
  if (m_canvasSection)
    EditorEntryItemPresentation::attach(m_canvasSection, EditorEntryElement::canvas, m_entryTransition);
  m_shellLayout->addWidget(m_workspaceStack, 1);

  registerShortcuts();
  installSectionEnvironments();
  refreshToolbarForInputSelection();
  m_lastCanvasSelection = m_state->canvasState().selectedCardIDs();
  applySection();
  refreshReadOnlyBanner();
  refreshCloudBanners();
  m_shell->setGeometry(rect());
  m_shell->show();
  refreshToast();
  refreshDialogs();
  refreshExportProgress();
  refreshGate();
}

void EditorView::registerShortcuts() {
  EditorState* state = m_state.get();
  auto attach = [this](VornFoundation::KeyEquivalent key, VornFoundation::EventModifiers modifiers, int priority,
                       std::function<bool()> isActive, const char* label, const char* context,
                       std::function<void()> action) {
    HotkeyOptions options;
    options.key = key;
    options.modifiers = modifiers;
    options.priority = priority;
    options.bypassTypingContext = false;
    options.isActive = std::move(isActive);
    options.label = QString::fromLatin1(label);
    options.context = QString::fromLatin1(context);
    options.action = std::move(action);
    VornFoundation::Hotkey::attach(m_shell, std::move(options));
  };
  attach(U'z', EventModifier::command, 20, {}, "Undo", "Global", [state] { state->undo(); });
  attach(U'z', EventModifier::command | EventModifier::shift, 20, {}, "Redo", "Global", [state] { state->redo(); });
  attach(
      U'f', EventModifier::command, 10, [state] { return state->activeSection() == EditorSection::canvas; },
      "Search canvas", "Canvas", [state] { state->openCanvasSearch(); });
}

QWidget* EditorView::outOfSightSection() const {
  // The section out of sight lies under the shown one, faded out.
  return m_state && m_state->activeSection() == EditorSection::canvas ? m_assemblyHolder : m_canvasHolder;
}

bool EditorView::focusNextPrevChild(bool next) {
  // Tab passes over the controls of the section out of sight.
  QWidget* hidden = outOfSightSection();
  const auto outOfSight = [hidden](const QWidget* widget) { return hidden && hidden->isAncestorOf(widget); };
  if (hidden && VornFoundation::FocusScope::moveFocus(window(), next, outOfSight)) return true;
  return QWidget::focusNextPrevChild(next);
}

void EditorView::takeKeyboard() {
  // The screen that came before (the project list, a form over it, the save dialog of a new project) took the
  // keyboard away with it: the editor opened with the keys starts at its first control, as the list starts at its
  // projects. One opened with the pointer leaves the keyboard to the window's shortcuts (Space plays), which a
  // focused button would take first.
  if (!VornFoundation::KeyboardFocusIndicator::lastInputWasKey()) return;
  // The window's own focus widget: it keeps it while a dialog of its own is active.
  if (QWidget* focus = window()->focusWidget(); focus && isAncestorOf(focus) && focus->isVisible()) return;
  QWidget* hidden = outOfSightSection();
  const QList<QWidget*> stops = VornFoundation::FocusScope::tabStops(
      this, [hidden](const QWidget* widget) { return hidden && hidden->isAncestorOf(widget); });
  if (!stops.isEmpty()) stops.constFirst()->setFocus(Qt::OtherFocusReason);
}

void EditorView::keyPressEvent(QKeyEvent* event) {
  if (m_hotkeys->handle(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void EditorView::observeState() {
  EditorState* state = m_state.get();
  connect(state, &EditorState::activeSectionChanged, this, &EditorView::applySection);
  connect(state, &EditorState::editingModeChanged, this, &EditorView::refreshReadOnlyBanner);
  connect(&state->cloudLink(), &EditorCloudLink::isSavingCopyChanged, this, &EditorView::refreshReadOnlyBanner);
  connect(&state->cloudLink(), &EditorCloudLink::cloudDetachNoticeChanged, this, &EditorView::refreshCloudBanners);
  connect(&state->cloudLink(), &EditorCloudLink::cloudForkNoticeChanged, this, &EditorView::refreshCloudBanners);
  connect(state, &EditorState::transientMessageChanged, this, &EditorView::refreshToast);
  connect(state, &EditorState::cropRotateRequestChanged, this, &EditorView::refreshDialogs);
  // The editor decides the gate; the view shows it, and dismissing it clears the editor's.
  connect(&state->generation(), &EditorGeneration::generationGateChanged, this,
          [this] { setGenerationGate(m_state->generation().generationGate()); });
  setGenerationGate(state->generation().generationGate());
  connect(&state->exports(), &EditorExport::exportStateChanged, this, &EditorView::refreshExportProgress);
  connect(&state->exports(), &EditorExport::isExportDialogRequestedChanged, this, [this] {
    if (!m_state->exports().isExportDialogRequested()) return;
    setFeedbackPresented(false);
    setCreditsPresented(false);
    setExportPresented(true);
    m_state->exports().setExportDialogRequested(false);
  });
  if (!m_projectSettingsKeyboard) {
    // The page's controls and the inspector's header above it, which holds the panel's Close.
    m_projectSettingsKeyboard = new PanelKeyboardHandOff(this, QStringLiteral("project-settings-view"),
                                                         [](QWidget* page) -> QWidget* {
                                                           for (QWidget* up = page; up; up = up->parentWidget()) {
                                                             if (qobject_cast<InspectorPaneView*>(up)) return up;
                                                           }
                                                           return page;
                                                         });
  }
  m_wasProjectSettingsPresented = state->interfaceFlags().isProjectSettingsPresented();
  connect(&state->interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, [this] {
    const bool presented = m_state->interfaceFlags().isProjectSettingsPresented();
    if (presented != std::exchange(m_wasProjectSettingsPresented, presented)) {
      if (presented) {
        m_projectSettingsKeyboard->opened();
      } else {
        m_projectSettingsKeyboard->closed();
      }
    }
  });
  // Generate > New Video… and the rest open a draft in the generation panel, which takes the keyboard as the
  // settings panel does.
  if (!m_generationKeyboard) m_generationKeyboard = new PanelKeyboardHandOff(this, QStringLiteral("generation-panel"), {});
  const auto draftID = [](const EditorGeneration& generation) -> std::optional<QUuid> {
    const std::optional<PromptDraft>& draft = generation.activeGenerationDraft();
    return draft ? std::optional<QUuid>(draft->id) : std::nullopt;
  };
  m_shownDraftID = draftID(state->generation());
  connect(&state->generation(), &EditorGeneration::activeGenerationDraftChanged, this, [this, draftID] {
    const std::optional<QUuid> shown = draftID(m_state->generation());
    if (shown == m_shownDraftID) return;
    const bool wasShown = std::exchange(m_shownDraftID, shown).has_value();
    if (!shown) {
      m_generationKeyboard->closed();
    } else if (!wasShown) {
      m_generationKeyboard->opened();
    }
  });
  connect(&state->interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, this, [this] {
    if (!m_state->interfaceFlags().isCreditsDialogRequested()) return;
    openCredits();
    m_state->interfaceFlags().setCreditsDialogRequested(false);
  });
  if (m_lease) connect(m_lease.get(), &EditorLeaseControl::pendingCollisionChanged, this, &EditorView::refreshDialogs);
  connect(state, &EditorState::missingAssetIDsChanged, this, &EditorView::installSectionEnvironments);
  CanvasState* canvas = &state->canvasState();
  connect(canvas, &CanvasState::inputSelectionChanged, this, &EditorView::refreshToolbarForInputSelection);
  connect(canvas, &CanvasState::previewingCardIDChanged, this, &EditorView::previewingCardChanged);
  connect(canvas, &CanvasState::selectionObservationChanged, this, &EditorView::canvasSelectionChanged);
  connect(&state->timelineState(), &TimelineState::selectedClipIDsChanged, this, &EditorView::timelineSelectionChanged);
}

void EditorView::installSectionEnvironments() {
  if (!m_shell) return;
  QPointer<EditorView> self(this);
  EditorState* state = m_state.get();
  CanvasEnvironment shared;
  shared.assetURLResolver = [state](const QUuid& assetID) { return state->assetURL(assetID); };
  shared.assetResolver = [state](const QUuid& assetID) -> std::optional<Asset> {
    const Asset* asset = state->fullProject().asset(assetID);
    return asset ? std::optional<Asset>(*asset) : std::nullopt;
  };
  shared.missingAssetIDs = state->missingAssetIDs();
  shared.hardwareProfile = state->hardwareProfile();
  shared.imageThumbnails = state->imageThumbnails();

  CanvasEnvironment canvas = shared;
  canvas.canvasContextSaveToLibraryAction = [state](const QUuid& cardID) { state->saveCardToLibrary(cardID); };
  canvas.missingMediaLocateAction = [self](const QUuid&) {
    if (self) self->locateMissingMedia();
  };
  CanvasEnvironment::install(m_canvasHolder, canvas);

  // The workspace only opens the importer; the notice belongs to the canvas.
  CanvasEnvironment assembly = shared;
  assembly.missingMediaLocateAction = [state](const QUuid&) { state->interfaceFlags().setImporterPresented(true); };
  CanvasEnvironment::install(m_assemblyHolder, assembly);
}

void EditorView::refreshToolbarForInputSelection() {
  if (!m_toolbarHolder) return;
  const bool picking = m_state->canvasState().inputSelection().has_value();
  m_toolbarHolder->setEnabled(!picking);
  VornFoundation::easePresence(m_toolbarHolder, picking ? 0.5 : 1.0, PresenceTransition::fade(), motionMilliseconds());
}

namespace {

bool opensCompositionPreview(const CanvasCard& card, bool mediaOnly) {
  if (card.metadata.generationPhase &&
      card.metadata.generationPhase->kind == CanvasCardMetadata::GenerationPhase::Kind::failed)
    return false;
  if (mediaOnly) {
    return card.kind == CardKind::video || card.kind == CardKind::image || card.kind == CardKind::audio ||
           card.kind == CardKind::music;
  }
  return card.kind != CardKind::text && card.kind != CardKind::stickyNote;
}

}  // namespace

void EditorView::previewingCardChanged() {
  const std::optional<QUuid> id = m_state->canvasState().previewingCardID();
  if (!id) return;
  const std::optional<CanvasCard> card = m_state->canvasState().card(*id);
  if (!card || !opensCompositionPreview(*card, false)) return;
  m_state->interfaceFlags().setCanvasPreviewSource(EditorInterfaceFlags::CanvasPreviewSource::selection);
  presentCompositionPreview();
}

void EditorView::canvasSelectionChanged() {
  CanvasState& canvas = m_state->canvasState();
  const QSet<QUuid> selection = canvas.selectedCardIDs();
  if (selection == m_lastCanvasSelection) return;
  m_lastCanvasSelection = selection;
  if (selection.isEmpty()) {
    if (canvas.previewingCardID()) canvas.setPreviewingCardID(std::nullopt);
    return;
  }
  // The editor state clears the timeline's side of the selection itself.
  m_state->interfaceFlags().setProjectSettingsPresented(false);
  if (selection.size() != 1) return;
  const std::optional<CanvasCard> card = canvas.card(*selection.begin());
  if (!card || !opensCompositionPreview(*card, true)) return;
  canvas.setPreviewingCardID(card->id);
  m_state->interfaceFlags().setCanvasPreviewSource(EditorInterfaceFlags::CanvasPreviewSource::selection);
  presentCompositionPreview();
}

void EditorView::timelineSelectionChanged() {
  if (m_state->timelineState().selectedClipIDs().isEmpty()) return;
  m_state->interfaceFlags().setProjectSettingsPresented(false);
}

void EditorView::appear() {
  if (m_appeared || !m_state) return;
  m_appeared = true;
  takeKeyboard();
  if (m_services.activateEditor) m_services.activateEditor(*m_state);
  // A request raised before the editor was on screen is taken up now.
  feedbackRequestChanged();
}

void EditorView::disappear() {
  if (!m_state) return;
  // An editor made while its screen was still fading in may go before it was ever shown; it is closed all the same.
  if (std::exchange(m_appeared, false) && m_services.deactivateEditor) m_services.deactivateEditor(*m_state);
  m_state->playback().onPauseCanvasPreviewForEditing = nullptr;
  m_rightPanel->cancelTransition();
  m_state->close();
}

void EditorView::setEntryTransition(const EditorEntryTransition& transition) {
  if (transition == m_entryTransition) return;
  m_entryTransition = transition;
  // Every element that wears a presentation follows, also those the pieces attached themselves.
  for (EditorEntryItemPresentation* presentation : findChildren<EditorEntryItemPresentation*>())
    presentation->setTransition(transition);
}

// ---- Layout --------------------------------------------------------------------------------------

void EditorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutOverlays();
}

void EditorView::layoutOverlays() {
  if (m_shell) m_shell->setGeometry(rect());
  for (QWidget* overlay : {m_dialogWidget.data(), m_exportProgress.data(), m_gateWidget.data()}) {
    if (overlay) overlay->setGeometry(rect());
  }
  if (m_toast && m_workspaceStack) {
    const QRect area = m_workspaceStack->geometry();
    const bool canvas = m_state && m_state->activeSection() == EditorSection::canvas;
    const int bottom = canvas ? 64 : 16;
    const int width = std::min(kToastMaxWidth, std::max(0, area.width() - 24));
    const int height =
        m_toast->heightForWidth(width) > 0 ? m_toast->heightForWidth(width) : m_toast->sizeHint().height();
    m_toast->setGeometry(area.x() + (area.width() - width) / 2, area.bottom() + 1 - bottom - height, width, height);
  }
}

void EditorView::restack() {
  std::multimap<int, QWidget*> ordered;
  for (QWidget* overlay :
       {static_cast<QWidget*>(m_toast.data()), m_dialogWidget.data(), m_gateWidget.data(), m_exportProgress.data()}) {
    if (overlay) ordered.emplace(overlay->property(kZProperty).toInt(), overlay);
  }
  for (const auto& [z, overlay] : ordered) overlay->raise();
}

// ---- Sections ------------------------------------------------------------------------------------

void EditorView::applySection() {
  if (!m_state) return;
  const bool canvas = m_state->activeSection() == EditorSection::canvas;
  // The first arrangement is the one the shell opens with; a switch afterwards cross-fades, but for the section a
  // load chose for the project, which is where the project opens.
  const bool placed = std::exchange(m_sectionsPlaced, true);
  const int milliseconds = placed && isVisible() && !m_state->isSectionChosenByLoad()
                               ? VornFoundation::motionMilliseconds(editorFastMotionSeconds(effectsIntensity()))
                               : 0;
  // The inactive one first, so raising the active one leaves it on top.
  setSectionActive(canvas ? m_assemblyHolder : m_canvasHolder, false, milliseconds);
  setSectionActive(canvas ? m_canvasHolder : m_assemblyHolder, true, milliseconds);
  // The section out of sight stays on screen, faded out: a control in it that kept the focus (a note being edited,
  // when a click changed the section) would take the keys the person types next. The editor takes them, for its
  // shortcuts.
  if (QWidget* focus = QApplication::focusWidget();
      focus && outOfSightSection() && outOfSightSection()->isAncestorOf(focus)) {
    setFocus(Qt::OtherFocusReason);
  }
  layoutOverlays();
  Q_EMIT presentationChanged();
}

void EditorView::selectSection(EditorSection section) {
  assertMainThread();
  if (!m_state || section == m_state->activeSection()) return;
  m_state->canvasState().setActiveTool(CanvasState::CanvasTool::select);
  m_state->interfaceFlags().setMarkerSettingsVisible(false);
  if (section == EditorSection::editor) m_state->interfaceFlags().setLibraryPanelOpen(false);
  m_state->setActiveSection(section);
}

void EditorView::locateMissingMedia() {
  assertMainThread();
  if (!m_state) return;
  m_state->interfaceFlags().setImporterPresented(true);
  // A newer notice replaces this one and restarts the wait.
  m_state->showTransientMessage(kMissingMediaNoticeText, EditorState::TransientMessage::Kind::info,
                                std::chrono::milliseconds(kMissingMediaNoticeMilliseconds));
}

void EditorView::presentFullscreenPreview(const QUuid& cardID) {
  assertMainThread();
  if (m_state) m_state->setFullscreenPreviewCardID(cardID);
}

void EditorView::presentCompositionPreview() {
  assertMainThread();
  if (m_state) m_state->interfaceFlags().setShowCanvasCompositionPreview(true);
}

void EditorView::networkAvailabilityChanged(bool online) {
  if (online && m_state && m_services.resumeInterruptedGenerations) m_services.resumeInterruptedGenerations(*m_state);
}

void EditorView::showRightSidePanel(const std::optional<EditorRightSidePanelTarget>& target) {
  m_rightPanel->show(target);
}

// ---- Banners and toast ---------------------------------------------------------------------------

void EditorView::refreshReadOnlyBanner() {
  if (!m_shell) return;
  const EditorState::EditingMode mode = m_state->editingMode();
  // Every editing control below (toolbar, timeline, monitor bar, inspector, generation panel) goes inert with it.
  VornFoundation::ViewEnvironment::set(this, EditorEnvironment::isEditorReadOnly, mode.readOnly);
  if (!mode.readOnly) {
    if (m_readOnlyBanner) {
      VornFoundation::dismissPresence(m_readOnlyBanner, bannerTransition(m_readOnlyBanner), motionMilliseconds());
    }
    m_readOnlyBanner = nullptr;
    return;
  }
  ReadOnlyBanner::Options options;
  options.holder = mode.holder.value_or(LeaseHolder());
  options.isTakingBack = m_isTakingBackLease;
  options.onTakeBack = [this] { takeBackLease(); };
  options.anotherAccounts = mode.anotherAccounts;
  options.ownerUnknown = mode.ownerUnknown;
  options.ownerUnanswered = mode.ownerUnanswered;
  options.isSavingCopy = m_state->cloudLink().isSavingCopy();
  QPointer<EditorState> state(m_state.get());
  options.onSaveCopy = [state] {
    if (state) state->cloudLink().saveCopyForThisAccount();
  };
  if (m_readOnlyBanner) {
    m_readOnlyBanner->setOptions(std::move(options));
    return;
  }
  m_readOnlyBanner = new ReadOnlyBanner(std::move(options), m_shell);
  m_readOnlyBanner->hide();
  m_shellLayout->insertWidget(m_toolbarHolder ? 1 : 0, m_readOnlyBanner);
  enterBanner(m_readOnlyBanner);
}

PresenceTransition EditorView::bannerTransition(const QWidget* banner) const {
  // Down from its own height above its place, over the toolbar as it comes.
  return PresenceTransition::fromTop(banner->height());
}

void EditorView::enterBanner(QWidget* banner) {
  // Laid out first, so it moves in from where it will stand; nothing is drawn before it starts from absent.
  banner->show();
  m_shellLayout->activate();
  VornFoundation::playPresence(banner, true, bannerTransition(banner), motionMilliseconds());
}

void EditorView::refreshCloudBanners() {
  if (!m_shell) return;
  // Under the toolbar and the read-only banner, above the sections; a new notice replaces its banner.
  const auto place = [this](QPointer<CloudNoticeBanner>& banner, auto& shown, const auto& notice, auto make) {
    if (banner && shown == notice) return;
    if (banner) {
      VornFoundation::dismissPresence(banner, bannerTransition(banner), motionMilliseconds());
      banner = nullptr;
    }
    shown = notice;
    if (!notice) return;
    banner = make(*notice);
    banner->hide();
    m_shellLayout->insertWidget(m_shellLayout->indexOf(m_workspaceStack), banner);
    enterBanner(banner);
  };
  QPointer<EditorState> state(m_state.get());
  const auto makeDetach = [this, state](const CloudDetachNotice& notice) {
    return new CloudNoticeBanner(
        notice,
        [state] {
          if (state) state->cloudLink().setCloudDetachNotice(std::nullopt);
        },
        m_shell);
  };
  place(m_cloudDetachBanner, m_shownDetachNotice, m_state->cloudLink().cloudDetachNotice(), makeDetach);
  place(m_cloudForkBanner, m_shownForkNotice, m_state->cloudLink().cloudForkNotice(),
        [this, state](const CloudForkNotice& n) {
          const std::function<void()> showProjectList = m_factories.cloud.showProjectList;
          return new CloudNoticeBanner(
              n,
              [state, showProjectList] {
                if (state) state->cloudLink().setCloudForkNotice(std::nullopt);
                if (showProjectList) showProjectList();
              },
              [state] {
                if (state) state->cloudLink().setCloudForkNotice(std::nullopt);
              },
              m_shell);
        });
}

void EditorView::refreshToast() {
  if (!m_shell) return;
  const std::optional<EditorState::TransientMessage>& message = m_state->transientMessage();
  if (m_toast && (!message || message->id != m_toastID)) {
    // A newer message replaces the banner rather than its text: the old one leaves as the new one comes.
    VornFoundation::dismissPresence(m_toast, toastTransition(m_toast), motionMilliseconds());
    m_toast = nullptr;
  }
  if (!message || m_toast) return;
  Surface::BannerOptions options;
  options.kind = feedbackKind(message->kind);
  options.message = message->text;
  options.floats = true;
  if (message->action) {
    Surface::FeedbackAction action;
    action.title = message->action->title;
    action.role = message->action->role == EditorState::TransientMessage::Action::Role::primary
                      ? Surface::FeedbackAction::Role::primary
                      : Surface::FeedbackAction::Role::secondary;
    action.perform = message->action->perform;
    options.action = action;
  } else {
    QPointer<EditorView> self(this);
    options.action = Surface::FeedbackAction{QStringLiteral("Dismiss"), Surface::FeedbackAction::Role::primary, [self] {
                                               if (self && self->m_state) self->m_state->dismissTransientMessage();
                                             }};
  }
  m_toast = new Surface::Banner(std::move(options), this);
  m_toast->setObjectName(QStringLiteral("editor.toast"));
  m_toast->setProperty(kZProperty, 1);
  m_toastID = message->id;
  // The window's own notices keep above it rather than cover it.
  Surface::NoticeColumn::of(this)->stand(m_toast);
  layoutOverlays();
  restack();
  VornFoundation::setPresent(m_toast, true, toastTransition(m_toast), motionMilliseconds());
}

PresenceTransition EditorView::toastTransition(const QWidget* toast) const {
  // From just below the editor's bottom edge.
  return PresenceTransition::fromBottom(std::max(0, height() - toast->y()));
}

int EditorView::motionMilliseconds() const {
  // What nobody sees yet (the shell being built) changes at once.
  return m_shell && m_shell->isVisible() ? VornFoundation::motionMilliseconds(editorMotionSeconds(effectsIntensity()))
                                         : 0;
}

// ---- Dialogs -------------------------------------------------------------------------------------

double EditorView::exportDialogDuration(double timelineSeconds) {
  return std::max(kMinimumExportDurationSeconds, timelineSeconds);
}

QString EditorView::exportContainerContentType(ExportContainer container) {
  QString extension;
  switch (container) {
    case ExportContainer::mov:
      extension = QStringLiteral("mov");
      break;
    case ExportContainer::mp4:
      extension = QStringLiteral("mp4");
      break;
    case ExportContainer::m4v:
      extension = QStringLiteral("m4v");
      break;
  }
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("export.") + extension, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QStringLiteral("video/*");
  return type.name();
}

void EditorView::setFeedbackPresented(bool presented) {
  if (presented && !m_factories.feedbackDialog) {
    logMissingFactory("feedback dialog");
    presented = false;
  }
  if (m_isFeedbackPresented == presented) return;
  m_isFeedbackPresented = presented;
  refreshDialogs();
}

void EditorView::setCreditsPresented(bool presented) {
  if (presented && !m_factories.creditsDialog) {
    logMissingFactory("credits dialog");
    presented = false;
  }
  if (m_isCreditsPresented == presented) return;
  m_isCreditsPresented = presented;
  refreshDialogs();
}

void EditorView::setExportPresented(bool presented) {
  if (presented && !m_factories.exportDialog) {
    logMissingFactory("export dialog");
    presented = false;
  }
  if (m_isExportPresented == presented) return;
  m_isExportPresented = presented;
  refreshDialogs();
}

void EditorView::openCredits() {
  assertMainThread();
  if (m_services.hasPaidPlan && m_services.hasPaidPlan()) {
    setFeedbackPresented(false);
    setExportPresented(false);
    setCreditsPresented(true);
    return;
  }
  setCreditsPresented(false);
  if (m_services.openPlansDialog) {
    m_services.openPlansDialog(std::nullopt);
  } else {
    logMissingFactory("plans dialog");
  }
}

void EditorView::openFeedback() {
  assertMainThread();
  if (!m_services.canSubmitFeedback || !m_services.canSubmitFeedback()) return;
  setCreditsPresented(false);
  setExportPresented(false);
  setFeedbackPresented(true);
}

void EditorView::exportProject() {
  assertMainThread();
  if (m_state) m_state->exports().requestExportDialog(ExportScope::project());
}

void EditorView::feedbackRequestChanged() {
  if (!m_state || !m_appeared) return;
  if (!m_services.feedbackRequested || !m_services.feedbackRequested()) return;
  openFeedback();
  // Consumed whether or not anything opened, so the same request can be raised again.
  if (m_services.resetFeedbackRequest) m_services.resetFeedbackRequest();
}

CropRotateDialog* EditorView::cropRotateDialog() const {
  return m_dialogWidget ? m_dialogWidget->findChild<CropRotateDialog*>() : nullptr;
}

void EditorView::applyCropSave(const QUuid& clipID, const QUuid& modifierID, const CropRotateState& edited) {
  m_state->timelineState().updateModifier(
      clipID, modifierID, [&](Modifier& modifier) { modifier.parameters = edited.mergedInto(modifier.parameters); });
  m_state->setCropRotateRequest(std::nullopt);
}

QWidget* EditorView::makeDialog(Dialog dialog) {
  EditorState& state = *m_state;
  QPointer<EditorView> self(this);
  switch (dialog) {
    case Dialog::none:
      return nullptr;
    case Dialog::leaseCollision: {
      LeaseCollisionDialog::Options options;
      options.projectName = state.fullProject().name.isEmpty() ? m_project.name : state.fullProject().name;
      options.holder = *m_lease->pendingCollision();
      options.isTakingOver = m_isTakingOverLease;
      options.onTakeOver = [self] {
        if (self) self->takeOverLease();
      };
      options.onOpenReadOnly = [self] {
        if (self && self->m_lease) self->m_lease->openReadOnlyFromCollision();
      };
      auto* card = new LeaseCollisionDialog(std::move(options));
      auto* overlay = new Surface::ModalOverlay(
          {QStringLiteral("editor.dialog.leaseCollisionLayer"), QStringLiteral("Project open elsewhere"), 0.55, {}},
          card, this);
      overlay->setProperty(kZProperty, static_cast<int>(kZLeaseCollision));
      return overlay;
    }
    case Dialog::feedback: {
      QWidget* widget = m_factories.feedbackDialog(*this, state, [self] {
        if (self) self->setFeedbackPresented(false);
      });
      if (widget) widget->setProperty(kZProperty, static_cast<int>(kZDialog));
      return widget;
    }
    case Dialog::credits: {
      QWidget* widget = m_factories.creditsDialog(*this, state, [self] {
        if (self) self->setCreditsPresented(false);
      });
      if (widget) widget->setProperty(kZProperty, static_cast<int>(kZDialog));
      return widget;
    }
    case Dialog::exportOptions: {
      EditorExportDialogInputs inputs;
      inputs.durationSeconds = exportDialogDuration(state.timelineState().timeline().duration());
      inputs.onClose = [self] {
        if (self) self->setExportPresented(false);
      };
      QWidget* widget = m_factories.exportDialog(*this, state, inputs);
      if (widget) widget->setProperty(kZProperty, static_cast<int>(kZDialog));
      return widget;
    }
    case Dialog::cropRotate: {
      const EditorState::CropRotateEditRequest request = *state.cropRotateRequest();
      const std::optional<Clip> found = [&]() -> std::optional<Clip> {
        for (const Clip& clip : state.timelineState().timeline().allClips()) {
          if (clip.id == request.clipID) return clip;
        }
        return std::nullopt;
      }();
      if (!found || found->kind != ClipKind::media) return nullptr;
      const auto modifier = std::find_if(found->modifiers.begin(), found->modifiers.end(),
                                         [&](const Modifier& m) { return m.id == request.modifierID; });
      if (modifier == found->modifiers.end()) return nullptr;
      const Asset* asset = state.fullProject().asset(found->assetID);
      if (!asset) return nullptr;
      bool isVideo = asset->type == Asset::AssetType::video;
      bool isImage = asset->type == Asset::AssetType::image;
      if (found->mediaKind) {
        isVideo = *found->mediaKind == CardKind::video;
        isImage = *found->mediaKind == CardKind::image;
      }
      if (!isVideo && !isImage) return nullptr;
      const QSizeF sourceSize(asset->width ? double(*asset->width) : kCropFallbackSide,
                              asset->height ? double(*asset->height) : kCropFallbackSide);
      const std::optional<QUrl> url = state.assetURL(found->assetID);
      const CropPreviewSource source =
          isImage ? CropPreviewSource::image(url) : CropPreviewSource::video(url, found->assetID);
      auto cropState = std::make_unique<CropRotateState>(*modifier, sourceSize);
      auto* dialogPointer = new QPointer<CropRotateDialog>();
      auto* crop = new CropRotateDialog(
          request, source,
          [self] {
            if (self && self->m_state) self->m_state->setCropRotateRequest(std::nullopt);
          },
          [self, dialogPointer, request](const ModifierParameterBag&, double) {
            if (!self || !self->m_state || !*dialogPointer) return;
            self->applyCropSave(request.clipID, request.modifierID, (*dialogPointer)->state());
          },
          std::move(cropState));
      *dialogPointer = crop;
      connect(crop, &QObject::destroyed, [dialogPointer] { delete dialogPointer; });
      QWidget* overlay = CropRotateDialog::present(crop, this);
      overlay->setProperty(kZProperty, static_cast<int>(kZDialog));
      return overlay;
    }
  }
  return nullptr;
}

void EditorView::refreshDialogs() {
  if (!m_shell) return;
  Dialog wanted = Dialog::none;
  if (m_lease && m_lease->pendingCollision()) {
    wanted = Dialog::leaseCollision;
  } else if (m_isFeedbackPresented) {
    wanted = Dialog::feedback;
  } else if (m_isCreditsPresented) {
    wanted = Dialog::credits;
  } else if (m_isExportPresented) {
    wanted = Dialog::exportOptions;
  } else if (m_state->cropRotateRequest()) {
    wanted = Dialog::cropRotate;
  }
  const bool sameCrop = wanted != Dialog::cropRotate || m_shownCrop == m_state->cropRotateRequest();
  if (wanted == m_shownDialog && sameCrop && (m_dialogWidget || wanted == Dialog::none)) {
    if (wanted == Dialog::leaseCollision) {
      if (auto* card = m_dialogWidget->findChild<LeaseCollisionDialog*>()) {
        LeaseCollisionDialog::Options options = card->options();
        options.holder = *m_lease->pendingCollision();
        options.isTakingOver = m_isTakingOverLease;
        card->setOptions(std::move(options));
      }
    }
    return;
  }
  if (m_dialogWidget) {
    // It leaves as it came, and is deleted from the event loop: it may be running the callback that closed it.
    VornFoundation::dismissPresence(m_dialogWidget, dialogTransition(m_shownDialog), motionMilliseconds());
    m_dialogWidget = nullptr;
  }
  m_shownDialog = wanted;
  m_shownCrop = wanted == Dialog::cropRotate ? m_state->cropRotateRequest() : std::nullopt;
  m_dialogWidget = makeDialog(wanted);
  if (!m_dialogWidget) {
    m_shownDialog = Dialog::none;
  } else {
    if (m_dialogWidget->parentWidget() != this) m_dialogWidget->setParent(this);
    m_dialogWidget->setGeometry(rect());
    m_dialogWidget->hide();
    VornFoundation::setPresent(m_dialogWidget, true, dialogTransition(wanted), motionMilliseconds());
  }
  restack();
  Q_EMIT presentationChanged();
}

PresenceTransition EditorView::dialogTransition(Dialog dialog) {
  // Credits grow from the corner of the credits button; the others from their middle.
  return dialog == Dialog::credits ? PresenceTransition::scaled(0.97, topTrailing)
                                   : PresenceTransition::scaled(0.96, centre);
}

void EditorView::refreshExportProgress() {
  if (!m_shell) return;
  const bool wanted = m_state->exports().exportState().kind != EditorExport::ExportState::Kind::idle;
  if (wanted == static_cast<bool>(m_exportProgress)) return;
  // Its own fixed fade, not the editor motion.
  const int fade = VornFoundation::motionMilliseconds(kExportProgressFadeSeconds);
  if (!wanted) {
    // The card's Done pressed by keys gives the keyboard back to the Export it was started from, before the card
    // lets go of its buttons.
    VornFoundation::handKeyboardOut(m_exportProgress,
                                    findChild<QWidget*>(QStringLiteral("editor.toolbar.export")));
    VornFoundation::dismissPresence(m_exportProgress, PresenceTransition::fade(), fade);
    m_exportProgress = nullptr;
  } else if (!m_factories.exportProgress) {
    logMissingFactory("export progress");
    return;
  } else {
    QPointer<EditorView> self(this);
    m_exportProgress = m_factories.exportProgress(*this, *m_state, [self] {
      if (self) self->setExportPresented(true);
    });
    if (!m_exportProgress) return;
    m_exportProgress->setParent(this);
    m_exportProgress->setProperty(kZProperty, static_cast<int>(kZExportProgress));
    m_exportProgress->setGeometry(rect());
    m_exportProgress->hide();
    VornFoundation::setPresent(m_exportProgress, true, PresenceTransition::fade(), fade);
  }
  restack();
  Q_EMIT presentationChanged();
}

// ---- Lease actions -------------------------------------------------------------------------------

void EditorView::takeBackLease() {
  assertMainThread();
  if (m_isTakingBackLease || !m_lease) return;
  m_isTakingBackLease = true;
  refreshReadOnlyBanner();
  QPointer<EditorView> self(this);
  whenFinished(this, m_lease->takeBackEditLease(), [self] {
    if (!self) return;
    self->m_isTakingBackLease = false;
    self->refreshReadOnlyBanner();
  });
}

void EditorView::takeOverLease() {
  assertMainThread();
  if (m_isTakingOverLease || !m_lease) return;
  m_isTakingOverLease = true;
  refreshDialogs();
  QPointer<EditorView> self(this);
  whenFinished(this, m_lease->takeOverEditLease(), [self] {
    if (!self) return;
    self->m_isTakingOverLease = false;
    self->refreshDialogs();
  });
}

// ---- Generation gate -----------------------------------------------------------------------------

void EditorView::setGenerationGate(const std::optional<EditorGenerationGate>& gate) {
  if (m_state) m_state->generation().setGenerationGate(gate);
  if (m_gate == gate) return;
  m_gate = gate;
  refreshGate();
}

void EditorView::showPlansForGate() {
  assertMainThread();
  if (!m_gate) return;
  if (!m_services.openPlansDialog) {
    logMissingFactory("plans dialog");
    return;
  }
  const EditorGenerationGate reason = *m_gate;
  const bool creditPacks = reason.kind == EditorGenerationGate::Kind::insufficientCredits && m_services.hasPaidPlan &&
                           m_services.hasPaidPlan();
  QPointer<EditorView> self(this);
  whenFinished(this, m_services.openPlansDialog(creditPacks ? std::optional(reason) : std::nullopt), [self] {
    if (!self) return;
    if (self->m_services.isPlansDialogOpen && self->m_services.isPlansDialogOpen())
      self->setGenerationGate(std::nullopt);
  });
}

void EditorView::plansDialogContextChanged() {
  if (m_gate && m_services.isPlansDialogOpen && m_services.isPlansDialogOpen()) {
    setGenerationGate(std::nullopt);
    return;
  }
  // The plans button follows the plans' loading while the dialog stays.
  const bool loading = m_services.isLoadingPlans && m_services.isLoadingPlans();
  if (m_gateWidget && m_gateWidget->metaObject()->indexOfMethod("setPlansLoading(bool)") >= 0) {
    QMetaObject::invokeMethod(m_gateWidget, "setPlansLoading", Q_ARG(bool, loading));
  }
}

void EditorView::refreshGate() {
  if (!m_shell) return;
  if (m_shownGate == m_gate && (m_gateWidget || !m_gate)) return;
  if (m_gateWidget) {
    // A dialog that fades itself out does so; any other goes at once.
    QWidget* leaving = m_gateWidget;
    m_gateWidget = nullptr;
    if (leaving->metaObject()->indexOfMethod("dismiss()") >= 0) {
      QMetaObject::invokeMethod(leaving, "dismiss");
    } else {
      VornFoundation::dismissPresence(leaving, PresenceTransition::fade(), motionMilliseconds());
    }
  }
  m_shownGate = m_gate;
  if (!m_gate) return;
  if (!m_factories.generationGate) {
    logMissingFactory("generation gate dialog");
    return;
  }
  QPointer<EditorView> self(this);
  EditorGenerationGateInputs inputs;
  inputs.gate = *m_gate;
  inputs.isLoadingPlans = m_services.isLoadingPlans && m_services.isLoadingPlans();
  inputs.onShowPlans = [self] {
    if (self) self->showPlansForGate();
  };
  inputs.onDismiss = [self] {
    if (self) self->setGenerationGate(std::nullopt);
  };
  m_gateWidget = m_factories.generationGate(*this, inputs);
  if (!m_gateWidget) return;
  m_gateWidget->setParent(this);
  m_gateWidget->setProperty(kZProperty, static_cast<int>(kZGenerationGate));
  m_gateWidget->setGeometry(rect());
  restack();
  // A dialog that fades itself in does so; any other comes with the editor motion.
  if (m_gateWidget->metaObject()->indexOfMethod("dismiss()") >= 0) {
    m_gateWidget->show();
  } else {
    m_gateWidget->hide();
    VornFoundation::setPresent(m_gateWidget, true, PresenceTransition::fade(), motionMilliseconds());
  }
}

}  // namespace vorn
