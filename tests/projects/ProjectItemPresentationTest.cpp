/*
 * Checks the texts, colours, timings and thumbnail handling behind project cards and rows without
 * showing a window. Most tests walk a table of cases, build inputs with itemInputs, adjust them
 * and compare the ProjectItemPresentation results with literal values. The thumbnail task gets a
 * fake loader that stores its completion callbacks, so the test decides when and in what order
 * loads finish. The entry effect is moved by setting its animation's current time, so nothing here
 * waits on a real clock.
 */
#include "ProjectItemFixtures.h"

#include "design/tokens/Palette.h"
#include "projects/ProjectItemEntryEffect.h"

#include <QSequentialAnimationGroup>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = ProjectCloudBadge::Kind;
using test::itemInputs;
using test::leaseNamed;
namespace Item = ProjectItemPresentation;

// Percentages are rounded to the nearest whole number: 0.125 is exactly 12.5 % and must read 13,
// so cutting off the fraction would fail. A local project gives no text at all rather than an
// empty one, which lets the longer value string leave that part out.
TEST(ProjectItemPresentationTest, BadgeTexts) {
  struct Case {
    ProjectCloudBadge badge;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {ProjectCloudBadge::of(Kind::syncing, 0.125), QStringLiteral("syncing 13%")},
      {ProjectCloudBadge::of(Kind::syncing, 1.0), QStringLiteral("syncing 100%")},
      {ProjectCloudBadge::of(Kind::syncing, 0), QStringLiteral("syncing 0%")},
      {ProjectCloudBadge::of(Kind::downloading, 0.5), QStringLiteral("downloading 50%")},
      {ProjectCloudBadge::of(Kind::local), std::nullopt},
      {ProjectCloudBadge::of(Kind::synced), QStringLiteral("synced to cloud")},
      {ProjectCloudBadge::of(Kind::offlinePending), QStringLiteral("offline, changes pending")},
      {ProjectCloudBadge::of(Kind::overQuota), QStringLiteral("cloud full, sync paused")},
      {ProjectCloudBadge::of(Kind::failed), QStringLiteral("sync failed")},
      {ProjectCloudBadge::of(Kind::notDownloaded), QStringLiteral("in cloud, not downloaded to this computer")},
      {ProjectCloudBadge::of(Kind::downloadFailed), QStringLiteral("download failed")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Item::badgeAccessibilityText(c.badge), c.text) << static_cast<int>(c.badge.kind);
  }
}

// The value joins its parts with commas: date, resolution, aspect ratio, badge text if there is
// one, then the opening or lease note. A local badge adds nothing, so "opening" directly follows
// "16:9". A lease whose name is just spaces reads "open on another computer". While downloading,
// the label still says Download but the hint points to the action that cancels.
TEST(ProjectItemPresentationTest, LabelValueAndHint) {
  QStringList calls;
  struct Case {
    const char* what;
    ProjectCloudBadge badge;
    bool cloudOnly;
    bool opening;
    std::optional<QString> leaseName;
    const char* label;
    const char* value;
    const char* hint;
  };
  const Case cases[] = {
      {"synced", ProjectCloudBadge::of(Kind::synced), false, false, std::nullopt, "Open Harbour Film",
       "MAR 05, 1920 × 1080, 16:9, synced to cloud", "Opens this project"},
      {"local and opening", ProjectCloudBadge::of(Kind::local), false, true, std::nullopt, "Open Harbour Film",
       "MAR 05, 1920 × 1080, 16:9, opening", "Opens this project"},
      {"cloud-only with a blank lease", ProjectCloudBadge::of(Kind::notDownloaded), true, false, QStringLiteral("  "),
       "Download Harbour Film",
       "MAR 05, 1920 × 1080, 16:9, in cloud, not downloaded to this computer, open on another computer",
       "Downloads this project to this computer"},
      {"cloud-only downloading", ProjectCloudBadge::of(Kind::downloading, 0.25), true, false, std::nullopt,
       "Download Harbour Film", "MAR 05, 1920 × 1080, 16:9, downloading 25%",
       "Already downloading. Use Stop Downloading to cancel."},
  };
  for (const Case& c : cases) {
    ProjectItemInputs item = itemInputs(&calls, c.badge, c.cloudOnly);
    item.isOpening = c.opening;
    // Inputs from itemInputs have `remote` set just for cloud-only projects, so a case in this
    // table that names a lease must also set cloudOnly.
    if (c.leaseName) item.project.remote->lease = leaseNamed(*c.leaseName);
    // The expected strings hold the multiplication sign, which takes several bytes in UTF-8, so
    // they are decoded with fromUtf8 and not as Latin-1.
    EXPECT_EQ(Item::label(item), QString::fromUtf8(c.label)) << c.what;
    EXPECT_EQ(Item::value(item, c.badge), QString::fromUtf8(c.value)) << c.what;
    EXPECT_EQ(Item::hint(item, c.badge), QString::fromUtf8(c.hint)) << c.what;
  }
}

