/*
 * Hosts the preferences view edge to edge in a window of its own, over a services object that the
 * window owns and the view refers to.
 */
#include "app/SettingsWindow.h"

#include "app/AppPreferencesServices.h"
#include "platform/MainThread.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"

#include <QVBoxLayout>

namespace vorn {

// Qt::Window keeps this a separate top-level window even when `parent` is given.
SettingsWindow::SettingsWindow(AppState* appState, QSettings& defaults, SystemPromptsStore& systemPrompts,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_appState(appState),
      m_services(std::make_unique<AppPreferencesServices>(appState, defaults, systemPrompts)) {
  assertMainThread();
  setObjectName(QStringLiteral("vorn-settings-window"));
  setWindowTitle(QStringLiteral("Settings"));
  // Made without a parent; the layout gives it this window as one. QWidget would delete it only
  // after `m_services` is gone, hence the destructor's explicit delete.
  m_preferences = new PreferencesView(*m_services, PreferencesNavigation::shared());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_preferences);
  resize(PreferencesView::kMinimumWidth, PreferencesView::kMinimumHeight);
}

// The panes go before the services they hold on to.
SettingsWindow::~SettingsWindow() { delete m_preferences; }

}  // namespace vorn
