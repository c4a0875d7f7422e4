#pragma once

#include <QWidget>

#include <memory>

class QSettings;

namespace vorn {

class AppPreferencesServices;
class AppState;
class PreferencesView;
class SystemPromptsStore;

// The Settings window: the preferences of the application, shown beside the main window and sharing
// its root state, settings and system prompts. One per process, opened from the menu and kept when
// closed; it opens on the pane last shown in this process.
class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  SettingsWindow(AppState* appState, QSettings& defaults, SystemPromptsStore& systemPrompts, QWidget* parent = nullptr);
  ~SettingsWindow() override;

  AppState* appState() const { return m_appState; }
  PreferencesView* preferences() const { return m_preferences; }

 private:
  AppState* m_appState;
  std::unique_ptr<AppPreferencesServices> m_services;
  PreferencesView* m_preferences;
};

}  // namespace vorn
