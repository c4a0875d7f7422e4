/*
 * Replaces the editor's player with a log and a set of preset answers. Commands are stored or
 * counted, and queries return public fields that the test writes. The two sides are not connected:
 * seek() moves neither `time` nor `pendingSeek`, and play() leaves `rate` alone, so a test that
 * needs those to follow must set them itself.
 */
#pragma once

#include "editor/EditorPlayer.h"

#include <QList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::test {

// A player that records what the editor asks of it. Rebuilds and renders complete at once unless
// `holdRebuilds` is set, then from finishRebuilds().
class FakePlayer : public EditorPlayer {
 public:
  void applyLiveTimeline(const Timeline& timeline) override { liveTimelines.push_back(timeline); }
  void rebuild(const Timeline& timeline, AssetURLResolver, std::function<void()> done) override {
    // Recorded when asked for, so a held rebuild already counts before its `done` has run.
    rebuiltTimelines.push_back(timeline);
    if (holdRebuilds) {
      m_pendingRebuilds.push_back(std::move(done));
    } else {
      done();
    }
  }
  void renderLiveFrame(const Timeline&, std::function<void(std::optional<QImage>)> done) override {
    ++liveFrameRenders;
    // `holdRebuilds` does not matter here: `done` runs before this returns, with an empty image
    // until the test sets `liveFrame`.
    done(liveFrame);
  }
  void captureFrame(double, std::function<void(std::optional<QImage>)> done) override { done(liveFrame); }
  QSet<QUuid> preparedTransitionIDs() const override { return {}; }
  bool isReady() const override { return ready; }
  float playbackRate() const override { return rate; }
  bool isSeekInFlight() const override { return seekInFlight; }
  std::optional<double> pendingSeekTime() const override { return pendingSeek; }
  bool play(float playRate) override {
    // A refused play is logged too: with `ready` false, play(2) adds 2 and returns false.
    playRates.push_back(playRate);
    return ready;
  }
  void pause() override { ++pauses; }
  double currentTime() const override { return time; }
  void seek(double seconds, PreviewSeekPrecision) override { seeks.push_back(seconds); }
  void tearDown() override { ++tearDowns; }
  void showOpeningLook(const Timeline& timeline, AssetURLResolver assetURL, double seconds,
                       PreparedPicture picture) override {
    openingLooks.push_back({timeline, std::move(assetURL), seconds, picture});
  }
  void dropOpeningLook() override { ++openingLookDrops; }
  // While `drawsOpeningLook`, an opening's picture is being drawn until the test calls the waiters.
  bool afterOpeningLook(std::function<void()> then) override {
    // On false `then` is discarded without being called, so the caller has to go on by itself.
    if (!drawsOpeningLook) return false;
    openingLookWaiters.push_back(std::move(then));
    return true;
  }

  void finishRebuilds() {
    // Taken out of the member first: a `done` that asks for another rebuild while `holdRebuilds`
    // is set then adds to the emptied list, not to the one being looped over, and waits for the
    // next finishRebuilds().
    auto pending = std::move(m_pendingRebuilds);
    m_pendingRebuilds.clear();
    for (auto& done : pending) done();
  }

  bool ready = true;
  float rate = 1;
  bool seekInFlight = false;
  std::optional<double> pendingSeek;
  double time = 0;
  bool holdRebuilds = false;
  std::optional<QImage> liveFrame;
  std::vector<Timeline> liveTimelines;
  std::vector<Timeline> rebuiltTimelines;
  std::vector<float> playRates;
  std::vector<double> seeks;
  struct OpeningLook {
    Timeline timeline;
    AssetURLResolver assetURL;
    double seconds = 0;
    PreparedPicture picture = PreparedPicture::shown;
  };
  std::vector<OpeningLook> openingLooks;
  int openingLookDrops = 0;
  bool drawsOpeningLook = false;
  std::vector<std::function<void()>> openingLookWaiters;
  int liveFrameRenders = 0;
  int pauses = 0;
  int tearDowns = 0;

 private:
  std::vector<std::function<void()>> m_pendingRebuilds;
};

}  // namespace vorn::test
