#pragma once

#include "preferences/PreferencesNavigation.h"

#include <QWidget>

class QTabWidget;

namespace vorn {

class AccountPreferencesView;
class AudioPreferencesView;
class GeneralPreferencesView;
class LegalPreferencesView;
class NotificationsPreferencesView;
class PreferencesServices;
class SystemPromptsPreferencesView;

// The content of the settings window: one tab per pane, in the order of PreferencesTab, on the dark
// look, at least 600 × 720. The shown tab follows the navigation object both ways, so the window
// reopens on the pane last shown in this process. Panes not built yet are empty tabs. Main thread.
class PreferencesView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumWidth = 600;
  static constexpr int kMinimumHeight = 720;

  PreferencesView(PreferencesServices& services, PreferencesNavigation& navigation, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return m_tabs; }
  GeneralPreferencesView* generalPane() const { return m_general; }
  SystemPromptsPreferencesView* systemPromptsPane() const { return m_systemPrompts; }
  AudioPreferencesView* audioPane() const { return m_audio; }
  AccountPreferencesView* accountPane() const { return m_account; }
  LegalPreferencesView* legalPane() const { return m_legal; }
  NotificationsPreferencesView* notificationsPane() const { return m_notifications; }

 private:
  void showNavigationTab();

  PreferencesNavigation& m_navigation;
  QTabWidget* m_tabs;
  GeneralPreferencesView* m_general = nullptr;
  SystemPromptsPreferencesView* m_systemPrompts = nullptr;
  AudioPreferencesView* m_audio = nullptr;
  AccountPreferencesView* m_account = nullptr;
  LegalPreferencesView* m_legal = nullptr;
  NotificationsPreferencesView* m_notifications = nullptr;
};

}  // namespace vorn
