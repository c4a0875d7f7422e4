/*
 * Exercises TimelineTransitionEditor on the two-clip cut that CutFixture sets up, from reading and
 * writing its bindings to the warning about missing footage and its repair. The editor is given
 * the state, the services and a selection naming the junction; writes go through its bindings, and
 * the tests then read the timeline or the editor again to see the effect. The warning plan, the
 * overlap action and the overlay's card have to agree with one another, so several tests check
 * them side by side.
 */
#include "TransitionTestSupport.h"
#include "timeline/transitions/TimelineTransitionEditor.h"
#include "timeline/transitions/TransitionEditorOverlay.h"
#include "timeline/transitions/TransitionJunctions.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::CutFixture;
using test::transitionOf;

TEST(TimelineTransitionEditor, AnEmptyJunctionReadsTheDefaultsAndTheFirstWriteAddsTheTransition) {
  CutFixture fixture;
  TimelineTransitionEditor editor(*fixture.state, fixture.services, fixture.selection());
  // Reading the bindings must work while the timeline holds no transition, so the values below are
  // defaults and not stored data.
  EXPECT_FALSE(editor.currentTransition().has_value());
  EXPECT_EQ(editor.kindBinding().get(), TimelineTransitionKind::crossDissolve);
  EXPECT_DOUBLE_EQ(editor.durationBinding().get(), 0.5);
  EXPECT_EQ(editor.alignmentBinding().get(), TimelineTransitionAlignment::centered);
  EXPECT_DOUBLE_EQ(editor.holdBinding().get(), 0);
  EXPECT_EQ(editor.curveBinding().get(), TimelineTransitionCurve::linear);

  // Only the alignment is written, yet a whole transition has to appear. The kind and duration
  // checked below come from the defaults read above.
  editor.alignmentBinding().set(TimelineTransitionAlignment::startsOnCut);
  const auto added = fixture.transition();
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->kind, TimelineTransitionKind::crossDissolve);
  EXPECT_DOUBLE_EQ(added->duration, 0.5);
  EXPECT_EQ(added->alignment, TimelineTransitionAlignment::startsOnCut);

  // A later write keeps what the first one set.
  editor.kindBinding().set(TimelineTransitionKind::dipToBlack);
  EXPECT_EQ(fixture.transition()->alignment, TimelineTransitionAlignment::startsOnCut);
  EXPECT_EQ(fixture.transition()->kind, TimelineTransitionKind::dipToBlack);
}

TEST(TimelineTransitionEditor, TheContextNamesTheClipsAndFallsBackWhenTheyAreGone) {
  CutFixture fixture;
  // Two different amounts, so that mixing up the outgoing and the incoming side would fail the
  // checks below.
  fixture.giveSpareFootage(0.4, 0.25);
  TimelineTransitionEditor editor(*fixture.state, fixture.services, fixture.selection());
  const TransitionEditorContext context = editor.makeContext();
  EXPECT_EQ(context.trackName, QStringLiteral("V1"));
  EXPECT_EQ(context.leftClipName, QStringLiteral("Beach"));
  EXPECT_EQ(context.rightClipName, QStringLiteral("Harbour"));
  EXPECT_DOUBLE_EQ(context.leftHandle, 2);
  ASSERT_TRUE(context.leftAsset.has_value());
  EXPECT_EQ(context.leftAsset->id, fixture.outgoing.assetID);
  EXPECT_NEAR(context.handleAvailability.outgoing, 0.4, 1e-9);
  EXPECT_NEAR(context.handleAvailability.incoming, 0.25, 1e-9);

  // A track id that is not in the timeline stands for a junction whose track has gone while the
  // editor is open. The editor must still give a usable context.
  TimelineTransitionEditSelection elsewhere = fixture.selection();
  elsewhere.trackID = QUuid::createUuid();
  TimelineTransitionEditor lost(*fixture.state, fixture.services, elsewhere);
  const TransitionEditorContext fallback = lost.makeContext();
  EXPECT_EQ(fallback.trackName, QStringLiteral("Timeline"));
  EXPECT_EQ(fallback.leftClipName, QStringLiteral("Outgoing clip"));
  EXPECT_EQ(fallback.rightClipName, QStringLiteral("Incoming clip"));
  EXPECT_DOUBLE_EQ(fallback.rightHandle, 2);
  EXPECT_FALSE(fallback.leftAsset.has_value());
  EXPECT_EQ(fallback.handleAvailability, TransitionHandleAvailability{});
  EXPECT_FALSE(lost.warningPlan().has_value());
  // An empty function means there is no repair to offer, so callers have to test it before
  // calling.
  EXPECT_FALSE(static_cast<bool>(lost.makeOverlapAction()));
}

