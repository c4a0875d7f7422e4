/*
 * Drives the whole application through its editor, from project files on disk to pixels on screen,
 * checking how media gets into a project and is shown, dragged, exported or picked from there. The
 * tests build assets and cards, open the project through the fixture, pick an editor section and
 * then act through widgets, menu actions or the editor's state. The fixture class here adds
 * lookups for timeline points, browser rows and canvas rasters, which start from the live
 * workspace because it exists only after a project is open. Geometry and history are read before
 * an action and compared after it. Results that arrive later, such as rasters, Library items and
 * saves, are awaited with a polling wait that keeps the event loop running, so a check placed
 * before its wait would see the old state.
 */
#include "ApplicationEditorFixture.h"
#include "NextFileDialog.h"
#include "app/AppCommands.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "canvas/board/CanvasBoard.h"
#include "canvas/renderer/CanvasCARendererHost.h"
#include "design/controls/GlyphButton.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorExport.h"
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/LibraryItemTimelineDragPayload.h"
#include "editor/TimelineVoiceOverSession.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/EditorViewerSurface.h"
#include "editor/workspace/browser/EditorLibraryItemRow.h"
#include "editor/workspace/browser/EditorProjectItemRow.h"
#include "editor/workspace/browser/EditorProjectItemsPane.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryPanelView.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryView.h"
#include "media/views/CanvasRecorderDeck.h"
#include "media/views/CanvasRecorderPanel.h"
#include "mediasupport/TestDng.h"
#include "mediasupport/TestPicture.h"
#include "mediasupport/TestProfile.h"
#include "platform/FileDialogFolder.h"
#include "render/frame/PreviewFrameService.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/RulerView.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/panel/TimelineView.h"
#include "timeline/tracks/TrackRowView.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

// Two colours are alike when no channel differs by more than `tolerance` of 255.
bool alike(const QColor& a, const QColor& b, int tolerance = 40) {
  // Each channel is compared on its own and alpha is ignored. With the default of 40, (0, 255, 0)
  // and (30, 230, 20) are alike, while a single channel off by 41 is enough to fail. A default
  // QColor reads as 0, 0, 0 here, so "no colour" compares like black.
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Gives the "#rrggbb" form, so a failed colour check prints what was found.
std::string describe(const QColor& color) { return color.name().toStdString(); }

// QImage leaves new pixels uninitialised, so the fill is what makes each pixel defined.
QImage solidPicture(int width, int height, const QColor& color) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(color);
  return picture;
}

// A drag from somewhere in the window entering the timeline area, moving to `at` and dropping there, as the
// window system delivers it; whether the timeline took the drop.
bool dropOnTimeline(TimelineView& timeline, const QMimeData& data, QPointF at) {
  // Positions are in the timeline area's own coordinates, the same ones laneAt returns, so no
  // mapping is needed here.
  QWidget* area = timeline.timelineArea();
  // The enter has to come first: Qt hands the later move and drop to the widget that accepted the
  // enter. Without it the drop would reach nobody.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  QDropEvent drop(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent runs the handlers before it returns and does not take the event over, so the events
  // can live on the stack and the answer can be read on the next line.
  QApplication::sendEvent(area, &drop);
  // This is the drop's own answer only. A drop can be accepted here while its clip arrives later,
  // as with Library items, so callers count clips separately.
  return drop.isAccepted();
}

// The clips of the application's timeline, by track index.
QList<Clip> clipsOnTrack(EditorState& state, qsizetype index) {
  // The list is returned by value, so a result kept from before a drop does not change with the
  // timeline. An index past the last track gives an empty list, which lets a caller count 0 clips
  // on a track that the drop has yet to make. A negative index is not allowed, so kBelowTheLanes
  // must not be passed here.
  const QList<Track>& tracks = state.timelineState().timeline().tracks;
  return index < tracks.size() ? tracks[index].clips : QList<Clip>();
}

// Adds lookups on top of the shared application fixture. They hold no state of their own: each
// call walks the current workspace, so a result should be fetched again after a step that may
// rebuild the widgets.
class ApplicationEditorMedia : public ApplicationEditorFixture {
 protected:
  // Null while there is no workspace. The tests assert it once before using laneAt and timeAt,
  // which dereference it without a check.
  TimelineView* timeline() const { return workspace() ? workspace()->timelineView() : nullptr; }

  // Stands in for a track index in laneAt, which tests for it before it looks up a row, as -1 is
  // no valid row.
  static constexpr qsizetype kBelowTheLanes = -1;
  // The point of the timeline area over the lane of track `index` (or below the last lane) at `seconds`.
  QPointF laneAt(qsizetype index, double seconds) const {
    // Needs an open timeline with its rows already built; laying out comes from the processEvents
    // call the tests make after selecting the editor section.
    TimelineView* view = timeline();
    const TimelineLayoutState& layout = view->state().layout();
    // Seconds become pixels after the scroll offset is taken off, and the track label column
    // shifts the lanes to the right. At 100 pixels a second and no scroll, 2 s lies 200 pixels
    // right of the label column.
    const double x = TimelineLayoutState::kTrackLabelWidth + (seconds - layout.scrollOffset()) * layout.pixelsPerSecond();
    // Measured from the bottom edge of the area, so the point does not depend on how many lanes
    // there are.
    if (index == kBelowTheLanes) return QPointF(std::round(x), view->timelineArea()->height() - 8);
    TrackRowView* row = view->rows().at(index);
    // The row may sit several widgets below the area, so its centre is mapped up through its
    // parents. mapTo requires the area to be an ancestor of the row.
    const QPoint centre = row->mapTo(view->timelineArea(), row->rect().center());
    // x is a whole number because the drag events carry whole points. A caller can then pass this
    // x to timeAt and get the time the drop really had, not the time it asked for.
    return QPointF(std::round(x), centre.y());
  }
  // The seconds the timeline reads at x of its area.
  double timeAt(double x) const {
    // The inverse of the x in laneAt, without rounding to a frame. At 100 pixels a second,
    // scrolled to 2 s, a point 150 pixels right of the label column reads 1.5 + 2 = 3.5 s.
    const TimelineLayoutState& layout = timeline()->state().layout();
    return (x - TimelineLayoutState::kTrackLabelWidth) / layout.pixelsPerSecond() + layout.scrollOffset();
  }

  EditorProjectItemsPane* mediaBrowser() const {
    // The cast gives null when the left column holds some other widget, so a non-null result also
    // proves that the media browser is the one in place.
    return workspace() ? qobject_cast<EditorProjectItemsPane*>(workspace()->leftColumn()) : nullptr;
  }
  EditorProjectItemRow* cardRow(const QUuid& cardID) const {
    // Searches the rows that exist now, and dereferences the browser, so tests assert
    // mediaBrowser() first. The result is null when no row carries the card.
    for (auto* row : mediaBrowser()->findChildren<EditorProjectItemRow*>()) {
      if (row->options().card.id == cardID) return row;
    }
    return nullptr;
  }
  EditorLibraryItemRow* libraryRow(const QUuid& itemID) const {
    // The tests switch the browser to its Library tab and refresh it before they ask for a row
    // here; a null result means that no such row is built.
    for (auto* row : mediaBrowser()->findChildren<EditorLibraryItemRow*>()) {
      if (row->options().item.id == itemID) return row;
    }
    return nullptr;
  }

