/*
 * Builds the menu bar once, in the constructor, and afterwards changes nothing but the items'
 * enabled states and titles. Each item goes through addItem(), which files its action under a key;
 * refresh() finds the actions again by those keys, so the two sets of keys must agree. A trigger
 * calls into the root state or the open editor, and the menu catches up when their signals lead
 * back to refresh(). watchEditor() moves the editor subscription whenever another editor becomes
 * the active one.
 */
#include "app/AppCommands.h"

#include "app/AppState.h"
#include "app/DebugFailureInjectionStore.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "platform/MainThread.h"
#include "platform/SoftwareUpdater.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

namespace vorn {
namespace {

QKeySequence keys(QKeyCombination combination) { return QKeySequence(combination); }

}  // namespace

// `appState` and `menuBar` are used without a null test, so both must exist, and `appState` has to
// stay alive for as long as items can fire. A null `updater` is allowed and is tested wherever it
// is used.
AppCommands::AppCommands(AppState* appState, const SoftwareUpdater* updater, QMenuBar* menuBar,
                         DebugFailureInjectionStore* debugFailureInjection, QObject* parent)
    : QObject(parent),
      m_appState(appState),
      m_updater(updater),
      m_debugFailureInjection(debugFailureInjection ? debugFailureInjection : &DebugFailureInjectionStore::shared()) {
  assertMainThread();
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  const auto alt = Qt::AltModifier;
  // Holds only `this`, so the copies captured by the item handlers stay usable after the
  // constructor has returned. Each call may give null or a different editor, so a handler keeps
  // the pointer no longer than one run.
  auto editor = [this] { return m_appState->activeEditorState(); };

  QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
  addItem(file, QStringLiteral("newProject"), QStringLiteral("New Project"), keys(ctrl | Qt::Key_N),
          [this] {
            // The sheet belongs to the project list: from an open project or the Library, go there first.
            switch (m_appState->route().kind()) {
              // This case returns instead of breaking out: the shared call below the switch would
              // show the sheet at once, before the project has closed. The callback holds a
              // QPointer because it may run later, when the root state could already be gone.
              case AppRoute::Case::editor:
                // The sheet follows the close, which may wait for the project's save or be refused.
                m_appState->closeProject([appState = QPointer<AppState>(m_appState)] {
                  if (appState) appState->setShowNewProjectSheet(true);
                });
                return;
              case AppRoute::Case::library:
                // Leaves the Library and then falls out of the switch, so the sheet is requested
                // directly afterwards, with no callback as in the editor case.
                m_appState->closeLibrary();
                break;
              // refresh() disables the item on these two screens; the case still returns so that a
              // trigger arriving anyway leaves no sheet request behind.
              case AppRoute::Case::signIn:
              case AppRoute::Case::waitlist:
                return;
              case AppRoute::Case::projectList:
                break;
            }
            m_appState->setShowNewProjectSheet(true);
          });
  addItem(file, QStringLiteral("openProject"), QStringLiteral("Open Project…"), keys(ctrl | Qt::Key_O),
          [this] { m_appState->presentOpenProjectPanel(); });
  file->addSeparator();
  addItem(file, QStringLiteral("viewLibrary"), QStringLiteral("View Library"), keys(ctrl | shift | Qt::Key_L),
          [this] { m_appState->showLibrary(); });
  file->addSeparator();
  addItem(file, QStringLiteral("closeProject"), QStringLiteral("Close Project"), keys(ctrl | Qt::Key_W),
          [this, editor] {
            // The editor is only asked for as a sign that a project is open; closing is the root
            // state's work, and here nothing has to follow it, so no callback is passed.
            if (editor()) m_appState->closeProject();
          });
  file->addSeparator();
  addItem(file, QStringLiteral("importMedia"), QStringLiteral("Import Media…"), keys(ctrl | Qt::Key_I), [editor] {
    if (auto* e = editor()) e->setImporterPresented(true);
  });
  // The `{}` is an empty key sequence, for which addItem() sets no shortcut.
  addItem(file, QStringLiteral("projectSettings"), QStringLiteral("Project Settings…"), {}, [editor] {
    if (auto* e = editor()) e->presentProjectSettings();
  });
  file->addSeparator();
  addItem(file, QStringLiteral("save"), QStringLiteral("Save"), keys(ctrl | Qt::Key_S), [editor] {
    if (auto* e = editor()) e->saveNow();
  });
  file->addSeparator();
  addItem(file, QStringLiteral("settings"), QStringLiteral("Settings…"), keys(ctrl | Qt::Key_Comma), [this] {
    // The handler is installed after construction through its setter. Calling an empty
    // std::function throws, hence the test here and in the quit item.
    if (m_settingsHandler) m_settingsHandler();
  });
  addItem(file, QStringLiteral("quit"), QStringLiteral("Quit Vorn Studio"), keys(ctrl | Qt::Key_Q), [this] {
    if (m_quitHandler) m_quitHandler();
  });

  QMenu* edit = menuBar->addMenu(QStringLiteral("&Edit"));
  addItem(edit, QStringLiteral("undo"), QStringLiteral("Undo"), keys(ctrl | Qt::Key_Z), [editor] {
    if (auto* e = editor()) e->undo();
  });
  addItem(edit, QStringLiteral("redo"), QStringLiteral("Redo"), keys(ctrl | shift | Qt::Key_Z), [editor] {
    if (auto* e = editor()) e->redo();
  });
  edit->addSeparator();
  addItem(edit, QStringLiteral("splitClip"), QStringLiteral("Split Clip at Playhead"), keys(ctrl | Qt::Key_B),
          [editor] {
            if (auto* e = editor()) e->timeline().splitSelectedClipsAtPlayhead();
          });
  addItem(edit, QStringLiteral("addTransition"), QStringLiteral("Add Transition"), keys(ctrl | Qt::Key_T), [editor] {
    if (auto* e = editor()) e->timeline().addTransitionAtPlayhead();
  });
  QMenu* trim = edit->addMenu(QStringLiteral("Trim Clip"));
  // The submenu gets the object name prefix by hand because it does not pass through addItem(); it
  // has no entry in m_actions, and refresh() disables its items rather than the menu itself.
  trim->setObjectName(QStringLiteral("vorn-menu-trimClip"));
  // `entry.name` serves as the action key, and refresh() walks the same table to enable these
  // items, so an entry added to the table needs no further change here. Each handler captures its
  // own copy of the entry.
  for (const TrackTrimKeys::Trim& entry : TrackTrimKeys::all()) {
    // The bare comma and period keys: a text field takes them as typed characters first, and one given Alt
    // keeps them too.
    addItem(trim, entry.name, entry.title, entry.keys, [editor, entry] {
      // These shortcuts are plain characters, so a trim is dropped while the user is typing, even
      // if the shortcut gets through to the action.
      if (VornFoundation::HotkeyRegistry::isTypingContext()) return;
      if (auto* e = editor()) e->timeline().trimSelectedClip(entry);
    });
  }

  QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
  // addItem() sets a single shortcut and setShortcuts() replaces the whole list, which is why
  // Ctrl++ is named a second time below. The factor 1.25 is the inverse of the 0.8 used for
  // zooming out (1.25 × 0.8 = 1), so one step in and one step out cancel unless the timeline
  // limits the scale.
  QAction* zoomIn = addItem(view, QStringLiteral("zoomIn"), QStringLiteral("Zoom In"), keys(ctrl | Qt::Key_Plus),
                            [this] { zoomTimeline(1.25); });
  // "+" needs Shift on most layouts; Ctrl+= is the same key unshifted.
  zoomIn->setShortcuts({keys(ctrl | Qt::Key_Plus), keys(ctrl | Qt::Key_Equal)});
  addItem(view, QStringLiteral("zoomOut"), QStringLiteral("Zoom Out"), keys(ctrl | Qt::Key_Minus),
          [this] { zoomTimeline(0.8); });
  addItem(view, QStringLiteral("zoomToFit"), QStringLiteral("Zoom to Fit"), keys(ctrl | shift | Qt::Key_0), [editor] {
    if (auto* e = editor()) e->timeline().zoomToFit(std::nullopt);
  });
  addItem(view, QStringLiteral("actualSize"), QStringLiteral("Actual Size"), keys(ctrl | Qt::Key_0), [editor] {
    if (auto* e = editor()) e->timeline().zoomToActualSize();
  });
  view->addSeparator();
  // Ctrl+Alt+T opens a terminal and Ctrl+Alt+L locks the screen on common Linux desktops, so these
  // two take Shift as well.
  addItem(view, QStringLiteral("toggleTimeline"), QStringLiteral("Show Timeline"), keys(ctrl | alt | shift | Qt::Key_T),
          [editor] {
            // Only the flag is flipped here. The item's "Show" or "Hide" title is rewritten by
            // refresh() from the editor's state, as for the other toggles in this menu.
            if (auto* e = editor()) e->setShowTimeline(!e->showTimeline());
          });
  addItem(view, QStringLiteral("toggleLeftRail"), QStringLiteral("Show Left Rail"),
          keys(ctrl | alt | shift | Qt::Key_L), [editor] {
            if (auto* e = editor()) e->setShowLeftRail(!e->showLeftRail());
          });
  addItem(view, QStringLiteral("toggleRulers"), QStringLiteral("Show Rulers"), keys(ctrl | alt | Qt::Key_R), [editor] {
    if (auto* e = editor()) e->setShowTimelineRulers(!e->showTimelineRulers());
  });
  view->addSeparator();
  addItem(view, QStringLiteral("toggleInspector"), QStringLiteral("Show Inspector"), keys(ctrl | alt | Qt::Key_I),
          [editor] {
            if (auto* e = editor()) e->setShowInspector(!e->showInspector());
          });
  addItem(view, QStringLiteral("toggleCanvasPreview"), QStringLiteral("Show Canvas Preview"),
          keys(ctrl | shift | Qt::Key_P), [this] { toggleCanvasPreview(); });

  QMenu* generate = menuBar->addMenu(QStringLiteral("&Generate"));
  // Key, title and kind of each draft. The titles contain "…", which is not a Latin-1 character,
  // so they are read as UTF-8 while the plain keys are read as Latin-1.
  const std::pair<const char*, std::pair<const char*, GenerationDraftKind>> drafts[] = {
      {"newVideo", {"New Video…", GenerationDraftKind::video}},
      {"newImage", {"New Image…", GenerationDraftKind::image}},
      {"newText", {"New Text…", GenerationDraftKind::text}}};
  // Matched to `drafts` by index: i = 1 pairs "newImage" with Qt::Key_I, giving Ctrl+Shift+I. A
  // new draft needs an entry at the same place in both arrays and a higher loop bound.
  const Qt::Key draftKeys[] = {Qt::Key_V, Qt::Key_I, Qt::Key_T};
  for (int i = 0; i < 3; ++i) {
    // Copied out because the handler outlives the local `drafts` array.
    const GenerationDraftKind kind = drafts[i].second.second;
    addItem(generate, QString::fromLatin1(drafts[i].first), QString::fromUtf8(drafts[i].second.first),
            keys(ctrl | shift | draftKeys[i]), [editor, kind] {
              if (auto* e = editor()) e->beginGenerationDraft(kind);
            });
  }

  QMenu* playback = menuBar->addMenu(QStringLiteral("&Playback"));
  addItem(playback, QStringLiteral("playPause"), QStringLiteral("Play / Pause"), QKeySequence(Qt::Key_Space), [editor] {
    // Read once and kept in `e`, so the playing test and the call that follows act on the same
    // editor.
    auto* e = editor();
    if (!e) return;
    if (e->timeline().isPlaying()) {
      e->timeline().pause();
    } else {
      e->timeline().play();
    }
  });
  playback->addSeparator();
  addItem(playback, QStringLiteral("goToStart"), QStringLiteral("Go to Start"), QKeySequence(Qt::Key_Home), [editor] {
    if (auto* e = editor()) {
      // Paused before seeking, so that playback does not carry on from the new position; Go to End
      // does the same.
      e->timeline().pause();
      e->timeline().seek(0, false);
    }
  });
  addItem(playback, QStringLiteral("goToEnd"), QStringLiteral("Go to End"), QKeySequence(Qt::Key_End), [editor] {
    if (auto* e = editor()) {
      e->timeline().pause();
      e->timeline().seek(e->timeline().duration(), false);
    }
  });
  playback->addSeparator();
  addItem(playback, QStringLiteral("stepBack"), QStringLiteral("Step Back One Frame"), QKeySequence(Qt::Key_Left),
          [editor] {
            if (auto* e = editor()) e->timeline().stepPlayhead(-1);
          });
  addItem(playback, QStringLiteral("stepForward"), QStringLiteral("Step Forward One Frame"),
          QKeySequence(Qt::Key_Right), [editor] {
            if (auto* e = editor()) e->timeline().stepPlayhead(1);
          });

  QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
  addItem(help, QStringLiteral("sendFeedback"), QStringLiteral("Send Feedback…"), {},
          [this] { m_appState->setFeedbackRequested(true); });
  help->addSeparator();
  addItem(help, QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…"), {}, [this] {
    // refresh() keeps the item disabled without an updater, but the pointer is tested again before
    // it is used.
    if (!m_updater) return;
    const QString answer = m_updater->checkForUpdates();
    // Without a presenter the static message box is used, which blocks this handler until the user
    // dismisses it.
    if (m_updateMessagePresenter) {
      m_updateMessagePresenter(answer);
    } else {
      QMessageBox::information(nullptr, QStringLiteral("Check for Updates"), answer);
    }
  });
  // The updater's readiness is read when the menu opens, not watched.
  connect(help, &QMenu::aboutToShow, this, &AppCommands::refresh);

