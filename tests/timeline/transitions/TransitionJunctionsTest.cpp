/*
 * Checks the transition buttons and warning badges that a track lane places at its cuts, from
 * plain geometry up to clicks on a lane. The first tests call TransitionJunctions with hand-made
 * facts and no widget. The later ones put a TrackLaneView over a CutFixture and follow a click or
 * an accessible press into the project state, where it sets the junction being edited and may add
 * a transition. A key made from the two clip ids links these parts: lane facts, fades and element
 * identifiers all use it.
 */
#include "TransitionTestSupport.h"
#include "timeline/TimelineJunctionInteraction.h"
#include "timeline/tracks/TrackLaneView.h"
#include "timeline/transitions/TimelineTransitionEditor.h"
#include "timeline/transitions/TransitionEditorOverlay.h"
#include "timeline/transitions/TransitionJunctions.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn {
namespace {

using test::CutFixture;
using test::transitionOf;

// The ids are new on every call, so two junctions made here never share a key.
TimelineTransitionJunction junctionAt(double time, std::optional<TimelineTransition> transition) {
  return {QUuid::createUuid(), QUuid::createUuid(), time, std::move(transition)};
}

TEST(TransitionJunctions, GeometryAndVisibilityFollowTheCutAndThePointer) {
  using Alignment = TimelineTransitionAlignment;
  struct Case {
    const char* name;
    std::optional<TimelineTransition> transition;
    double hoverX;
    QRectF hitFrame;
    QRectF visualFrame;
    bool visible;
  };
  const auto dissolve = [](Alignment alignment) {
    return transitionOf(TimelineTransitionKind::crossDissolve, 1, alignment);
  };
  // The cut is at x = 100 and a second is 100 wide. The hit frame joins the transition's span with
  // 27 on either side of the cut: a transition after the cut spans 100 to 200, joined with 73 to
  // 127 that gives 73 to 200, hence 127 wide. The visual frame is relative to the hit frame, so it
  // starts at 27 there. Its height is the lane's 69 less 5 at the top and bottom. An empty cut
  // shows with the pointer up to 54 away; a set one shows even with the pointer at 900.
  const Case cases[] = {
      {"empty cut, pointer at 54", std::nullopt, 154, {73, 5, 54, 59}, {10, 0, 34, 59}, true},
      {"empty cut, pointer at 55", std::nullopt, 155, {73, 5, 54, 59}, {10, 0, 34, 59}, false},
      {"empty cut, pointer 54 to the left", std::nullopt, 46, {73, 5, 54, 59}, {10, 0, 34, 59}, true},
      {"1 s centred is 100 wide", dissolve(Alignment::centered), 900, {50, 5, 100, 59}, {0, 0, 100, 59}, true},
      {"1 s after the cut still reaches 27 left",
       dissolve(Alignment::startsOnCut),
       900,
       {73, 5, 127, 59},
       {27, 0, 100, 59},
       true},
      {"1 s before the cut", dissolve(Alignment::endsOnCut), 900, {0, 5, 127, 59}, {0, 0, 100, 59}, true},
  };
  for (const Case& test : cases) {
    TransitionJunctions::LaneFacts lane;
    lane.laneHeight = 69;
    lane.pixelsPerSecond = 100;
    lane.hoverX = test.hoverX;
    const auto button = TransitionJunctions::button(junctionAt(1, test.transition), 100, lane);
    EXPECT_EQ(button.hitFrame, test.hitFrame) << test.name;
    EXPECT_EQ(button.visualFrame, test.visualFrame) << test.name;
    EXPECT_EQ(button.isVisible, test.visible) << test.name;
    EXPECT_EQ(button.isSet, test.transition.has_value()) << test.name;
  }
}

TEST(TransitionJunctions, AnEmptyCutsPillAndItsReasonsToShow) {
  TransitionJunctions::LaneFacts lane;
  lane.laneHeight = 69;
  // Far from the cut, so the pointer gives no reason to show and each other reason can be tried
  // alone.
  lane.hoverX = 900;
  const TimelineTransitionJunction junction = junctionAt(1, std::nullopt);
  const QString key = TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID);

