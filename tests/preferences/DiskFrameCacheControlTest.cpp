/*
 * Drives the pane's cache control over a real disk cache in a temporary folder. One frame is
 * stored first, then a cap change and a clear are requested, and each must answer with the bytes
 * left, on the main thread.
 */
#include "preferences/DiskFrameCacheControl.h"

#include "render/frame/DiskFrameCache.h"
#include "render/frame/DiskFrameRawImage.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QImage>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The pane's view of the real cache: the work runs off the main thread and its answer comes back on it.
TEST(DiskFrameCacheControl, AppliesTheCapClearsAndAnswersOnTheMainThread) {
  test::TempDir root;
  auto cache = std::make_shared<DiskFrameCache>(root.path(), 1 << 20, 64 << 20);
  QImage picture(8, 4, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  PersistableRenderFrameKey key;
  key.segmentDigest = QStringLiteral("0f").repeated(32);
  key.fps = 30;
  key.quality = PreviewQuality::quarter;
  key.renderWidth = 8;
  key.renderHeight = 4;
  key.colorSpaceToken = QStringLiteral("m:1:3");
  cache->enqueueWrite(*DiskFrameRawImage::fromImage(picture, key.colorSpaceToken), key, false);
  // The write is only queued, so the total is read after the cache has finished its background
  // work.
  cache->waitForBackgroundWork();
  const std::int64_t stored = cache->totalBytes();
  ASSERT_GT(stored, 0);

  DiskFrameCacheControl control(cache);
  std::optional<std::int64_t> answer;
  bool onMainThread = false;
  const auto record = [&](std::int64_t bytes) {
    answer = bytes;
    onMainThread = QThread::currentThread() == qApp->thread();
  };

  control.setCapBytes(5368709120LL, record);
  // Waiting this way keeps the event loop running, which the answer needs to reach the main
  // thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, test::kHangMilliseconds));
  // The cap of 5 * 1024^3 bytes is far above one small frame, so nothing is evicted and the total
  // stays the same.
  EXPECT_EQ(*answer, stored);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(cache->budget().cap, 5368709120LL);

  // Without the reset the earlier answer would end the next wait at once.
  answer.reset();
  control.clear(record);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(*answer, 0);
  EXPECT_FALSE(cache->image(key));
}

}  // namespace
}  // namespace vorn
