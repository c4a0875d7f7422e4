/*
 * Takes the place of the service that supplies still pictures to the editor's preview. A request
 * for a still is logged twice, as values in `frameRequests` and as text in `calls`, where its
 * order among hurries and releases can be checked; then it is answered or queued. After tearDown()
 * requests are still recorded, but swapPlan() returns false and immediate answers are empty.
 */
#pragma once

#include "editor/EditorPreviewFrameService.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::test {

// A frame service that records plans and answers paused frames from `frame`, at once or, with
// `holdFrames`, when the test calls answerFrames().
class FakePreviewFrameService : public EditorPreviewFrameService {
 public:
  struct FrameRequest {
    int tierReduction = 0;
    double seconds = 0;
    // Asked through nearbyPausedFrame.
    bool nearby = false;
  };

  void updatePlan(const Timeline& timeline, const QSet<QUuid>&) override { plans.push_back(timeline); }
  bool swapPlan(const Timeline& timeline, const QSet<QUuid>&, AssetURLResolver) override {
    swappedPlans.push_back(timeline);
    return !tornDown;
  }
  void pausedFrame(int tierReduction, double seconds, std::function<void(std::optional<QImage>)> done) override {
    frameRequests.push_back({tierReduction, seconds});
    // pausedFrame(1, 2.5, ...) is logged as "still 2.5 at tier -1".
    calls.push_back(QStringLiteral("still %1 at tier -%2").arg(seconds).arg(tierReduction));
    if (holdFrames) {
      m_pending.push_back(std::move(done));
    } else {
      // Being torn down overrides `frame` only on this path; answerFrames() hands out its image
      // regardless.
      done(tornDown ? std::nullopt : frame);
    }
  }
  // In `calls` this reads like an ordinary still.
  void nearbyPausedFrame(int tierReduction, double seconds, std::function<void(std::optional<QImage>)> done) override {
    pausedFrame(tierReduction, seconds, std::move(done));
    frameRequests.back().nearby = true;
  }
  void hurryPausedFrames() override { calls.push_back(QStringLiteral("hurry")); }
  void releaseDecodedPictures() override { calls.push_back(QStringLiteral("release")); }
  // Only held requests count as work, so this stays false while `holdFrames` was never set.
  bool hasWorkInFlight() const override { return !m_pending.empty(); }
  void setChromaKeyBypassModifierID(const std::optional<QUuid>& id) override { bypass = id; }
  void setChromaKeyMatteModifierID(const std::optional<QUuid>& id) override { matte = id; }
  std::optional<QUuid> chromaKeyBypassModifierID() const override { return bypass; }
  std::optional<QUuid> chromaKeyMatteModifierID() const override { return matte; }
  void tearDown() override { tornDown = true; }

  // Answers the held requests, oldest first, each with the given image.
  void answerFrames(const std::optional<QImage>& image) {
    // Emptied before the callbacks run, so a request held from inside one waits for the next
    // answerFrames().
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& done : pending) done(image);
  }

  std::optional<QImage> frame;
  bool holdFrames = false;
  bool tornDown = false;
  std::optional<QUuid> bypass;
  std::optional<QUuid> matte;
  std::vector<Timeline> plans;
  std::vector<Timeline> swappedPlans;
  std::vector<FrameRequest> frameRequests;
  // Every still asked for, hurry and release, in order.
  QStringList calls;

 private:
  std::vector<std::function<void(std::optional<QImage>)>> m_pending;
};

}  // namespace vorn::test