  // The raster the canvas shows for a card once one with media has arrived, at whatever fidelity it was wanted.
  const CardSnapshotCache::Entry* mediaSnapshot(const QUuid& cardID) const {
    // With no canvas area or board yet the answer is null, the same as "nothing has arrived", so
    // it can be polled right after the section is selected.
    CanvasBoard* board = canvasArea() ? canvasArea()->board() : nullptr;
    if (!board) return nullptr;
    CardSnapshotCache& cache = board->rendererHost()->coordinator().snapshotCache();
    // The canvas picks the fidelity by its own needs, so a test cannot name one. The fidelities
    // are tried in this order and the first entry that has media wins.
    for (const CanvasCardFidelity fidelity :
         {CanvasCardFidelity::standard, CanvasCardFidelity::high, CanvasCardFidelity::full}) {
      const CardSnapshotCache::Entry* entry = cache.entry({cardID, fidelity, CardSnapshotMediaQuality::standard});
      // An entry can exist without media, and such a face does not count as showing the card's
      // picture. The pointer leads into the cache, so use it at once or copy the image before
      // events run again.
      if (entry && entry->media) return entry;
    }
    return nullptr;
  }
};

// The cases run in order on one timeline and build on each other. The three on the video lane
// start at 1, 4 and 10 s and last 2, 5 and 5 s, so they neither overlap nor touch, and each new
// clip is the last on its lane.
TEST_F(ApplicationEditorMedia, RowsOfTheMediaBrowserDroppedOnTheTimelinePlaceClipsAtTheDropTimeAsOneStep) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Drops"), {Track::TrackType::video});
  const Asset video = videoAsset(QStringLiteral("shot"), Qt::green);
  const Asset still = imageAsset(QStringLiteral("still"), solidPicture(64, 48, Qt::red));
  const Asset tone = audioAsset(QStringLiteral("tone"));
  project.assets = {video, still, tone};
  const CanvasCard videoCard = cardOf(video, CardKind::video, 0, 0);
  const CanvasCard stillCard = cardOf(still, CardKind::image, 500, 0);
  const CanvasCard toneCard = cardOf(tone, CardKind::audio, 1000, 0);
  // Uses the same finished asset as the still, so its phase is the only thing that sets this card
  // apart when its row refuses to drag.
  CanvasCard generating = cardOf(still, CardKind::image, 1500, 0);
  generating.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::generating(0.4);
  project.canvas.cards = {videoCard, stillCard, toneCard, generating};
  // The Library gets its item before the project opens, from the same file that the project's
  // still uses.
  const std::optional<LibraryItem> libraryStill = importIntoLibrary(still.url->toLocalFile(), LibraryItem::Kind::image);
  ASSERT_TRUE(libraryStill.has_value());

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::editor);
  // Lets the section switch take effect before the timeline and browser are looked up and points
  // on the lanes are computed.
  QCoreApplication::processEvents();
  ASSERT_NE(timeline(), nullptr);
  ASSERT_NE(mediaBrowser(), nullptr);
  EditorState& state = *editor();

  // `drag` is a function, not ready data, so each row is looked up when its case runs and not
  // before earlier drops. `track` is the lane under the pointer and `landsOnTrack` the index where
  // the clip is expected; they differ only for the drop below the lanes.
  const struct {
    const char* name;
    std::function<std::unique_ptr<QMimeData>()> drag;
    qsizetype track;
    double at;
    qsizetype landsOnTrack;
    CardKind kind;
    double duration;
  } cases[] = {
      {"a video card's row on the video lane, with its sound",
       [&] { return cardRow(videoCard.id)->prepareDragData(); }, 0, 1.0, 0, CardKind::video, 2.0},
      {"a still's row, with the default length", [&] { return cardRow(stillCard.id)->prepareDragData(); }, 0, 4.0, 0,
       CardKind::image, 5.0},

      {"a Library still on the video lane",
       [&] {
         // Library rows are looked up only after the tab is changed and the browser refreshed. A
         // missing row gives null data, which the loop reports as a failure of this case instead
         // of crashing.
         mediaBrowser()->setSelectedTab(EditorProjectBrowserTab::library);
         mediaBrowser()->refresh();
         EditorLibraryItemRow* row = libraryRow(libraryStill->id);
         std::unique_ptr<QMimeData> data = row ? row->prepareDragData() : nullptr;
         // Goes back to the canvas tab, because the audio case after this one and the check of the
         // waiting card look for card rows.
         mediaBrowser()->setSelectedTab(EditorProjectBrowserTab::canvasMedia);
         mediaBrowser()->refresh();
         return data;
       },
       0, 10.0, 0, CardKind::image, 5.0},
      // No track takes sound, so the ghost lane of a new audio track shows below the lanes and the drop makes it.
      {"an audio card's row on the new-track lane", [&] { return cardRow(toneCard.id)->prepareDragData(); },
       kBelowTheLanes, 0.5, 1, CardKind::audio, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QMimeData> data = c.drag();
    ASSERT_NE(data, nullptr);
    // Taken before the drop, these counts make each check relative, so a case does not need to
    // know what the earlier ones left behind.
    const qsizetype tracksBefore = state.timelineState().timeline().tracks.size();
    const qsizetype clipsBefore = clipsOnTrack(state, c.landsOnTrack).size();
    const qsizetype stepsBefore = state.historyStore().undoLabels().size();
    // Computed afresh for each case, since an earlier drop may have changed the rows.
    const QPointF at = laneAt(c.track, c.at);
    EXPECT_TRUE(dropOnTimeline(*timeline(), *data, at));

    const QList<Clip> clips = clipsOnTrack(state, c.landsOnTrack);
    ASSERT_EQ(clips.size(), clipsBefore + 1);
    // Taking the last clip relies on the table's order: a case placed earlier in time than a clip
    // already on the lane would check the wrong clip.
    const Clip& placed = clips.last();
    EXPECT_EQ(placed.mediaKind, c.kind);
    // Far from every snap target: on the frame nearest the pointer.
    const double frames = framesPerSecond(state.timelineState().timeline().settings.frameRate);
    // The expected start is worked out from the pixel used, not from the case's own time, which
    // rounding to a pixel has shifted. At 24 frames a second a pointer at 1.01 s is at 24.24
    // frames, so the clip starts on frame 24, at 1.0 s. timeAt runs after the drop, so this needs
    // the drop to leave zoom and scroll alone.
    EXPECT_NEAR(placed.startTime, std::round(timeAt(at.x()) * frames) / frames, 1e-6);
    EXPECT_NEAR(placed.duration, c.duration, 1e-6);
    EXPECT_FALSE(placed.audioMuted);
    EXPECT_EQ(state.historyStore().undoLabels().size(), stepsBefore + 1) << "one undo step per drop";
    // True when the target track did not exist before the drop. The audio case has landsOnTrack 1
    // and one track before, so 1 >= 1; the others land on track 0 and skip this.
    if (c.landsOnTrack >= tracksBefore) {
      EXPECT_EQ(state.timelineState().timeline().tracks.size(), tracksBefore + 1);
      // Undoing the drop takes the new track with the clip.
      state.undo();
      // A single undo has to bring the count back. If the track and the clip were separate steps,
      // the empty track would still be here.
      EXPECT_EQ(state.timelineState().timeline().tracks.size(), tracksBefore);
    }
  }

  // A card still being generated offers no drag, and its row says why in the application's words.
  EditorProjectItemRow* waiting = cardRow(generating.id);
  ASSERT_NE(waiting, nullptr);
  EXPECT_FALSE(waiting->canDrag());
  EXPECT_EQ(waiting->toolTip(), QStringLiteral("Wait for generation to finish before adding this item to the timeline."));
}

