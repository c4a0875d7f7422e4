/*
 * Sends Qt drag and drop events to a timeline panel and checks the highlight, the ghost preview
 * and the final placement of canvas cards and Library items. The fixture replaces the drop
 * services with lambdas that record each placement, answer Library lookups and run payload loads
 * either at once or when the test asks. A drag runs from enter through moves to a leave or a drop,
 * and its results are read from the shared TimelineState and the recorded lists. Each test must
 * call open before it sends events, since that builds the panel and installs the services.
 */
#include "TimelinePanelTestSupport.h"
#include "editor/TimelineExternalDragBroker.h"
#include "timeline/panel/TimelineDropDelegate.h"
#include "timeline/panel/TimelineOverlays.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Every call makes new card and asset IDs, so a payload that compares equal after a drop must be
// the one that was dragged.
CanvasCardDragPayload cardPayload(CardKind kind) {
  CanvasCardDragPayload payload;
  payload.cardID = QUuid::createUuid();
  payload.kind = kind;
  payload.assetID = QUuid::createUuid();
  payload.label = QStringLiteral("Card");
  return payload;
}

// The data offers exactly one type, so the type string alone tells the drop code whether it holds
// a card or a Library item.
std::unique_ptr<QMimeData> mimeOf(const QString& type, const QByteArray& bytes) {
  auto data = std::make_unique<QMimeData>();
  data->setData(type, bytes);
  return data;
}

std::unique_ptr<QMimeData> mimeOf(const CanvasCardDragPayload& payload) {
  return mimeOf(CanvasCardDragPayload::contentType(), payload.encoded());
}

// A timeline panel whose drops go to recorded stand-ins of the editor and the Library.
class TimelineDrop : public ::testing::Test {
 protected:
  // Fixes the scale that the expected times rest on. Lanes start at x = 288, the scroll offset is
  // 3 s and one second is 100 pixels, so the time under x is 3 + (x - 288) / 100: x = 388 gives 4
  // s. The broker is cleared first because it is shared, and an item left in it would be taken for
  // this drag.
  void open(QList<Track> tracks) {
    TimelineExternalDragBroker::shared().current.reset();
    panel = std::make_unique<PanelFixture>(std::move(tracks));
    panel->state->layout().setPixelsPerSecond(100);
    panel->state->layout().setScrollOffset(3);
    TimelineDropServices services;
    services.dropDuration = [](const CanvasCardDragPayload&) { return 4.0; };
    // Records the placement as the delegate asked for it. An empty track ID means that no existing
    // track was chosen; the answer is then a new ID, as if a track had been made.
    services.dropCanvasCard = [this](const CanvasCardDragPayload& payload, const std::optional<QUuid>& trackID,
                                     double at) -> std::optional<QUuid> {
      cardDrops.push_back({payload, trackID, at});
      return trackID.value_or(QUuid::createUuid());
    };
    services.dropLibraryItem = [this](const LibraryItem& item, const std::optional<QUuid>&, double at) {
      libraryDrops.push_back({item.id, at});
    };
    // An item is found only if both ID and kind match libraryItem. With libraryItem unset, the
    // lookup finds nothing.
    services.findLibraryItem = [this](const LibraryItemTimelineDragPayload& payload) -> std::optional<LibraryItem> {
      if (libraryItem && libraryItem->id == payload.itemID && libraryItem->kind == payload.kind) return libraryItem;
      return std::nullopt;
    };
    // Decides when a payload's contents arrive. A step that runs at once finishes inside the call,
    // while a queued one lets a test move, leave or drop before the contents are known. The flag
    // is read on each delivery, so it can be changed after open.
    services.deliverPayload = [this](std::function<void()> step) {
      if (deferLoads) {
        pendingLoads.push_back(std::move(step));
      } else {
        step();
      }
    };
    // The application's assembly workspace gives its timeline TimelineDropServices::forEditor instead.
    delegate()->setServices(std::move(services));
  }
  // The broker outlives the fixture, so an item left by a failed test would reach the next one.
  void TearDown() override { TimelineExternalDragBroker::shared().current.reset(); }

