/*
 * Checks the context menu of a track lane: which items it offers, how they are labelled, and what
 * they do when triggered. MenuFixture builds a timeline of two tracks and a lane view for the
 * first. The lane's last hover position decides the target, so a test hovers first and then has
 * the menu built, giving either clip items or lane items. Triggering an action changes the
 * TimelineState or is recorded by the fake services, and the checks read both. The final test
 * sends real context menu events in place of calling the builder.
 */
#include "TrackRowTestSupport.h"
#include "editor/TimelineLayoutState.h"
#include "timeline/tracks/TrackLaneView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using test::FakeTrackRowServices;
using test::makeTrack;

// "—" stands for a divider; a disabled item is marked with a trailing " (off)".
QStringList menuLines(const QMenu* menu) {
  QStringList lines;
  // A null menu reads as no lines, so the text lane case, which expects an empty list, accepts
  // both no menu and a menu without items.
  if (!menu) return lines;
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lines << QStringLiteral("—");
    } else {
      lines << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
  }
  return lines;
}

// Finds the first action whose text matches exactly, so "Copy" does not pick "Copy Audio". Returns
// null when there is none; the menu keeps ownership of the action.
QAction* menuItem(QMenu& menu, const QString& title) {
  for (QAction* action : menu.actions()) {
    if (action->text() == title) return action;
  }
  return nullptr;
}

// A lane of one track with one clip at 1–3 s, at 100 points per second.
struct MenuFixture {
  // The services and the state are declared before the lane built on them, so the lane is
  // destroyed first.
  FakeTrackRowServices services;
  Track track;
  // A copy of the clip placed on the track. It shares the id with the one in the state, which is
  // how checks find it, but changing it here does not change the timeline.
  Clip clip;
  std::unique_ptr<TimelineState> state;
  std::unique_ptr<TrackLaneView> lane;

  MenuFixture(Track::TrackType type, TrackLaneRole role, ClipKind kind) {
    track = makeTrack(type, role);
    clip = services.mediaClip(QStringLiteral("clip"), 1, 2);
    clip.kind = kind;
    track.clips = {clip};
    // A second video track holds a bystander clip at 5–6 s. It shows whether a command touches
    // more than the clicked clip, and it gives "Send to Back" a lower track to move to.
    Track other = makeTrack(Track::TrackType::video);
    Clip second = services.mediaClip(QStringLiteral("second"), 5, 1);
    other.clips = {second};
    state = test::makeState({track, other});
    lane = std::make_unique<TrackLaneView>(track, *state, services);
    lane->resize(800, 60);
  }

  std::unique_ptr<QMenu> menuAt(double x) {
    // Hovering must come first: the menu is built for the position stored here, not for one passed
    // to the builder.
    lane->handleLaneHover(QPointF(x, 30));
    // Built without a parent, so the unique_ptr is the sole owner and deletes the menu along with
    // its actions.
    return std::unique_ptr<QMenu>(lane->buildContextMenu(nullptr));
  }
};

// The items common to clips of every kind tested. Paste is off because a new fixture has an empty
// clipboard.
const QStringList kEditingItems = {"Duplicate",
                                   "—",
                                   "Cut",
                                   "Copy",
                                   "Paste (off)",
                                   "Delete",
                                   "—",
                                   "Rename in Inspector",
                                   "Disable Clip",
                                   "—",
                                   "Bring to Front",
                                   "Send to Back"};

TEST(TrackLaneContextMenu, ItemsFollowTheClipAndTheLane) {
  const QStringList audioItems = {"—", "Copy Audio", "Disable Audio"};
  const QStringList exportItem = {"—", QStringLiteral("Export\u2026")};
  struct Case {
    const char* name;
    Track::TrackType type;
    TrackLaneRole role;
    ClipKind kind;
    double x;
    QStringList expected;
  };
  // The clip covers x = 100 to 300. An x of 200 is inside it and 500 is past its end. An x of 104
  // is also on the clip, but 4 points from its left edge, where the trim zone gets the lane's
  // menu. For inserting a layer the lane's role outweighs the track type: an audio adjustment lane
  // of a video track offers the audio layer.
  const Case cases[] = {
      {"a media clip on a video track", Track::TrackType::video, TrackLaneRole::media, ClipKind::media, 200,
       kEditingItems + audioItems + exportItem},
      {"a media clip on an audio track", Track::TrackType::audio, TrackLaneRole::media, ClipKind::media, 200,
       kEditingItems + exportItem},
      {"a text clip", Track::TrackType::text, TrackLaneRole::media, ClipKind::text, 200, kEditingItems},
      {"an adjustment clip", Track::TrackType::video, TrackLaneRole::videoAdjustment, ClipKind::adjustment, 200,
       kEditingItems},
      {"empty space on a video lane",
       Track::TrackType::video,
       TrackLaneRole::media,
       ClipKind::media,
       500,
       {"Insert Adjustment Layer"}},
      {"a clip's trim zone",
       Track::TrackType::video,
       TrackLaneRole::media,
       ClipKind::media,
       104,
       {"Insert Adjustment Layer"}},
      {"empty space on an audio lane",
       Track::TrackType::audio,
       TrackLaneRole::media,
       ClipKind::media,
       500,
       {"Insert Audio Adjustment Layer"}},
      {"an audio adjustment lane of a video track",
       Track::TrackType::video,
       TrackLaneRole::audioAdjustment,
       ClipKind::adjustment,
       500,
       {"Insert Audio Adjustment Layer"}},
      {"empty space on a text lane", Track::TrackType::text, TrackLaneRole::media, ClipKind::text, 500, {}},
  };
  for (const Case& test : cases) {
    MenuFixture fixture(test.type, test.role, test.kind);
    EXPECT_EQ(menuLines(fixture.menuAt(test.x).get()), test.expected) << test.name;
  }
}

