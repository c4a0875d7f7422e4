/*
 * Exercises the preview cache's byte accounting, plan generations, eviction order and budget
 * hooks. Each test fills a cache of its own through two small helpers, so no state passes between
 * tests. Costs follow from render size and tier, which lets a tiny picture count as megabytes.
 */
#include "render/frame/PreviewFrameCache.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The first field is fixed, so keys differ only in frame and tier.
RenderFrameKey key(std::int64_t frame, PreviewQuality quality = PreviewQuality::quarter) { return {7, frame, quality}; }

Image picture() { return Image::constantColor(1, 0, 0).cropped({0, 0, 4, 4}); }

TEST(PreviewFrameCache, CostsComeFromTheRenderSizeAndTier) {
  PreviewFrameCache cache(QSizeF(1920, 1080));
  EXPECT_EQ(cache.byteLimit(), 16 * 1024 * 1024);
  cache.insert(picture(), key(1, PreviewQuality::full), std::nullopt);
  // 1920 × 1080 × 4 bytes; each lower tier halves both sides and so costs a quarter of the one
  // above.
  EXPECT_EQ(cache.currentBytes(), 8294400);
  cache.insert(picture(), key(1, PreviewQuality::full), std::nullopt);  // replaced, counted once
  cache.insert(picture(), key(2, PreviewQuality::half), std::nullopt);
  cache.insert(picture(), key(3, PreviewQuality::quarter), std::nullopt);
  EXPECT_EQ(cache.currentBytes(), 8294400 + 2073600 + 518400);
  // Frames already held are charged anew: half of each side leaves a quarter of the total, 2721600
  // bytes.
  cache.setBaseRenderSize(QSizeF(960, 540));
  EXPECT_EQ(cache.currentBytes(), (8294400 + 2073600 + 518400) / 4);
  // A zero, negative or infinite side is ignored and the last valid size stays in force.
  for (const QSizeF bad : {QSizeF(0, 540), QSizeF(-1, 540), QSizeF(qInf(), 540)}) {
    cache.setBaseRenderSize(bad);
    EXPECT_EQ(cache.currentBytes(), (8294400 + 2073600 + 518400) / 4);
  }
}

TEST(PreviewFrameCache, DropsFramesOfAReplacedPlan) {
  PreviewFrameCache cache(QSizeF(64, 64));
  cache.insert(picture(), key(1), std::nullopt);
  const std::uint64_t generation = cache.beginGeneration();
  EXPECT_EQ(cache.count(), 0);
  // A frame still carrying the previous generation's number must not enter the emptied cache.
  EXPECT_EQ(cache.insert(picture(), key(1), generation - 1), 0);
  EXPECT_EQ(cache.insert(picture(), key(1), generation), 1);
  EXPECT_TRUE(cache.image(key(1)));
}

TEST(PreviewFrameCache, EvictsFarthestFromThePlayheadAndNeverThePlayhead) {
  PreviewFrameCache cache(QSizeF(64, 64));  // a quarter frame costs 16 × 16 × 4 = 1024 bytes
  cache.setPlayheadFrame(11);
  for (const int frame : {10, 50, 12, 11}) cache.insert(picture(), key(frame), std::nullopt);
  // Four frames cost 4096 bytes against 3072, so one must go: 50 lies 39 frames from the playhead,
  // 10 and 12 only one.
  cache.setCostLimitOverride(3 * 1024);
  cache.applyBudget(0);
  EXPECT_FALSE(cache.contains(key(50)));
  EXPECT_TRUE(cache.contains(key(11)));
  // A zero budget still spares the playhead's frame; the plain trim below does not.
  cache.trimToBudget(0);
  EXPECT_EQ(cache.count(), 1);
  EXPECT_TRUE(cache.contains(key(11)));
  cache.trim(0);
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.currentBytes(), 0);
}

TEST(PreviewFrameCache, RegistersOnceOnTheFirstInsertAndUnregistersOnTeardown) {
  // Declared before the cache because the hooks hold references to them, so they outlive it.
  int registered = 0, unregistered = 0;
  PreviewFrameCache::BudgetHooks hooks;
  hooks.sliceBudgetBytes = [] { return std::int64_t(60) * 1024 * 1024; };
  hooks.registerCache = [&](PreviewFrameCache&) { ++registered; };
  hooks.unregisterCache = [&](PreviewFrameCache&) { ++unregistered; };
  PreviewFrameCache cache(QSizeF(64, 64), hooks);
  EXPECT_EQ(cache.byteLimit(), std::int64_t(60) * 1024 * 1024);
  cache.insert(picture(), key(1), std::nullopt);
  cache.insert(picture(), key(2), std::nullopt);
  cache.tearDown();
  cache.tearDown();
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(unregistered, 1);
}

}  // namespace
}  // namespace vorn
