/*
 * Checks the transition editor card: which durations and holds it stores, when it warns about
 * missing footage and which remedies it offers. CardFixture keeps the bindings a card writes
 * through, contextWith supplies the limits of the cut, and planStarving the plan that brings up
 * the warning. A case sets its bindings, builds the card, then writes through its adapters or
 * finds child widgets by object name. Some rules are also called directly, without a card. The
 * last test builds the whole editor over a cut and saves a picture of it.
 */
#include "TransitionTestSupport.h"
#include "design/foundation/ControlConventions.h"
#include "design/tokens/Palette.h"
#include "timeline/transitions/TimelineTransitionEditor.h"
#include "timeline/transitions/TransitionDurationRow.h"
#include "timeline/transitions/TransitionEditorOverlay.h"
#include "timeline/transitions/TransitionWarningActionButton.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::Binding;

// The smaller of the two handles limits the duration, while the availability decides how far a
// starved transition can be shortened; tests that don't look at shortening leave it at its
// default.
TransitionEditorContext contextWith(double leftHandle, double rightHandle,
                                    TransitionHandleAvailability availability = {}) {
  TransitionEditorContext context;
  context.leftHandle = leftHandle;
  context.rightHandle = rightHandle;
  context.handleAvailability = availability;
  return context;
}

// Builds a plan in which a side given a number of seconds has a starved range of that length, and
// a side given nullopt has no segment at all. The incoming segment comes before the outgoing one
// in the braces; swapping them would swap the warning titles.
TransitionHandlePlan planStarving(std::optional<double> incoming, std::optional<double> outgoing) {
  const auto segment = [](std::optional<double> starved) -> std::optional<TransitionHandleSegment> {
    if (!starved) return std::nullopt;
    TransitionHandleSegment result;
    result.starvedCompositionRange = MediaTimeRange{MediaTime(0, 600), MediaTime::fromSeconds(*starved)};
    return result;
  };
  return {{}, segment(incoming), segment(outgoing)};
}

// A card over stored bindings, so a test can read what the card wrote.
struct CardFixture {
  Binding<TimelineTransitionKind> kind = Binding<TimelineTransitionKind>::stored(TimelineTransitionKind::crossDissolve);
  Binding<double> duration = Binding<double>::stored(1.0);
  Binding<TimelineTransitionAlignment> alignment =
      Binding<TimelineTransitionAlignment>::stored(TimelineTransitionAlignment::centered);
  Binding<double> hold = Binding<double>::stored(0);
  Binding<TimelineTransitionCurve> curve = Binding<TimelineTransitionCurve>::stored(TimelineTransitionCurve::linear);

  // The card gets the fixture's own bindings, so what it writes can be read from the fixture
  // afterwards. Without a plan there is no footage to warn about.
  std::unique_ptr<TransitionEditorOverlay> card(const TransitionEditorContext& context,
                                                std::optional<TransitionHandlePlan> plan = std::nullopt,
                                                std::function<void()> onMakeOverlap = {}) {
    return std::make_unique<TransitionEditorOverlay>(TransitionEditorOverlayOptions{
        kind, duration, alignment, hold, curve, context, std::move(plan), std::move(onMakeOverlap)});
  }
};

