/*
 * Drives a whole Application against a fake backend with simulated mouse clicks and reads the
 * outcome from its widgets and shared services. The backend's address goes in through an
 * environment variable and the tokens through the shared session coordinator, both set before the
 * Application is built. Route changes, the download and the refreshed list arrive through the
 * event loop, so the test waits for each of them before it goes on.
 */
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "design/controls/ActionButton.h"
#include "library/service/LibraryService.h"
#include "library/service/assetpacks/AssetPackService.h"
#include "library/views/LibrarySidebar.h"
#include "library/views/LibraryView.h"
#include "library/views/VornAssetsDownloadBar.h"
#include "support/AssetPackFixtures.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A signed-in person opens the Library, picks a preset section and downloads the starter pack from the bar over it:
// the pack's presets join the Library and the bar offers the pack again.
TEST(ApplicationStarterPack, TheBarOverAPresetSectionDownloadsThePackIntoTheLibrary) {
  // The coordinator belongs to the whole process. An ASSERT that fails returns before the clearing
  // at the end, so a session left by an earlier test is dropped here as well.
  AuthSessionCoordinator::shared().clearSession();
  test::TempDir home;
  test::FakeBackend backend;
  // Locals are destroyed in reverse order: the application goes first, while the variable, the
  // server and the settings directory it was built on still exist.
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  // The record below is made from these same bytes and the same count, so that the catalog entry
  // and the archive it points to describe one pack.
  const QByteArray archive = test::starterZip(5);
  backend.putAssetPackArchive(QStringLiteral("starter.zip"), archive);
  backend.setDefaultAssetPack(
      test::FakeBackend::assetPackRecord(backend.assetPackArchiveURL(QStringLiteral("starter.zip")), archive, 5));
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);

  Application app({QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))});
  AppState* state = app.appState();
  app.mainWindow()->show();
  ASSERT_TRUE(QTest::qWaitFor([state] { return state->route() == AppRoute::projectList(); }, test::kHangMilliseconds));
  state->navigate(AppRoute::library());
  LibraryView* library = nullptr;
  // The predicate assigns library while it polls, so the pointer is set and its widget visible
  // once this passes.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (library = app.mainWindow()->findChild<LibraryView*>()) != nullptr && library->isVisible(); },
      test::kHangMilliseconds));
  EXPECT_EQ(library->downloadBar(), nullptr);  // not over All

  QWidget* presetRow = library->sidebar()->rowFor(LibrarySection::preset(LibraryItem::Kind::audio));
  ASSERT_NE(presetRow, nullptr);
  QTest::mouseClick(presetRow, Qt::LeftButton, {}, presetRow->rect().center());
  ASSERT_TRUE(library->section().isPreset());
  // Over All there was no bar, so a null here would mean that the click did not change what lies
  // over the list.
  auto* bar = qobject_cast<VornAssetsDownloadBar*>(library->downloadBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isRowShown() && bar->isVisible(); }, test::kHangMilliseconds));
  EXPECT_EQ(bar->button()->options().title, QStringLiteral("Download Vorn Assets"));

  // Nothing waits between this click and the next qWaitFor: the downloading state must be in place
  // as soon as the click has been handled, before the download can be seen to end.
  QTest::mouseClick(bar->button(), Qt::LeftButton, {}, bar->button()->rect().center());
  AssetPackService& packs = AssetPackService::shared();
  // Whichever screen the person is on, the root hears that the pack is downloading.
  auto* root = app.mainWindow()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->networkActivityImpact().isAssetPackDownloading);
  EXPECT_EQ(bar->button()->options().title, QStringLiteral("Downloading\u2026"));
  EXPECT_FALSE(bar->button()->isEnabled());
  // Idle tells only that the run is over. The notice's text tells that it ended with the pack
  // added.
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.phase() == AssetPackService::Phase::idle; }, test::kHangMilliseconds));
  ASSERT_TRUE(packs.notice());
  EXPECT_EQ(packs.notice()->message, QStringLiteral("Vorn Starter Sounds added to your Library."));
  EXPECT_FALSE(root->networkActivityImpact().isAssetPackDownloading);

  // The view's list may follow the service a little later, so it gets its own wait.
  ASSERT_TRUE(QTest::qWaitFor([library] { return library->filteredItems().size() == 1; }, test::kHangMilliseconds));
  EXPECT_EQ(library->filteredItems().first().name, QStringLiteral("Whoosh"));
  EXPECT_EQ(library->filteredItems().first().origin, LibraryItem::Origin::vornPreset);
  EXPECT_EQ(bar->button()->options().title, QStringLiteral("Re-download"));
  EXPECT_TRUE(bar->button()->isEnabled());
  AuthSessionCoordinator::shared().clearSession();
}

}  // namespace
}  // namespace vorn
