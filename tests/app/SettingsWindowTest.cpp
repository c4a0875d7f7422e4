#include "app/SettingsWindow.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/AppAgentHost.h"
#include "app/AppState.h"
#include "app/LaunchEnvironmentChecks.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/Switch.h"
#include "preferences/PreferencesView.h"
#include "preferences/SystemPromptsStore.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The window over a real root state: the General pane's switch reaches the state's coordinator, and a limit
// chosen there is what the next launch reads and what the running cache enforces now.
TEST(SettingsWindow, GeneralPaneDrivesTheRootStatesSwitchAndCache) {
  test::TempDir folder;
  QSettings settings(folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  settings.setValue(QString::fromLatin1(AgentAccessCoordinator::kEnabledKey), true);
  AppLaunchConfiguration configuration;
  configuration.mode = AppLaunchMode::verification;
  AppState state(configuration, 0);
  AppAgentHost host(&state, false);
  state.setAgentAccess(std::make_unique<AgentAccessCoordinator>(&host, &settings, false, nullptr));
  SystemPromptsStore prompts(folder.path(QStringLiteral("Vorn/system-prompts.json")));

  SettingsWindow window(&state, settings, prompts);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_GE(window.minimumSizeHint().width(), PreferencesView::kMinimumWidth);
  EXPECT_GE(window.minimumSizeHint().height(), PreferencesView::kMinimumHeight);

  auto* agentSwitch =
      window.findChild<VornFoundation::Input::Switch*>(QStringLiteral("preferences.general.agent-access"));
  ASSERT_TRUE(agentSwitch);
  EXPECT_TRUE(agentSwitch->isOn());
  QTest::mouseClick(agentSwitch, Qt::LeftButton, {}, agentSwitch->trackRect().center().toPoint());
  EXPECT_FALSE(state.agentAccess()->isEnabled());

  auto* cap = window.findChild<VornFoundation::SegmentedControl*>(QStringLiteral("preferences.general.disk-cache-cap"));
  ASSERT_TRUE(cap);
  QTest::mouseClick(cap->segmentButtons().at(4), Qt::LeftButton);  // "10 GB"
  constexpr std::int64_t kTenGigabytes = 10737418240LL;
  EXPECT_EQ(previewDiskCacheCapBytes(false, false, settings), kTenGigabytes);
  EXPECT_TRUE(QTest::qWaitFor([&] { return state.previewDiskCache()->budget().cap == kTenGigabytes; }, 5000));
}

}  // namespace
}  // namespace vorn
