#pragma once

#include <QWidget>

namespace vorn {

class AppState;

// The Settings window: the preferences of the application, shown beside the main window and sharing
// its root state. One per process, opened from the menu and kept when closed.
class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsWindow(AppState* appState, QWidget* parent = nullptr);

  AppState* appState() const { return m_appState; }

 private:
  AppState* m_appState;
};

}  // namespace vorn