TEST(ProjectItemPresentationTest, ActionsOfLocalAndCloudOnlyProjects) {
  QStringList calls;
  const ProjectItemInputs local = itemInputs(&calls, ProjectCloudBadge::of(Kind::local));
  // The prefix tells cards from rows: the identifier is the prefix, the action's name and the
  // upper-case project ID, so the same project can appear in both views under different
  // identifiers.
  const auto localCloud = Item::cloudContext(local, local.badge(), QStringLiteral("project-card-"));
  EXPECT_EQ(Item::actionNames(local, localCloud),
            (QStringList{"Move to Cloud", "Rename Project", "Reveal in File Manager", "Delete Project"}));
  EXPECT_EQ(localCloud.moveToCloudAccessibilityIdentifier,
            QStringLiteral("project-card-move-to-cloud-") + test::kItemIDText);

  // Without a local copy the rename, reveal and delete actions disappear, and a running download
  // offers Stop Downloading in place of Download.
  const ProjectItemInputs cloudOnly = itemInputs(&calls, ProjectCloudBadge::of(Kind::downloading, 0.3), true);
  const auto cloud = Item::cloudContext(cloudOnly, cloudOnly.badge(), QStringLiteral("project-row-"));
  EXPECT_FALSE(cloud.isDownloaded);
  EXPECT_EQ(Item::actionNames(cloudOnly, cloud), (QStringList{"Stop Downloading", "Remove from Cloud"}));
  EXPECT_EQ(cloud.downloadAccessibilityIdentifier, QStringLiteral("project-row-download-") + test::kItemIDText);

  // performAction answers whether the name is among the actions offered for these inputs. Delete
  // Project is refused for the cloud-only project even though its onDelete callback is set. Both
  // inputs record into `calls`, so the final comparison also proves that the refused action ran
  // nothing.
  EXPECT_TRUE(Item::performAction(cloudOnly, cloud, QStringLiteral("Stop Downloading")));
  EXPECT_FALSE(Item::performAction(cloudOnly, cloud, QStringLiteral("Delete Project")));
  EXPECT_TRUE(Item::performAction(local, localCloud, QStringLiteral("Reveal in File Manager")));
  EXPECT_EQ(calls, (QStringList{"cancel-download", "reveal"}));
}