// Dropped by hand, a row lands a few points off where its clip should go: 12 points right of 0, 4 points
// after the clip before it. It lands on a frame, and against the clip before it, so the cut between them
// has its junction for a transition.
TEST_F(ApplicationEditorMedia, DropsFromTheMediaBrowserAndTheLibraryLandOnFramesAndAgainstTheClipBefore) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Snapped Drops"), {Track::TrackType::video});
  const Asset video = videoAsset(QStringLiteral("shot"), Qt::green);
  const Asset still = imageAsset(QStringLiteral("still"), solidPicture(64, 48, Qt::red));
  project.assets = {video, still};
  const CanvasCard videoCard = cardOf(video, CardKind::video, 0, 0);
  const CanvasCard stillCard = cardOf(still, CardKind::image, 500, 0);
  project.canvas.cards = {videoCard, stillCard};
  const std::optional<LibraryItem> libraryStill = importIntoLibrary(still.url->toLocalFile(), LibraryItem::Kind::image);
  ASSERT_TRUE(libraryStill.has_value());

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::editor);
  QCoreApplication::processEvents();
  ASSERT_NE(timeline(), nullptr);
  ASSERT_NE(mediaBrowser(), nullptr);
  EditorState& state = *editor();
  // The expected 3 / 24 below is worked out for this rate; with another default the numbers would
  // no longer describe the same case.
  ASSERT_EQ(state.timelineState().timeline().settings.frameRate, FrameRate::fps24);
  // Fixes the scale so that one point is 0.01 s. The offsets below are given in points, and what
  // they mean in frames depends on it.
  state.timelineState().layout().setPixelsPerSecond(100);
  state.timelineState().layout().setScrollOffset(0);
  // Moves the lane point by a pixel offset, as an imprecise hand would, after laneAt has rounded
  // the exact time to a whole pixel.
  const auto pointsAfter = [&](double seconds, double points) {
    QPointF at = laneAt(0, seconds);
    at.setX(at.x() + points);
    return at;
  };

  std::unique_ptr<QMimeData> shot = cardRow(videoCard.id)->prepareDragData();
  ASSERT_NE(shot, nullptr);
  // 12 points are 0.12 s, or 2.88 frames, so the nearest frame is 3 and the start is 0.125 s. The
  // clip is not drawn back to 0, which it would be if 12 points were within reach of a snap.
  EXPECT_TRUE(dropOnTimeline(*timeline(), *shot, pointsAfter(0, 12)));
  ASSERT_EQ(clipsOnTrack(state, 0).size(), 1);
  const Clip first = clipsOnTrack(state, 0).first();
  EXPECT_NEAR(first.startTime, 3.0 / 24, 1e-9) << "0.12 s is 2.88 frames";

  std::unique_ptr<QMimeData> picture = cardRow(stillCard.id)->prepareDragData();
  ASSERT_NE(picture, nullptr);
  // Tells snapping from mere frame rounding. The first clip ends at 0.125 + 2 = 2.125 s, frame 51;
  // four points further is about 2.17 s, which rounds to frame 52. Rounding alone would leave a
  // gap of one frame, so only a snap to the clip's end passes.
  EXPECT_TRUE(dropOnTimeline(*timeline(), *picture, pointsAfter(first.startTime + first.duration, 4)));
  ASSERT_EQ(clipsOnTrack(state, 0).size(), 2);
  const Clip second = clipsOnTrack(state, 0).last();
  EXPECT_NEAR(second.startTime, first.startTime + first.duration, 1e-9);

  mediaBrowser()->setSelectedTab(EditorProjectBrowserTab::library);
  mediaBrowser()->refresh();
  EditorLibraryItemRow* row = libraryRow(libraryStill->id);
  ASSERT_NE(row, nullptr);
  std::unique_ptr<QMimeData> fromLibrary = row->prepareDragData();
  ASSERT_NE(fromLibrary, nullptr);
  // The same trap for a Library item: the still ends at 2.125 + 5 = 7.125 s, frame 171, and the
  // pointer at about 7.17 s is nearest to frame 172.
  EXPECT_TRUE(dropOnTimeline(*timeline(), *fromLibrary, pointsAfter(second.startTime + second.duration, 4)));
  // The drop is accepted at once, but a Library item's clip is placed later, so it is waited for.
  // The canvas cards' drops above are checked without a wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return clipsOnTrack(state, 0).size() == 3; }, test::kHangMilliseconds));
  const Clip third = clipsOnTrack(state, 0).last();
  EXPECT_NEAR(third.startTime, second.startTime + second.duration, 1e-9);

  // Both cuts offer a transition.
  const QList<TimelineTransitionJunction> junctions = state.timelineState().timeline().tracks[0].transitionJunctions();
  // Junctions are compared through their ids, so the ones expected can be built from nothing but
  // the two clips on either side of a cut.
  QStringList cuts;
  for (const TimelineTransitionJunction& junction : junctions) cuts.append(junction.id());
  EXPECT_TRUE(cuts.contains(TimelineTransitionJunction{first.id, second.id, 0, {}}.id()));
  EXPECT_TRUE(cuts.contains(TimelineTransitionJunction{second.id, third.id, 0, {}}.id()));
}

TEST_F(ApplicationEditorMedia, CanvasCardsShowTheirMediaWithoutHoverOrSelection) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Canvas Media"), {Track::TrackType::video});
  const Asset video = videoAsset(QStringLiteral("poster"), Qt::green);
  const Asset still = imageAsset(QStringLiteral("picture"), solidPicture(64, 48, Qt::red));
  const Asset tone = audioAsset(QStringLiteral("tone"));
  project.assets = {video, still, tone};
  const CanvasCard videoCard = cardOf(video, CardKind::video, -400, 0);
  const CanvasCard stillCard = cardOf(still, CardKind::image, 0, 0);
  const CanvasCard toneCard = cardOf(tone, CardKind::audio, 400, 0);
  // Shares its asset with the tone card, so an audio card and a music card are both checked
  // against one sound.
  const CanvasCard musicCard = cardOf(tone, CardKind::music, 0, 400);
  project.canvas.cards = {videoCard, stillCard, toneCard, musicCard};

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::canvas);
  EditorState& state = *editor();
  // With nothing selected and no mouse events sent, a card that loaded its media only on selection
  // or hover would run into the timeout below.
  state.canvasState().setSelectedCardIDs({});

  for (const CanvasCard& card : {videoCard, stillCard, toneCard, musicCard}) {
    SCOPED_TRACE(toStoredText(card.kind).toStdString());
    // Each card is awaited by itself, because the rasters arrive in no order that the test may
    // count on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSnapshot(card.id) != nullptr; }, test::kHangMilliseconds));
    const CardSnapshotCache::Entry* entry = mediaSnapshot(card.id);
    // Sound cards have no picture whose colour could be tested, so the waveform that came with the
    // raster is checked instead.
    if (card.kind == CardKind::audio || card.kind == CardKind::music) {
      ASSERT_TRUE(entry->media->waveformEnvelope.has_value());
      ASSERT_TRUE(entry->media->waveformEnvelope->hasPeaks());
      // hasPeaks is asserted first, as max_element on an empty range returns the end, which must
      // not be dereferenced. The threshold rejects an envelope that has peaks but is flat, as
      // silence would give.
      EXPECT_GT(*std::max_element(entry->media->waveformEnvelope->maxPeaks.cbegin(),
                                  entry->media->waveformEnvelope->maxPeaks.cend()),
                0.25f);
      continue;
    }
    // The face's centre shows the picture (the still) or the poster (the clip).
    const QImage& face = entry->image;
    const QColor centre = face.pixelColor(face.width() / 2, face.height() / 2);
    // Still and clip have different colours, so a face that shows the other card's media fails
    // too.
    const QColor expected = card.kind == CardKind::image ? QColor(Qt::red) : QColor(Qt::green);
    EXPECT_TRUE(alike(centre, expected)) << describe(centre);
  }
}

