/*
 * Drives the asset pack download bar in a shown window and checks when its row shows, what its
 * button says and whether it can be pressed. A test prepares `packs`, calls packs.make() to build
 * the service and then show(), because the bar is given the service when it is built. The service
 * works through the event loop, so its states are waited for, with a time limit, instead of being
 * read at once. Installs that a test has stalled or held are ended before the test moves on.
 */
#include "library/views/VornAssetsDownloadBar.h"

#include "design/controls/ActionButton.h"
#include "support/AssetPackFixtures.h"
#include "support/AwaitTask.h"
#include "support/Waits.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {
namespace {

using BarPhase = AssetPackService::Phase;

// The bar in a shown window over a service whose back end answers from memory.
class DownloadBar : public ::testing::Test {
 protected:
  // Declared before the window, so it is destroyed after it: the bar never outlives the service it
  // points to.
  InMemoryAssetPacks packs;
  std::unique_ptr<QWidget> window;
  // Belongs to the window and dangles once the window is reset, until show() runs again.
  VornAssetsDownloadBar* bar = nullptr;

  void show() {
    window = std::make_unique<QWidget>();
    window->resize(700, 200);
    auto* layout = new QVBoxLayout(window.get());
    bar = new VornAssetsDownloadBar(packs.service.get());
    layout->addWidget(bar);
    // Takes up the spare height, so that the bar can shrink to the height of 0 expected when its
    // row is hidden.
    layout->addStretch(1);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Runs until an install has reached `phase`.
  void reach(BarPhase phase) {
    packs.service->startDownload(true);
    // The phase is polled while events run, so one that passes quickly could be missed; the tests
    // stall the download or hold the import first. A fatal failure here leaves only this helper,
    // and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return packs.service->phase() == phase; }, test::kHangMilliseconds));
  }

  void TearDown() override {
    // Ends an import that a failed test left held, before the window and the service go. One that
    // is already finished must not be finished twice.
    if (packs.sink.held && !packs.sink.held->future().isFinished()) packs.sink.held->finish();
    window.reset();
  }
};

TEST_F(DownloadBar, TheTitleAndButtonFollowThePhaseAndTheInstalledVersion) {
  struct Case {
    const char* name;
    bool offered;
    std::optional<qint64> installed;
    std::optional<BarPhase> phase;
    bool shown;
    QString title;
    bool enabled;
  };
  // A stored version 0 counts as not installed and keeps the first title, while version 2 gives
  // "Re-download". A running phase overrides both titles and disables the button; a failed one
  // returns to the title for the stored version and can be pressed again.
  const QList<Case> cases{
      {"nothing offered", false, std::nullopt, std::nullopt, false, QStringLiteral("Download Vorn Assets"), true},
      {"offered", true, std::nullopt, std::nullopt, true, QStringLiteral("Download Vorn Assets"), true},
      {"offered, version 0 stored", true, 0, std::nullopt, true, QStringLiteral("Download Vorn Assets"), true},
      {"offered, installed", true, 2, std::nullopt, true, QStringLiteral("Re-download"), true},
      {"downloading", true, std::nullopt, BarPhase::downloading, true, QStringLiteral("Downloading\u2026"), false},
      {"adding", true, std::nullopt, BarPhase::importing, true, QStringLiteral("Adding\u2026"), false},
      {"failed", true, 2, BarPhase::failed, true, QStringLiteral("Re-download"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `packs` is shared by the rows, so settings, offer, stall and hold are set anew before
    // make(). A version left over from the row before would turn the next title into
    // "Re-download".
    packs.folders.defaults->clear();
    if (c.installed) packs.folders.defaults->setValue(QStringLiteral("VornAssetPackInstalledVersion"), *c.installed);
    packs.offered.reset();
    if (c.offered) packs.offer(starterZip());
    packs.downloadStalls = c.phase == BarPhase::downloading;
    if (c.phase == BarPhase::failed) packs.sink.failWith = QStringLiteral("disk full");
    packs.sink.holdNext = c.phase == BarPhase::importing;
    packs.sink.held.reset();
    packs.make();
    show();
    // Until the availability check has ended, a hidden row would not show whether a pack is on
    // offer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !packs.service->isCheckingAvailability(); }, test::kHangMilliseconds));
    if (c.phase) reach(*c.phase);
    if (c.phase == BarPhase::importing) {
      // The phase can read importing before the sink has been called. `held` must exist by now,
      // since it is dereferenced below to end the import.
      ASSERT_TRUE(QTest::qWaitFor([&] { return packs.sink.held != nullptr; }, test::kHangMilliseconds));
    }
    EXPECT_EQ(bar->isRowShown(), c.shown);
    EXPECT_EQ(bar->button()->options().title, c.title);
    EXPECT_EQ(bar->button()->isEnabled(), c.enabled);
    if (!c.shown) {
      EXPECT_EQ(bar->height(), 0);
    }
    if (c.phase == BarPhase::downloading) packs.service->cancelDownload();
    if (c.phase == BarPhase::importing) packs.sink.held->finish();
    // The install has to be over before the window goes and the next row builds another service.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return packs.service->phase() != BarPhase::downloading && packs.service->phase() != BarPhase::importing;
        },
        test::kHangMilliseconds));
    window.reset();
  }
}

TEST_F(DownloadBar, EachAppearanceAsksForThePackEvenWhenNothingShows) {
  packs.make();
  show();
  // Nothing is on offer here, so the row stays hidden, but showing the widget must still have
  // asked once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.fetches == 1; }, test::kHangMilliseconds));
  EXPECT_FALSE(bar->isRowShown());
  // Hides and shows the whole widget, which is separate from isRowShown(). The count must go from
  // 1 to 2.
  bar->hide();
  bar->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.fetches == 2; }, test::kHangMilliseconds));
}