  auto button = TransitionJunctions::button(junction, 100, lane);
  EXPECT_FALSE(button.isVisible);
  // The pill keeps its own size and shares only its centre with the visual frame: at 42 it is
  // wider than that frame's 34, so it reaches 4 past it on either side.
  const QRectF pill = TransitionJunctions::pillRect(button);
  EXPECT_DOUBLE_EQ(pill.width(), 42);
  EXPECT_NEAR(pill.height(), 42.48, 1e-9);
  EXPECT_EQ(pill.center(), button.visualFrame.center());

  lane.recentlyAttachedKeys = {key};
  EXPECT_TRUE(TransitionJunctions::button(junction, 100, lane).isVisible) << "recently attached";
  EXPECT_FALSE(TransitionJunctions::button(junction, 100, lane).isHovering) << "attached but far";
  // Cleared so that being edited is the only reason left for the button to show.
  lane.recentlyAttachedKeys.clear();
  lane.editingKey = key;
  button = TransitionJunctions::button(junction, 100, lane);
  EXPECT_TRUE(button.isVisible && button.isSelected) << "being edited";

  EXPECT_EQ(TransitionJunctions::accessibleName(button), QStringLiteral("Add transition"));
  EXPECT_EQ(TransitionJunctions::helpText(button),
            QStringLiteral("Add transition at edit point — drag to trim, Alt+drag to roll the cut"));
  const auto set =
      TransitionJunctions::button(junctionAt(1, transitionOf(TimelineTransitionKind::dipToWhite, 1)), 100, lane);
  EXPECT_EQ(TransitionJunctions::accessibleName(set), QStringLiteral("Edit Dip to White transition"));
}

TEST(TransitionJunctions, TheBadgeTextNamesTheClipsThatRunShort) {
  const auto segment = [](std::optional<double> starved) {
    TransitionHandleSegment result;
    if (starved) result.starvedCompositionRange = MediaTimeRange{MediaTime(0, 600), MediaTime::fromSeconds(*starved)};
    return result;
  };
  struct Case {
    const char* name;
    std::optional<TransitionHandlePlan> plan;
    const char* text;
  };
  // A segment counts only if it has a starved range; one that is merely present does not. When
  // neither side is starved, or there is no plan, the text falls back to naming the outgoing clip.
  const Case cases[] = {
      {"no plan", std::nullopt, "Warning: outgoing clip lacks spare frames for transition"},
      {"both", TransitionHandlePlan{{}, segment(0.5), segment(0.5)},
       "Warning: both clips lack spare frames for transition"},
      {"incoming alone", TransitionHandlePlan{{}, segment(0.3), std::nullopt},
       "Warning: incoming clip lacks spare frames for transition"},
      {"outgoing alone", TransitionHandlePlan{{}, segment(std::nullopt), segment(0.3)},
       "Warning: outgoing clip lacks spare frames for transition"},
      {"nothing starved", TransitionHandlePlan{{}, segment(std::nullopt), segment(std::nullopt)},
       "Warning: outgoing clip lacks spare frames for transition"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(TransitionJunctions::warningText(test.plan), QString::fromUtf8(test.text)) << test.name;
  }
  // A range of zero length is present but holds no missing frames, so testing for its presence
  // alone would not be enough.
  TransitionHandleSegment sliver;
  sliver.starvedCompositionRange = MediaTimeRange{MediaTime(0, 600), MediaTime(0, 600)};
  EXPECT_FALSE(TransitionJunctions::isStarved(sliver)) << "an empty starved range";
  EXPECT_FALSE(TransitionJunctions::isStarved(std::nullopt));
}

TEST(TransitionJunctions, AClickAtACutAddsTheDefaultDissolveOnlyWhereThereIsNoneAndOpensTheEditor) {
  struct Case {
    const char* name;
    std::optional<TimelineTransition> existing;
    bool readOnly;
    std::optional<TimelineTransitionKind> kindAfter;
    double durationAfter;
  };
  // A click on the empty cut adds a cross dissolve of 0.5, and a click on the wipe leaves its kind
  // and its duration of 1 as they were. In the read-only case nothing is added, so the duration of
  // 0 in that row is not compared.
  const Case cases[] = {
      {"empty cut", std::nullopt, false, TimelineTransitionKind::crossDissolve, 0.5},
      {"cut with a wipe", transitionOf(TimelineTransitionKind::wipe, 1), false, TimelineTransitionKind::wipe, 1},
      {"read-only project", std::nullopt, true, std::nullopt, 0},
  };
  for (const Case& test : cases) {
    CutFixture fixture(Track::TrackType::video, test.existing);
    // Returning false here refuses the change before it is made, which is how the test plays a
    // read-only project.
    if (test.readOnly) fixture.state->onWillMutate = [] { return false; };
    TrackLaneView lane(fixture.track, *fixture.state, fixture.services);
    lane.resize(600, 69);
    lane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lane));
    // The cut lies at x = 200 in this lane, and 34 is about half its height.
    test::clickAt(lane, QPointF(200, 34));

    const auto transition = fixture.transition();
    ASSERT_EQ(transition.has_value(), test.kindAfter.has_value()) << test.name;
    if (transition) {
      EXPECT_EQ(transition->kind, *test.kindAfter) << test.name;
      EXPECT_DOUBLE_EQ(transition->duration, test.durationAfter) << test.name;
      EXPECT_EQ(transition->alignment, TimelineTransitionAlignment::centered) << test.name;
    }
    // The inspector opens and the junction becomes the edited one even where the project refused
    // the new transition.
    EXPECT_EQ(fixture.services.inspectorShown, 1) << test.name;
    ASSERT_TRUE(fixture.state->editingTransition().has_value()) << test.name;
    EXPECT_EQ(*fixture.state->editingTransition(), fixture.selection()) << test.name;

    TimelineTransitionEditor editor(*fixture.state, fixture.services, *fixture.state->editingTransition());
    // On a cut that is still empty the editor has nothing to read, so its bindings answer with the
    // defaults, a cross dissolve of 0.5.
    EXPECT_EQ(editor.kindBinding().get(), test.kindAfter.value_or(TimelineTransitionKind::crossDissolve)) << test.name;
    EXPECT_DOUBLE_EQ(editor.durationBinding().get(), test.kindAfter ? test.durationAfter : 0.5) << test.name;
  }
}