  connect(m_appState, &AppState::routeChanged, this, &AppCommands::refresh);
  connect(m_appState, &AppState::currentUserChanged, this, &AppCommands::refresh);
  // The subscription moves to the new editor before the menu is recomputed, so later changes of
  // that editor are reported as well.
  connect(m_appState, &AppState::activeEditorStateChanged, this, [this] {
    watchEditor();
    refresh();
  });
  // Must come after all menus are filled, because refresh() looks up each key it sets and uses the
  // action without a null test. An editor that is already open at this point is picked up here,
  // since no change signal will announce it.
  watchEditor();
  refresh();
}

// `key` must be unique: a second item with the same key would replace the first in m_actions, and
// refresh() would no longer reach the earlier one. The menu owns the action, so m_actions only
// borrows the pointer.
QAction* AppCommands::addItem(QMenu* menu, const QString& key, const QString& title, const QKeySequence& shortcut,
                              std::function<void()> trigger) {
  auto* action = menu->addAction(title);
  action->setObjectName(QStringLiteral("vorn-menu-") + key);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // `this` as the context object ends the connection when the commands are destroyed, so a
  // surviving menu cannot call a handler whose captured `this` is gone.
  connect(action, &QAction::triggered, this, [trigger = std::move(trigger)] {
    assertMainThread();
    trigger();
  });
  m_actions.insert(key, action);
  return action;
}

