#include "TimelineCommandCatalogue.h"

#include "model/EditOperations.h"
#include "storage/HistoryStore.h"
#include "support/ManualScheduler.h"

#include <QDateTime>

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
  const Clip lockedA = mediaClip(1, 5);
  const Clip lockedB = mediaClip(6, 3);
  Track locked = videoTrack({lockedA, lockedB, mediaClip(9, 2)});
  locked.transitions.append(transitionBetween(lockedA, lockedB, 1));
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
      if (clip.startTime < 0 || clip.duration < 0 || clip.sourceStartTime < 0 || clip.sourceDuration < 0) {
        return ::testing::AssertionFailure() << "negative time on " << clip.name.toStdString();
      }
      if (i > 0 && track.clips[i - 1].startTime > clip.startTime) {
        return ::testing::AssertionFailure() << "clips out of order";
      }
      for (qsizetype j = 0; j < i; ++j) {
        if (EditOperations::clipOverlapsRange(track.clips[j], clip.startTime, clip.duration)) {
          return ::testing::AssertionFailure()
                 << "overlapping clips at " << track.clips[j].startTime << " and " << clip.startTime;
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

// Edits of one clip's own settings whose rules leave the track's lock to the caller; every other
// command must leave the clips and transitions of a locked lane exactly as they were.
const QSet<QString> kLockIgnoring = {"copyAudio",         "toggleClipAudio", "toggleClipEnabled",
                                     "setModifiersSpeed", "setTextOverlay",  "renameClip"};

::testing::AssertionResult keepsLockedLanes(const Timeline& before, const Timeline& after) {
  for (const Track& track : before.tracks) {
    if (!track.isLocked) continue;
    const qsizetype index = indexOfTrack(after.tracks, track.id);
    if (index < 0) return ::testing::AssertionFailure() << "a locked lane went away";
    if (after.tracks[index].clips != track.clips)
      return ::testing::AssertionFailure() << "a locked lane's clips changed";
    if (after.tracks[index].transitions != track.transitions) {
      return ::testing::AssertionFailure() << "a locked lane's transitions changed";
    }
  }
  return ::testing::AssertionSuccess();
}

// Every command, drawn at random with arguments from the current state, keeps the timeline sound: no
// two clips of a track overlap beyond the time tolerance, times are finite and not negative, locked
// lanes stay as they were, and the undo step the editor records restores the timeline exactly (through
// the history store, snapshots encoded as they are for the journal), as redo restores the edit.
// The seeds are run in groups, one suite each, so that the groups run side by side.
void checkRandomCommandSequences(unsigned firstSeed, unsigned lastSeed) {
  const std::vector<TimelineCommand> commands = timelineCommandCatalogue();
  int changedSteps = 0;
  int clipsAtEnd = 0;
  const unsigned seeds = lastSeed - firstSeed + 1;
  constexpr int kSteps = 200;
  for (unsigned seed = firstSeed; seed <= lastSeed; ++seed) {
    std::mt19937 rng(seed);
    TimelineState state(richTimeline());
    HistoryStore history(HistoryStore::kBaseDepth, std::make_shared<test::ManualScheduler>());
    auto project = [&] {
      Project p;
      p.id = QUuid::createUuidV5(QUuid(), QStringLiteral("project"));
      p.revisionID = QUuid::createUuidV5(QUuid(), QStringLiteral("revision"));
      p.name = QStringLiteral("Random");
      p.shortID = QStringLiteral("R-0001");
      p.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
      p.modifiedAt = p.createdAt;
      p.timeline = state.timeline();
      return p;
    };
    int asked = 0;
    state.onWillMutate = [&] {
      ++asked;
      history.record(QStringLiteral("Edit"), QStringLiteral("editor"), project());
      return true;
    };
    for (int step = 0; step < kSteps; ++step) {
      const TimelineCommand& command =
          commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(rng)];
      const std::string where = command.name + " seed " + std::to_string(seed) + " step " + std::to_string(step);
      const Timeline before = state.timeline();
      const int askedBefore = asked;
      command.run(state, rng);
      const Timeline after = state.timeline();
      const bool changed = !(after == before);
      if (!kLockIgnoring.contains(QString::fromStdString(command.name))) {
        ASSERT_TRUE(keepsLockedLanes(before, after)) << where;
      }
      ASSERT_EQ(asked - askedBefore, changed ? 1 : 0) << where;
      ASSERT_TRUE(holdsInvariants(after)) << where;
      if (!changed) continue;
      ++changedSteps;

      std::optional<HistoryStore::Restore> undone = history.undo(project());
      ASSERT_TRUE(undone) << where;
      state.replaceTimeline(undone->project.timeline);
      ASSERT_EQ(state.timeline(), before) << "undo after " << where;
      std::optional<HistoryStore::Restore> redone = history.redo(project());
      ASSERT_TRUE(redone) << where;
      state.replaceTimeline(redone->project.timeline);
      ASSERT_EQ(state.timeline(), after) << "redo after " << where;
    }
    // The steps went through the snapshot codec, not only through live copies.
    EXPECT_GT(history.currentBytes(), 0) << "seed " << seed;
    clipsAtEnd += static_cast<int>(state.timeline().allClips().size());
  }
  // The sequences must really edit: a catalogue that silently changes nothing proves nothing.
  EXPECT_GT(changedSteps, static_cast<int>(seeds) * kSteps / 3);
  EXPECT_GT(clipsAtEnd, static_cast<int>(seeds) * 5);
}

TEST(TimelineStateInvariantsSeeds01To10, RandomCommandSequencesKeepTheTimelineSound) {
  checkRandomCommandSequences(1, 10);
}
TEST(TimelineStateInvariantsSeeds11To20, RandomCommandSequencesKeepTheTimelineSound) {
  checkRandomCommandSequences(11, 20);
}
TEST(TimelineStateInvariantsSeeds21To30, RandomCommandSequencesKeepTheTimelineSound) {
  checkRandomCommandSequences(21, 30);
}
TEST(TimelineStateInvariantsSeeds31To40, RandomCommandSequencesKeepTheTimelineSound) {
  checkRandomCommandSequences(31, 40);
}
TEST(TimelineStateInvariantsSeeds41To50, RandomCommandSequencesKeepTheTimelineSound) {
  checkRandomCommandSequences(41, 50);
}

}  // namespace
}  // namespace vorn
