/*
 * Checks the widgets that show cloud sync: the overlay with its meter, figure rows, countdown and
 * buttons, and the toolbar glyph that opens it. A presentation value carries the data into the
 * overlay, and the clock is a function handed in by the test, so times are exact. The glyph
 * instead listens to a source, and replacing the source's value is enough to update both the glyph
 * and an open overlay. Expected texts are mostly read back from labels by object name.
 */
#include "cloud/views/CloudSyncOverlay.h"
#include "cloud/views/CloudSyncStatusView.h"
#include "cloud/views/CloudViewPieces.h"
#include "cloud/views/QuotaMeterBar.h"
#include "design/controls/ActionButton.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/MeterBar.h"
#include "design/tokens/Palette.h"
#include "media/HardwareProfile.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using Action = CloudSyncOverlayModel::Action;

constexpr std::int64_t kSyncGB = 1000LL * 1000 * 1000;
// A fixed present that the overlays get through their clock function, so ages in the expected
// texts do not depend on when the test runs.
const QDateTime kSyncNow = QDateTime(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC);

// A presentation source the test changes by hand.
class ManualPresentationSource final : public CloudSyncPresentationSource {
 public:
  CloudSyncPresentation value;
  CloudSyncPresentation presentation() const override { return value; }
  // Stores the value before the signal goes out, so that a listener which asks presentation() in
  // answer to changed() gets the new one. Writing to value directly would notify nobody.
  void set(CloudSyncPresentation next) {
    value = std::move(next);
    Q_EMIT changed();
  }
};

// Matches by object name; a null name matches all labels below root, which the legend check uses
// since it needs the text of all of them.
QStringList texts(const QWidget* root, const QString& name) {
  QStringList out;
  for (const QLabel* label : root->findChildren<QLabel*>(name)) out << label->text();
  return out;
}

// The figure rows as "label = value".
QStringList figureRows(const QWidget* root) {
  // A value is looked up below the label's parent, so a row needs a parent of its own: with a
  // shared one, both labels would be paired with the first value. A row without a value label
  // gives an empty right side.
  QStringList out;
  for (const QLabel* label : root->findChildren<QLabel*>(QStringLiteral("editor.cloud-overlay.figure-label"))) {
    const auto* value = label->parentWidget()->findChild<QLabel*>(QStringLiteral("editor.cloud-overlay.figure-value"));
    out << label->text() + QStringLiteral(" = ") + (value ? value->text() : QString());
  }
  return out;
}

QStringList buttonTitles(const QList<VornFoundation::ActionButton*>& buttons) {
  QStringList out;
  for (const auto* button : buttons) out << button->options().title;
  return out;
}