// Ctrl+S in the editor as the application builds it: while the save writes, the canvas holds its cards' pictures
// (none is drawn), and once the save has answered they come as before, the document on disk holding the change.
TEST_F(ApplicationEditorMedia, TheCardsPicturesWaitWhileCtrlSSavesAndComeOnceItHasAnswered) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Saved Pictures"), {Track::TrackType::video});
  // Both cards show one red asset, so a single colour check serves for each of them.
  const Asset still = imageAsset(QStringLiteral("picture"), solidPicture(64, 48, Qt::red));
  project.assets = {still};
  const CanvasCard first = cardOf(still, CardKind::image, 0, 0);
  const CanvasCard second = cardOf(still, CardKind::image, 500, 0);
  project.canvas.cards = {first, second};

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::canvas);
  EditorState& state = *editor();
  CardSnapshotCache& cache = canvasArea()->board()->rendererHost()->coordinator().snapshotCache();
  int drawnWhileHeld = 0;
  // Wraps the drawing to count faces drawn while the canvas holds them, then draws through
  // renderImage so that the pictures still come. It is installed before the rename and the save,
  // so the faces drawn during them go through the count.
  cache.setFaceRenderer([&](const CanvasCard& card, CanvasCardFidelity fidelity,
                            const CardSnapshotRenderContext& context, const std::optional<CardSnapshotMedia>& media) {
    if (state.canvasState().holdsCardRenders()) ++drawnWhileHeld;
    return CardSnapshotRendering::renderImage(card, fidelity, context, media);
  });
  // Records each change of the hold in order. The value after the save alone could not show that
  // there had been a hold at all.
  QList<bool> held;
  // The context object of the connection. It is declared after `held` and so destroyed before it,
  // which cuts the connection while the list that the lambda appends to is still alive.
  QObject watcher;
  QObject::connect(&state.canvasState(), &CanvasState::holdsCardRendersChanged, &watcher,
                   [&] { held.append(state.canvasState().holdsCardRenders()); });

  // Gives the save something to write, and gives the check at the end a label to find on disk.
  state.canvasState().renameCard(first.id, QStringLiteral("Renamed"));
  // Sent to the main window as a key press, so the shortcut itself is tested and not just the save
  // behind it.
  QTest::keyClick(app->mainWindow(), Qt::Key_S, Qt::ControlModifier);
  // Two changes make a full hold: on when the save starts and off when it has answered. The first
  // may already be recorded by the time the wait begins.
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() == 2; }, test::kHangMilliseconds));
  EXPECT_EQ(held, (QList<bool>{true, false})) << "held from the save's start until it answered";
  for (const CanvasCard& card : {first, second}) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSnapshot(card.id) != nullptr; }, test::kHangMilliseconds));
    const QImage& face = mediaSnapshot(card.id)->image;
    EXPECT_TRUE(alike(face.pixelColor(face.width() / 2, face.height() / 2), QColor(Qt::red)));
  }
  // Checked after both faces have arrived, so the count covers the whole time up to then and a
  // zero does not just mean that nothing was drawn yet.
  EXPECT_EQ(drawnWhileHeld, 0);
  // Read from the file and not from the editor's state, which would hold the new label even if
  // nothing had been written.
  const Project saved = ProjectDocumentIO::readProject(*state.projectPath());
  ASSERT_EQ(saved.canvas.cards.size(), 2);
  EXPECT_EQ(saved.canvas.cards.first().label, QStringLiteral("Renamed"));
}