// The first part of the status changes with the project's state, while the resolution and ratio
// stay. A lease takes the place of the date or of "In cloud", with spaces around its name trimmed:
// " Studio " gives "Open on Studio". Syncing, failed and over-quota badges put their own text
// there. A 0 × 0 frame must give the ratio 1:1, since reducing it like a normal size would divide
// by zero.
TEST(ProjectItemPresentationTest, RowStatusTexts) {
  QStringList calls;
  struct Case {
    const char* what;
    ProjectCloudBadge badge;
    bool cloudOnly;
    std::optional<QString> leaseName;
    ProjectResolution resolution;
    const char* text;
    QColor color;
  };
  const QColor secondary = Palette::textSecondary();
  const Case cases[] = {
      {"syncing",
       ProjectCloudBadge::of(Kind::syncing, 0.5),
       false,
       std::nullopt,
       {1920, 1080},
       "Syncing 50% · 1920 × 1080 · 16:9",
       secondary},
      {"local without lease",
       ProjectCloudBadge::of(Kind::local),
       false,
       std::nullopt,
       {1920, 1080},
       "MAR 05 · 1920 × 1080 · 16:9",
       secondary},
      {"local with lease",
       ProjectCloudBadge::of(Kind::synced),
       false,
       QStringLiteral(" Studio "),
       {1920, 1080},
       "Open on Studio · 1920 × 1080 · 16:9",
       secondary},
      {"in cloud",
       ProjectCloudBadge::of(Kind::notDownloaded),
       true,
       std::nullopt,
       {1920, 1080},
       "In cloud · 1920 × 1080 · 16:9",
       secondary},
      {"in cloud, blank lease",
       ProjectCloudBadge::of(Kind::notDownloaded),
       true,
       QStringLiteral("   "),
       {1920, 1080},
       "Open on another computer · 1920 × 1080 · 16:9",
       secondary},
      {"sync failed",
       ProjectCloudBadge::of(Kind::failed),
       false,
       std::nullopt,
       {1920, 1080},
       "Sync failed · 1920 × 1080 · 16:9",
       Palette::danger()},
      {"download failed",
       ProjectCloudBadge::of(Kind::downloadFailed),
       true,
       std::nullopt,
       {1920, 1080},
       "Download failed · 1920 × 1080 · 16:9",
       Palette::danger()},
      {"over quota",
       ProjectCloudBadge::of(Kind::overQuota),
       false,
       std::nullopt,
       {1920, 1080},
       "Cloud full · 1920 × 1080 · 16:9",
       Palette::warning()},
      {"empty frame",
       ProjectCloudBadge::of(Kind::local),
       false,
       std::nullopt,
       {0, 0},
       "MAR 05 · 0 × 0 · 1:1",
       secondary},
  };
  for (const Case& c : cases) {
    ProjectItemInputs item = itemInputs(&calls, c.badge, c.cloudOnly);
    item.project.resolution = c.resolution;
    if (c.leaseName) {
      // A local project from itemInputs has no remote summary to carry a lease, so one is created
      // first; a cloud-only project keeps the one it has.
      if (!item.project.remote) item.project.remote = RemoteProjectSummary{};
      item.project.remote->lease = test::leaseNamed(*c.leaseName);
    }
    EXPECT_EQ(Item::rowStatusText(item, c.badge), QString::fromUtf8(c.text)) << c.what;
    // The colour comes from the badge alone, so a lease changes the text but leaves the colour as
    // it was.
    EXPECT_EQ(Item::rowStatusColor(c.badge), c.color) << c.what;
  }
}

TEST(ProjectItemPresentationTest, AnimationTimings) {
  // The time is 0.15 s scaled by the intensity, with a floor of 0.05 s: 0.35 gives 0.0525, while
  // 0.2 would give 0.03 and is raised to 0.05. Zero intensity skips the floor and gives 0.0001, a
  // tiny time that is still above zero.
  const std::pair<double, double> opening[] = {{1.0, 0.15}, {0.35, 0.0525}, {0.2, 0.05}, {0.0, 0.0001}};
  for (const auto& [intensity, seconds] : opening) {
    EXPECT_DOUBLE_EQ(Item::openingAnimationSeconds(intensity), seconds) << intensity;
  }
  // Each step adds 0.045 s up to index 7, so 3 gives 0.135 and both 7 and 40 give 0.315. Without
  // the cap, items far down a long list would appear late. A negative index counts as 0.
  const std::pair<int, double> delays[] = {{0, 0.0}, {3, 0.135}, {7, 0.315}, {40, 0.315}, {-2, 0.0}};
  for (const auto& [index, seconds] : delays) EXPECT_NEAR(Item::entryDelaySeconds(index), seconds, 1e-12) << index;
  // Progress 0 is the hidden look and 1 the resting look. The resting values are compared exactly,
  // because any remainder would leave the item slightly faded, scaled or shifted after the
  // animation.
  const auto hidden = Item::entryLook(0);
  EXPECT_EQ(hidden.opacity, 0);
  EXPECT_DOUBLE_EQ(hidden.scale, 0.9);
  EXPECT_EQ(hidden.offsetY, 10);
  const auto shown = Item::entryLook(1);
  EXPECT_EQ(shown.opacity, 1);
  EXPECT_EQ(shown.scale, 1);
  EXPECT_EQ(shown.offsetY, 0);
}

