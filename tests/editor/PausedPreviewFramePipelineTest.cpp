#include "editor/PausedPreviewFramePipeline.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vorn {
namespace {

QImage still(int shade) {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(QColor(shade, shade, shade));
  return image;
}

// Renders complete only when the test answers them, so requests can pile up during a render.
struct HeldRenders {
  std::vector<double> requested;
  std::vector<std::function<void(std::optional<QImage>)>> pending;
  std::vector<int> presented;
  // The renders hurried, by the seconds each asked for.
  std::vector<double> hurried;

  PausedPreviewFramePipeline make() {
    return PausedPreviewFramePipeline(
        [this](double seconds, int, bool, std::function<void(std::optional<QImage>)> done) {
          requested.push_back(seconds);
          pending.push_back(std::move(done));
        },
        [this](const QImage& image) { presented.push_back(qRed(image.pixel(0, 0))); },
        [this] { hurried.push_back(requested.back()); });
  }
  void answer(const std::optional<QImage>& image) {
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(image);
  }
};

TEST(PausedPreviewFramePipelineTest, RequestsDuringARenderCollapseIntoTheNewest) {
  HeldRenders renders;
  PausedPreviewFramePipeline pipeline = renders.make();
  pipeline.request(1, 0);
  pipeline.request(2, 0);
  pipeline.request(3, 1);
  pipeline.request(4, 0);
  EXPECT_EQ(renders.requested, (std::vector<double>{1}));
  renders.answer(still(10));
  EXPECT_EQ(renders.requested, (std::vector<double>{1, 4}));
  renders.answer(std::nullopt);
  EXPECT_EQ(pipeline.deliveredCount, 1);
  EXPECT_EQ(pipeline.missCount, 1);
  EXPECT_EQ(pipeline.driversStarted, 1);
  EXPECT_FALSE(pipeline.isDriving());
  EXPECT_EQ(renders.presented, (std::vector<int>{10}));
}

// The first request that comes while a render runs hurries that render (the playhead has left its time); those that
// replace it while it waits do not hurry it again, and the newest, rendered last, is hurried by nothing.
TEST(PausedPreviewFramePipelineTest, ARequestDuringARenderHurriesItOnce) {
  HeldRenders renders;
  PausedPreviewFramePipeline pipeline = renders.make();
  pipeline.request(1, 1);
  EXPECT_TRUE(renders.hurried.empty());
  pipeline.request(2, 1);
  pipeline.request(3, 1);
  EXPECT_EQ(renders.hurried, (std::vector<double>{1}));
  renders.answer(still(10));
  pipeline.request(4, 0);
  EXPECT_EQ(renders.hurried, (std::vector<double>{1, 3}));
  renders.answer(still(20));
  renders.answer(still(30));
  EXPECT_EQ(renders.requested, (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(renders.hurried, (std::vector<double>{1, 3}));
  EXPECT_EQ(renders.presented, (std::vector<int>{10, 20, 30}));
  EXPECT_FALSE(pipeline.isDriving());
}

TEST(PausedPreviewFramePipelineTest, OlderAndSuspendedResultsAreDropped) {
  HeldRenders renders;
  PausedPreviewFramePipeline pipeline = renders.make();
  const auto olderLiveStill = pipeline.drawSequence();
  pipeline.request(1, 0);
  renders.answer(still(20));
  pipeline.offer(olderLiveStill, still(30));
  EXPECT_EQ(pipeline.outOfOrderDropCount, 1);
  EXPECT_EQ(renders.presented, (std::vector<int>{20}));

  pipeline.request(2, 0);
  pipeline.isSuspended = true;
  renders.answer(still(40));
  EXPECT_EQ(pipeline.suspendedDropCount, 1);
  EXPECT_EQ(renders.presented, (std::vector<int>{20}));
}

}  // namespace
}  // namespace vorn