// File > Import Media… takes a picture saved from a web page (WebP), a phone's photo (HEIC), a camera's raw file
// (DNG) and a prepress CMYK TIFF of 16 bits, each stored turned with an orientation tag, onto the canvas, and each
// card shows its picture upright.
TEST_F(ApplicationEditorMedia, ImportMediaPutsWebPHeicAndCameraRawPicturesOnTheCanvasUpright) {
  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Phone Pictures"), {Track::TrackType::video})),
            nullptr);
  view->selectSection(EditorSection::canvas);
  EditorState& state = *editor();
  const QImage reference = test::testPictureReference(QSize(192, 128), false);
  // The folder has to exist first, because home.path only names the files that the writers below
  // create.
  QDir().mkpath(home.path(QStringLiteral("pictures")));
  QStringList files;
  for (const test::TestPictureFormat format : {test::TestPictureFormat::webpLossy, test::TestPictureFormat::heic8}) {
    files.append(home.path(QStringLiteral("pictures/from-the-phone.") + test::testPictureSuffix(format)));
    // The writer takes the upright picture together with the orientation. The DNG and TIFF below
    // are given pixels that storedForOrientation has already turned.
    ASSERT_EQ(test::writeTestPicture(files.last(), reference, format, 6), QString());
  }
  files.append(home.write(QStringLiteral("pictures/FROM-THE-CAMERA.DNG"),
                          test::testDng(test::storedForOrientation(reference, 6), 6)));
  // Its inks the complements of the picture's colours, with no black and no profile: shown, they are the picture.
  const QImage stored = test::storedForOrientation(reference, 6).convertToFormat(QImage::Format_RGBX64);
  // Four inks to a pixel, all starting at 0. The loop fills only the first three, so the black ink
  // stays 0 everywhere.
  std::vector<std::uint16_t> inks(std::size_t(stored.width()) * std::size_t(stored.height()) * 4, 0);
  for (int y = 0; y < stored.height(); ++y) {
    // RGBX64 holds four 16-bit values a pixel, red, green, blue and an unused one, hence the step
    // of 4 in `row[x * 4 + c]`. Reading through constScanLine keeps any padding at the end of a
    // line out of the way.
    const auto* row = reinterpret_cast<const std::uint16_t*>(stored.constScanLine(y));
    for (int x = 0; x < stored.width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        // Rows are packed without padding, unlike the image's scan lines. In a raster 128 wide,
        // pixel (2, 1) begins at (128 + 2) * 4 = 520. Full red, 65535, gives 0 of the first ink,
        // and no red gives 65535 of it. The casts keep the index arithmetic in size_t.
        inks[(std::size_t(y) * std::size_t(stored.width()) + std::size_t(x)) * 4 + std::size_t(c)] =
            std::uint16_t(65535 - row[x * 4 + c]);
      }
    }
  }
  files.append(home.path(QStringLiteral("pictures/for-the-press.tif")));
  ASSERT_EQ(test::writeCmykTiff(files.last(), inks, stored.size(), {16, true, false, 6}, {}), QString());
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    // Cards add up over the loop, so the count is taken anew for each file.
    const qsizetype before = state.canvasState().cards().size();
    test::FileDialogVisit visit;
    // Set up before the action is triggered, so that it is waiting when the dialog opens. It
    // refers to `visit`, which is declared first and therefore outlives it.
    test::NextFileDialog chooser(visit, file);
    QAction* importMedia = app->commands()->action(QStringLiteral("importMedia"));
    ASSERT_TRUE(importMedia && importMedia->isEnabled());
    importMedia->trigger();
    // The import finishes after the trigger returns. A file that could not be read would add no
    // card and end here in a timeout, under the file name given by the trace.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.canvasState().cards().size() == before + 1; }, 20000));
    const CanvasCard card = state.canvasState().cards().last();
    EXPECT_EQ(card.kind, CardKind::image);
    // Built from 192 × 128, the upright size. A card sized from the stored, turned pixels would
    // come out tall instead of wide.
    EXPECT_EQ(card.worldSize, CanvasCard::defaultWorldSize(CardKind::image, WorldSize{192, 128}))
        << "the card has the upright picture's shape";
    ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSnapshot(card.id) != nullptr; }, 20000));
    const QImage& face = mediaSnapshot(card.id)->image;
    // Upright: red rises to the right and green downwards, as in the picture; the middle is the picture's.
    const auto at = [&](double x, double y) { return face.pixelColor(int(face.width() * x), int(face.height() * y)); };
    // The two samples lie on one horizontal line, so only a rise in red from left to right passes.
    // A picture left on its side would have that rise along the other axis. The margin of 40
    // leaves room for lossy compression and colour conversion.
    EXPECT_GT(at(0.7, 0.5).red(), at(0.3, 0.5).red() + 40);
    EXPECT_GT(at(0.5, 0.7).green(), at(0.5, 0.3).green() + 30);
    const QColor middle = reference.pixelColor(reference.width() / 2, reference.height() / 2);
    // Uses 24 in place of the default 40, since the gradients above compare the face only with
    // itself and would miss an overall shift in colour.
    EXPECT_TRUE(alike(at(0.5, 0.5), middle, 24)) << describe(at(0.5, 0.5)) << " against " << describe(middle);
  }
}

// A person imports a camera's raw photo, a phone's HEIF burst and an AVIF into the Library from disk: the dialog's
// pictures name each, and each comes in as a photo, as the editor's own import takes it, never as a sound no view
// shows (the Library told pictures by a list of names of its own, with no raw suffix the system's types miss).
TEST_F(ApplicationEditorMedia, TheLibraryImportsCameraRawHeifAndAvifPicturesAsPhotos) {
  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Library Photos"), {Track::TrackType::video})),
            nullptr);
  // The dialog remembers where a file was chosen, for the process: forgotten again whatever the test finds.
  struct ForgetsChosenFolder {
    // A destructor runs on each way out, including the early return of a failed ASSERT, so the
    // remembered folder cannot leak into a later test in the same process.
    ~ForgetsChosenFolder() { FileDialogFolder::forget(); }
  } forgets;
  const QImage reference = test::testPictureReference(QSize(96, 64), false);
  QDir().mkpath(home.path(QStringLiteral("pictures")));
  QStringList files;
  // The same DNG bytes are written under two other raw suffixes, so what differs between these
  // files is the name. One suffix is in capitals, which must make no difference to the import.
  files.append(home.write(QStringLiteral("pictures/FROM-THE-CAMERA.SRW"), test::testDng(reference)));
  files.append(home.write(QStringLiteral("pictures/from-the-back.3fr"), test::testDng(reference)));
  files.append(home.path(QStringLiteral("pictures/from-the-phone.heics")));
  ASSERT_EQ(test::writeTestPicture(files.last(), reference, test::TestPictureFormat::heic8), QString());
  files.append(home.path(QStringLiteral("pictures/from-the-web.avif")));
  ASSERT_EQ(test::writeTestPicture(files.last(), reference, test::TestPictureFormat::avif), QString());

  QAction* viewLibrary = app->commands()->action(QStringLiteral("viewLibrary"));
  ASSERT_TRUE(viewLibrary && viewLibrary->isEnabled());
  viewLibrary->trigger();
  LibraryView* library = nullptr;
  // The predicate assigns `library` as it polls, so the pointer is set and its view visible once
  // the wait has succeeded.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (library = app->mainWindow()->findChild<LibraryView*>()) != nullptr && library->isVisible(); },
      test::kHangMilliseconds));
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    // Opened again for each file, so an iteration does not depend on whether the menu stayed open
    // after the last import.
    library->toolbar()->setAddMenuShown(true);
    QAbstractButton* importFromDisk = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The button is looked up on each poll, because it may not exist until the menu is
          // shown, and a click needs it visible.
          importFromDisk =
              app->mainWindow()->findChild<QAbstractButton*>(QStringLiteral("library.toolbar.add.import"));
          return importFromDisk && importFromDisk->isVisible();
        },
        test::kHangMilliseconds));
    test::FileDialogVisit visit;
    test::NextFileDialog chooser(visit, file);
    QTest::mouseClick(importFromDisk, Qt::LeftButton, {}, importFromDisk->rect().center());
    // The filters are read from `visit` below, so the dialog must have been seen first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visit.seen; }, test::kHangMilliseconds));
    // Lower-cased because the filter list is searched with an exact, case-sensitive match:
    // FROM-THE-CAMERA.SRW is looked for as "*.srw".
    const QString pattern = QStringLiteral("*.") + QFileInfo(file).suffix().toLower();
    const auto images = std::find_if(visit.nameFilters.begin(), visit.nameFilters.end(), [](const QString& filter) {
      return filter.startsWith(QStringLiteral("Images ("));
    });
    ASSERT_NE(images, visit.nameFilters.end());
    // The character after the pattern is part of the match, so a longer suffix cannot stand in for
    // a shorter one: "*.heic" is found inside "*.heics", but "*.heic " is not. A space follows a
    // pattern inside the list and a bracket follows the last one.
    EXPECT_TRUE(images->contains(pattern + QLatin1Char(' ')) || images->contains(pattern + QLatin1Char(')')))
        << "the dialog's pictures leave it out: " << images->toStdString();

    // The name without its last suffix is how the item is found again. The four files have
    // different base names, so an item from an earlier round cannot be taken for this one.
    const QString name = QFileInfo(file).completeBaseName();
    std::optional<LibraryItem> imported;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The items are read again on each poll, since the import ends some time after the
          // dialog closes.
          for (const LibraryItem& item : LibraryService::shared().items()) {
            if (item.name == name) imported = item;
          }
          return imported.has_value();
        },
        test::kHangMilliseconds));
    EXPECT_EQ(imported->kind, LibraryItem::Kind::image);
  }
}