TEST(ProjectItemPresentationTest, ThumbnailTaskLoadsPerIdentityAndDropsSupersededResults) {
  // Holds the identity and the completion callback of each load in the order they were requested.
  // No load finishes until the test calls its callback.
  std::vector<std::pair<QString, std::function<void(QImage)>>> loads;
  ProjectItemThumbnailTask task([&loads](const ProjectStub& project, std::function<void(QImage)> done) {
    loads.emplace_back(project.thumbnailIdentity(), std::move(done));
  });
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  QImage blue(4, 4, QImage::Format_RGB32);
  blue.fill(Qt::blue);

  ProjectStub first;
  first.url = QUrl::fromLocalFile(QStringLiteral("/p/A.vornproj"));
  first.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/p/A.vornproj/thumbnail.jpg"));
  task.update(first);
  ProjectStub renamed = first;
  renamed.name = QStringLiteral("Renamed");
  task.update(renamed);
  ASSERT_EQ(loads.size(), 1u);  // same identity: no second load

  // `first` has no fingerprint, so adding one changes the identity although both URLs stay the
  // same, and a second load starts.
  ProjectStub refreshed = first;
  refreshed.thumbnailFingerprint = ProjectThumbnailFingerprint{QDateTime::currentDateTimeUtc(), 10};
  task.update(refreshed);
  ASSERT_EQ(loads.size(), 2u);
  // The newer load answers first and the older one after it. If the task took whichever result
  // came last, the outdated red picture would replace the blue one.
  loads[1].second(blue);
  loads[0].second(red);  // superseded: dropped
  EXPECT_EQ(task.image(), blue);

  // A load that ends with nothing clears the image shown before.
  ProjectStub none;
  task.update(none);
  ASSERT_EQ(loads.size(), 3u);
  loads[2].second(QImage());
  EXPECT_TRUE(task.image().isNull());

  // A new thumbnail of the same project keeps the old picture until it arrives; an item handed to another
  // project drops the previous project's picture at once.
  ProjectStub withPicture = first;
  // The library ID tells the task whether two stubs are the same project. Version 5 UUIDs are
  // computed from the name, so "A" and "B" give distinct values that stay the same on every run.
  withPicture.libraryID = ProjectStub::LibraryID::make(QUuid::createUuidV5(QUuid(), QStringLiteral("A")), first.url);
  task.update(withPicture);
  // Answers the load that the update just above started, so red is the picture on display for the
  // next two steps.
  loads.back().second(red);
  ProjectStub newVersion = withPicture;
  newVersion.thumbnailFingerprint = ProjectThumbnailFingerprint{QDateTime::currentDateTimeUtc(), 20};
  task.update(newVersion);
  EXPECT_EQ(task.image(), red);
  ProjectStub other;
  other.url = QUrl::fromLocalFile(QStringLiteral("/p/B.vornproj"));
  other.libraryID = ProjectStub::LibraryID::make(QUuid::createUuidV5(QUuid(), QStringLiteral("B")), other.url);
  other.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/p/B.vornproj/thumbnail.jpg"));
  // The load for B has not been answered, so an empty image here shows that the switch itself
  // cleared A's picture.
  task.update(other);
  EXPECT_TRUE(task.image().isNull());
}

TEST(ProjectItemPresentationTest, EntryEffectWaitsForItsDelayThenEasesIn) {
  struct Case {
    int index;
    int delayMilliseconds;
  };
  // The same steps as entryDelaySeconds in milliseconds: 45 per index, capped at 315 from index 7
  // on.
  const Case cases[] = {{0, 0}, {3, 135}, {7, 315}, {40, 315}};
  for (const Case& c : cases) {
    ProjectItemEntryEffect effect(c.index, false);
    EXPECT_EQ(effect.look().opacity, 0) << c.index;
    effect.setShown(true);
    QSequentialAnimationGroup* group = effect.animation();
    // The group is the delay followed by a 220 ms ease, so index 3 lasts 135 + 220 = 355 ms.
    EXPECT_EQ(group->duration(), c.delayMilliseconds + 220) << c.index;
    // At the very end of the delay the item must still look hidden; any change here would mean
    // that the ease overlaps the wait.
    group->setCurrentTime(c.delayMilliseconds);
    EXPECT_EQ(effect.look().opacity, 0) << c.index;
    EXPECT_DOUBLE_EQ(effect.look().scale, 0.9) << c.index;
    group->setCurrentTime(c.delayMilliseconds + 110);
    EXPECT_GT(effect.look().opacity, 0.5) << c.index;  // eases out: past half way at half time
    EXPECT_LT(effect.look().opacity, 1) << c.index;
    group->setCurrentTime(group->duration());
    EXPECT_EQ(effect.look().opacity, 1) << c.index;
    EXPECT_EQ(effect.look().offsetY, 0) << c.index;

    // Hiding again runs the same delay back to the hidden look.
    effect.setShown(false);
    // `group` was fetched before hiding, so setShown has to reuse the same animation group in both
    // directions.
    group->setCurrentTime(group->duration());
    EXPECT_EQ(effect.look().opacity, 0) << c.index;
    EXPECT_EQ(effect.look().offsetY, 10) << c.index;
  }
}

}  // namespace
}  // namespace vorn