TEST(TimelineTransitionEditor, TheWarningPlanAndTheOverlapRepairFollowTheSpareFootage) {
  struct Case {
    const char* name;
    Track::TrackType type;
    TimelineTransitionKind kind;
    double spare;
    bool hasPlan;
    bool starved;
  };
  // Having a plan and being starved are separate: with two spare seconds the plan exists but no
  // part of it lacks footage. A dip and an audio track get no plan at all, even with nothing to
  // spare.
  const Case cases[] = {
      {"footage ends at the cut", Track::TrackType::video, TimelineTransitionKind::crossDissolve, 0, true, true},
      {"2 s spare on both sides", Track::TrackType::video, TimelineTransitionKind::crossDissolve, 2, true, false},
      {"a dip never warns", Track::TrackType::video, TimelineTransitionKind::dipToBlack, 0, false, false},
      {"an audio track never warns", Track::TrackType::audio, TimelineTransitionKind::crossDissolve, 0, false, false},
  };
  for (const Case& test : cases) {
    CutFixture fixture(test.type, transitionOf(test.kind, 1));
    // With 0 the fixture is left as built, which means that the footage ends at the cut.
    if (test.spare > 0) fixture.giveSpareFootage(test.spare, test.spare);
    TimelineTransitionEditor editor(*fixture.state, fixture.services, fixture.selection());
    const auto plan = editor.warningPlan();
    // Stops the test on a mismatch, because the checks further down read through the plan.
    ASSERT_EQ(plan.has_value(), test.hasPlan) << test.name;
    EXPECT_EQ(TransitionEditorRules::hasStarvedSegment(plan), test.starved) << test.name;
    // The repair is offered exactly when a segment is starved, not whenever a plan exists.
    EXPECT_EQ(static_cast<bool>(editor.makeOverlapAction()), test.starved) << test.name;
    if (!plan) continue;
    // The one-second blend runs from 1.5 s to 2.5 s.
    EXPECT_NEAR(plan->window.start.seconds(), 1.5, 1e-9) << test.name;
    EXPECT_NEAR(plan->window.duration.seconds(), 1.0, 1e-9) << test.name;
    if (test.starved) {
      // Each clip lacks footage for half of the blend: 1 s / 2 is 0.5 s.
      EXPECT_NEAR(plan->incoming->starvedCompositionRange->duration.seconds(), 0.5, 1e-9) << test.name;
      EXPECT_NEAR(plan->outgoing->starvedCompositionRange->duration.seconds(), 0.5, 1e-9) << test.name;
      EXPECT_EQ(TransitionJunctions::warningText(plan),
                QStringLiteral("Warning: both clips lack spare frames for transition"))
          << test.name;
      EXPECT_EQ(TransitionEditorRules::warningTitle(*plan), QStringLiteral("Both clips run short of frames"))
          << test.name;
    }
  }
}

TEST(TimelineTransitionEditor, MakeOverlapTrimsBothClipsSoTheBlendHasItsFootage) {
  CutFixture fixture(Track::TrackType::video, transitionOf(TimelineTransitionKind::crossDissolve, 1));
  TimelineTransitionEditor editor(*fixture.state, fixture.services, fixture.selection());
  const auto repair = editor.makeOverlapAction();
  ASSERT_TRUE(static_cast<bool>(repair));
  // Runs the repair as a separate step, after checking that there is one to run.
  repair();
  const auto track = fixture.state->track(fixture.track.id);
  ASSERT_TRUE(track.has_value());
  // Each clip gives up 0.5 s at the cut. The first now ends at 1.5 s and the second starts there,
  // so they still touch. The second reads its source from 0.5 s on, which leaves half a second of
  // media in front of the cut for the blend.
  EXPECT_NEAR(track->clips[0].duration, 1.5, 1e-9);
  EXPECT_NEAR(track->clips[1].startTime, 1.5, 1e-9);
  EXPECT_NEAR(track->clips[1].sourceStartTime, 0.5, 1e-9);
  // The same editor is asked again, so its plan has to come from the changed timeline and not from
  // the one it was opened on.
  EXPECT_FALSE(TransitionEditorRules::hasStarvedSegment(editor.warningPlan()));
}

TEST(TimelineTransitionEditor, TheCardIsRebuiltFromTheLiveTimelineAfterAnEdit) {
  CutFixture fixture(Track::TrackType::video, transitionOf(TimelineTransitionKind::crossDissolve, 1));
  TimelineTransitionEditor editor(*fixture.state, fixture.services, fixture.selection());
  ASSERT_NE(editor.overlay(), nullptr);
  EXPECT_TRUE(editor.overlay()->showsWarningCard());
  editor.durationBinding().set(0.5);
  // Lets queued work run first, as the rebuild may wait for the event loop. The overlay and its
  // title are then looked up anew instead of being kept from before the edit.
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(editor.overlay()->options().duration.get(), 0.5);
  const auto* title = editor.overlay()->findChild<QLabel*>(QStringLiteral("transition-editor-warning-title"));
  ASSERT_NE(title, nullptr);
  // Shortening the blend to 0.5 s still leaves 0.25 s missing on each side, so the warning has to
  // stay on the rebuilt card.
  EXPECT_EQ(title->text(), QStringLiteral("Both clips run short of frames"));
}

}  // namespace
}  // namespace vorn