TEST_F(ApplicationEditorMedia, TheCanvasRecordersTakeReviewDrawsTheTakesWaveformFromTheEditorsCache) {
  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Take"), {Track::TrackType::video})), nullptr);
  // Made after the project opened and never added to it, so nothing in the project refers to this
  // file and its waveform is loaded only because the review asks for it.
  const Asset take = audioAsset(QStringLiteral("take"));
  view->selectSection(EditorSection::canvas);
  EditorState& state = *editor();
  // Asserted, because the panel looked up next belongs to an open recorder; a refusal should fail
  // here and not as a timeout.
  ASSERT_TRUE(state.openCanvasRecorder(QPointF(400, 300)));
  CanvasRecorderPanel* panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The side panel is fetched again on each poll and may be null until the recorder's panel
        // has been put in place.
        QWidget* side = canvasArea()->rightSidePanel();
        panel = side ? side->findChild<CanvasRecorderPanel*>() : nullptr;
        return panel != nullptr;
      },
      test::kHangMilliseconds));

  // No microphone records here, so the review is shown the take's file as a finished take would show it.
  CanvasRecorderTakeWaveform* waveform = panel->takeWaveform();
  waveform->setUrl(*take.url);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // An envelope may be there before it has any peaks, so both are required before the wait
        // ends.
        const std::optional<WaveformEnvelope> envelope = waveform->envelope();
        return envelope && envelope->hasPeaks();
      },
      test::kHangMilliseconds));
  // The envelope is the editor's own, so the canvas and the timeline draw that file without reading it again.
  EXPECT_TRUE(state.waveformCache().envelopes().contains(*take.url));
  // Ends the recorder that the test opened, so that no session is left running when the fixture is
  // torn down.
  state.canvasRecordingSession().cancel();
}

TEST_F(ApplicationEditorMedia, RecordingAVoiceOverShowsTheRecordPanelUntilTheTakeEnds) {
  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Voice"), {Track::TrackType::video})), nullptr);
  view->selectSection(EditorSection::editor);
  QCoreApplication::processEvents();
  ASSERT_NE(timeline(), nullptr);
  auto* bar = timeline()->findChild<TimelineToolbar*>();
  ASSERT_NE(bar, nullptr);
  VornFoundation::GlyphButton* record = bar->recordVoiceOverButton();
  ASSERT_NE(record, nullptr);
  // The baseline: the panel is hidden before the click, so its showing afterwards is the click's
  // doing.
  EXPECT_FALSE(timeline()->isRecordHUDShown());

  QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center());
  TimelineVoiceOverSession& session = editor()->voiceOverSession();
  // Only "not idle" is checked, because the phase depends on the machine: with a microphone the
  // count-in starts, and without one a message is shown. The session must leave idle within the
  // click itself, as there is no wait in between.
  EXPECT_NE(session.phase(), TimelineVoiceOverSession::Phase::idle);
  EXPECT_TRUE(timeline()->isRecordHUDShown());
  // The panel itself is on screen: the count-in (or, without a microphone, the message that explains it).
  const auto panelShown = [&] {
    // Looked up by name each time, so a panel that was deleted and one that is merely hidden both
    // count as not shown. That lets the same lambda serve the wait after the cancel.
    QWidget* panel = app->mainWindow()->findChild<QWidget*>(QStringLiteral("timeline-record-hud"));
    return panel && panel->isVisible();
  };
  EXPECT_TRUE(QTest::qWaitFor(panelShown, test::kHangMilliseconds));

  // The phase returns to idle within this call, while the panel is given time to leave the screen.
  session.cancel();
  EXPECT_EQ(session.phase(), TimelineVoiceOverSession::Phase::idle);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !panelShown(); }, test::kHangMilliseconds));
}

TEST_F(ApplicationEditorMedia, ShowRulersInTheViewMenuShowsAndHidesTheTimelinesRuler) {
  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Rulers"), {Track::TrackType::video})), nullptr);
  view->selectSection(EditorSection::editor);
  QCoreApplication::processEvents();
  ASSERT_NE(timeline(), nullptr);
  QAction* toggle = app->commands()->action(QStringLiteral("toggleRulers"));
  ASSERT_NE(toggle, nullptr);
  // The ruler starts out shown, which is why the sequence below begins with false.
  EXPECT_TRUE(timeline()->ruler()->isVisible());

  // Three triggers take it off, on and off again, so a toggle that works only once, or only in one
  // direction, is caught.
  for (const bool shown : {false, true, false}) {
    SCOPED_TRACE(shown);
    toggle->trigger();
    // One trigger must reach three places: the editor's flag, the timeline's layout and the
    // widget. They are read straight after the trigger, so the change has to pass through all of
    // them without waiting for events.
    EXPECT_EQ(editor()->interfaceFlags().showTimelineRulers(), shown);
    EXPECT_EQ(timeline()->state().layout().showRulers(), shown);
    EXPECT_EQ(timeline()->ruler()->isVisible(), shown);
  }
}