TEST(TransitionJunctions, ThePillFadesInAsThePointerComesNearAndOutAsItLeaves) {
  CutFixture fixture;
  TrackLaneView lane(fixture.track, *fixture.state, fixture.services);
  qint64 now = 0;
  // The lane reads its time from a variable here, so the fade moves only when the test advances
  // it.
  lane.setClock([&now] { return now; });
  lane.resize(600, 69);
  const QString key = TimelineJunctionInteraction::transitionKey(fixture.outgoing.id, fixture.incoming.id);
  // Drawing has a side effect the test depends on: it compares the pointer with the cut and starts
  // a fade when the button's visibility has changed. A hover with no paint after it would start
  // none.
  const auto paint = [&lane] {
    QImage image(600, 69, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    lane.drawLane(painter, QSizeF(600, 69));
  };
  // Painting once with the pointer far away sets the hidden state that the later fade starts from.
  lane.handleLaneHover(QPointF(500, 30));
  paint();
  EXPECT_DOUBLE_EQ(lane.junctionButtonAppearance(key), 0) << "far from the pointer";

  // 254 is 54 from the cut at 200, the last distance that still shows the pill.
  lane.handleLaneHover(QPointF(254, 30));
  paint();
  EXPECT_DOUBLE_EQ(lane.junctionButtonAppearance(key), 0) << "the fade starts at the paint";
  now += 90;
  // Halfway through the 180 of the fade the pill is already more than half visible, so the fade is
  // faster at its start than a straight line.
  const double midway = lane.junctionButtonAppearance(key);
  EXPECT_GT(midway, 0.5);
  EXPECT_LT(midway, 1);
  now += 90;
  EXPECT_DOUBLE_EQ(lane.junctionButtonAppearance(key), 1);

  lane.handleLaneHover(QPointF(255, 30));
  paint();
  now += 180;
  EXPECT_DOUBLE_EQ(lane.junctionButtonAppearance(key), 0) << "55 points away";
}

TEST(TransitionJunctions, ShownButtonsAndBadgesAreAccessibilityElementsOfTheLane) {
  CutFixture fixture(Track::TrackType::video, transitionOf(TimelineTransitionKind::filmDissolve, 1));
  TrackLaneView lane(fixture.track, *fixture.state, fixture.services);
  lane.resize(600, 69);
  const QString key = TimelineJunctionInteraction::transitionKey(fixture.outgoing.id, fixture.incoming.id);
  std::optional<ClipAccessibilityElement> button;
  std::optional<ClipAccessibilityElement> badge;
  // No hover is sent first: a cut with a transition has its button whether or not the pointer is
  // near.
  for (const ClipAccessibilityElement& element : lane.accessibilityElements()) {
    if (element.role == ClipAccessibilityElement::Role::junction) button = element;
    if (element.role == ClipAccessibilityElement::Role::starvedBadge) badge = element;
  }
  ASSERT_TRUE(button.has_value());
  EXPECT_EQ(button->identifier, QStringLiteral("timeline-transition-") + key);
  EXPECT_EQ(button->label, QStringLiteral("Edit Film Dissolve transition"));
  EXPECT_EQ(button->hint, QStringLiteral("Edit Film Dissolve transition — drag to trim, Alt+drag to roll the cut"));
  ASSERT_TRUE(badge.has_value()) << "neither clip has footage past the cut";
  EXPECT_EQ(badge->identifier, QStringLiteral("timeline-starved-badge-") + key);
  EXPECT_EQ(badge->label, QStringLiteral("Warning: both clips lack spare frames for transition"));
  EXPECT_EQ(badge->hint, QStringLiteral("Transition lacks enough source footage for a full live blend"));

  // The button's press opens the editor on its junction, as a click at the cut does.
  QAccessibleInterface* laneElement = QAccessible::queryAccessibleInterface(&lane);
  ASSERT_NE(laneElement, nullptr);
  QAccessibleInterface* pressed = nullptr;
  for (int i = 0; i < laneElement->childCount(); ++i) {
    // The lane's children carry their identifier as help text, which is how the button is told
    // from the clips and the badge.
    if (laneElement->child(i)->text(QAccessible::Help) == button->identifier) pressed = laneElement->child(i);
  }
  ASSERT_NE(pressed, nullptr);
  ASSERT_NE(pressed->actionInterface(), nullptr);
  pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(fixture.state->editingTransition().has_value());
  EXPECT_EQ(*fixture.state->editingTransition(), fixture.selection());
  // The press only opens the editor; the film dissolve must not be replaced by the default cross
  // dissolve.
  EXPECT_EQ(fixture.transition()->kind, TimelineTransitionKind::filmDissolve);

  // An audio lane has buttons but no badges; an empty cut far from the pointer has no element.
  CutFixture audio(Track::TrackType::audio, transitionOf(TimelineTransitionKind::crossDissolve, 1));
  TrackLaneView audioLane(audio.track, *audio.state, audio.services);
  audioLane.resize(600, 69);
  CutFixture empty;
  TrackLaneView emptyLane(empty.track, *empty.state, empty.services);
  emptyLane.resize(600, 69);
  emptyLane.handleLaneHover(QPointF(500, 30));
  // The elements are kept in a local so that both iterators come from one container; two separate
  // calls could give iterators into different lists.
  const auto count = [](const TrackLaneView& view, ClipAccessibilityElement::Role role) {
    const auto elements = view.accessibilityElements();
    return std::count_if(elements.begin(), elements.end(), [role](const auto& e) { return e.role == role; });
  };
  EXPECT_EQ(count(audioLane, ClipAccessibilityElement::Role::junction), 1);
  EXPECT_EQ(count(audioLane, ClipAccessibilityElement::Role::starvedBadge), 0);
  EXPECT_EQ(count(emptyLane, ClipAccessibilityElement::Role::junction), 0);
}

}  // namespace
}  // namespace vorn