TEST(CloudSyncOverlayView, StorageSharesAndTheFullAccount) {
  struct Case {
    const char* name;
    std::int64_t account;
    QuotaMeterBar::Widths widths;  // on a 100-point track
    bool isOver;
    bool legend;
    QString usage;
  };
  // With a 10 GB limit and a 2 GB project, the project's share is 20 points. The others take
  // account minus project: 6 - 2 = 4 GB gives 40. For 12 GB the other 10 GB would need 100 points,
  // but just 80 remain on the track. An account figure of 1 GB, smaller than the project, gives 0
  // and not a negative width.
  const QList<Case> cases = {
      {"room left", 6 * kSyncGB, {20, 0, 40}, false, true, QStringLiteral("6 GB of 10 GB")},
      {"over the limit", 12 * kSyncGB, {20, 0, 80}, true, false, QStringLiteral("12 GB of 10 GB")},
      {"project larger than account", kSyncGB, {20, 0, 0}, false, true, QStringLiteral("1 GB of 10 GB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudSyncPresentation p;
    p.state = SyncState::idle;
    p.storageLimitBytes = 10 * kSyncGB;
    p.projectBytesUsed = 2 * kSyncGB;
    p.accountBytesUsed = c.account;
    CloudSyncOverlay overlay(p, p.state, [] { return kSyncNow; });
    const auto* meter = overlay.findChild<QuotaMeterBar*>(QStringLiteral("editor.cloud-overlay.account-meter"));
    ASSERT_NE(meter, nullptr);
    const QuotaMeterBar::Widths widths = QuotaMeterBar::segmentWidths(meter->options(), 100);
    EXPECT_NEAR(widths.used, c.widths.used, 1e-9);
    EXPECT_NEAR(widths.incoming, c.widths.incoming, 1e-9);
    EXPECT_NEAR(widths.others, c.widths.others, 1e-9);
    EXPECT_EQ(meter->options().isOver, c.isOver);
    EXPECT_EQ(overlay.findChild<QWidget*>(QStringLiteral("editor.cloud-overlay.meter-legend")) != nullptr, c.legend);
    EXPECT_EQ(figureRows(&overlay),
              (QStringList{QStringLiteral("This project = 2 GB"), QStringLiteral("Your cloud = ") + c.usage}));
    // The full account's usage turns amber and loses its muted type.
    const QLabel* usage = overlay.findChildren<QLabel*>(QStringLiteral("editor.cloud-overlay.figure-value")).last();
    EXPECT_EQ(usage->palette().color(QPalette::WindowText), c.isOver ? Palette::warning() : Palette::textTertiary());
    EXPECT_EQ(usage->font().weight(), c.isOver ? QFont::Medium : QFont::Normal);
  }
  // Without a limit there is no meter and usage reads "used".
  CloudSyncPresentation unlimited;
  unlimited.state = SyncState::idle;
  // Zero is a known figure and gets its row; the project's own bytes are left unset, so This
  // project has no row.
  unlimited.accountBytesUsed = 0;
  CloudSyncOverlay overlay(unlimited, unlimited.state, [] { return kSyncNow; });
  EXPECT_EQ(overlay.findChild<QuotaMeterBar*>(), nullptr);
  EXPECT_EQ(figureRows(&overlay), QStringList{QStringLiteral("Your cloud = 0 KB used")});
}

TEST(CloudSyncOverlayView, HeaderDetailTexts) {
  using Detail = CloudSyncOverlayModel::Detail;
  using Kind = Detail::Kind;
  struct Case {
    const char* name;
    Detail detail;
    std::optional<SyncState> state;
    std::optional<double> upload;
    std::optional<double> move;
    int attempt;
    std::optional<QDateTime> lastSynced;
    std::optional<QString> expected;
  };
  // Percentages are rounded and cut to 0 to 100. With a state present, the missing upload fraction
  // is not replaced by the move's 0.5; without a state, the move's 0.42 gives 42%. A sync 120
  // seconds back reads 2 minutes ago, and one stamped 599 seconds ahead is pulled back to the
  // present.
  const QList<Case> cases = {
      {"phrase", Detail::text("locked"), SyncState::idle, {}, {}, 0, {}, QStringLiteral("locked")},
      {"0.004", Detail::of(Kind::uploadPercent), SyncState::syncing, 0.004, {}, 0, {}, QStringLiteral("0%")},
      {"0.005", Detail::of(Kind::uploadPercent), SyncState::syncing, 0.005, {}, 0, {}, QStringLiteral("1%")},
      {"1.7", Detail::of(Kind::uploadPercent), SyncState::syncing, 1.7, {}, 0, {}, QStringLiteral("100%")},
      {"-0.2", Detail::of(Kind::uploadPercent), SyncState::syncing, -0.2, {}, 0, {}, QStringLiteral("0%")},
      {"state without fraction ignores the move",
       Detail::of(Kind::uploadPercent),
       SyncState::syncing,
       {},
       0.5,
       0,
       {},
       std::nullopt},
      {"move", Detail::of(Kind::uploadPercent), std::nullopt, {}, 0.42, 0, {}, QStringLiteral("42%")},
      {"attempt 0", Detail::of(Kind::retryAttempt), SyncState::retrying, {}, {}, 0, {}, std::nullopt},
      {"attempt 3", Detail::of(Kind::retryAttempt), SyncState::retrying, {}, {}, 3, {}, QStringLiteral("attempt 3")},
      {"never synced", Detail::of(Kind::relativeLastSynced), SyncState::idle, {}, {}, 0, {}, std::nullopt},
      {"synced",
       Detail::of(Kind::relativeLastSynced),
       SyncState::idle,
       {},
       {},
       0,
       kSyncNow.addSecs(-120),
       QStringLiteral("2 minutes ago")},
      // The back end that stamped it runs ten minutes ahead of this computer's clock.
      {"stamped ahead of this clock",
       Detail::of(Kind::relativeLastSynced),
       SyncState::idle,
       {},
       {},
       0,
       kSyncNow.addSecs(599),
       QStringLiteral("in 0 seconds")},
      {"none", Detail::of(Kind::none), SyncState::idle, {}, {}, 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudSyncPresentation p;
    p.state = c.state;
    p.uploadFraction = c.upload;
    p.pendingMoveFraction = c.move;
    p.retryAttempt = c.attempt;
    p.lastSyncedAt = c.lastSynced;
    EXPECT_EQ(CloudSyncOverlay::detailText(c.detail, p, kSyncNow), c.expected);
  }
}

// Sync times stamped by a clock ahead of this computer's (the back end's, another computer's) are told as now in every
// row that shows one, never as a moment still to come.
TEST(CloudSyncOverlayView, SyncTimesAheadOfThisClockReadAsNow) {
  const QDateTime ahead = kSyncNow.addSecs(600);
  CloudSyncPresentation retrying;
  retrying.state = SyncState::retrying;
  retrying.lastSyncedAt = ahead;
  CloudSyncOverlay retryingOverlay(retrying, retrying.state, [] { return kSyncNow; });
  EXPECT_TRUE(figureRows(&retryingOverlay).contains(QStringLiteral("Last synced = in 0 seconds")))
      << figureRows(&retryingOverlay).join(QLatin1Char('|')).toStdString();

  CloudSyncPresentation signedOut;
  signedOut.state = SyncState::signedOut;
  signedOut.lastSyncedAt = ahead;
  // This row prints a date rather than an age, so the expected text is made with the same function
  // for the present moment; that keeps the check independent of the date format in use.
  CloudSyncOverlay signedOutOverlay(signedOut, signedOut.state, [] { return kSyncNow; });
  EXPECT_EQ(figureRows(&signedOutOverlay),
            QStringList{QStringLiteral("Last synced = ") + cloudSyncDateText(kSyncNow, kSyncNow)});
  EXPECT_EQ(cloudSyncDateText(ahead, kSyncNow), cloudSyncDateText(kSyncNow, kSyncNow));

  CloudSyncPresentation readOnly;
  readOnly.state = SyncState::idle;
  readOnly.readOnlyHolder = LeaseHolder{QStringLiteral("other"), QStringLiteral("Desk"), kSyncNow.addSecs(90)};
  // The read-only overlay reads this time and not lastSyncedAt, which is left unset here.
  readOnly.lastPushedFromHereAt = ahead;
  CloudSyncOverlay readOnlyOverlay(readOnly, readOnly.state, [] { return kSyncNow; });
  EXPECT_TRUE(
      figureRows(&readOnlyOverlay).contains(QStringLiteral("Last synced from this computer = in 0 seconds")))
      << figureRows(&readOnlyOverlay).join(QLatin1Char('|')).toStdString();
}

// A move has no sync state, hence the nullopt: progress comes from pendingMoveFraction. No limit
// is set, so usage is shown without a total, and 1500 bytes are 1.5 KB in decimal units and round
// up to 2 KB.
TEST(CloudSyncOverlayView, MovingToCloudShowsProgressUsageFootnoteAndStop) {
  CloudSyncPresentation p;
  p.pendingMoveFraction = 0.42;
  p.accountBytesUsed = 1500;
  int stops = 0;
  p.onStopUpload = [&stops] { ++stops; };
  CloudSyncOverlay overlay(p, std::nullopt, [] { return kSyncNow; });
  EXPECT_EQ(texts(&overlay, QStringLiteral("editor.cloud-overlay.title")), QStringList{"Moving to cloud"});
  EXPECT_EQ(overlay.detailText(), QStringLiteral("42%"));
  const auto* bar = overlay.findChild<VornFoundation::Surface::MeterBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_DOUBLE_EQ(bar->options().value, 0.42);
  EXPECT_FALSE(bar->options().indeterminate);
  EXPECT_EQ(figureRows(&overlay), QStringList{QStringLiteral("Your cloud = 2 KB used")});
  ASSERT_NE(overlay.footer(), nullptr);
  EXPECT_EQ(texts(overlay.footer(), QStringLiteral("editor.cloud-overlay.footnote")),
            QStringList{"Stopping leaves the project as it is on this computer."});
  const QList<VornFoundation::ActionButton*> buttons = overlay.footer()->shownButtons();
  ASSERT_EQ(buttonTitles(buttons), QStringList{"Stop"});
  QTest::mouseClick(buttons.first(), Qt::LeftButton, {}, buttons.first()->rect().center());
  EXPECT_EQ(stops, 1);
}

// Without an upload fraction the row says Preparing and the bar runs without a value.
TEST(CloudSyncOverlayView, UploadFiguresPrepareAndCountBytes) {
  CloudSyncPresentation p;
  p.state = SyncState::syncing;
  CloudSyncOverlay preparing(p, p.state, [] { return kSyncNow; });
  EXPECT_EQ(figureRows(&preparing), QStringList{QStringLiteral("Uploading = Preparing\u2026")});
  EXPECT_TRUE(preparing.findChild<VornFoundation::Surface::MeterBar*>()->options().indeterminate);

  p.uploadFraction = 0.25;
  p.uploadedBytes = 1000000;
  p.totalUploadBytes = 4000000;
  p.projectBytesUsed = 2000000;
  p.accountBytesUsed = 5000000;
  p.storageLimitBytes = 10000000;
  CloudSyncOverlay uploading(p, p.state, [] { return kSyncNow; });
  // Once it lands, the project holds its present 2 MB plus the whole 4 MB upload. The meter counts
  // just what is still to come as incoming: 4 - 1 = 3 MB of a 10 MB limit is 0.3.
  EXPECT_EQ(figureRows(&uploading), (QStringList{QStringLiteral("Uploading = 1 MB of 4 MB"),
                                                 QStringLiteral("This project, once it lands = 6 MB")}));
  const auto* meter = uploading.findChild<QuotaMeterBar*>();
  ASSERT_NE(meter, nullptr);
  EXPECT_NEAR(meter->options().incomingFraction, 0.3, 1e-9);
  EXPECT_EQ(texts(uploading.findChild<QWidget*>(QStringLiteral("editor.cloud-overlay.meter-legend")), QString()),
            (QStringList{"This project", "Uploading", "Other projects"}));
}

TEST(CloudSyncOverlayView, RetryCountdownFollowsTheClockEverySecond) {
  // The overlay's clock returns this variable, so time passes only when the test moves it; timer
  // ticks that happen in between repeat the same text. Declared before the window, it outlives the
  // overlay that reads it.
  QDateTime now = kSyncNow;
  CloudSyncPresentation p;
  p.state = SyncState::retrying;
  // 61 seconds read as 1:01. One second later 60 are left, 1:00, and after 60 more none, when the
  // text changes to any moment now instead of 0:00.
  p.nextRetryAt = kSyncNow.addSecs(61);
  p.retryAttempt = 2;
  p.pendingUploadBytes = 0;
  QWidget window;
  auto* overlay = new CloudSyncOverlay(
      p, p.state, [&now] { return now; }, &window);
  window.show();
  // The timer runs while the row is visible, so the window has to be on screen before the timer is
  // checked, and hiding it stops the ticks.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* row = overlay->findChild<CloudRetryCountdownRow*>(QStringLiteral("editor.cloud-overlay.retry-countdown"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->shownText(), QStringLiteral("in 1:01"));
  EXPECT_TRUE(row->timer()->isActive());
  EXPECT_EQ(row->timer()->interval(), 1000);
  now = now.addSecs(1);
  row->tick();
  EXPECT_EQ(row->shownText(), QStringLiteral("in 1:00"));
  now = now.addSecs(60);
  row->tick();
  EXPECT_EQ(row->shownText(), QStringLiteral("any moment now"));
  window.hide();
  EXPECT_FALSE(row->timer()->isActive());

  // 95.2 seconds are rounded up to 96, which is 1:36. Rounding down would reach zero before the
  // retry is due.
  EXPECT_EQ(CloudRetryCountdownRow::countdownText(kSyncNow.addMSecs(95200), kSyncNow), QStringLiteral("in 1:36"));
  // Without a deadline there is no countdown row, and other states run no timer.
  p.nextRetryAt.reset();
  CloudSyncOverlay noDeadline(p, p.state, [] { return kSyncNow; });
  EXPECT_EQ(noDeadline.findChild<CloudRetryCountdownRow*>(), nullptr);
}

TEST(CloudSyncOverlayView, TwoButtonsStackInANarrowPopupWithTheMainOneFirst) {
  const CloudSyncOverlayModel model = CloudSyncOverlayModel::forState(SyncState::offlinePending, true);
  QList<Action> performed;
  // Side by side the main button stands last, at the trailing end; stacked it comes first. The
  // footer picks between the two by its width, so resizing is all the test does to switch it.
  CloudSyncOverlayFooter footer(model, [&performed](Action action) { performed << action; });
  footer.resize(256, footer.sizeHint().height());
  footer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&footer));
  EXPECT_FALSE(footer.isStacked());
  EXPECT_EQ(buttonTitles(footer.shownButtons()), (QStringList{"Remove from Cloud\u2026", "Try Now"}));
  footer.resize(90, 60);
  ASSERT_TRUE(footer.isStacked());
  const QList<VornFoundation::ActionButton*> stacked = footer.shownButtons();
  EXPECT_EQ(buttonTitles(stacked), (QStringList{"Try Now", "Remove from Cloud\u2026"}));
  for (const auto* button : stacked) EXPECT_TRUE(button->options().fillWidth);
  // Offline's main button is the only one drawn disabled.
  EXPECT_FALSE(stacked[0]->isEnabled());
  EXPECT_TRUE(stacked[1]->isEnabled());
  // The second button is now Remove, and the click must report that action: the swap moves the
  // buttons together with what they do.
  QTest::mouseClick(stacked[1], Qt::LeftButton, {}, stacked[1]->rect().center());
  EXPECT_EQ(performed, QList<Action>{Action::deleteFromCloud});
  footer.resize(256, 60);
  EXPECT_FALSE(footer.isStacked());

  // In the 280-point panel the two long labels of a cloud copy out of step do not fit side by side.
  CloudSyncPresentation diverged;
  diverged.state = SyncState::failed(SyncFailure::diverged());
  // This overlay is never shown, so the footer must have its width and its stacking settled by
  // construction.
  CloudSyncOverlay overlay(diverged, diverged.state, [] { return kSyncNow; });
  ASSERT_NE(overlay.footer(), nullptr);
  EXPECT_TRUE(overlay.footer()->isStacked());
  EXPECT_EQ(buttonTitles(overlay.footer()->shownButtons()), (QStringList{"Replace Cloud Copy…", "Remove from Cloud…"}));
}

TEST(CloudSyncOverlayView, ShowingAsksForTheAccountFiguresAndButtonsFollowTheOverlaysState) {
  int refreshes = 0;
  QStringList revealed;
  CloudSyncPresentation p;
  p.state = SyncState::failed(SyncFailure::missingFile(QStringLiteral("media/clip.mov")));
  // A coroutine that finishes without waiting, so the count is up to date as soon as the call
  // returns.
  p.onRefreshAccount = [&refreshes]() -> QCoro::Task<void> {
    ++refreshes;
    co_return;
  };
  p.onRevealMissingFile = [&revealed](const QString& path) { revealed << path; };
  QWidget window;
  auto* overlay = new CloudSyncOverlay(
      p, p.state, [] { return kSyncNow; }, &window);
  // Building the overlay asks for nothing; the request goes out once it is shown.
  EXPECT_EQ(refreshes, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(refreshes, 1);
  overlay->perform(Action::revealInFinder);
  EXPECT_EQ(revealed, QStringList{"media/clip.mov"});
  // The state moved on: the same button now does nothing, and the footer follows the new model.
  overlay->setPresentation(p, SyncState::retrying);
  // p still holds the missing-file failure and its callback. The state passed beside it is what
  // perform looks at, so the press finds no path to reveal.
  overlay->perform(Action::revealInFinder);
  EXPECT_EQ(revealed.size(), 1);
  EXPECT_EQ(buttonTitles(overlay->footer()->shownButtons()), (QStringList{"Remove from Cloud\u2026", "Try Now"}));
}

// A glyph in a window whose content is a popup portal container, as in the editor window.
class CloudSyncStatusViewTest : public ::testing::Test {
 protected:
  // The profile is shared by the whole process, so the critical level set here would also reach
  // later tests if TearDown did not put it back to nominal.
  void SetUp() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
    window.resize(500, 400);
    auto* content = new QWidget;
    glyph = new CloudSyncStatusView(
        &source, [] { return kSyncNow; }, content);
    // At x 400 and 34 points wide, the glyph ends at 434, which leaves room to its left for a
    // 280-point overlay with its right edge on the same line.
    glyph->move(400, 8);
    container = new VornFoundation::PopupPortalContainer(portal, content, &window);
    container->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }

  void click() { QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center()); }
  // The portal's layer deletes a closed popup's content later.
  CloudSyncOverlay* shownOverlay() const {
    // No event loop runs between the steps of a test, so the delayed deletion is carried out here;
    // without it a closed overlay would still be found. Returns null when none is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<CloudSyncOverlay*>();
  }

  // Members are destroyed from last to first, so the window and the glyph in it go before the
  // source the glyph points to.
  ManualPresentationSource source;
  QWidget window;
  VornFoundation::PopupPortal* portal = new VornFoundation::PopupPortal(&window);
  VornFoundation::PopupPortalContainer* container = nullptr;
  CloudSyncStatusView* glyph = nullptr;
};

