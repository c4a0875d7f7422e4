#include "editor/FrameEnginePreviewService.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A timeline of one two-second video clip.
Timeline oneVideoClip() {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = QUuid::createUuid();
  clip.mediaKind = CardKind::video;
  clip.duration = 2;
  clip.sourceDuration = 2;
  Track track;
  track.id = QUuid::createUuid();
  track.clips = {clip};
  Timeline timeline;
  timeline.tracks = {track};
  return timeline;
}

TEST(FrameEnginePreviewServiceTest, PausedFramesComeFromTheEngineOnTheMainThreadAndStopAtTearDown) {
  FrameEnginePreviewService service(std::shared_ptr<DiskFrameCache>{}, HardwareProfile::shared(),
                                    CacheBudgetCoordinator::shared());
  int tierChanges = 0;
  service.onResolvedTierChanged = [&] { ++tierChanges; };
  service.engine().setQualitySetting(PreviewQualitySetting::automatic());
  service.engine().refreshResolvedTier();
  EXPECT_EQ(tierChanges, 1);

  // An empty timeline has no frames: the answer is no picture, delivered on the main thread.
  Timeline timeline;
  service.swapPlan(timeline, {}, [](const QUuid&) { return std::optional<QUrl>(); });
  bool answered = false;
  service.pausedFrame(0, 0.0, [&](std::optional<QImage> image) {
    EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
    EXPECT_FALSE(image);
    answered = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!answered && timer.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(answered);

  service.tearDown();
  EXPECT_TRUE(service.engine().isTornDown());
  EXPECT_FALSE(service.swapPlan(timeline, {}, [](const QUuid&) { return std::optional<QUrl>(); }));
}

TEST(FrameEnginePreviewServiceTest, TheFirstAssetLookupReachesTheFrameServerEvenForAnUnchangedPlan) {
  FrameEnginePreviewService service(std::shared_ptr<DiskFrameCache>{}, HardwareProfile::shared(),
                                    CacheBudgetCoordinator::shared());
  const Timeline timeline = oneVideoClip();
  const auto lookup = [](const QUuid&) { return std::optional(QUrl::fromLocalFile(QStringLiteral("/media/clip.mov"))); };

  // The editor's first plan is built before it hands over its asset lookup.
  service.updatePlan(timeline, {});
  EXPECT_TRUE(service.swapPlan(timeline, {}, lookup)) << "the plan's sources gained their files";
  EXPECT_FALSE(service.swapPlan(timeline, {}, lookup)) << "nothing changed since";
  service.tearDown();
}

// Before the editor hands over its asset lookup the plan's sources name no files: a still asked for then is none,
// not a black frame that the monitor would lay over the picture its player has.
TEST(FrameEnginePreviewServiceTest, NoStillComesOfAPlanWhoseSourcesNameNoFilesYet) {
  FrameEnginePreviewService service(std::shared_ptr<DiskFrameCache>{}, HardwareProfile::shared(),
                                    CacheBudgetCoordinator::shared());
  const Timeline timeline = oneVideoClip();

  service.updatePlan(timeline, {});
  std::optional<std::optional<QImage>> answer;
  service.pausedFrame(0, 0.5, [&](std::optional<QImage> image) {
    EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
    answer = std::move(image);
  });
  // A bound that only a hang reaches.
  const QDeadlineTimer hang(60'000);
  while (!answer && !hang.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(answer) << "no answer came";
  EXPECT_FALSE(*answer) << "a still of " << answer->value().width() << "x" << answer->value().height()
                        << " came of a plan that names no files";
  service.tearDown();
}

}  // namespace
}  // namespace vorn