TEST(TransitionEditorCard, TheMaximumDurationComesFromTheShorterClip) {
  struct Case {
    double left, right, maximum;
    const char* label;
  };
  // The shorter side is held between 0.1 and 2.0: 5 and 0.8 give 0.8, two sides of 10 are cut to
  // 2.0, and two of 0.05 are raised to 0.1 so that some duration stays possible.
  const Case cases[] = {{5, 0.8, 0.8, "max 0.8s"}, {10, 10, 2.0, "max 2.0s"}, {0.05, 0.05, 0.1, "max 0.1s"}};
  for (const Case& test : cases) {
    CardFixture fixture;
    const auto card = fixture.card(contextWith(test.left, test.right));
    EXPECT_DOUBLE_EQ(card->maximumDuration(), test.maximum) << test.label;
    const auto* row = card->findChild<TransitionDurationRow*>(QStringLiteral("transition-editor-duration"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(TransitionEditorRules::formatSeconds(card->maximumDuration()).prepend(QStringLiteral("max ")),
              QString::fromUtf8(test.label));
  }
}

// Limiting comes before rounding to tenths, so a stored duration may lie slightly above the
// maximum: with a maximum of 0.25, a write of 0.9 is limited to 0.25 and then rounded up to 0.3.
// The opposite order would store 0.25.
TEST(TransitionEditorCard, DurationAndHoldWritesAreLimitedThenRounded) {
  struct DurationCase {
    double maximum, written, stored;
  };
  for (const DurationCase& test : {DurationCase{2.0, 0.04, 0.1}, DurationCase{2.0, 1.25, 1.3},
                                   DurationCase{0.25, 0.25, 0.3}, DurationCase{0.25, 0.9, 0.3}}) {
    CardFixture fixture;
    const auto card = fixture.card(contextWith(test.maximum, 10));
    card->durationAdapter().set(test.written);
    EXPECT_DOUBLE_EQ(fixture.duration.get(), test.stored) << test.written << " under " << test.maximum;
  }
  struct HoldCase {
    double duration, written, stored, maximum;
  };
  // The limit for the hold follows the duration, 0.8 at 1.0 and 1.5 at 3.0, and a negative hold
  // becomes 0.
  for (const HoldCase& test : {HoldCase{1.0, 1.2, 0.8, 0.8}, HoldCase{3.0, 2.0, 1.5, 1.5}, HoldCase{1.0, -1, 0, 0.8}}) {
    CardFixture fixture;
    // Set before the card exists, so the card sees this duration from the start.
    fixture.duration.set(test.duration);
    const auto card = fixture.card(contextWith(10, 10));
    card->holdAdapter().set(test.written);
    EXPECT_DOUBLE_EQ(fixture.hold.get(), test.stored) << test.written << " at duration " << test.duration;
    EXPECT_DOUBLE_EQ(TransitionEditorRules::holdMaximum(test.duration), test.maximum);
  }
}

TEST(TransitionEditorCard, TheCappedNoteShowsAtTheMaximumUnlessAWarningIsDue) {
  struct Case {
    double duration;
    bool starved;
    bool note;
    bool warning;
  };
  // Handles of 4 give the full maximum of 2.0. The comparison has a small tolerance: 1.9999 still
  // counts as the maximum and 1.9998 does not. In the last case both would apply, and the warning
  // takes the place of the note.
  for (const Case& test : {Case{2.0, false, true, false}, Case{1.9999, false, true, false},
                           Case{1.9998, false, false, false}, Case{2.0, true, false, true}}) {
    CardFixture fixture;
    fixture.duration.set(test.duration);
    const auto card = test.starved ? fixture.card(contextWith(4, 4), planStarving(0.3, std::nullopt))
                                   : fixture.card(contextWith(4, 4));
    EXPECT_EQ(card->showsCappedNote(), test.note) << test.duration;
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("transition-editor-capped-note")) != nullptr, test.note)
        << test.duration;
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("transition-editor-warning")) != nullptr, test.warning)
        << test.duration;
  }
}

