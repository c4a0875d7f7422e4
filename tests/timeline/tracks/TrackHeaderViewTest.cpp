/*
 * Exercises the header at the left of a track row: its switches, sizes, selection, inline
 * renaming, reorder drag and accessible action. HeaderFixture builds one TimelineState and stacks
 * a header per track in a shown window. Tests send synthetic mouse and key events to a header and
 * then read the result back from the state. Because the headers share that state, soloing or
 * renaming one track also changes how the others look and behave.
 */
#include "support/ModelBuilders.h"
#include "timeline/tracks/TrackHeaderView.h"

#include "TrackRowTestSupport.h"
#include "editor/TimelineLayoutState.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::FakeTrackRowServices;
using test::makeTrack;
using C = TrackHeaderControl;

// Makes a clip of one second at time 0. The media kind is left empty for clips that show no media,
// such as text.
Clip headerClip(ClipKind kind, std::optional<CardKind> mediaKind = std::nullopt) {
  return test::clipAt(0, 1).ofKind(kind).showing(mediaKind);
}

// Sets the name after makeTrack, since header labels, rename and order checks all compare names.
Track namedTrack(Track::TrackType type, const QString& name, TrackLaneRole role = TrackLaneRole::media) {
  Track track = makeTrack(type, role);
  track.name = name;
  return track;
}

struct HeaderFixture {
  // Declared first and so destroyed last: the headers are built on a reference to this state and
  // must not outlive it.
  std::unique_ptr<TimelineState> state;
  // Parent of the headers. A QWidget deletes its remaining children with itself, so the
  // unique_ptrs must release the headers first or they would be deleted twice.
  QWidget window;
  // Destroyed before their window.
  std::vector<std::unique_ptr<TrackHeaderView>> headers;