TEST(TrackLaneContextMenu, LabelsFollowTheClipAndPasteTheClipboard) {
  MenuFixture fixture(Track::TrackType::video, TrackLaneRole::media, ClipKind::media);
  fixture.clip.isEnabled = false;
  fixture.clip.audioMuted = true;
  Timeline timeline = fixture.state->timeline();
  timeline.tracks[0].clips = {fixture.clip};
  // The state and the lane each hold their own track data, so both are given the changed clip
  // before the menu is built.
  fixture.state->replaceTimeline(timeline);
  fixture.lane->setTrack(timeline.tracks[0]);
  // With an entry on the clipboard Paste loses its "(off)" mark; contains() matches whole lines,
  // so "Paste (off)" would not satisfy the check.
  fixture.state->setClipboard({ClipboardEntry{fixture.clip, fixture.track.id}});
  const QStringList lines = menuLines(fixture.menuAt(200).get());
  EXPECT_TRUE(lines.contains(QStringLiteral("Enable Clip")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Enable Audio")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Paste")));
}

// Each case triggers one item on the clip at 1–3 s and then runs its own check on the state or the
// services. The bystander clip is selected beforehand, so a command that acted on the existing
// selection would hit the wrong clip.
TEST(TrackLaneContextMenu, ActionsRunTheirCommandsOnTheClickedClipAlone) {
  struct Case {
    const char* name;
    QString item;
    std::function<void(MenuFixture&)> check;
  };
  const Case cases[] = {
      {"Copy puts the clip alone on the clipboard", QStringLiteral("Copy"),
       [](MenuFixture& f) {
         ASSERT_EQ(f.state->clipboard().size(), 1u);
         EXPECT_EQ(f.state->clipboard()[0].clip.id, f.clip.id);
         // The earlier selection has been replaced by the clicked clip, not extended by it.
         EXPECT_EQ(f.state->selectedClipIDs(), QSet<QUuid>{f.clip.id});
       }},
      {"Cut copies and removes the clip", QStringLiteral("Cut"),
       [](MenuFixture& f) {
         EXPECT_EQ(f.state->clipboard().size(), 1u);
         // The clip is gone from the timeline but still held by the clipboard, while the clip on
         // the second track stays.
         EXPECT_FALSE(f.state->findClip(f.clip.id).has_value());
         EXPECT_TRUE(f.state->findClip(f.state->timeline().tracks[1].clips[0].id).has_value());
       }},
      {"Delete removes only the clicked clip", QStringLiteral("Delete"),
       [](MenuFixture& f) {
         EXPECT_FALSE(f.state->findClip(f.clip.id).has_value());
         EXPECT_EQ(f.state->timeline().tracks[1].clips.size(), 1);
       }},
      {"Duplicate adds a copy after the clip", QStringLiteral("Duplicate"),
       [](MenuFixture& f) {
         ASSERT_EQ(f.state->timeline().tracks[0].clips.size(), 2);
         // The copy begins where the original ends: 1 s start plus 2 s duration is 3 s.
         EXPECT_DOUBLE_EQ(f.state->timeline().tracks[0].clips[1].startTime, 3);
       }},
      {"Disable Clip flips the clip", QStringLiteral("Disable Clip"),
       [](MenuFixture& f) { EXPECT_FALSE(f.state->findClip(f.clip.id)->clip.isEnabled); }},
      {"Disable Audio mutes the clip", QStringLiteral("Disable Audio"),
       [](MenuFixture& f) { EXPECT_TRUE(f.state->findClip(f.clip.id)->clip.audioMuted); }},
      {"Copy Audio places an audio copy", QStringLiteral("Copy Audio"),
       [](MenuFixture& f) {
         // The original is muted so that its sound is not heard twice, and the copy goes to a new
         // track, making three.
         EXPECT_TRUE(f.state->findClip(f.clip.id)->clip.audioMuted);
         EXPECT_EQ(f.state->timeline().tracks.size(), 3);
       }},
      {"Send to Back moves the clip to the last video track", QStringLiteral("Send to Back"),
       [](MenuFixture& f) { EXPECT_EQ(f.state->findClip(f.clip.id)->trackID, f.state->timeline().tracks[1].id); }},
      {"Rename in Inspector selects the clip and shows the inspector", QStringLiteral("Rename in Inspector"),
       [](MenuFixture& f) {
         EXPECT_EQ(f.state->selectedClipIDs(), QSet<QUuid>{f.clip.id});
         EXPECT_EQ(f.services.inspectorShown, 1);
       }},
      {"Export asks for the clip's export", QStringLiteral("Export\u2026"),
       [](MenuFixture& f) {
         // Checked with ASSERT because the next line reads the first request.
         ASSERT_EQ(f.services.exportRequests.size(), 1);
         EXPECT_EQ(f.services.exportRequests[0], ExportScope::timelineClip(f.clip.id));
       }},
  };
  for (const Case& test : cases) {
    MenuFixture fixture(Track::TrackType::video, TrackLaneRole::media, ClipKind::media);
    // Another clip selected beforehand must not be acted on.
    fixture.state->setSelectedClipIDs({fixture.state->timeline().tracks[1].clips[0].id});
    // Held until the end of the loop body, since the action found below belongs to this menu.
    std::unique_ptr<QMenu> menu = fixture.menuAt(200);
    QAction* action = menuItem(*menu, test.item);
    ASSERT_NE(action, nullptr) << test.name;
    action->trigger();
    // The checks report failures without naming their case, so the trace adds the name to each
    // message. It has to be in scope before the check runs.
    SCOPED_TRACE(test.name);
    test.check(fixture);
  }
}

