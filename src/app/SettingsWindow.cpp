#include "app/SettingsWindow.h"

#include "platform/MainThread.h"

namespace vorn {

SettingsWindow::SettingsWindow(AppState* appState, QWidget* parent)
    : QWidget(parent, Qt::Window), m_appState(appState) {
  assertMainThread();
  setObjectName(QStringLiteral("vorn-settings-window"));
  setWindowTitle(QStringLiteral("Settings"));
  resize(720, 520);
}

}  // namespace vorn