TEST_F(DownloadBar, ADownloadStartedElsewhereShowsWithoutAPackOnOffer) {
  packs.downloadStalls = true;
  packs.offer(starterZip());
  packs.make();
  show();
  reach(BarPhase::downloading);
  packs.offered.reset();  // the back end stops offering it
  ASSERT_TRUE(awaitTask(packs.service->checkAvailability()).succeeded());
  EXPECT_EQ(packs.service->availablePack(), std::nullopt);
  // With the offer gone, only the running download keeps the row up, so it must disappear once
  // cancelling has brought the phase back to idle.
  EXPECT_TRUE(bar->isRowShown());
  EXPECT_EQ(bar->button()->options().title, QStringLiteral("Downloading\u2026"));
  packs.service->cancelDownload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.service->phase() == BarPhase::idle; }, test::kHangMilliseconds));
  EXPECT_FALSE(bar->isRowShown());
}

TEST_F(DownloadBar, PressingTheButtonInstallsAgainEvenWhenCurrent) {
  packs.offer(starterZip());
  packs.folders.defaults->setValue(QStringLiteral("VornAssetPackInstalledVersion"), 7);
  packs.make();
  show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isRowShown(); }, test::kHangMilliseconds));
  ASSERT_EQ(bar->button()->options().title, QStringLiteral("Re-download"));
  QTest::mouseClick(bar->button(), Qt::LeftButton, {}, bar->button()->rect().center());
  // An installed version does not stop the press: the sink must really be called, not just the
  // phase changed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.sink.calls.size() == 1; }, test::kHangMilliseconds));
  ASSERT_TRUE(QTest::qWaitFor([&] { return packs.service->phase() == BarPhase::idle; }, test::kHangMilliseconds));
  EXPECT_EQ(packs.service->notice()->kind, VornFoundation::Surface::FeedbackKind::success);
  EXPECT_TRUE(bar->button()->isEnabled());
}

}  // namespace
}  // namespace vorn::test
