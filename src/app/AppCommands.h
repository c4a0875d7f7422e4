#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace vorn {

class AppState;
class DebugFailureInjectionStore;
class SoftwareUpdater;

// The application's menu bar: File, Edit, View, Generate, Playback and Help. Items act on the root
// state, on the open editor (`AppState::activeEditorState`) and its timeline. Titles and enabled
// states follow the state at once, so disabled items also keep their shortcuts from firing; every
// action reads the open editor again when it runs and does nothing without one.
class AppCommands : public QObject {
  Q_OBJECT
 public:
  // `updater` may be null (no updater in this process). The debug failure-injection store is kept
  // for the developer commands; by default the process's shared one.
  AppCommands(AppState* appState, const SoftwareUpdater* updater, QMenuBar* menuBar,
              DebugFailureInjectionStore* debugFailureInjection = nullptr, QObject* parent = nullptr);

  DebugFailureInjectionStore* debugFailureInjection() const { return m_debugFailureInjection; }

  // Window-level items the platform would otherwise provide.
  void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }
  void setSettingsHandler(std::function<void()> handler) { m_settingsHandler = std::move(handler); }
  // Shows the updater's answer; replaceable so tests need no message box.
  void setUpdateMessagePresenter(std::function<void(const QString&)> presenter) {
    m_updateMessagePresenter = std::move(presenter);
  }

  // The item with the given key ("newProject", "zoomIn", …): the action's object name without the
  // "vorn-menu-" prefix.
  QAction* action(const QString& key) const { return m_actions.value(key); }
  QList<QAction*> allActions() const { return m_actions.values(); }

  // Recomputes titles and enabled states; runs on every observed change.
  void refresh();

 private:
  QAction* addItem(QMenu* menu, const QString& key, const QString& title, const QKeySequence& shortcut,
                   std::function<void()> trigger);
  void watchEditor();
  void zoomTimeline(double factor);
  void toggleCanvasPreview();

  AppState* m_appState;
  const SoftwareUpdater* m_updater;
  DebugFailureInjectionStore* m_debugFailureInjection;
  QHash<QString, QAction*> m_actions;
  QMetaObject::Connection m_editorConnection;
  std::function<void()> m_quitHandler;
  std::function<void()> m_settingsHandler;
  std::function<void(const QString&)> m_updateMessagePresenter;
};

}  // namespace vorn