TEST(TransitionEditorCard, TheWarningTitleAndMessageFollowThePlanAndTheRemedies) {
  struct TitleCase {
    std::optional<double> incoming, outgoing;
    const char* title;
  };
  for (const TitleCase& test : {TitleCase{0.3, std::nullopt, "Incoming clip runs short of frames"},
                                TitleCase{0.3, 0.3, "Both clips run short of frames"},
                                TitleCase{std::nullopt, 0.3, "Outgoing clip runs short of frames"}}) {
    EXPECT_EQ(TransitionEditorRules::warningTitle(planStarving(test.incoming, test.outgoing)),
              QString::fromUtf8(test.title));
  }
  // Half a microsecond is too short to count, so a sliver left over from time arithmetic raises no
  // warning.
  EXPECT_FALSE(TransitionEditorRules::hasStarvedSegment(planStarving(0.0000005, std::nullopt)));

  const QString lead = QStringLiteral(
      "The transition reaches past the clip's footage, so the shot freezes on a still through the blend.");
  struct MessageCase {
    bool target, overlap;
    const char* ending;
  };
  // The first flag says whether a shorter duration would fit, the second whether the clips can be
  // overlapped. The four combinations have four endings, so that the text never proposes a remedy
  // that is unavailable.
  for (const MessageCase& test :
       {MessageCase{false, true,
                    " No shorter blend fits the frames that are left, so make overlap trims both clips to share "
                    "frames instead."},
        MessageCase{false, false,
                    " Neither clip has frames to spare at any length. Trim them shorter to free up frames."},
        MessageCase{true, true, " Make overlap trims both clips to share frames, or shorten the transition."},
        MessageCase{true, false, " The clips are too short to overlap — shorten the transition instead."}}) {
    EXPECT_EQ(TransitionEditorRules::warningMessage(test.target, test.overlap), lead + QString::fromUtf8(test.ending));
  }
}

