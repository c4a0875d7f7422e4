#pragma once

#include "preferences/PreviewDiskCachePreference.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vorn {

class AgentConnectSection;
class PreferencesServices;

namespace VornFoundation {
class ActionButton;
class SegmentedControl;
namespace Input {
class Switch;
}
}  // namespace VornFoundation

// The General tab of the settings window: the software updater's automatic check and install settings
// (only stored: updates come from the package manager), the Agent Access switch with the agent
// connection section under it, and the limit, size and clearing of the preview disk cache. Every
// change applies at once. Each time the pane comes on screen it measures the cache and mirrors the
// agent switch without applying it again. Main thread.
class GeneralPreferencesView : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kAutoCheckKey[] = "SUEnableAutomaticChecks";
  static constexpr char kAutoInstallKey[] = "SUAutomaticallyUpdate";

  explicit GeneralPreferencesView(PreferencesServices& services, QWidget* parent = nullptr);

  bool autoCheckForUpdates() const;
  bool autoInstallUpdates() const;
  bool agentAccessEnabled() const { return m_agentAccessEnabled; }
  PreviewDiskCachePreference diskCap() const;
  std::optional<std::int64_t> diskCacheUsageBytes() const { return m_diskCacheUsageBytes; }
  bool isClearingDiskCache() const { return m_isClearingDiskCache; }
  QString diskCacheUsageText() const;
  AgentConnectSection* agentConnectSection() const { return m_agentSection; }

  void setDiskCap(PreviewDiskCachePreference choice);
  void clearDiskCache();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildUpdates();
  QWidget* buildAgentAccess();
  QWidget* buildPreviewCache();
  void refreshDiskCacheUsage();
  void loadAgentAccessState();
  void setAgentAccessEnabled(bool enabled);
  void applyAgentAccess(bool enabled);
  void setUsage(std::int64_t bytes);
  void refreshControls();

  PreferencesServices& m_services;
  bool m_agentAccessEnabled = false;
  // What the agent switch already holds, so that mirroring it does not apply it again.
  std::optional<bool> m_lastAppliedAgentAccessEnabled;
  std::optional<std::int64_t> m_diskCacheUsageBytes;
  bool m_isClearingDiskCache = false;
  // Counts appearances; a measurement started for an earlier one is dropped.
  int m_appearance = 0;

  VornFoundation::Input::Switch* m_autoCheckSwitch = nullptr;
  VornFoundation::Input::Switch* m_autoInstallSwitch = nullptr;
  QWidget* m_autoInstallRow = nullptr;
  VornFoundation::Input::Switch* m_agentSwitch = nullptr;
  QVBoxLayout* m_agentLayout = nullptr;
  AgentConnectSection* m_agentSection = nullptr;
  VornFoundation::SegmentedControl* m_capControl = nullptr;
  QLabel* m_usageLabel = nullptr;
  VornFoundation::ActionButton* m_clearButton = nullptr;
};

}  // namespace vorn
