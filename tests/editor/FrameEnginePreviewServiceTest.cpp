#include "editor/FrameEnginePreviewService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(FrameEnginePreviewServiceTest, PausedFramesComeFromTheEngineOnTheMainThreadAndStopAtTearDown) {
  FrameEnginePreviewService service(std::shared_ptr<DiskFrameCache>{});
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

}  // namespace
}  // namespace vorn