void AppCommands::watchEditor() {
  // The old connection is dropped first; otherwise being called twice for the same editor would
  // run refresh() twice per change. Disconnecting an empty connection, as on the first call, does
  // nothing.
  disconnect(m_editorConnection);
  if (auto* editor = m_appState->activeEditorState()) {
    m_editorConnection = connect(editor, &ActiveEditor::commandStateChanged, this, &AppCommands::refresh);
  }
}

void AppCommands::refresh() {
  assertMainThread();
  ActiveEditor* editor = m_appState->activeEditorState();
  const bool hasEditor = editor != nullptr;
  // Two levels of availability: `hasEditor` means a project is open, `editorSection` also requires
  // its editor section to be showing. The second implies the first.
  const bool editorSection = hasEditor && editor->activeSection() == EditorSection::editor;
  // Feedback needs a signed-in user whose permission is known and true; an unknown permission
  // counts as no.
  const auto& user = m_appState->currentUser();
  const auto route = m_appState->route().kind();

  // The key must have been added by addItem(): for an unknown key value() gives null, which is
  // dereferenced here. A mistyped key therefore crashes at the first refresh instead of being
  // skipped.
  auto set = [this](const char* key, bool enabled) { m_actions.value(QString::fromLatin1(key))->setEnabled(enabled); };
  set("checkForUpdates", m_updater && m_updater->canCheckForUpdates());
  set("sendFeedback", user && user->canSubmitFeedback.value_or(false));
  set("viewLibrary", route == AppRoute::Case::editor || route == AppRoute::Case::projectList);
  // No project list can be reached from the account screens to take the request.
  set("newProject", route != AppRoute::Case::signIn && route != AppRoute::Case::waitlist);
  // Project-wide commands, available in any section of the open project.
  for (const char* key : {"closeProject", "importMedia", "projectSettings", "save", "newVideo", "newImage", "newText",
                          "toggleInspector"}) {
    set(key, hasEditor);
  }
  set("undo", hasEditor && editor->canUndo());
  set("redo", hasEditor && editor->canRedo());
  for (const TrackTrimKeys::Trim& entry : TrackTrimKeys::all()) m_actions.value(entry.name)->setEnabled(editorSection);
  // Timeline, playback and canvas commands stay off in the project's other sections. Their
  // handlers test only for an editor, so this is where the section rule is kept.
  for (const char* key :
       {"splitClip", "addTransition", "zoomIn", "zoomOut", "zoomToFit", "actualSize", "toggleTimeline", "toggleLeftRail", "toggleRulers",
        "toggleCanvasPreview", "playPause", "goToStart", "goToEnd", "stepBack", "stepForward"}) {
    set(key, editorSection);
  }

  // `shown` is the current state and the title names the opposite action: a visible timeline gives
  // "Hide Timeline". Without an editor the titles fall back to "Show".
  auto title = [this](const char* key, bool shown, const QString& name) {
    m_actions.value(QString::fromLatin1(key))
        ->setText((shown ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + name);
  };
  title("toggleTimeline", hasEditor && editor->showTimeline(), QStringLiteral("Timeline"));
  title("toggleLeftRail", hasEditor && editor->showLeftRail(), QStringLiteral("Left Rail"));
  title("toggleRulers", hasEditor && editor->showTimelineRulers(), QStringLiteral("Rulers"));
  title("toggleInspector", hasEditor && editor->showInspector(), QStringLiteral("Inspector"));
  title("toggleCanvasPreview", hasEditor && editor->isCanvasTimelinePreviewShown(), QStringLiteral("Canvas Preview"));
}

// `factor` multiplies the scale, so values above 1 zoom in.
void AppCommands::zoomTimeline(double factor) {
  ActiveEditor* editor = m_appState->activeEditorState();
  if (!editor) return;
  ActiveTimeline& timeline = editor->timeline();
  timeline.zoom(factor, 0);
  // The content counts as at least 10 long when the scroll offset is clamped: a duration of 4 is
  // clamped as 10, one of 25 as 25. The clamp follows the zoom because the new scale changes how
  // far the view may scroll.
  const double contentDuration = std::max(timeline.duration(), 10.0);
  timeline.clampScrollOffset(timeline.cachedViewportContentWidth(), contentDuration);
}

void AppCommands::toggleCanvasPreview() {
  ActiveEditor* editor = m_appState->activeEditorState();
  if (!editor) return;
  // Read before the source is switched, so the toggle inverts what was showing when the command
  // ran, whatever the switch does to that answer. With the selection as source and no timeline
  // preview showing, the source becomes the timeline and the preview is turned on.
  const bool shown = editor->isCanvasTimelinePreviewShown();
  if (editor->canvasPreviewSource() == CanvasPreviewSource::selection) {
    editor->setCanvasPreviewSource(CanvasPreviewSource::timeline);
  }
  editor->setShowCanvasCompositionPreview(!shown);
}

}  // namespace vorn