TEST_F(ApplicationEditorMedia, AChromaKeyPickEndsWithTheKeyBackInThePreviewWhenNothingTakesIt) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Key"), {Track::TrackType::video});
  const Asset video = videoAsset(QStringLiteral("screen"), Qt::green);
  project.assets = {video};
  Modifier key;
  key.id = QUuid::createUuid();
  key.kindID = QStringLiteral("filter.chromaKey");
  Clip clip = clipOf(video, CardKind::video, 2);
  // The key is on the clip before the project opens, so the inspector has a modifier to show as
  // soon as the clip is selected. The project was made with one video track, so tracks[0] exists.
  clip.modifiers = {key};
  project.timeline.tracks[0].clips = {clip};

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::editor);
  EditorState& state = *editor();
  PreviewFrameService* frames = EditorViewObjects::of(state)->frameEngine();
  ASSERT_NE(frames, nullptr);

  // Selects the clip and opens its key's editor in the inspector; its Pick button.
  const auto pick = [&]() -> QAbstractButton* {
    // Selects the clip anew each time, because one of the endings below clears the selection and
    // with it what the inspector shows.
    state.timelineState().selectOnly(clip.id);
    QAbstractButton* button = nullptr;
    // Each poll either finds the Pick button visible or clicks the expander and looks again on the
    // next poll. Returning false after the click gives the inspector time to build or show the
    // button.
    const bool shown = QTest::qWaitFor(
        [&] {
          button = workspace()->findChild<QAbstractButton*>(QStringLiteral("inspector-chroma-pick"));
          if (button && button->isVisible()) return true;
          auto* expand = workspace()->findChild<QAbstractButton*>(QStringLiteral("inspector-modifier-expand-chroma-key"));
          if (expand && expand->isVisible()) QTest::mouseClick(expand, Qt::LeftButton, {}, expand->rect().center());
          return false;
        },
        3000);
    // After a timeout `button` may still point at a button that is hidden, so null is returned
    // instead and the caller's assertion catches it.
    return shown ? button : nullptr;
  };
  QWidget* elsewhere = timeline()->timelineArea();
  // Each ending gives up the pick in a different way, and none of them touches the picture, so no
  // colour may be taken.
  const struct {
    const char* name;
    std::function<void()> end;
  } endings[] = {
      {"Escape", [&] { QTest::keyClick(app->mainWindow(), Qt::Key_Escape); }},
      {"a click elsewhere", [&] { QTest::mouseClick(elsewhere, Qt::LeftButton, {}, QPoint(10, 10)); }},
      {"another selection", [&] { state.timelineState().clearSelection(); }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    QAbstractButton* button = pick();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // The request and the preview's bypass must be set together by the click and, after the
    // ending, cleared together. A bypass left behind would show the clip unkeyed for good.
    ASSERT_TRUE(state.chromaKeyEyedropperRequest().has_value());
    EXPECT_EQ(frames->chromaKeyBypassModifierID(), std::optional(key.id)) << "the picture shows unkeyed to pick from";
    ending.end();
    EXPECT_FALSE(state.chromaKeyEyedropperRequest().has_value());
    EXPECT_EQ(frames->chromaKeyBypassModifierID(), std::nullopt) << "the preview is keyed again";
  }

  // A click on the picture is the pick: the colour shown there becomes the key colour.
  QAbstractButton* button = pick();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EditorViewerSurface* viewer = workspace()->viewerSurface();
  // In the viewer's own coordinates, which both the grab and the click use, so the colour read and
  // the colour picked come from one point.
  const QPoint centre = viewer->pictureRect().center().toPoint();
  // Read before the click, while the key is still bypassed; afterwards the preview is keyed again
  // and the green would be gone. Comparing with what is on screen, not with pure green, keeps
  // small shifts from video coding out of the test.
  const QColor shown = viewer->grab(QRect(centre, QSize(1, 1))).toImage().pixelColor(0, 0);
  QTest::mouseClick(viewer, Qt::LeftButton, {}, centre);
  EXPECT_FALSE(state.chromaKeyEyedropperRequest().has_value());
  EXPECT_EQ(frames->chromaKeyBypassModifierID(), std::nullopt);
  // Fetched from the state again, because the local `clip` is the copy made before the project
  // opened and never sees the picked colour.
  const std::optional<Clip> keyed = state.clip(clip.id);
  ASSERT_TRUE(keyed.has_value());
  const std::optional<ModifierValue> picked = keyed->modifiers.first().parameters.value(QStringLiteral("keyColor"));
  ASSERT_TRUE(picked.has_value());
  ASSERT_TRUE(picked->colorValue().has_value());
  EXPECT_NEAR(picked->colorValue()->red, shown.redF(), 1e-6);
  EXPECT_NEAR(picked->colorValue()->green, shown.greenF(), 1e-6);
  EXPECT_NEAR(picked->colorValue()->blue, shown.blueF(), 1e-6);
}

TEST_F(ApplicationEditorMedia, ALibraryPanelRowDragCarriesItsItemAndTheTimelinePlacesIt) {
  const Asset still = imageAsset(QStringLiteral("library still"), solidPicture(64, 48, Qt::blue));
  const std::optional<LibraryItem> picture = importIntoLibrary(still.url->toLocalFile(), LibraryItem::Kind::image);
  ASSERT_TRUE(picture.has_value());
  // Adding the snippet is asynchronous. The wait keeps events running until the future is
  // finished, and only then is result() called, since it would block on an unfinished one.
  QFuture<LibraryItem> adding =
      LibraryService::shared().addTextSnippet(QStringLiteral("Intro"), QStringLiteral("Welcome to the show."));
  ASSERT_TRUE(QTest::qWaitFor([&] { return adding.isFinished(); }, test::kHangMilliseconds));
  const LibraryItem snippet = adding.result();

  ASSERT_NE(open(ApplicationEditorFixture::project(QStringLiteral("Library Drag"), {Track::TrackType::video})),
            nullptr);
  view->selectSection(EditorSection::canvas);
  EditorState& state = *editor();
  state.interfaceFlags().setLibraryPanelOpen(true);
  LibraryPanelView* panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel = canvasArea()->findChild<LibraryPanelView*>();
        // Both rows are required before going on, since each is dereferenced below without a
        // check.
        return panel && panel->rowFor(picture->id) && panel->rowFor(snippet.id);
      },
      test::kHangMilliseconds));

  // The picture carries what the timeline reads and its file for everything else.
  std::unique_ptr<QMimeData> dragged(panel->rowFor(picture->id)->dragContents());
  // Asserted before decoding, so a missing format fails here and not as a strange payload.
  ASSERT_TRUE(dragged->hasFormat(LibraryItemTimelineDragPayload::contentType()));
  const LibraryItemTimelineDragPayload payload =
      LibraryItemTimelineDragPayload::decode(dragged->data(LibraryItemTimelineDragPayload::contentType()));
  EXPECT_EQ(payload.itemID, picture->id);
  EXPECT_EQ(payload.kind, LibraryItem::Kind::image);
  // The file's URL goes along beside the timeline's own format, so a target that knows nothing of
  // the Library still gets the picture.
  EXPECT_EQ(dragged->urls(), QList<QUrl>{*picture->url});
  // The text snippet carries its words, and nothing the timeline would take.
  std::unique_ptr<QMimeData> text(panel->rowFor(snippet.id)->dragContents());
  EXPECT_EQ(text->text(), QStringLiteral("Welcome to the show."));
  EXPECT_FALSE(text->hasFormat(LibraryItemTimelineDragPayload::contentType()));

  // The drag contents are owned by the test, so closing the panel and its rows does not affect
  // them.
  state.interfaceFlags().setLibraryPanelOpen(false);
  view->selectSection(EditorSection::editor);
  QCoreApplication::processEvents();
  // The snippet is dropped first and at the same place. Had the timeline taken it, the count of
  // exactly one clip below could not tell whose clip it was.
  EXPECT_FALSE(dropOnTimeline(*timeline(), *text, laneAt(0, 2.0)));
  // True means only that the drop was accepted; the clip itself is awaited below.
  EXPECT_TRUE(dropOnTimeline(*timeline(), *dragged, laneAt(0, 2.0)));
  // The timeline reads the item from the Library once the Library has loaded.
  ASSERT_TRUE(QTest::qWaitFor([&] { return clipsOnTrack(state, 0).size() == 1; }, test::kHangMilliseconds));
  EXPECT_EQ(clipsOnTrack(state, 0).first().mediaKind, CardKind::image);
}

TEST_F(ApplicationEditorMedia, TheProgramMonitorShowsTheFrameUnderThePausedPlayheadOnceTheProjectOpens) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Paused"), {Track::TrackType::video});
  const Asset video = videoAsset(QStringLiteral("green"), Qt::green);
  project.assets = {video};
  project.timeline.tracks[0].clips = {clipOf(video, CardKind::video, 2)};

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::editor);
  EditorState& state = *editor();
  // Confirms that nothing started playback on opening, so a frame that arrives later comes from
  // the paused playhead.
  EXPECT_FALSE(state.timelineState().isPlaying());
  // The live frame the monitor shows over the clip is the clip's picture, without the playhead moving.
  const auto liveCentre = [&] {
    const std::optional<QImage>& frame = state.playback().livePreviewFrame();
    // No frame yet gives an invalid colour, which reads as black and is never alike to green, so
    // the wait simply goes on.
    if (!frame || frame->isNull()) return QColor();
    return frame->pixelColor(frame->width() / 2, frame->height() / 2);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return alike(liveCentre(), Qt::green); }, test::kHangMilliseconds))
      << describe(liveCentre());
  // Checked after the frame has come: the picture must not have been bought by moving the
  // playhead.
  EXPECT_EQ(state.timelineState().playheadTime(), 0);
}

