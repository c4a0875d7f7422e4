#include "TimelineCommandCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

using namespace vorn::test;

// A timeline with something for every command: abutting clips joined by a transition, an audio lane,
// a text lane, an adjustment lane and a locked lane.
Timeline richTimeline() {
  const Clip a = mediaClip(0, 4, QStringLiteral("a"));
  const Clip b = mediaClip(4, 4, QStringLiteral("b"));
  Track video = videoTrack({a, b, mediaClip(10, 3)});
  video.transitions.append(transitionBetween(a, b, 1));
  Track locked = videoTrack({mediaClip(1, 5)});
  locked.isLocked = true;
  Clip caption = mediaClip(8, 3);
  caption.kind = ClipKind::caption;
  Track text = makeTrack(Track::TrackType::text, {});
  Track adjustment = makeTrack(Track::TrackType::video, {}, TrackLaneRole::videoAdjustment);
  return makeTimeline({text, adjustment, video, locked, audioTrack({mediaClip(2, 6), caption})});
}

::testing::AssertionResult holdsInvariants(const Timeline& timeline) {
  QSet<QUuid> trackIDs;
  QSet<QUuid> clipIDs;
  for (const Track& track : timeline.tracks) {
    if (trackIDs.contains(track.id)) return ::testing::AssertionFailure() << "duplicate track id";
    trackIDs.insert(track.id);
    for (qsizetype i = 0; i < track.clips.size(); ++i) {
      const Clip& clip = track.clips[i];
      if (clipIDs.contains(clip.id)) return ::testing::AssertionFailure() << "duplicate clip id";
      clipIDs.insert(clip.id);
      if (!std::isfinite(clip.startTime) || !std::isfinite(clip.duration) || !std::isfinite(clip.sourceStartTime) ||
          !std::isfinite(clip.sourceDuration)) {
        return ::testing::AssertionFailure() << "non-finite time on " << clip.name.toStdString();
      }
      if (clip.startTime < 0) return ::testing::AssertionFailure() << "negative start";
      if (i > 0) {
        const Clip& previous = track.clips[i - 1];
        if (previous.startTime > clip.startTime) return ::testing::AssertionFailure() << "clips out of order";
        if (previous.startTime + previous.duration > clip.startTime + 1e-9) {
          return ::testing::AssertionFailure() << "overlapping clips at " << clip.startTime;
        }
      }
    }
    const auto junctions = track.transitionJunctions();
    for (const TimelineTransition& transition : track.transitions) {
      const bool atJunction = std::any_of(junctions.begin(), junctions.end(), [&](const auto& junction) {
        return junction.fromClipID == transition.fromClipID && junction.toClipID == transition.toClipID;
      });
      if (!atJunction) return ::testing::AssertionFailure() << "transition away from an edit point";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TimelineStateReadOnly, RefusingHookLeavesEveryCommandWithoutEffect) {
  for (const TimelineCommand& command : timelineCommandCatalogue()) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
      TimelineState state(richTimeline());
      std::mt19937 rng(seed);
      int asked = 0;
      state.onWillMutate = [&] {
        ++asked;
        return false;
      };
      const Timeline before = state.timeline();
      command.run(state, rng);
      EXPECT_EQ(state.timeline(), before) << command.name << " seed " << seed;
    }
  }
}

TEST(TimelineStateReadOnly, RefusedDeleteAndPasteKeepTheSelection) {
  const Timeline timeline = richTimeline();
  TimelineState state(timeline);
  state.onWillMutate = [] { return false; };
  const QUuid clipID = timeline.tracks[2].clips[0].id;
  state.setSelectedClipIDs({clipID});
  state.copySelectedClips();
  state.setPlayheadTime(15);
  state.pasteClipboard();
  state.deleteSelectedClips();
  EXPECT_EQ(state.selectedClipIDs(), QSet<QUuid>{clipID});
  EXPECT_EQ(state.timeline(), timeline);
}

// Commands that put clips onto lanes or take them off must leave locked lanes exactly as they were.
const QSet<QString> kLockRespecting = {"split",
                                       "moveClip",
                                       "deleteSelectedClips",
                                       "addTextClip",
                                       "moveSelectedClips",
                                       "insertAdjustmentLayer",
                                       "insertingMediaClip",
                                       "copyAndPaste",
                                       "duplicateSelectedClips",
                                       "removeTrack"};

TEST(TimelineStateInvariants, RandomCommandSequencesKeepTheTimelineSound) {
  const std::vector<TimelineCommand> commands = timelineCommandCatalogue();
  int changedSteps = 0;
  int clipsAtEnd = 0;
  constexpr unsigned kSeeds = 50;
  constexpr int kSteps = 200;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 rng(seed);
    TimelineState state(richTimeline());
    int asked = 0;
    state.onWillMutate = [&] {
      ++asked;
      return true;
    };
    for (int step = 0; step < kSteps; ++step) {
      const TimelineCommand& command =
          commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(rng)];
      const Timeline before = state.timeline();
      const int askedBefore = asked;
      command.run(state, rng);
      const bool changed = !(state.timeline() == before);
      if (kLockRespecting.contains(QString::fromStdString(command.name))) {
        for (const Track& track : before.tracks) {
          if (!track.isLocked) continue;
          const qsizetype index = indexOfTrack(state.timeline().tracks, track.id);
          ASSERT_TRUE(index >= 0 && state.timeline().tracks[index] == track)
              << command.name << " changed a locked track, seed " << seed << " step " << step;
        }
      }
      ASSERT_EQ(asked - askedBefore, changed ? 1 : 0) << command.name << " seed " << seed << " step " << step;
      changedSteps += changed ? 1 : 0;
      ASSERT_TRUE(holdsInvariants(state.timeline())) << command.name << " seed " << seed << " step " << step;
    }
    clipsAtEnd += static_cast<int>(state.timeline().allClips().size());
  }
  // The sequences must really edit: a catalogue that silently changes nothing proves nothing.
  EXPECT_GT(changedSteps, static_cast<int>(kSeeds) * kSteps / 3);
  EXPECT_GT(clipsAtEnd, static_cast<int>(kSeeds) * 5);
}

}  // namespace
}  // namespace vorn