  TimelineDropDelegate* delegate() const { return panel->view->dropDelegate(); }
  QWidget* area() const { return panel->view->timelineArea(); }
  TimelineState& state() const { return *panel->state; }
  // y in the middle of lane `index`, in the area's coordinates.
  double laneY(qsizetype index) const {
    // Rounded to a whole pixel because the event helpers convert positions with toPoint; the y
    // that a test computes is then the y that the panel receives.
    return std::round(TimelineLayoutState::kRulerVisibleHeight + state().contentTop(index) +
                      state().laneHeight(state().timeline().tracks[index]) / 2);
  }

  // sendEvent returns after the event has been handled, so a test can check the state on the next
  // line.
  void enter(const QMimeData& data, QPointF at) {
    QDragEnterEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area(), &event);
  }
  // Returns whether the panel accepted the move. That is separate from the highlight and the
  // ghost, which the tests read from the state.
  bool move(const QMimeData& data, QPointF at) {
    QDragMoveEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area(), &event);
    return event.isAccepted();
  }
  void leave() {
    QDragLeaveEvent event;
    QApplication::sendEvent(area(), &event);
  }
  // True means that the drop was taken, not that anything has been placed yet: a payload that is
  // still loading is placed later.
  bool drop(const QMimeData& data, QPointF at) {
    QDropEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area(), &event);
    return event.isAccepted();
  }
  // Empty both without a preview and when the preview proposes a new track; previewNewTrack tells
  // the two apart.
  std::optional<QUuid> previewTrack() const {
    const std::optional<DropPreview>& preview = state().dropPreview();
    if (!preview) return std::nullopt;
    if (const auto* existing = std::get_if<DropPreviewTarget::ExistingTrack>(&preview->target.value)) {
      return existing->id;
    }
    return std::nullopt;
  }
  std::optional<Track::TrackType> previewNewTrack() const {
    const std::optional<DropPreview>& preview = state().dropPreview();
    if (!preview) return std::nullopt;
    if (const auto* created = std::get_if<DropPreviewTarget::NewTrack>(&preview->target.value)) return created->type;
    return std::nullopt;
  }

  // One recorded placement, with the time in timeline seconds.
  struct CardDrop {
    CanvasCardDragPayload payload;
    std::optional<QUuid> trackID;
    double at;
  };
  struct LibraryDrop {
    QUuid itemID;
    double at;
  };
  std::unique_ptr<PanelFixture> panel;
  std::vector<CardDrop> cardDrops;
  std::vector<LibraryDrop> libraryDrops;
  std::optional<LibraryItem> libraryItem;
  bool deferLoads = false;
  std::vector<std::function<void()>> pendingLoads;
};

// The track follows the card's kind, not the lane under the pointer: a video card goes to V1 even
// over the adjustment lane, the audio lane or the space below them. Only x sets the start, so the
// header edge at 288 gives 3 s and 388 gives 4 s.
TEST_F(TimelineDrop, PointerPositionsDecideGhostHighlightAndProposal) {
  Track adjustment = makeTrack(Track::TrackType::video, TrackLaneRole::videoAdjustment);
  adjustment.name = QStringLiteral("Adjust");
  open({panelTrack(Track::TrackType::video, QStringLiteral("V1")), adjustment,
        panelTrack(Track::TrackType::audio, QStringLiteral("A1"))});
  const QUuid video = state().timeline().tracks[0].id;
  const double width = area()->width();
  const double height = area()->height();
  const struct {
    const char* what;
    QPointF at;
    bool accepted;
    bool targeted;
    std::optional<QUuid> track;
    std::optional<double> start;
  } cases[] = {
      {"header column", {100, laneY(0)}, true, false, std::nullopt, std::nullopt},
      {"ruler", {400, 10}, true, false, std::nullopt, std::nullopt},
      {"header edge", {288, laneY(0)}, true, true, video, 3.0},
      {"a second in", {388, laneY(0)}, true, true, video, 4.0},
      {"adjustment lane", {388, laneY(1)}, true, true, video, 4.0},
      {"audio lane", {388, laneY(2)}, true, true, video, 4.0},
      {"below the last lane", {388, height - 2}, true, true, video, 4.0},
      {"outside", {width + 20, laneY(0)}, false, false, std::nullopt, std::nullopt},
  };
  const auto data = mimeOf(cardPayload(CardKind::video));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    enter(*data, c.at);
    // Over the header column or the ruler the drag may still copy; only the highlight and the ghost are withheld.
    EXPECT_EQ(move(*data, c.at), c.accepted);
    EXPECT_EQ(state().isExternalDropTargeted(), c.targeted);
    EXPECT_EQ(previewTrack(), c.track);
    if (c.start) {
      ASSERT_TRUE(state().dropPreview());
      EXPECT_DOUBLE_EQ(state().dropPreview()->startTime, *c.start);
    }
    // Leaving has to clear the highlight and the ghost, which also gives the next case a fresh
    // start.
    leave();
    EXPECT_FALSE(state().isExternalDropTargeted());
    EXPECT_FALSE(state().dropPreview());
  }
  // Outside the drop area a drop is refused and places nothing.
  enter(*data, {100, laneY(0)});
  // The same point accepts a move in the table above, so an accepted move does not promise an
  // accepted drop.
  EXPECT_FALSE(drop(*data, {100, laneY(0)}));
  EXPECT_TRUE(cardDrops.empty());
}

