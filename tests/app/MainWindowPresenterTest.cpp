/*
 * Checks how the main window is found and brought back, that one debug failure store serves every
 * caller here, and when crash reporting starts. Windows are plain widgets told apart by a dynamic
 * property. The open hook, the store and the reporter are process-wide, so a guard object clears
 * the hook and explicit resets clear the reporter.
 */
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/CrashReportingStart.h"
#include "app/DebugFailureInjectionStore.h"
#include "app/MainWindowPresenter.h"
#include "platform/SoftwareUpdater.h"

#include <QMenuBar>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace vorn {
namespace {

// With nullptr the property is never set, which gives a window without a name rather than one with
// an empty name.
std::unique_ptr<QWidget> windowNamed(const char* autosaveName) {
  auto window = std::make_unique<QWidget>();
  if (autosaveName) window->setProperty(MainWindowPresenter::kAutosaveNameProperty, QString::fromUtf8(autosaveName));
  return window;
}

// The hook captures this object's address, so the destructor clears it; left in place, a later
// test could call into a dead counter.
struct HookCounter {
  HookCounter() {
    MainWindowPresenter::setOpenMainWindowHook([this] { ++calls; });
  }
  ~HookCounter() { MainWindowPresenter::setOpenMainWindowHook({}); }
  int calls = 0;
};

TEST(MainWindowPresenter, FindsOnlyTheWindowWithTheExactAutosaveName) {
  auto settings = windowNamed("RazoVadodoSettingsWindow");
  auto unnamed = windowNamed(nullptr);
  // Differs from the main window's name only in letter case, so a case-insensitive match would
  // fail the test.
  auto lookalike = windowNamed("razovadodomainwindow");
  auto main = windowNamed("RazoVadodoMainWindow");
  EXPECT_EQ(MainWindowPresenter::mainWindow({settings.get(), unnamed.get(), main.get()}), main.get());
  EXPECT_EQ(MainWindowPresenter::mainWindow({settings.get(), lookalike.get()}), nullptr);
  EXPECT_EQ(MainWindowPresenter::mainWindow({}), nullptr);
}

TEST(MainWindowPresenter, ShowsAHiddenOrMinimisedMainWindowAndOpensOneWhenItIsGone) {
  HookCounter hook;
  auto settings = windowNamed("RazoVadodoSettingsWindow");
  auto main = windowNamed("RazoVadodoMainWindow");
  main->show();
  main->showMinimized();
  MainWindowPresenter::presentMainWindow({settings.get(), main.get()});
  EXPECT_FALSE(main->isMinimized());
  main->hide();
  MainWindowPresenter::presentMainWindow({settings.get(), main.get()});
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(settings->isVisible());
  EXPECT_EQ(hook.calls, 0);

  main.reset();  // the main window was closed and released
  // No main window is in the list now, so the hook has to open one: calls goes from 0 to 1.
  MainWindowPresenter::presentMainWindow({settings.get()});
  EXPECT_EQ(hook.calls, 1);
  MainWindowPresenter::setOpenMainWindowHook({});
  MainWindowPresenter::presentMainWindow({settings.get()});  // no hook: nothing more happens
  EXPECT_EQ(hook.calls, 1);
}

TEST(DebugFailureInjectionStore, OneSharedStoreStartsEmptyAndTheMenuCommandsHoldIt) {
  DebugFailureInjectionStore* fromWorker = nullptr;
  std::thread worker([&] { fromWorker = &DebugFailureInjectionStore::shared(); });
  worker.join();
  DebugFailureInjectionStore& store = DebugFailureInjectionStore::shared();
  EXPECT_EQ(fromWorker, &store);
  // A QObject belongs by default to the thread that creates it, so this fails if the store stays
  // with a worker that asked for it first.
  EXPECT_EQ(store.thread(), QThread::currentThread());
  EXPECT_TRUE(store.enabledScenarioIDs().isEmpty());

  AppLaunchConfiguration verification;
  verification.mode = AppLaunchMode::verification;
  SoftwareUpdater updater;
  AppState state(verification, 0);
  QMenuBar menuBar;
  // Takes pointers to the three objects above, so it is declared last and destroyed first.
  AppCommands commands(&state, &updater, &menuBar);
  EXPECT_EQ(commands.debugFailureInjection(), &store);
}

TEST(CrashReportingStart, StartsOnlyWithADsnAndWithoutPersonalData) {
  CrashReporter& reporter = CrashReporter::shared();
  reporter.resetForTesting();
  EXPECT_FALSE(startCrashReporting({std::nullopt, QStringLiteral("production")}, reporter));
  EXPECT_FALSE(reporter.isStarted());

  EXPECT_TRUE(
      startCrashReporting({QStringLiteral("https://key@reports.invalid/7"), QStringLiteral("staging")}, reporter));
  ASSERT_TRUE(reporter.options());
  EXPECT_EQ(reporter.options()->dsn, QStringLiteral("https://key@reports.invalid/7"));
  EXPECT_EQ(reporter.options()->environment, QStringLiteral("staging"));
  EXPECT_FALSE(reporter.options()->sendDefaultPii);
  reporter.resetForTesting();

  CrashReporter::Options options;
  // Starts from true, so the false below can only come from the configuring call.
  options.sendDefaultPii = true;
  configureCrashReporterOptions(options, QStringLiteral("dsn"), QStringLiteral("env"));
  EXPECT_FALSE(options.sendDefaultPii);
}

}  // namespace
}  // namespace vorn