  explicit HeaderFixture(QList<Track> tracks) {
    state = test::makeState(tracks);
    int y = 0;
    for (const Track& track : tracks) {
      // Headers follow the order of the tracks, so header(i) starts out as the header of
      // timeline().tracks[i].
      headers.push_back(std::make_unique<TrackHeaderView>(track, *state, &window));
      headers.back()->move(0, y);
      // Rows differ in height by track kind, so each one starts where the previous one ends, and
      // the window takes the sum as its height.
      y += headers.back()->height();
    }
    window.resize(300, y);
    window.show();
    // Focus and visibility checks need a window that is really on screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  TrackHeaderView& header(int i) { return *headers[static_cast<std::size_t>(i)]; }
  // The point is in the header's own coordinates, as QTest expects for events sent to that header.
  QPoint namePoint(int i) { return header(i).nameArea().center().toPoint(); }
  void doubleClickName(int i) {
    QTest::mouseDClick(&header(i), Qt::LeftButton, {}, namePoint(i));
    // Handles whatever the double click posted before a test looks at the name field.
    QApplication::processEvents();
  }
};

TEST(TrackHeaderView, SwitchSetsFollowTheTrackKind) {
  const Track videoWithAudio = [] {
    Track track = makeTrack(Track::TrackType::video);
    track.clips = {headerClip(ClipKind::media, CardKind::video)};
    return track;
  }();
  const Track videoWithStills = [] {
    Track track = makeTrack(Track::TrackType::video);
    track.clips = {headerClip(ClipKind::media, CardKind::image), headerClip(ClipKind::text)};
    return track;
  }();
  struct Case {
    const char* name;
    Track track;
    std::vector<TrackHeaderSwitchLook> looks;
  };
  // An entry with just a control takes the default look, which is enabled. Mute and solo stay
  // present but disabled on a video track whose clips carry no audio, while text tracks and video
  // adjustment lanes leave them out altogether.
  const Case cases[] = {
      {"video with audio", videoWithAudio, {{C::visibility}, {C::mute}, {C::solo}, {C::lock}}},
      {"video of stills and text",
       videoWithStills,
       {{C::visibility}, {C::mute, false, false}, {C::solo, false, false}, {C::lock}}},
      {"video adjustment lane",
       makeTrack(Track::TrackType::video, TrackLaneRole::videoAdjustment),
       {{C::visibility}, {C::lock}}},
      {"text", makeTrack(Track::TrackType::text), {{C::visibility}, {C::lock}}},
      {"audio", makeTrack(Track::TrackType::audio), {{C::mute}, {C::solo}, {C::lock}}},
      {"audio adjustment lane",
       makeTrack(Track::TrackType::audio, TrackLaneRole::audioAdjustment),
       {{C::mute}, {C::solo}, {C::lock}}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(TrackHeaderView::switchLooks(test.track, false), test.looks) << test.name;
    // The copy keeps the track's id, so the object names built from test.track below still find
    // the switches of this header.
    Track named = test.track;
    named.name = QStringLiteral("B-roll");
    HeaderFixture fixture({named});
    for (const TrackHeaderSwitchLook& look : test.looks) {
      const QString name =
          QStringLiteral("timeline-track-%1-%2")
              .arg(trackHeaderControlName(look.control), test.track.id.toString(QUuid::WithoutBraces).toUpper());
      // Switches are found by object name, which holds the control's name and the track id in
      // upper case without braces. This pins the naming scheme as well as the presence of the
      // switch.
      auto* button = fixture.header(0).findChild<TrackHeaderSwitch*>(name);
      ASSERT_NE(button, nullptr) << test.name << " " << name.toStdString();
      EXPECT_EQ(button->isEnabled(), look.enabled) << test.name;
      if (!look.enabled) {
        EXPECT_EQ(button->toolTip(), QStringLiteral("No audio on this track")) << test.name;
      }
      // The help text, and which track's switch it is.
      EXPECT_EQ(button->accessibleName(), button->toolTip() + QStringLiteral(" \u201CB-roll\u201D")) << test.name;
    }
    // The loop finds the expected switches; the count shows that there are no others.
    EXPECT_EQ(fixture.header(0).findChildren<TrackHeaderSwitch*>().size(), qsizetype(test.looks.size())) << test.name;
  }
}

TEST(TrackHeaderView, ADisabledSwitchIgnoresClicks) {
  Track stills = makeTrack(Track::TrackType::video);
  // A still image has no sound, which is what disables the mute switch.
  stills.clips = {headerClip(ClipKind::media, CardKind::image)};
  HeaderFixture fixture({stills});
  QTest::mouseClick(fixture.header(0).switchFor(C::mute), Qt::LeftButton);
  EXPECT_FALSE(fixture.state->timeline().tracks[0].isMuted);
}

// Ghosting marks a track that is silent just because another one is soloed. The soloed track is
// exempt, and so is a muted one, which keeps its normal "Unmute Track" help because its silence is
// its own.
TEST(TrackHeaderView, OtherTracksWithAudioAreGhostedWhileOneIsSoloed) {
  Track soloed = namedTrack(Track::TrackType::audio, QStringLiteral("A"));
  soloed.isSolo = true;
  Track other = namedTrack(Track::TrackType::audio, QStringLiteral("B"));
  Track muted = namedTrack(Track::TrackType::audio, QStringLiteral("C"));
  muted.isMuted = true;
  Track text = namedTrack(Track::TrackType::text, QStringLiteral("T"));
  HeaderFixture fixture({soloed, other, muted, text});

  EXPECT_FALSE(fixture.header(0).switchFor(C::mute)->isGhosted()) << "the soloed track itself";
  TrackHeaderSwitch* ghosted = fixture.header(1).switchFor(C::mute);
  EXPECT_TRUE(ghosted->isGhosted());
  EXPECT_EQ(ghosted->toolTip(), QStringLiteral("Silenced while another track is soloed"));
  EXPECT_FALSE(fixture.header(1).switchFor(C::solo)->isGhosted()) << "solo is never ghosted";
  EXPECT_FALSE(fixture.header(2).switchFor(C::mute)->isGhosted()) << "a muted track";
  EXPECT_EQ(fixture.header(2).switchFor(C::mute)->toolTip(), QStringLiteral("Unmute Track"));

  // A ghosted switch still works, and ending the solo clears the ghosting everywhere.
  QTest::mouseClick(ghosted, Qt::LeftButton);
  // Ghosting changes the look and the help text only: the click still reaches the track's mute
  // flag.
  EXPECT_TRUE(fixture.state->timeline().tracks[1].isMuted);
  QTest::mouseClick(fixture.header(0).switchFor(C::solo), Qt::LeftButton);
  // Solo is switched off on the first header, and the second one must drop its ghosting without
  // being touched.
  EXPECT_FALSE(fixture.state->timeline().tracks[0].isSolo);
  EXPECT_FALSE(fixture.header(1).switchFor(C::mute)->isGhosted());
}

// Each control is tied to the Track flag it flips through a member pointer. "Active" means the
// marked state, which for visibility is the hidden one, so an active visibility switch goes with
// isVisible being false.
TEST(TrackHeaderView, SwitchesShowTheirStateAndToggleIt) {
  struct Case {
    C control;
    bool Track::*flag;
    QString offTip;
    QString onTip;
    QString onIcon;
  };
  const Case cases[] = {
      {C::mute, &Track::isMuted, QStringLiteral("Mute Track"), QStringLiteral("Unmute Track"),
       QStringLiteral("speaker.slash.fill")},
      {C::solo, &Track::isSolo, QStringLiteral("Solo Track"), QStringLiteral("Remove Solo"),
       QStringLiteral("s.square.fill")},
      {C::visibility, &Track::isVisible, QStringLiteral("Disable Track"), QStringLiteral("Enable Track"),
       QStringLiteral("eye.slash")},
      {C::lock, &Track::isLocked, QStringLiteral("Lock Track"), QStringLiteral("Unlock Track"),
       QStringLiteral("lock.fill")},
  };
  for (const Case& test : cases) {
    Track track = makeTrack(Track::TrackType::video);
    track.name = QStringLiteral("Video 1");
    // A video clip gives the track audio. Without it mute and solo would be disabled and the
    // clicks below would be ignored.
    track.clips = {headerClip(ClipKind::media, CardKind::video)};
    HeaderFixture fixture({track});
    TrackHeaderSwitch* button = fixture.header(0).switchFor(test.control);
    EXPECT_FALSE(button->isActive());
    EXPECT_EQ(button->toolTip(), test.offTip);
    // The old value is kept and compared for inequality because the flags do not share a starting
    // value: mute, solo and lock go from false to true, visibility from true to false.
    const bool before = fixture.state->timeline().tracks[0].*test.flag;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_NE(fixture.state->timeline().tracks[0].*test.flag, before) << test.onTip.toStdString();
    EXPECT_TRUE(button->isActive()) << test.onTip.toStdString();
    EXPECT_EQ(button->toolTip(), test.onTip);
    // Every row has the same switches: a screen reader hears which track's this one is.
    EXPECT_EQ(button->accessibleName(),
              test.onTip + QStringLiteral(" \u201CVideo 1\u201D"));
    EXPECT_EQ(button->icon(), test.onIcon);
    // With TabFocus a switch is reachable by keyboard, while clicking it does not move the focus
    // to it.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
  }
}

TEST(TrackHeaderView, SizeNamesAndClickSelection) {
  HeaderFixture fixture({namedTrack(Track::TrackType::video, QStringLiteral("Video 1")),
                         namedTrack(Track::TrackType::audio, QStringLiteral("Audio 1")),
                         namedTrack(Track::TrackType::video, QStringLiteral("Grade"), TrackLaneRole::videoAdjustment)});
  // Heights before the scale is set: a video row is taller than an audio row, and the adjustment
  // lane is the lowest even though its track type is video.
  const int heights[] = {69, 42, 32};
  const char* labels[] = {"Video 1 video track", "Audio 1 audio track", "Grade video adjustment track"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fixture.header(i).width(), 288);
    EXPECT_EQ(fixture.header(i).height(), heights[i]);
    EXPECT_EQ(fixture.header(i).accessibleName(), QString::fromUtf8(labels[i]));
  }
  // The header already on screen must resize itself: the video row goes from 69 to 92 without
  // being rebuilt.
  fixture.state->layout().setTrackHeightScale(1);
  EXPECT_EQ(fixture.header(0).height(), 92);

  QTest::mouseClick(&fixture.header(1), Qt::LeftButton, {}, fixture.namePoint(1));
  // Selection is stored as a track id, so it does not depend on the row's position.
  EXPECT_EQ(fixture.state->selectedTrackID(), fixture.header(1).track().id);
}

TEST(TrackHeaderView, InlineRenameCommitsTrimmedTextAndKeepsTheNameOtherwise) {
  struct Case {
    const char* name;
    QString typed;
    int key;
    QString expected;
  };
  // Return and the keypad's Enter are separate key codes in Qt, so both are tried. Text is trimmed
  // before it is judged: "  New  " becomes "New", while three blanks become empty and count as no
  // new name.
  const Case cases[] = {
      {"Return commits the trimmed text", QStringLiteral("  New  "), Qt::Key_Return, QStringLiteral("New")},
      {"Enter commits as well", QStringLiteral(" New "), Qt::Key_Enter, QStringLiteral("New")},
      {"all blanks keep the name", QStringLiteral("   "), Qt::Key_Return, QStringLiteral("Old")},
      {"Escape keeps the name", QStringLiteral("New"), Qt::Key_Escape, QStringLiteral("Old")},
  };
  for (const Case& test : cases) {
    HeaderFixture fixture({namedTrack(Track::TrackType::video, QStringLiteral("Old"))});
    fixture.doubleClickName(0);
    QLineEdit* field = fixture.header(0).nameField();
    ASSERT_TRUE(field->isVisible()) << test.name;
    EXPECT_EQ(field->text(), QStringLiteral("Old")) << test.name;
    EXPECT_TRUE(field->hasFocus()) << test.name;
    // Makes the typed text replace the old name; the field opens with its cursor after "Old", and
    // typing there would append.
    field->selectAll();
    QTest::keyClicks(field, test.typed);
    QTest::keyClick(field, static_cast<Qt::Key>(test.key));
    EXPECT_EQ(fixture.state->timeline().tracks[0].name, test.expected) << test.name;
    // The shared editing id must be cleared whether the name was committed or kept, or the row
    // would remain in editing mode.
    EXPECT_FALSE(fixture.state->editingTrackNameID().has_value()) << test.name;
    EXPECT_FALSE(field->isVisible()) << test.name;
  }
}

// Two ways to lose focus are told apart by the shared editing id. If it has moved to another
// track, the draft is dropped; if it still names this track, the draft is committed.
TEST(TrackHeaderView, FocusLossCommitsOnlyWhileStillTheTrackBeingEdited) {
  HeaderFixture fixture({namedTrack(Track::TrackType::video, QStringLiteral("A")),
                         namedTrack(Track::TrackType::video, QStringLiteral("B"))});
  fixture.doubleClickName(0);
  // Leaves an uncommitted draft reading "A draft", so a wrong commit would show up in the track's
  // name.
  QTest::keyClicks(fixture.header(0).nameField(), QStringLiteral(" draft"));
  // Editing B moves the shared editing id: A's field closes without committing its draft.
  fixture.doubleClickName(1);
  EXPECT_EQ(fixture.state->editingTrackNameID(), fixture.header(1).track().id);
  EXPECT_EQ(fixture.state->timeline().tracks[0].name, QStringLiteral("A"));
  EXPECT_FALSE(fixture.header(0).nameField()->isVisible());
  EXPECT_TRUE(fixture.header(1).nameField()->hasFocus());

  // B loses its focus while it is still the track being edited: its draft is committed.
  QTest::keyClicks(fixture.header(1).nameField(), QStringLiteral("2"));
  // No other track takes over the editing id here, so this is a plain focus loss. The typed "2"
  // was appended to "B", giving "B2".
  fixture.header(1).nameField()->clearFocus();
  EXPECT_EQ(fixture.state->timeline().tracks[1].name, QStringLiteral("B2"));
  EXPECT_FALSE(fixture.state->editingTrackNameID().has_value());
}

TEST(TrackHeaderView, ADragStartsAReorderOnlyPastFourPointsAndNotOnALockedTrack) {
  struct Case {
    const char* name;
    bool locked;
    bool editing;
    int distance;
    bool starts;
  };
  const Case cases[] = {
      {"a 3-point drag starts nothing", false, false, 3, false},
      {"a 6-point drag starts a reorder", false, false, 6, true},
      {"a locked track never starts one", true, false, 20, false},
      {"a track being renamed never starts one", false, true, 20, false},
  };
  for (const Case& test : cases) {
    Track track = namedTrack(Track::TrackType::video, QStringLiteral("V"));
    // Set before the fixture is built, since the state and the header both take their data from
    // this track.
    track.isLocked = test.locked;
    HeaderFixture fixture({track, namedTrack(Track::TrackType::video, QStringLiteral("W"))});
    // Starts the rename through the state, without a double click that would add mouse events of
    // its own.
    if (test.editing) fixture.state->setEditingTrackNameID(track.id);
    TrackHeaderView& header = fixture.header(0);
    const QPoint start = fixture.namePoint(0);
    QTest::mousePress(&header, Qt::LeftButton, {}, start);
    // Built by hand so that the move reports the left button as held. By Qt's convention button()
    // is NoButton for a move and buttons() lists what is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(test.distance, 0)),
                     header.mapToGlobal(QPointF(start + QPoint(test.distance, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&header, &move);
    EXPECT_EQ(fixture.state->trackReorderState().has_value(), test.starts) << test.name;
    if (test.starts) {
      EXPECT_EQ(fixture.state->trackReorderState()->sourceID, track.id) << test.name;
    }
    QTest::mouseRelease(&header, Qt::LeftButton, {}, start + QPoint(test.distance, 0));
    // A short drag is still a click on the name area.
    EXPECT_EQ(fixture.state->selectedTrackID() == track.id, test.distance < 4) << test.name;
  }
}

TEST(TrackHeaderView, MoveTrackUpIsAnAccessibleActionOfTheHeader) {
  HeaderFixture fixture({namedTrack(Track::TrackType::video, QStringLiteral("1")),
                         namedTrack(Track::TrackType::video, QStringLiteral("2")),
                         namedTrack(Track::TrackType::video, QStringLiteral("3"))});
  // Goes through Qt's accessibility interface, as a screen reader would. The ASSERT macros leave
  // just this lambda when they fail, and they require it to return nothing.
  const auto moveUp = [&](int i) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&fixture.header(i));
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QStringLiteral("Move track up")));
    accessible->actionInterface()->doAction(QStringLiteral("Move track up"));
  };
  // The first track has nothing above it, so the action is offered but must leave the order as it
  // is.
  moveUp(0);
  const auto names = [&] {
    QStringList result;
    for (const Track& track : fixture.state->timeline().tracks) result << track.name;
    return result;
  };
  EXPECT_EQ(names(), (QStringList{"1", "2", "3"}));
  // Header 2 belongs to track "3", which trades places with "2" and does not jump to the top.
  moveUp(2);
  EXPECT_EQ(names(), (QStringList{"1", "3", "2"}));
}

}  // namespace
}  // namespace vorn