// With no tracks, a music card proposes a new audio track. The overlay shows a lane for it during
// the drag and removes it after the drop, which reports no existing track ID.
TEST_F(TimelineDrop, AnEmptyTimelineGhostsANewTrackLane) {
  open({});
  const auto data = mimeOf(cardPayload(CardKind::music));
  enter(*data, {400, 40});
  EXPECT_TRUE(move(*data, {400, 40}));
  EXPECT_EQ(previewNewTrack(), Track::TrackType::audio);
  EXPECT_FALSE(panel->view->overlay()->newTrackLaneRect().isEmpty());
  EXPECT_TRUE(drop(*data, {400, 40}));
  ASSERT_EQ(cardDrops.size(), 1u);
  EXPECT_FALSE(cardDrops[0].trackID);
  // 4.12 s under the pointer lands on the frame nearest it, 4.125 s at 24 frames per second.
  EXPECT_DOUBLE_EQ(cardDrops[0].at, 4.125);
  EXPECT_TRUE(panel->view->overlay()->newTrackLaneRect().isEmpty());
}

// The arguments after the lane are start, duration, scroll offset and pixels per second. In a lane
// 60 high, a clip from 4 s lasting 2 s starts at 288 + (4 - 3) x 100 and is 200 wide, with 5
// pixels free above and below. A 0.01 s clip would be 1 pixel wide and is widened to 4; a lane of
// 12 leaves 2 pixels of height, raised to 8. At 9.5 the margins use up the lane and there is no
// ghost.
TEST(TimelineNewTrackLane, GhostClipFitsItsLane) {
  const struct {
    double height, start, duration;
    std::optional<QRectF> ghost;
  } cases[] = {
      {60, 4, 2, QRectF(288 + 100, 5, 200, 50)},
      {60, 3, 0.01, QRectF(288, 5, 4, 50)},
      {12, 3, 1, QRectF(288, 5, 100, 8)},
      {9.5, 3, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimelineAreaOverlay::newTrackGhostRect(QRectF(288, 0, 800, c.height), c.start, c.duration, 3, 100),
              c.ghost)
        << c.height;
  }
}

