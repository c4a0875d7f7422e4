/*
 * Covers the smaller parts of the inspector pane: the short timecode, the modifier picker host,
 * the tab and recovery strips, and the environment that passes a clip's data to the editors below.
 * The control tests build their object alone and watch its signals, colours and clicks. The
 * environment tests open a real editor through the fixture, make an environment from copies of a
 * clip and its track, and often install it on a widget to see what child widgets receive. The last
 * one also rewrites the media file on disk and waits for the file watch to report it.
 */
#include "../VisualEditorTestSupport.h"
#include "InspectorPaneFixture.h"
#include "design/tokens/Palette.h"
#include "editor/TimelineState.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/LUTModifierView.h"
#include "inspector/pane/InspectorClipEnvironment.h"
#include "inspector/pane/InspectorSelectionTabStrip.h"
#include "inspector/pane/ModifierPickerHost.h"
#include "inspector/sections/ShortTimecode.h"
#include "mediasupport/ChangingPicture.h"
#include "modifiers/ModifierRegistry.h"
#include "modifiers/clip/LUTModifier.h"
#include "platform/MediaFileWatch.h"
#include "support/FileChange.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vorn::test {
namespace {

// The inspector's durations count the project's frames as the transport does: the frame the length falls in.
TEST(ShortTimecode, WritesMinutesSecondsAndFramesOfTheProjectsRate) {
  struct Case {
    double seconds;
    FrameRate rate;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The last field counts whole frames within the second, rounded down: 0.0625 s at 24 fps is 1.5
  // frames and gives 01, and 61.5 s at 30 fps gives 01:01:15. There is no hours field, so 3725 s
  // becomes 62 minutes and 5 seconds. Negative, NaN and infinite lengths all give zero.
  const Case cases[] = {
      {-1, FrameRate::fps30, "00:00:00"},   {std::nan(""), FrameRate::fps30, "00:00:00"},
      {inf, FrameRate::fps30, "00:00:00"},  {61.5, FrameRate::fps30, "01:01:15"},
      {3725, FrameRate::fps25, "62:05:00"}, {0.0625, FrameRate::fps24, "00:00:01"},
      {7.75, FrameRate::fps24, "00:07:18"}, {23.5, FrameRate::fps24, "00:23:12"},
      {23.5, FrameRate::fps48, "00:23:24"}, {23.5, FrameRate::fps60, "00:23:30"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(shortTimecodeString(test.seconds, test.rate), QString::fromLatin1(test.expected))
        << test.seconds << " at " << framesPerSecond(test.rate);
  }
}

// A host that was never presented must still hold a callable handler, so that onSelect can be
// invoked without a null check. Only its presence is checked here.
TEST(ModifierPickerHost, AFreshHostIsClosedAtZeroForVideoWithAHandlerThatDoesNothing) {
  ModifierPickerHost host;
  EXPECT_FALSE(host.isPresented());
  EXPECT_EQ(host.anchor(), QRectF());
  EXPECT_EQ(host.kind(), InspectorKind::video);
  EXPECT_TRUE(host.existingModifierKindIDs().isEmpty());
  ASSERT_TRUE(static_cast<bool>(host.onSelect()));
}

// The spies are created after the first call to present, so they count only what the later calls
// change.
TEST(ModifierPickerHost, PresentingAgainNotifiesOnlyWhatChangedAndStaysOpen) {
  ModifierPickerHost host;
  const QSet<QString> existing{QStringLiteral("audio.volume")};
  host.present(InspectorKind::audio, existing, QRectF(10, 20, 24, 24), [](const ModifierDescriptor&) {});
  QSignalSpy presented(&host, &ModifierPickerHost::isPresentedChanged);
  QSignalSpy anchor(&host, &ModifierPickerHost::anchorChanged);
  QSignalSpy kind(&host, &ModifierPickerHost::kindChanged);
  QSignalSpy ids(&host, &ModifierPickerHost::existingModifierKindIDsChanged);
  QSignalSpy handler(&host, &ModifierPickerHost::onSelectChanged);
  host.present(InspectorKind::audio, existing, QRectF(10, 60.5, 24, 24), [](const ModifierDescriptor&) {});
  EXPECT_TRUE(host.isPresented());
  // Counts cannot be negative, so a sum of zero proves that none of the three signals was sent.
  EXPECT_EQ(presented.count() + kind.count() + ids.count(), 0);
  EXPECT_EQ(anchor.count(), 1);
  EXPECT_EQ(handler.count(), 1);
  // Repeats the call with the same anchor: the anchor count stays at 1, while the handler count
  // rises to 2 although the new lambda does the same as the old one.
  host.present(InspectorKind::audio, existing, QRectF(10, 60.5, 24, 24), [](const ModifierDescriptor&) {});
  EXPECT_EQ(anchor.count(), 1) << "an anchor that did not move";
  EXPECT_EQ(handler.count(), 2) << "a handler always counts as new";
}

// The handler notes whether the host was still presented when it ran. This pins the order inside
// pick: handler first, closing second. A handler that reads the host's state relies on that order.
TEST(ModifierPickerHost, APickRunsTheHandlerWhileOpenThenClosesAndKeepsTheHandler) {
  // Fills the registry before the volume descriptor is looked up.
  ModifierRegistry::registerBuiltIns();
  const ModifierDescriptor* descriptor = ModifierRegistry::descriptor(Clip::kVolumeKindID);
  ASSERT_NE(descriptor, nullptr);
  ModifierPickerHost host;
  QStringList calls;
  host.present(InspectorKind::audio, {}, QRectF(0, 0, 10, 10), [&](const ModifierDescriptor& picked) {
    calls << (picked.kindID() + (host.isPresented() ? QStringLiteral(" while open") : QStringLiteral(" closed")));
  });
  host.pick(*descriptor);
  EXPECT_FALSE(host.isPresented());
  // Calls the handler directly after closing. It is still the one given to present, and it now
  // records the closed state.
  host.onSelect()(*descriptor);
  EXPECT_EQ(calls, (QStringList{Clip::kVolumeKindID + " while open", Clip::kVolumeKindID + " closed"}));
}

// The dot depends on the phase alone: violet while generating, at 0 as at 0.99, the danger colour
// after a failure, and none when complete or without a phase.
TEST(InspectorSelectionTabStrip, TabsTakeTheirIdentifiersDotsAndClicksFromThePolicy) {
  using Phase = CanvasCardMetadata::GenerationPhase;
  struct DotCase {
    std::optional<Phase> phase;
    std::optional<QColor> dot;
  };
  for (const DotCase& test :
       {DotCase{Phase::generating(0), Palette::tintViolet()}, DotCase{Phase::generating(0.99), Palette::tintViolet()},
        DotCase{Phase::failed(QStringLiteral("x")), Palette::danger()}, DotCase{Phase::complete(), std::nullopt},
        DotCase{std::nullopt, std::nullopt}}) {
    EXPECT_EQ(InspectorSelectionTabStrip::statusColorFor(test.phase), test.dot);
  }
  // The title is compared with its capital letter: "Modifiers" gives the modifiers identifier,
  // while "modifiers" falls to the content one. For the generation tab the same title makes no
  // difference.
  EXPECT_EQ(InspectorSelectionTabButton::identifierFor("Modifiers", InspectorSelectionTab::primary),
            "inspector-tab-modifiers");
  EXPECT_EQ(InspectorSelectionTabButton::identifierFor("modifiers", InspectorSelectionTab::primary),
            "inspector-tab-content");
  EXPECT_EQ(InspectorSelectionTabButton::identifierFor("Modifiers", InspectorSelectionTab::generation),
            "inspector-tab-generation");

  // Both strips below share this one binding, so the second starts from what the first left in it.
  auto selection = VornFoundation::Binding<InspectorSelectionTab>::stored(InspectorSelectionTab::generation);
  // With the second flag false the primary tab is drawn in the quaternary colour and a click on it
  // must leave the selection on generation.
  InspectorSelectionTabStrip strip(QStringLiteral("Content"), selection, Phase::generating(0.5),
                                   {true, false, true, InspectorSelectionTab::generation});
  strip.resize(300, InspectorSelectionTabStrip::kHeight);
  strip.show();
  EXPECT_EQ(strip.height(), 40);
  EXPECT_EQ(strip.primaryTab()->objectName(), "inspector-tab-content");
  EXPECT_EQ(strip.primaryTab()->titleColor(), Palette::textQuaternary());
  QTest::mouseClick(strip.primaryTab(), Qt::LeftButton);
  EXPECT_EQ(selection.get(), InspectorSelectionTab::generation) << "a disabled tab ignores clicks";

  // Here the second flag is true, so the same click goes through. The stored selection is still
  // generation at this point, which makes the change to primary visible, and the title colours
  // must follow the new selection.
  InspectorSelectionTabStrip both(QStringLiteral("Modifiers"), selection, Phase::complete(),
                                  {true, true, true, InspectorSelectionTab::primary});
  both.show();
  QTest::mouseClick(both.primaryTab(), Qt::LeftButton);
  EXPECT_EQ(selection.get(), InspectorSelectionTab::primary);
  EXPECT_EQ(both.primaryTab()->titleColor(), Palette::textPrimary());
  EXPECT_EQ(both.generationTab()->titleColor(), Palette::textTertiary());
}

// The hint must reach 42 in height, while the minimum width of 0 lets the pane shrink freely. The
// strip is squeezed to 120 before the click to show that it still reacts when narrow, and one
// click must run the action exactly once.
TEST(InspectorGenerationRecoveryStrip, StaysAtLeast42HighAndRunsItsAction) {
  int runs = 0;
  InspectorGenerationRecoveryStrip strip([&] { ++runs; });
  EXPECT_EQ(strip.objectName(), "inspector-generation-recovery-strip");
  EXPECT_GE(strip.sizeHint().height(), 42);
  EXPECT_EQ(strip.minimumSizeHint().width(), 0) << "a narrow pane truncates the texts instead of widening";
  strip.resize(120, strip.sizeHint().height());
  strip.show();
  QTest::mouseClick(&strip, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
}

// Opens the pane's editor once the base fixture is set up; the tests below rely on it being there.
class InspectorClipEnvironmentTest : public InspectorPaneFixture {
 protected:
  void SetUp() override {
    InspectorPaneFixture::SetUp();
    openPaneEditor();
  }
  // Returns copies of the clip and of its track, so a test can change either without touching the
  // editor's timeline. An unknown id records a failure and yields default-built values, so the
  // test continues instead of crashing on a missing clip.
  std::pair<Clip, Track> located(const QUuid& id) const {
    for (const Track& track : editor->timelineState().timeline().tracks) {
      for (const Clip& clip : track.clips) {
        if (clip.id == id) return {clip, track};
      }
    }
    ADD_FAILURE() << "no clip";
    return {};
  }
};

// The two clips meet at a cut, so a transition concerns only the fade out of the first and the
// fade in of the second. The outer fades must stay available in every case. The audio case keeps
// its transitions and still suppresses nothing, which shows that the lane's type counts as well as
// the transition.
TEST_F(InspectorClipEnvironmentTest, FadesAreSuppressedOnlyWhereAVideoLaneHasATransition) {
  auto [first, track] = located(clipA());
  auto [second, sameTrack] = located(clipB());
  struct Case {
    const char* name;
    Track::TrackType type;
    bool keepTransitions;
    bool firstOut, secondIn;
  };
  const Case cases[] = {
      {"video lane with a transition", Track::TrackType::video, true, true, true},
      {"video lane, cut without a transition", Track::TrackType::video, false, false, false},
      {"audio lane with a transition", Track::TrackType::audio, true, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Works on a copy per case, so clearing the transitions in one case does not leak into the
    // next.
    Track lane = track;
    lane.type = test.type;
    if (!test.keepTransitions) lane.transitions.clear();
    const auto a = InspectorClipEnvironment::make(*editor, first, lane);
    const auto b = InspectorClipEnvironment::make(*editor, second, lane);
    EXPECT_FALSE(a.fadeInSuppressed);
    EXPECT_EQ(a.fadeOutSuppressed, test.firstOut);
    EXPECT_EQ(b.fadeInSuppressed, test.secondIn);
    EXPECT_FALSE(b.fadeOutSuppressed);
  }
}

// Each provider has its own condition. A clip with a video asset gets an audio source and a frame
// provider; marking the clip as audio removes the frame provider; an asset id that matches no file
// removes both.
TEST_F(InspectorClipEnvironmentTest, AudioSourceAndFrameProviderFollowTheAssetFile) {
  auto [clip, track] = located(clipA());
  const auto video = InspectorClipEnvironment::make(*editor, clip, track);
  ASSERT_TRUE(video.audioSource);
  EXPECT_EQ(video.audioSource->url, QUrl::fromLocalFile(mediaPath));
  EXPECT_EQ(video.duration, clip.duration);
  ASSERT_TRUE(video.sourceFrameProvider);
  // Then the state of the file, which the editor follows.
  EXPECT_TRUE(video.sourceFrameProvider->sourceKey.startsWith(uuid(kAssetID).toString(QUuid::WithoutBraces).toUpper() +
                                                              "|" + QUrl::fromLocalFile(mediaPath).toString() + "|vid"))
      << video.sourceFrameProvider->sourceKey.toStdString();

  // Equality must take the source duration into account, so that a trimmed clip is seen as a
  // different audio source.
  inspector::EditingClipAudioSource shorter = *video.audioSource;
  shorter.sourceDuration -= 1;
  EXPECT_NE(shorter, *video.audioSource);

  clip.mediaKind = CardKind::audio;
  EXPECT_FALSE(InspectorClipEnvironment::make(*editor, clip, track).sourceFrameProvider);
  // Restores the video kind first, so that the unknown asset is the only possible reason for the
  // missing frame provider below.
  clip.mediaKind = CardKind::video;
  clip.assetID = QUuid::createUuid();
  const auto missing = InspectorClipEnvironment::make(*editor, clip, track);
  EXPECT_FALSE(missing.audioSource);
  EXPECT_FALSE(missing.sourceFrameProvider);
}

// Values are installed on the host and read from a child, which proves that they are inherited
// down the widget tree. The requesters are then called as an editor would call them, and the
// effect is read from the pane's editor or its frame source.
TEST_F(InspectorClipEnvironmentTest, InstalledValuesAndRequestersReachTheEditorsBelowAndTheEditor) {
  editor->timelineState().selectClip(clipA(), false);
  auto [clip, track] = located(clipA());
  QWidget host;
  InspectorClipEnvironment::make(*editor, clip, track).install(&host, *editor, clipA());
  QWidget child(&host);
  namespace Env = inspector::InspectorEnvironment;
  EXPECT_EQ(VornFoundation::ViewEnvironment::value(&child, Env::editingClipDuration), clip.duration);
  // The first clip runs into the transition, so only its fade out is suppressed.
  EXPECT_TRUE(VornFoundation::ViewEnvironment::value(&child, Env::editingClipFadeOutSuppressed));
  EXPECT_FALSE(VornFoundation::ViewEnvironment::value(&child, Env::editingClipFadeInSuppressed));
  // The caller passes only the modifier's id; the clip id found in the request comes from the one
  // given to install.
  VornFoundation::ViewEnvironment::value(&child, Env::cropRotateEditRequester)(modifierID());
  ASSERT_TRUE(editor->cropRotateRequest());
  EXPECT_EQ(editor->cropRotateRequest()->clipID, clipA());
  EXPECT_EQ(editor->cropRotateRequest()->modifierID, modifierID());
  VornFoundation::ViewEnvironment::value(&child, Env::chromaKeyEyedropperRequester)(modifierID());
  ASSERT_TRUE(editor->chromaKeyEyedropperRequest());
  EXPECT_EQ(editor->chromaKeyEyedropperRequest()->modifierID, modifierID());
  // The flag switches the matte on for this modifier or takes it away again; after false no
  // modifier may be left there.
  VornFoundation::ViewEnvironment::value(&child, Env::chromaKeyMatteRequester)(modifierID(), true);
  EXPECT_EQ(frames->matte, modifierID());
  VornFoundation::ViewEnvironment::value(&child, Env::chromaKeyMatteRequester)(modifierID(), false);
  EXPECT_FALSE(frames->matte);
  // A widget outside the host's tree finds no duration and an empty requester, so an editor has to
  // test a requester before calling it.
  QWidget outside;
  EXPECT_FALSE(static_cast<bool>(VornFoundation::ViewEnvironment::value(&outside, Env::chromaKeyMatteRequester)));
  EXPECT_FALSE(VornFoundation::ViewEnvironment::value(&outside, Env::editingClipDuration));
}

// The inspector's look previews grade the clip's frame as its file is now: once another program has written the
// clip's movie anew, the previews fetch its frame again by themselves and grade the new picture, grading the earlier
// frame under its own key until then. They kept grading the frame first fetched, its key naming the asset and the
// file alone; and then, fetching again, fell back to the reference picture until the frame came, a flash.
TEST_F(InspectorClipEnvironmentTest, TheLookPreviewsGradeTheClipsFileAsItIsNow) {
  const QSize size(64, 48);
  // The editor follows its files from the start: the movie written here is a change it hears before the one tested.
  ASSERT_TRUE(QTest::qWaitFor([] { return !MediaFileWatch::shared().isLooking(); }, test::kHangMilliseconds));
  // The spy has to exist before the file is written, or the report could be missed.
  QSignalSpy written(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged);
  {
    QFile movie(mediaPath);
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.write(test::changingPictureBytes(test::ChangingPictureKind::movie, size, 0));
  }
  // Looks for this path among the reports, since the watch is shared and may report other files
  // too. Waiting here uses up the report of the first write, so it cannot be taken for the later
  // change.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::any_of(written.cbegin(), written.cend(),
                           [&](const QList<QVariant>& one) { return one.at(0).toString() == mediaPath; });
      },
      test::kHangMilliseconds));
  auto [clip, track] = located(clipA());
  inspector::testing::ShownEditor<inspector::LUTModifierView> looks(QStringLiteral("video.lut"),
                                                                    LUTModifier::shared().defaultParameters());
  QSignalSpy settled(looks.view, &inspector::LUTModifierView::sourceFrameSettled);
  InspectorClipEnvironment::make(*editor, clip, track).install(looks.window.get(), *editor, clipA());
  // Version 0 is the picture written above. Waiting for it makes sure that the previews hold a
  // frame from the file before the file changes again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(looks.view->sourceFrame()) == 0; },
                              test::kHangMilliseconds));
  const QString firstKey = looks.view->sourceKey();

  // A second spy starts empty, so the report of the first write cannot satisfy the wait further
  // down.
  QSignalSpy told(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged);
  // What the previews grade as the change is told, once the inspector has handed them the new key.
  std::optional<int> gradedAtTheTell;
  QString keyAtTheTell;
  // Serves as the context of the connection below. Being declared after the variables the lambda
  // captures, it is destroyed before them and ends the connection in time.
  QObject hearing;
  // Slots run in the order they were connected, so this one, connected last, sees the previews
  // after the earlier listeners have reacted to the same signal.
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing, [&](const QString& path) {
    // Keeps only the first report for this file. A later one could come when the new frame is
    // already there and would overwrite the state to be checked.
    if (path != mediaPath || gradedAtTheTell) return;
    gradedAtTheTell = test::shownPictureVersion(looks.view->sourceFrame());
    keyAtTheTell = looks.view->sourceKey();
  });
  ASSERT_EQ(test::changeFile(mediaPath, test::FileChange::renamedOver,
                             test::changingPictureBytes(test::ChangingPictureKind::movie, size, 1), 10),
            QString());
  // Separates two kinds of failure: if this wait fails, the change was never reported, whereas the
  // next wait fails when the report came but the previews did not fetch the new frame.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::any_of(told.cbegin(), told.cend(),
                           [&](const QList<QVariant>& one) { return one.at(0).toString() == mediaPath; });
      },
      test::kHangMilliseconds))
      << "the change was not found";
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::shownPictureVersion(looks.view->sourceFrame()) == 1; },
                              test::kHangMilliseconds))
      << "the previews grade version " << test::shownPictureVersion(looks.view->sourceFrame());
  // The new picture must come under a new key; an unchanged key would not tell its graded previews
  // from those of the earlier frame.
  EXPECT_NE(looks.view->sourceKey(), firstKey);
  // Stops here if the listener never ran, because the next check reads the optional's value.
  ASSERT_TRUE(gradedAtTheTell);
  EXPECT_EQ(*gradedAtTheTell, 0) << "the previews dropped the earlier frame before the new one came";
  EXPECT_EQ(keyAtTheTell, firstKey) << "the earlier frame is graded under its own key";
}

}  // namespace
}  // namespace vorn::test