TEST(TransitionEditorCard, ShortenOffersTheLongestWholeTenthTheFootageSupports) {
  using Alignment = TimelineTransitionAlignment;
  struct Case {
    Alignment alignment;
    TransitionHandleAvailability availability;
    std::optional<double> target;
  };
  // A centred transition draws on both sides equally, so it gets twice the smaller one: 0.4 and
  // 0.25 support 0.5. One that starts on the cut uses only the outgoing side, and 0.75 is cut down
  // to 0.7, because rounding up would ask for missing frames. One that ends on the cut needs the
  // incoming side, which is 0 here. There is no target when the result falls below 0.1, as 0.05
  // does, or isn't shorter than the current 1.0, as with 2 and 2.
  const Case cases[] = {
      {Alignment::centered, {0.4, 0.25}, 0.5},
      {Alignment::centered, {0.15, 0.15}, 0.3},
      {Alignment::centered, {0.025, 0.025}, std::nullopt},
      {Alignment::endsOnCut, {1.0, 0}, std::nullopt},
      {Alignment::startsOnCut, {0.75, 0}, 0.7},
      {Alignment::centered, {2, 2}, std::nullopt},
  };
  for (const Case& test : cases) {
    TransitionEditorContext context = contextWith(4, 4, test.availability);
    EXPECT_EQ(TransitionEditorRules::shortenTarget(test.alignment, context, 1.0), test.target)
        << static_cast<int>(test.alignment) << " " << test.availability.outgoing << "/" << test.availability.incoming;
  }

  // The second half repeats the first case through a real card, whose stored duration starts at
  // 1.0, to check that the button's label and its write agree with the rule.
  CardFixture fixture;
  int overlaps = 0;
  const auto card = fixture.card(contextWith(4, 4, {0.4, 0.25}), planStarving(0.25, 0.25), [&overlaps] { ++overlaps; });
  // Clicks are aimed at the centre of each button, so the card needs a size and a laid-out window
  // first.
  card->resize(320, 600);
  card->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
  auto* shorten = card->findChild<TransitionWarningActionButton*>(QStringLiteral("transition-editor-shorten"));
  auto* overlap = card->findChild<TransitionWarningActionButton*>(QStringLiteral("transition-editor-make-overlap"));
  ASSERT_NE(shorten, nullptr);
  ASSERT_NE(overlap, nullptr);
  EXPECT_EQ(shorten->accessibleName(), QStringLiteral("Shorten to 0.5s"));
  const auto* message = card->findChild<QLabel*>(QStringLiteral("transition-editor-warning-message"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text().endsWith(
      QStringLiteral(" Make overlap trims both clips to share frames, or shorten the transition.")));
  QTest::mouseClick(shorten, Qt::LeftButton, {}, shorten->rect().center());
  EXPECT_DOUBLE_EQ(fixture.duration.get(), 0.5);
  // The pointer was fetched before the duration was written, so this relies on the button
  // outliving a write made by its neighbour.
  QTest::mouseClick(overlap, Qt::LeftButton, {}, overlap->rect().center());
  EXPECT_EQ(overlaps, 1);
}

TEST(TransitionEditorCard, OnlyTheDipsHaveAShapeSection) {
  struct Case {
    TimelineTransitionKind kind;
    TimelineTransitionCurve curve;
    std::optional<QString> header;
  };
  const Case cases[] = {
      {TimelineTransitionKind::crossDissolve, TimelineTransitionCurve::linear, std::nullopt},
      {TimelineTransitionKind::dipToWhite, TimelineTransitionCurve::linear, QStringLiteral("Linear")},
      {TimelineTransitionKind::dipToBlack, TimelineTransitionCurve::easeInOut, QStringLiteral("Ease In/Out")},
  };
  for (const Case& test : cases) {
    CardFixture fixture;
    fixture.kind.set(test.kind);
    fixture.curve.set(test.curve);
    const auto card = fixture.card(contextWith(4, 4));
    const bool hasHold = card->findChild<QWidget*>(QStringLiteral("transition-editor-hold")) != nullptr;
    const bool hasCurve = card->findChild<QWidget*>(QStringLiteral("transition-editor-curve")) != nullptr;
    EXPECT_EQ(hasHold, test.header.has_value());
    EXPECT_EQ(hasCurve, test.header.has_value());
    // The header's value label exists only along with the shape section, so a missing label is
    // compared as nullopt.
    const auto* value = card->findChild<QLabel*>(QStringLiteral("transition-editor-section-value"));
    EXPECT_EQ(value ? std::optional<QString>(value->text()) : std::nullopt, test.header);
  }
}

// The fixture starts on a cross dissolve, so the wipe tile is not the chosen one; a chosen tile
// would ignore the click.
TEST(TransitionEditorCard, ATileClickChoosesItsKind) {
  CardFixture fixture;
  const auto card = fixture.card(contextWith(4, 4));
  card->resize(320, 600);
  card->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
  auto* grid = card->findChild<QWidget*>(QStringLiteral("transition-editor-type"));
  ASSERT_NE(grid, nullptr);
  auto* wipe = grid->findChild<QWidget*>(QStringLiteral("transition-editor-type-wipe"));
  ASSERT_NE(wipe, nullptr);
  QTest::mouseClick(wipe, Qt::LeftButton, {}, wipe->rect().center());
  EXPECT_EQ(fixture.kind.get(), TimelineTransitionKind::wipe);
}

// A picture of the card for a starved dip to black, for a person to look at: the editor shows a dip's
// shape section and no footage warning, whatever its footage.
TEST(TransitionEditorCard, GrabOfTheCardForAStarvedDipToBlack) {
  test::CutFixture fixture(Track::TrackType::video, test::transitionOf(TimelineTransitionKind::dipToBlack, 1));
  // On the inspector's ground, as the card is shown.
  QWidget host;
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, Palette::surface());
  host.setPalette(palette);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(14, 14, 14, 14);
  // The host owns the editor and is declared after the fixture, so it goes first and the editor
  // never outlives the state and services it was given.
  auto* editor = new TimelineTransitionEditor(*fixture.state, fixture.services, fixture.selection(), &host);
  layout->addWidget(editor);
  // The height is asked for only after the editor is in the layout, since the hint covers its
  // contents.
  host.resize(320, host.sizeHint().height());
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // The cut lacks footage, yet a dip must yield no plan.
  EXPECT_FALSE(editor->warningPlan().has_value());
  ASSERT_NE(editor->overlay(), nullptr);
  EXPECT_NE(editor->overlay()->findChild<QWidget*>(QStringLiteral("transition-editor-hold")), nullptr);
  const QImage grab = host.grab().toImage();
  EXPECT_FALSE(grab.isNull());
  // The name is fixed, so each run replaces the picture of the run before.
  const QString path = QDir::temp().filePath(QStringLiteral("transition-editor-dip-to-black.png"));
  EXPECT_TRUE(grab.save(path)) << path.toStdString();
}

}  // namespace
}  // namespace vorn