// Every card is held over the video lane, so music and audio reaching A1 shows that the kind
// decides. With no text track open, a text card proposes a new one; a sticky note has nowhere to
// go.
TEST_F(TimelineDrop, EachKindFindsItsTrack) {
  open({panelTrack(Track::TrackType::video, QStringLiteral("V1")),
        panelTrack(Track::TrackType::audio, QStringLiteral("A1"))});
  const QUuid video = state().timeline().tracks[0].id;
  const QUuid audio = state().timeline().tracks[1].id;
  const struct {
    CardKind kind;
    std::optional<QUuid> track;
    std::optional<Track::TrackType> newTrack;
    bool taken;
  } cases[] = {
      {CardKind::image, video, std::nullopt, true},
      {CardKind::music, audio, std::nullopt, true},
      {CardKind::audio, audio, std::nullopt, true},
      // Text gets its ghost; whether a text card may go is the editor's call.
      {CardKind::text, std::nullopt, Track::TrackType::text, true},
      {CardKind::stickyNote, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // All cases share one fixture, so the record is emptied for the count below to cover this drop
    // alone.
    cardDrops.clear();
    const CanvasCardDragPayload payload = cardPayload(c.kind);
    const auto data = mimeOf(payload);
    const QPointF at(500, laneY(0));
    enter(*data, at);
    // Over the lanes the drag may copy even when the item cannot go there; it gets neither highlight nor ghost.
    EXPECT_TRUE(move(*data, at));
    EXPECT_EQ(state().isExternalDropTargeted(), c.taken);
    EXPECT_EQ(previewTrack(), c.track);
    EXPECT_EQ(previewNewTrack(), c.newTrack);
    EXPECT_EQ(drop(*data, at), c.taken);
    // Stops the test on a wrong count, before the first entry is read.
    ASSERT_EQ(cardDrops.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      // The payload went through its encoded bytes and back, so this also checks that no compared
      // field is lost on the way.
      EXPECT_EQ(cardDrops[0].payload, payload);
      EXPECT_EQ(cardDrops[0].trackID, c.track);
      EXPECT_DOUBLE_EQ(cardDrops[0].at, 5.125);  // the frame nearest 5.12 s
    }
  }
}

TEST_F(TimelineDrop, LibraryItemsWithoutALengthTakeFiveSeconds) {
  open({panelTrack(Track::TrackType::video, QStringLiteral("V1"))});
  LibraryItem item;
  item.id = QUuid::createUuid();
  item.kind = LibraryItem::Kind::video;
  item.name = QStringLiteral("Beach");
  // A missing, zero, negative or infinite length falls back to 5 s; only a finite positive one,
  // here 7.5, is kept.
  const std::optional<double> durations[] = {std::nullopt, 0.0, -2.0, std::numeric_limits<double>::infinity(), 7.5};
  for (const std::optional<double>& duration : durations) {
    item.duration = duration;
    libraryItem = item;
    // The dragged payload carries ID, kind and name but no length, so the ghost's duration has to
    // come from the item that the lookup returns.
    const auto data = mimeOf(LibraryItemTimelineDragPayload::contentType(),
                             LibraryItemTimelineDragPayload{item.id, item.kind, item.name}.encoded());
    enter(*data, {388, laneY(0)});
    ASSERT_TRUE(move(*data, {388, laneY(0)}));
    ASSERT_TRUE(state().dropPreview());
    EXPECT_DOUBLE_EQ(state().dropPreview()->duration, duration == 7.5 ? 7.5 : 5.0);
    leave();
  }
  // A text item, or one the Library no longer has, gets no ghost and no drop.
  item.kind = LibraryItem::Kind::text;
  // The item is known to the Library, so the refusal below comes from its kind and not from a
  // failed lookup.
  libraryItem = item;
  const auto text = mimeOf(LibraryItemTimelineDragPayload::contentType(),
                           LibraryItemTimelineDragPayload{item.id, item.kind, item.name}.encoded());
  enter(*text, {388, laneY(0)});
  move(*text, {388, laneY(0)});
  EXPECT_FALSE(state().isExternalDropTargeted());
  EXPECT_FALSE(state().dropPreview());
  EXPECT_FALSE(drop(*text, {388, laneY(0)}));
  EXPECT_TRUE(libraryDrops.empty());
}

TEST_F(TimelineDrop, ABrokeredDragGhostsAtOnceAndTheBrokerClearsOnDrop) {
  open({panelTrack(Track::TrackType::video, QStringLiteral("V1"))});
  deferLoads = true;
  const CanvasCardDragPayload payload = cardPayload(CardKind::video);
  // Set after open, which clears the broker, and before enter. Loads are held back, so the ghost
  // can only come from this item and not from the dragged bytes.
  TimelineExternalDragBroker::shared().current = TimelineExternalDropItem{payload};
  const auto data = mimeOf(payload);
  enter(*data, {388, laneY(0)});
  EXPECT_TRUE(state().dropPreview());
  EXPECT_TRUE(drop(*data, {388, laneY(0)}));
  EXPECT_EQ(cardDrops.size(), 1u);
  // The drop itself has to empty the broker, or the next drag would start with this card.
  EXPECT_FALSE(TimelineExternalDragBroker::shared().current);
  // The load of the finished session changes nothing.
  for (auto& load : pendingLoads) load();
  // Still one: running the held-back load after the drop must not place the card a second time.
  EXPECT_EQ(cardDrops.size(), 1u);
  EXPECT_FALSE(state().dropPreview());
}

// Follows one payload through the three moments when its load can finish: after the drag has left,
// after the drop, and after the session has ended.
TEST_F(TimelineDrop, PayloadsThatArriveLate) {
  open({panelTrack(Track::TrackType::video, QStringLiteral("V1"))});
  deferLoads = true;
  const auto data = mimeOf(cardPayload(CardKind::video));

  // While loading: highlight, no ghost.
  enter(*data, {388, laneY(0)});
  EXPECT_TRUE(move(*data, {388, laneY(0)}));
  EXPECT_TRUE(state().isExternalDropTargeted());
  EXPECT_FALSE(state().dropPreview());
  // After the drag left, a load changes nothing.
  leave();
  ASSERT_FALSE(pendingLoads.empty());
  // The queue is emptied before its steps run, so a step that queued another would not change the
  // list being walked, and the next part starts with no old loads.
  for (auto& load : std::exchange(pendingLoads, {})) load();
  EXPECT_FALSE(state().externalDropItem());
  EXPECT_FALSE(state().dropPreview());
  EXPECT_FALSE(state().isExternalDropTargeted());

  // A drop before the load is taken and placed when the payload arrives.
  enter(*data, {388, laneY(0)});
  // The drop is accepted while its contents are unknown, so nothing is recorded until the load
  // runs. The drop position has to be kept until then: x = 388 still gives 4 s below.
  EXPECT_TRUE(drop(*data, {388, laneY(0)}));
  EXPECT_TRUE(cardDrops.empty());
  for (auto& load : std::exchange(pendingLoads, {})) load();
  ASSERT_EQ(cardDrops.size(), 1u);
  EXPECT_DOUBLE_EQ(cardDrops[0].at, 4.0);

  // After the drop a move without a new entry is refused and starts nothing; a new entry starts afresh.
  EXPECT_FALSE(move(*data, {388, laneY(0)}));
  // The refused move must not open a session; only the new entry below does.
  EXPECT_FALSE(state().externalDropSessionID());
  enter(*data, {388, laneY(0)});
  EXPECT_TRUE(state().externalDropSessionID());
}

// Covers text that is not JSON, and well-formed JSON with the wrong fields or an unknown kind, for
// both payload types. When the load runs at once, the drag is rejected on entry and the drop
// refused. When it is held back, the drop is accepted first and the failed load then places
// nothing.
TEST_F(TimelineDrop, UnreadablePayloadsAreRefusedQuietly) {
  open({panelTrack(Track::TrackType::video, QStringLiteral("V1"))});
  const struct {
    const char* what;
    QString type;
    QByteArray bytes;
    bool deferred;
  } cases[] = {
      {"malformed card", CanvasCardDragPayload::contentType(), "{not json", false},
      {"card of the wrong shape", CanvasCardDragPayload::contentType(), R"({"cardID": 3})", false},
      {"malformed Library item", LibraryItemTimelineDragPayload::contentType(), "[1, 2", false},
      {"Library item of an unknown kind", LibraryItemTimelineDragPayload::contentType(),
       R"({"itemID":"00000000-0000-4000-8000-000000000001","kind":"hologram","label":"x"})", false},
      {"malformed card dropped before it loaded", CanvasCardDragPayload::contentType(), "{", true},
      {"malformed Library item dropped before it loaded", LibraryItemTimelineDragPayload::contentType(), "nope", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the drag enters, since that is when the load is handed over.
    deferLoads = c.deferred;
    const auto data = mimeOf(c.type, c.bytes);
    enter(*data, {388, laneY(0)});
    if (!c.deferred) {
      EXPECT_TRUE(state().externalDropWasRejected());
      move(*data, {388, laneY(0)});
      EXPECT_FALSE(state().isExternalDropTargeted());
      EXPECT_FALSE(drop(*data, {388, laneY(0)}));
    } else {
      EXPECT_TRUE(drop(*data, {388, laneY(0)}));
      for (auto& load : std::exchange(pendingLoads, {})) load();
    }
    EXPECT_FALSE(state().dropPreview());
    // Bad contents must also end the session, whichever way they arrived, or its leftovers would
    // reach the next case.
    EXPECT_FALSE(state().externalDropSessionID());
    // Neither list is cleared between cases, so a placement from an earlier case would show here
    // too.
    EXPECT_TRUE(cardDrops.empty());
    EXPECT_TRUE(libraryDrops.empty());
  }
}

}  // namespace
}  // namespace vorn::test