TEST(TrackLaneContextMenu, InsertAdjustmentLayerStartsAtTheHoveredTime) {
  MenuFixture fixture(Track::TrackType::video, TrackLaneRole::media, ClipKind::media);
  // The view now starts at 3 s, so x = 250 stands for 3 + 250 / 100 = 5.5 s. A result of 2.5 would
  // mean that the scroll offset was ignored.
  fixture.state->layout().setScrollOffset(3);
  std::unique_ptr<QMenu> menu = fixture.menuAt(250);
  menuItem(*menu, QStringLiteral("Insert Adjustment Layer"))->trigger();
  // The search covers all tracks because the test does not fix where the layer goes. Both clips of
  // the fixture are media clips, so the inserted layer is the only adjustment clip to find.
  std::optional<Clip> layer;
  for (const Track& track : fixture.state->timeline().tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind == ClipKind::adjustment) layer = clip;
    }
  }
  ASSERT_TRUE(layer.has_value());
  EXPECT_DOUBLE_EQ(layer->startTime, 5.5);
  EXPECT_DOUBLE_EQ(layer->duration, 5);
}

// A mouse event carries a meaningful position and moves the hover there before the menu is built.
// A keyboard event's position is ignored in favour of the last hover.
TEST(TrackLaneContextMenu, AMouseMenuTargetsTheClickAndAKeyboardMenuTheLastHover) {
  MenuFixture fixture(Track::TrackType::video, TrackLaneRole::media, ClipKind::media);
  QStringList shown;
  // Stands in for showing the menu, which would wait for input. The lines are copied during the
  // call, so nothing refers to the menu afterwards.
  fixture.lane->menuPresenter = [&](QMenu& menu, const QPoint&) { shown = menuLines(&menu); };
  // Starts over empty space, so clip items can appear only if the mouse event itself retargets the
  // menu to x = 200.
  fixture.lane->handleLaneHover(QPointF(500, 30));

  QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(200, 30), fixture.lane->mapToGlobal(QPoint(200, 30)));
  QApplication::sendEvent(fixture.lane.get(), &mouse);
  EXPECT_EQ(fixture.lane->hoverX(), 200);
  EXPECT_EQ(shown.first(), QStringLiteral("Duplicate"));

  fixture.lane->handleLaneHover(QPointF(600, 30));
  // Carries the same position over the clip as the mouse event. If it were used, the clip's menu
  // would appear in place of the lane's item for x = 600.
  QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(200, 30), fixture.lane->mapToGlobal(QPoint(200, 30)));
  QApplication::sendEvent(fixture.lane.get(), &keyboard);
  EXPECT_EQ(fixture.lane->hoverX(), 600);
  EXPECT_EQ(shown, QStringList{QStringLiteral("Insert Adjustment Layer")});
}

}  // namespace
}  // namespace vorn