// A 1920 × 1080 picture of four colours meeting off centre, at (640, 360), as seen on screen: red top left, green
// top right, blue bottom left, yellow bottom right.
QImage fourColourPicture() {
  // The four rectangles cover the raster without a gap, 640 + 1280 = 1920 across and 360 + 720 =
  // 1080 down, which matters because the new image starts out uninitialised. Since the colours
  // meet off centre, a wrong flip or turn moves the borders as well as the colours.
  QImage picture(1920, 1080, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.fillRect(QRect(0, 0, 640, 360), Qt::red);
  painter.fillRect(QRect(640, 0, 1280, 360), Qt::green);
  painter.fillRect(QRect(0, 360, 640, 720), Qt::blue);
  painter.fillRect(QRect(640, 360, 1280, 720), Qt::yellow);
  return picture;
}

TEST_F(ApplicationEditorMedia, ACroppedAndTurnedCardShowsOnTheCanvasWhatItsStillExportHolds) {
  Project project = ApplicationEditorFixture::project(QStringLiteral("Crop"), {Track::TrackType::video});
  const Asset picture = imageAsset(QStringLiteral("four colours"), fourColourPicture());
  project.assets = {picture};
  CanvasCard card = cardOf(picture, CardKind::image, 0, 0);
  Modifier crop;
  crop.id = QUuid::createUuid();
  crop.kindID = QStringLiteral("image.croprotate");
  // The rectangle is in fractions of the picture: the left half at full height, 960 × 1080 of the
  // 1920 × 1080. With the turn and the flip on top, a canvas and an export that applied them
  // differently would disagree.
  crop.parameters.setValue(QStringLiteral("cropRect"), ModifierValue::makeRect({0, 0, 0.5, 1}));
  crop.parameters.setValue(QStringLiteral("orientationSteps"), ModifierValue::makeInt(1));
  crop.parameters.setValue(QStringLiteral("flipHorizontal"), ModifierValue::makeBool(true));
  card.modifiers = {crop};
  project.canvas.cards = {card};

  ASSERT_NE(open(project), nullptr);
  view->selectSection(EditorSection::canvas);
  EditorState& state = *editor();
  state.canvasState().setSelectedCardIDs({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return mediaSnapshot(card.id) != nullptr; }, test::kHangMilliseconds));
  // A copy and not a reference, because the export below runs the event loop and the cache may
  // replace the entry in the meantime.
  const QImage face = mediaSnapshot(card.id)->image;

  // The request fills in the pending options that beginExport is given below, so it has to come
  // first.
  state.exports().requestExportDialog(ExportScope::canvasCard(card.id));
  ASSERT_TRUE(state.exports().pendingExportOptions().has_value());
  const QString exported = home.path("four-colours.png");
  state.exports().beginExport(QUrl::fromLocalFile(exported), *state.exports().pendingExportOptions());
  // Ends when the export is no longer running, whatever its outcome. A failed export shows up in
  // the size check, as a file that cannot be read loads as an empty image.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.exports().exportState().isRunning(); }, 20000));
  const QImage still(exported);
  // The frame and the mapping below are written for exactly this size.
  ASSERT_EQ(still.size(), QSize(1920, 1080));

  // The card shows the crop rectangle filling its face, scaled alike on both axes about its centre, and the
  // exported frame is filled with it the same way: the face is the exported frame at the face's scale. The face sits
  // in the raster with a margin of 16 points at the raster's scale on every side.
  const double scale = face.width() / (card.worldSize.width + 32);
  // For a card 288 points wide in a raster 640 pixels wide, the scale is 640 / (288 + 32) = 2, so
  // the face starts 32 pixels in and is 576 pixels wide.
  const QRectF faceRect(16 * scale, 16 * scale, card.worldSize.width * scale, card.worldSize.height * scale);
  const QRectF exportFrame(0, 0, 1920, 1080);
  // The larger ratio makes the frame cover the face, with the excess cut off on the other axis.
  // For a face of 576 × 432 pixels the ratios are 0.3 and 0.4, so 0.4 is used.
  const double fill = std::max(faceRect.width() / exportFrame.width(), faceRect.height() / exportFrame.height());
  // Centre maps to centre, and distances are divided by the fill. At a fill of 0.4, a point 40
  // pixels right of the face's centre is 100 pixels right of the frame's, at (1060, 540).
  const auto exportedPoint = [&](QPointF onFace) { return exportFrame.center() + (onFace - faceRect.center()) / fill; };
  // Whether the exported picture is one colour all around a point, so that resampling cannot change it.
  const auto flatAround = [&](QPoint at) {
    const QColor centre = still.pixelColor(at);
    for (const QPoint step : {QPoint(-8, 0), QPoint(8, 0), QPoint(0, -8), QPoint(0, 8)}) {
      const QPoint near = at + step;
      // A neighbour outside the picture counts as not flat, so points within 8 pixels of the edge
      // are left out as well.
      if (!still.rect().contains(near) || !alike(still.pixelColor(near), centre, 8)) return false;
    }
    return true;
  };
  // Counts the points really compared, as the loop below may skip any of them.
  int compared = 0;
  QSet<QRgb> colours;
  // The card's title bar covers the top of the picture.
  for (int row = 2; row < 10; ++row) {
    // Tenths of the face without its edges: rows 2 to 9 and columns 1 to 9 give at most 72 points.
    for (int column = 1; column < 10; ++column) {
      const QPointF onFace(faceRect.left() + column * faceRect.width() / 10, faceRect.top() + row * faceRect.height() / 10);
      const QPoint at = exportedPoint(onFace).toPoint();
      // Points that fall outside the exported frame or near a border between colours are skipped,
      // because scaling blends colours there and the two pictures may rightly differ.
      if (!still.rect().contains(at) || !flatAround(at)) continue;
      const QColor exportedColour = still.pixelColor(at);
      // Black is none of the picture's four colours, so such a point shows none of the picture and
      // says nothing about how it was cropped or turned.
      if (alike(exportedColour, Qt::black, 8)) continue;
      const QColor canvasColour = face.pixelColor(onFace.toPoint());
      EXPECT_TRUE(alike(canvasColour, exportedColour))
          << describe(canvasColour) << " on the canvas at " << column << "/10, " << row << "/10; "
          << describe(exportedColour) << " exported";
      ++compared;
      colours.insert(exportedColour.rgb());
    }
  }
  // Without this the test would pass if every point had been skipped.
  EXPECT_GE(compared, 10);
  // A single colour would match under many wrong turns and flips; at least two have to agree in
  // their places.
  EXPECT_GE(colours.size(), 2) << "the points see more than one of the colours";
}

}  // namespace
}  // namespace vorn