TEST_F(CloudSyncStatusViewTest, ALocalProjectAsksToMoveAndOpensNothing) {
  int moves = 0;
  // With neither a state nor a move there is nothing an overlay could show, so the click goes
  // straight to onMoveToCloud.
  CloudSyncPresentation p;
  p.onMoveToCloud = [&moves] { ++moves; };
  source.set(p);
  EXPECT_EQ(glyph->objectName(), QStringLiteral("editor.toolbar.cloud"));
  EXPECT_EQ(glyph->accessibleName(), QStringLiteral("Cloud sync"));
  EXPECT_EQ(glyph->size(), QSize(34, 34));
  EXPECT_EQ(glyph->glyph().systemImage, QStringLiteral("icloud"));
  EXPECT_EQ(cloudSyncTintColor(glyph->glyph().tint), Palette::textQuaternary());
  EXPECT_EQ(glyph->toolTip(), QStringLiteral("Move to Cloud"));
  EXPECT_FALSE(glyph->glyph().showsRing);
  click();
  EXPECT_EQ(moves, 1);
  EXPECT_FALSE(glyph->isOverlayPresented());
  EXPECT_EQ(shownOverlay(), nullptr);
}

TEST_F(CloudSyncStatusViewTest, RingAndTooltipFollowTheProgress) {
  struct Case {
    const char* name;
    std::optional<SyncState> state;
    std::optional<double> upload;
    std::optional<double> move;
    bool ring;
    bool indeterminate;
    QString tooltip;
  };
  // The ring belongs to moving and syncing. Offline keeps an upload fraction of 0.5 and still has
  // no ring and no percentage. Syncing without a fraction makes the ring indeterminate and leaves
  // the percentage out, although the move stands at 0.5. The server's code E503 stays out of the
  // tooltip.
  const QList<Case> cases = {
      {"move at 0.125", std::nullopt, {}, 0.125, true, false, QStringLiteral("Moving to cloud, 13%")},
      {"syncing without fraction", SyncState::syncing, {}, 0.5, true, true, QStringLiteral("Syncing to cloud")},
      {"syncing 0.42", SyncState::syncing, 0.42, {}, true, false, QStringLiteral("Syncing to cloud, 42%")},
      {"syncing 1.7", SyncState::syncing, 1.7, {}, true, false, QStringLiteral("Syncing to cloud, 100%")},
      {"syncing -0.2", SyncState::syncing, -0.2, {}, true, false, QStringLiteral("Syncing to cloud, 0%")},
      {"retrying never rings", SyncState::retrying, 0.5, {}, false, false, QStringLiteral("Waiting to try again")},
      {"over quota", SyncState::overQuota, 0.5, {}, false, false, QStringLiteral("Cloud storage full")},
      {"offline",
       SyncState::offlinePending,
       0.5,
       {},
       false,
       false,
       QStringLiteral("Offline, changes saved on this computer")},
      {"server failure",
       SyncState::failed(SyncFailure::server(QStringLiteral("E503"))),
       {},
       {},
       false,
       false,
       QStringLiteral("Sync failed")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudSyncPresentation p;
    p.state = c.state;
    p.uploadFraction = c.upload;
    p.pendingMoveFraction = c.move;
    // One glyph goes through all the cases, so a ring or percentage left from the case before
    // would be noticed.
    source.set(p);
    EXPECT_EQ(glyph->glyph().showsRing, c.ring);
    EXPECT_EQ(glyph->isRingIndeterminate(), c.indeterminate);
    EXPECT_EQ(glyph->toolTip(), c.tooltip);
    EXPECT_EQ(glyph->accessibilityValue(), c.tooltip);
    // A screen reader hears the state as the button's description: the bus carries no text value of a button.
    EXPECT_EQ(glyph->accessibleDescription(), c.tooltip);
    EXPECT_EQ(glyph->accessibleName(), QStringLiteral("Cloud sync"));
  }
}

TEST_F(CloudSyncStatusViewTest, ClicksOpenAndCloseTheOverlayWhichClosesItselfWhenNothingIsLeft) {
  CloudSyncPresentation p;
  p.pendingMoveFraction = 0.125;
  source.set(p);
  click();
  ASSERT_TRUE(glyph->isOverlayPresented());
  EXPECT_TRUE(glyph->accessibilitySelected());
  ASSERT_NE(shownOverlay(), nullptr);
  EXPECT_EQ(shownOverlay()->model().title, QStringLiteral("Moving to cloud"));
  // Below the glyph, trailing edges aligned.
  const QRect glyphFrame(glyph->mapTo(&window, QPoint()), glyph->size());
  const QRect overlayFrame(shownOverlay()->mapTo(&window, QPoint()), shownOverlay()->size());
  EXPECT_GE(overlayFrame.top(), glyphFrame.bottom());

  // The move finished: the open overlay follows the new state.
  p.pendingMoveFraction.reset();
  p.state = SyncState::idle;
  // No click happens here: set() emits changed(), and the overlay that is already open takes the
  // new model.
  source.set(p);
  ASSERT_NE(shownOverlay(), nullptr);
  EXPECT_EQ(shownOverlay()->model().title, QStringLiteral("Synced"));
  click();
  EXPECT_FALSE(glyph->isOverlayPresented());
  EXPECT_FALSE(glyph->accessibilitySelected());
  EXPECT_EQ(shownOverlay(), nullptr);

  // Opened again so that the next step closes it from the data side and not by a click.
  click();
  ASSERT_TRUE(glyph->isOverlayPresented());
  // The project left the cloud: the overlay closes without a click and the glyph offers the move again.
  source.set(CloudSyncPresentation{});
  EXPECT_FALSE(glyph->isOverlayPresented());
  EXPECT_EQ(shownOverlay(), nullptr);
  EXPECT_EQ(glyph->toolTip(), QStringLiteral("Move to Cloud"));
}

}  // namespace
}  // namespace vorn
