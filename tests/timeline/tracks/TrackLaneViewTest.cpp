/*
 * Drives a real TrackLaneView, and in one test TrackRowView, against a TimelineState and
 * FakeTrackRowServices, then checks the getters, the child widgets, the pending requests or the
 * painted pixels. A change to the state or its layout reaches the lane without further calls from
 * the test, and preview requests pile up in the fake until the test answers them, in whatever
 * order it picks. Delayed work goes through ManualScheduler, which has to be installed before the
 * hover or track change under test. Scale is 100 points per second throughout, so a clip at 1 s
 * starts at x 100.
 */
#include "timeline/tracks/TrackLaneView.h"

#include "TrackRowTestSupport.h"
#include "editor/TimelineLayoutState.h"
#include "editor/TimelineTrackRevealCoordinator.h"
#include "model/TimelineTransition.h"
#include "timeline/tracks/TrackPreviewLoader.h"
#include "timeline/tracks/TrackRowView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vorn {
namespace {

using test::FakeTrackRowServices;
using test::makeTrack;

// Jobs the lane schedules, run when the test moves the clock.
struct ManualScheduler {
  // Keyed by absolute due time, not by delay. A multimap keeps jobs due at the same moment, in the
  // order they were added.
  std::multimap<long long, std::function<void()>> jobs;
  long long now = 0;

  // The returned function holds a pointer to this object, so it may be called only while this
  // clock exists at the same address.
  TrackLaneView::Scheduler scheduler() {
    return [this](std::chrono::milliseconds delay, std::function<void()> job) {
      jobs.emplace(now + delay.count(), std::move(job));
    };
  }
  // Runs due jobs in order of due time. A job that schedules a follow-up gets it run in the same
  // call if that also falls due by `time`: from 0, a job at 160 that asks for 100 more runs its
  // follow-up at 260 when advancing to 300.
  void advanceTo(long long time) {
    while (!jobs.empty() && jobs.begin()->first <= time) {
      auto job = std::move(jobs.begin()->second);
      // The clock stands at the job's own due time while it runs, so new delays count from there
      // and not from the target time. The key has to be read before the entry is erased.
      now = jobs.begin()->first;
      // Erased before the call, because the job may add entries to the same map.
      jobs.erase(jobs.begin());
      job();
    }
    // Moves on even when nothing was due, so that later delays count from the requested time.
    now = time;
  }
};

TEST(TrackLaneView, EmptyStartCueShowsOnlyInTheFirstEmptyVideoMediaLane) {
  FakeTrackRowServices services;
  const QList<Track> tracks = {makeTrack(Track::TrackType::text), makeTrack(Track::TrackType::audio),
                               makeTrack(Track::TrackType::video), makeTrack(Track::TrackType::video)};
  auto state = test::makeState(tracks);
  std::vector<std::unique_ptr<TrackLaneView>> lanes;
  for (const Track& track : tracks) lanes.push_back(std::make_unique<TrackLaneView>(track, *state, services));
  // The lanes are never shown, so isVisible would be false for every cue. isHidden reads the cue's
  // own flag and still tells a shown cue from a hidden one.
  const auto cueShown = [](TrackLaneView& lane) {
    auto* cue = lane.findChild<QWidget*>(QStringLiteral("timeline-empty-start-cue"));
    return cue && !cue->isHidden();
  };
  // Same order as `tracks`: text, audio, first video, second video. The second video lane is just
  // as empty but comes later, so it gets no cue.
  const bool expected[] = {false, false, true, false};
  for (std::size_t i = 0; i < lanes.size(); ++i) EXPECT_EQ(cueShown(*lanes[i]), expected[i]) << i;
  auto* cue = lanes[2]->findChild<QWidget*>(QStringLiteral("timeline-empty-start-cue"));
  EXPECT_TRUE(cue->testAttribute(Qt::WA_TransparentForMouseEvents));

  // A preview aimed at this lane takes the cue's place. One aimed at a new track leaves the lane
  // empty, so the cue has to come back although a preview is still set.
  DropPreview preview;
  preview.target = DropPreviewTarget::existingTrack(tracks[2].id);
  preview.duration = 3;
  state->setDropPreview(preview);
  EXPECT_FALSE(cueShown(*lanes[2]));
  preview.target = DropPreviewTarget::newTrack(Track::TrackType::video);
  state->setDropPreview(preview);
  EXPECT_TRUE(cueShown(*lanes[2]));
}

TEST(TrackLaneView, ASupersededRunNeverOverwritesNewerFrames) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip clip = services.mediaClip(QStringLiteral("long"), 0, 60);
  // Muting keeps the waveform out of this test, leaving filmstrip requests as the only traffic.
  clip.audioMuted = true;
  video.clips = {clip};
  auto state = test::makeState({video});
  TrackLaneView lane(video, *state, services);
  lane.setContentWidth(200);
  // 200 points show two seconds of the 60-second clip, so the scroll offset alone decides which
  // chunk is wanted.
  lane.resize(200, 69);
  lane.show();
  ASSERT_EQ(services.framesRequests.size(), 1u);
  EXPECT_EQ(services.framesRequests[0].localTime, 0);

  state->layout().setScrollOffset(10.5);  // the next 10-second chunk: a new run
  ASSERT_EQ(services.framesRequests.size(), 2u);
  EXPECT_EQ(services.framesRequests[1].localTime, 10.5);

  const QImage newer = FakeTrackRowServices::solidFrame(Qt::green);
  // Index 1 is the newer request. Answering removes it, so the older one for local time 0 is still
  // pending at index 0 for the late answer below.
  services.answerFrames(ClipFrames{{newer}, 10, 1}, 1);
  ASSERT_TRUE(lane.previewLoader().videoFrames().contains(clip.id));
  services.answerFrames(ClipFrames{{FakeTrackRowServices::solidFrame(Qt::red)}, 0, 1}, 0);  // late, stale
  // The late frames start at 0. A value of 10 here shows that they did not replace the newer ones.
  EXPECT_EQ(lane.previewLoader().videoFrames().value(clip.id).localStartTime, 10);

  // A stale answer arriving before the newer one marks nothing finished.
  state->layout().setScrollOffset(25);
  // Both earlier requests are answered, so the two pending now belong to offsets 25 and 35, with
  // the superseded one at index 0.
  state->layout().setScrollOffset(35);
  ASSERT_EQ(services.framesRequests.size(), 2u);
  // The clip may already count as finished from the frames above, so the test compares the size of
  // the set before and after instead of looking for the clip's id.
  const auto finishedBefore = lane.previewLoader().videoFrameLoadFinishedIDs().size();
  services.answerFrames(std::nullopt, 0);
  EXPECT_EQ(lane.previewLoader().videoFrameLoadFinishedIDs().size(), finishedBefore);
  // An empty answer to a superseded run must not be logged as a missing preview, since the run for
  // offset 35 is still open.
  EXPECT_TRUE(lane.previewLoader().videoUnavailableLoggedIDs().isEmpty());
}

TEST(TrackLaneView, LoadersWaitForMotionAndAskOneClipAtATime) {
  FakeTrackRowServices services;
  Track audio = makeTrack(Track::TrackType::audio);
  Clip first = services.mediaClip(QStringLiteral("a"), 0, 2);
  Clip muted = services.mediaClip(QStringLiteral("b"), 2, 2);
  muted.audioMuted = true;
  Clip orphan = services.mediaClip(QStringLiteral("c"), 4, 2);
  // The clip keeps its asset id but has no file any more, which is a different case from a file
  // that yields no waveform.
  services.urls.remove(orphan.assetID);
  audio.clips = {first, muted, orphan};
  auto state = test::makeState({audio});
  // Set before the lane exists, so even its very first load has to wait for the motion to end.
  state->layout().setTimelineScrolling(true);
  TrackLaneView lane(audio, *state, services);
  lane.setContentWidth(800);
  lane.show();
  EXPECT_TRUE(services.envelopeRequests.empty());
  EXPECT_TRUE(services.framesRequests.empty());

  state->layout().setTimelineScrolling(false);
  // Three clips are on the lane but only the first is asked for. The next request goes out once
  // this one is answered.
  ASSERT_EQ(services.envelopeRequests.size(), 1u);
  EXPECT_EQ(services.envelopeRequests[0].targetCount, 2000);
  services.answerEnvelope(WaveformEnvelope{{0.5f}, {0.5f}, 2});
  // The count is 1 again because the first request was removed when answered and the muted clip's
  // request was added. On a video lane a muted clip would be left out.
  ASSERT_EQ(services.envelopeRequests.size(), 1u);  // audio tracks keep their muted clips
  // No envelope for the muted clip. The loader goes on to the orphan, which has no URL, so no
  // further request appears.
  services.answerEnvelope(std::nullopt);
  EXPECT_TRUE(services.envelopeRequests.empty());
  const auto& loader = lane.previewLoader();
  // Finished means settled, not loaded: the first clip has an envelope, the second got an empty
  // answer and the third had no file. The two sets below keep those failures apart.
  EXPECT_EQ(loader.audioLoadFinishedIDs(), (QSet<QUuid>{first.id, muted.id, orphan.id}));
  EXPECT_EQ(loader.audioUnavailableLoggedIDs(), QSet<QUuid>{muted.id});
  EXPECT_EQ(loader.audioMissingURLLoggedIDs(), QSet<QUuid>{orphan.id});
  EXPECT_TRUE(services.framesRequests.empty());  // no filmstrips on an audio lane
  // Ready although two clips have no waveform, because failures count as settled and cannot hold
  // the lane back.
  EXPECT_TRUE(lane.isInitialContentReady());
}

TEST(TrackLaneView, TrimGlowFadesAndDropsTheEdgeAfterTheFade) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip clip = services.mediaClip(QStringLiteral("Intro"), 1, 2);  // x 100 to 300
  video.clips = {clip};
  auto state = test::makeState({video});
  TrackLaneView lane(video, *state, services);
  ManualScheduler clock;
  // Without this the fade would run on the lane's own timing and the test could not stop just
  // before and just after its end.
  lane.setScheduler(clock.scheduler());
  lane.resize(600, 69);

  const TimelineTrimHoverTarget right{clip.id, ClipTrimEdge::right};
  lane.handleLaneHover(QPointF(200, 30));  // the body: nothing lit
  EXPECT_EQ(lane.trimHoverTarget(), std::nullopt);
  EXPECT_EQ(lane.cursor().shape(), Qt::ArrowCursor);
  // The clip's right end is at x 300, so 297 lies inside the 6-point trim zone.
  lane.handleLaneHover(QPointF(297, 30));
  EXPECT_EQ(lane.trimHoverTarget(), right);
  EXPECT_EQ(lane.trimRenderTarget(), right);
  EXPECT_EQ(lane.trimHoverGlow(), 1);
  EXPECT_EQ(lane.cursor().shape(), Qt::SizeHorCursor);

  // Leaving ends the hover at once, but the render target keeps the edge so there is still
  // something to draw while the glow fades. hoverX also keeps its last value.
  lane.handleLaneHover(std::nullopt);  // leaves: the glow fades on the old edge
  EXPECT_EQ(lane.hoverX(), 297);
  EXPECT_EQ(lane.trimHoverTarget(), std::nullopt);
  EXPECT_EQ(lane.trimRenderTarget(), right);
  EXPECT_EQ(lane.trimHoverGlow(), 0);
  EXPECT_EQ(lane.cursor().shape(), Qt::ArrowCursor);

  clock.advanceTo(100);
  // The pointer left at 0, so the edge was due to go at 160. Coming back at 100 must make that job
  // harmless: at 400 its time is long past and the edge is still lit.
  lane.handleLaneHover(QPointF(298, 30));  // back within the fade
  clock.advanceTo(400);
  EXPECT_EQ(lane.trimRenderTarget(), right);
  EXPECT_EQ(lane.trimHoverGlow(), 1);

  lane.handleLaneHover(QPointF(200, 30));
  clock.advanceTo(450);
  // The fade began at 400. Moving on at 450 must not push the end back to 610: the edge is still
  // there at 559 and gone at 560.
  lane.handleLaneHover(QPointF(210, 30));  // further movement repeats the fade with the same edge
  clock.advanceTo(400 + 159);
  EXPECT_EQ(lane.trimRenderTarget(), right);
  clock.advanceTo(400 + 160);
  EXPECT_EQ(lane.trimRenderTarget(), std::nullopt);
  // Runs whatever is still queued, so the empty map checked below can only mean that the next
  // leave scheduled nothing.
  clock.advanceTo(2000);

  lane.handleLaneHover(std::nullopt);  // idle already: no job
  EXPECT_TRUE(clock.jobs.empty());
}

// Near a cut the junction's routing decides, so the resize cursor shows beyond the 6-point trim zones.
TEST(TrackLaneView, HoverCursorShowsResizeNearACut) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip a = services.mediaClip(QStringLiteral("a"), 0, 2);
  Clip b = services.mediaClip(QStringLiteral("b"), 2, 2);
  TimelineTransition dissolve;
  dissolve.id = QUuid::createUuid();
  dissolve.fromClipID = a.id;
  dissolve.toClipID = b.id;
  dissolve.duration = 0.5;
  video.clips = {a, b};
  video.transitions = {dissolve};
  auto state = test::makeState({video});
  TrackLaneView lane(video, *state, services);
  lane.resize(600, 69);
  // The clips span 0 to 200 and 200 to 400, so their own trim zones at the cut reach only from 194
  // to 206. The points at 191 and 209 can get the resize cursor only from the junction.
  const std::pair<QPointF, Qt::CursorShape> cases[] = {
      {{191, 34}, Qt::SizeHorCursor},                                // 9 points before the cut, outside a's trim zone
      {{209, 34}, Qt::SizeHorCursor}, {{150, 34}, Qt::ArrowCursor},  // a's body
      {{300, 34}, Qt::ArrowCursor},                                  // b's body
      {{500, 34}, Qt::ArrowCursor},                                  // empty lane
      {{397, 34}, Qt::SizeHorCursor},                                // b's right trim zone
  };
  for (const auto& [point, shape] : cases) {
    lane.handleLaneHover(point);
    EXPECT_EQ(lane.cursor().shape(), shape) << point.x();
  }
}

TEST(TrackLaneView, AccessibleChildrenSelectOnlyTheirClip) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip intro = services.mediaClip(QStringLiteral("Intro"), 1.5, 2.25);
  Clip other = services.mediaClip(QStringLiteral("Other"), 4, 1);
  Clip farAway = services.mediaClip(QStringLiteral("Later"), 40, 1);
  video.clips = {intro, other, farAway};
  auto state = test::makeState({video});
  // Every clip starts out selected, so the press at the end has to narrow the selection and not
  // merely add to it.
  state->setSelectedClipIDs({intro.id, other.id, farAway.id});
  TrackLaneView lane(video, *state, services);
  lane.resize(800, 69);
  lane.show();

  const auto elements = lane.accessibilityElements();
  // Three elements for each clip in view: its body, then its left and right trim handle. 800
  // points show the first eight seconds, which leaves two clips.
  ASSERT_EQ(elements.size(), 6u);  // the clip at 40 s is outside the lane
  QAccessibleInterface* laneInterface = QAccessible::queryAccessibleInterface(&lane);
  ASSERT_NE(laneInterface, nullptr);
  ASSERT_EQ(laneInterface->childCount(), 6);
  QAccessibleInterface* clipElement = laneInterface->child(0);
  EXPECT_EQ(clipElement->text(QAccessible::Name), "Intro");
  EXPECT_EQ(clipElement->text(QAccessible::Description), "Starts 1.50 seconds, duration 2.25 seconds");
  EXPECT_EQ(clipElement->role(), QAccessible::Button);
  EXPECT_EQ(laneInterface->child(1)->text(QAccessible::Name), "Left trim handle for Intro");
  EXPECT_EQ(laneInterface->indexOfChild(clipElement), 0);
  ASSERT_NE(clipElement->actionInterface(), nullptr);
  // The handles do offer an action interface but list no actions, so assistive tools can read them
  // without being able to press them.
  EXPECT_TRUE(laneInterface->child(1)->actionInterface()->actionNames().isEmpty());
  clipElement->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(state->selectedClipIDs(), QSet<QUuid>{intro.id});
}

TEST(TrackLaneView, NewJunctionsLightTheirButtonsOnlyAfterTheLaneAppeared) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip a = services.mediaClip(QStringLiteral("a"), 0, 2);
  Clip b = services.mediaClip(QStringLiteral("b"), 2, 2);
  Clip c = services.mediaClip(QStringLiteral("c"), 4, 2);
  // One junction exists before the lane is shown. It must be recorded as known without being
  // treated as newly attached.
  video.clips = {a, b};
  auto state = test::makeState({video});
  TrackLaneView lane(video, *state, services);
  ManualScheduler clock;
  lane.setScheduler(clock.scheduler());
  lane.resize(800, 69);
  lane.show();
  const QString existing = TimelineJunctionInteraction::transitionKey(a.id, b.id);
  EXPECT_EQ(lane.knownTransitionButtonKeys(), QSet<QString>{existing});
  EXPECT_TRUE(lane.recentlyAttachedTransitionButtonKeys().isEmpty());

  // Clip c starts at 4 s, exactly where b ends, which creates a second junction. Only its key may
  // light up, as the first is already known.
  video.clips = {a, b, c};
  lane.setTrack(video);
  const QString added = TimelineJunctionInteraction::transitionKey(b.id, c.id);
  EXPECT_EQ(lane.recentlyAttachedTransitionButtonKeys(), QSet<QString>{added});
  // The highlight is taken away by a scheduled job, so it lasts until the clock is moved.
  clock.advanceTo(2000);
  EXPECT_TRUE(lane.recentlyAttachedTransitionButtonKeys().isEmpty());
}

TEST(TrackRowView, RevealsTogetherOrAfterTheTimeout) {
  FakeTrackRowServices services;
  Track empty = makeTrack(Track::TrackType::audio);
  Track video = makeTrack(Track::TrackType::video);
  video.clips = {services.mediaClip(QStringLiteral("a"), 0, 2)};
  auto state = test::makeState({empty, video});

  {
    // Declared before the window so that it is destroyed after it: the rows are children of the
    // window and were given a reference to the coordinator.
    TimelineTrackRevealCoordinator coordinator;
    QWidget window;
    // The loading row comes into view first, so the ready empty row alone cannot reveal the list.
    auto* second = new TrackRowView(video, 1, *state, services, coordinator, &window);
    auto* first = new TrackRowView(empty, 0, *state, services, coordinator, &window);
    second->setContentWidth(800);
    // The height an audio row has at a track height scale of 0.75.
    EXPECT_EQ(first->rowHeight(), 42);
    EXPECT_EQ(first->height(), 42);
    window.show();
    EXPECT_FALSE(coordinator.shouldReveal());
    // An unrevealed row is laid out but transparent, so it already takes its space in the list.
    EXPECT_EQ(second->contentOpacity(), 0);
    // Settles both filmstrip and waveform requests, since the video row needs both before it
    // counts as ready.
    services.answerEverything();
    EXPECT_TRUE(coordinator.shouldReveal());
    EXPECT_TRUE(first->hasRevealedInitialContent());
    EXPECT_TRUE(second->hasRevealedInitialContent());
  }
  {
    TimelineTrackRevealCoordinator coordinator;
    QWidget window;
    auto* row = new TrackRowView(video, 1, *state, services, coordinator, &window);
    row->setContentWidth(800);
    window.show();
    // The interval is checked, then the timer's signal is fired by hand, so the test does not wait
    // 2.5 seconds.
    ASSERT_NE(coordinator.timeoutTask(), nullptr);
    EXPECT_EQ(coordinator.timeoutTask()->interval(), 2500);
    EXPECT_FALSE(row->hasRevealedInitialContent());
    // The preview never answers: the coordinator's clock runs out.
    QMetaObject::invokeMethod(const_cast<QTimer*>(coordinator.timeoutTask()), "timeout");
    EXPECT_TRUE(coordinator.shouldReveal());
    EXPECT_TRUE(row->hasRevealedInitialContent());

    // A row arriving after the reveal shows at once.
    auto* late = new TrackRowView(empty, 0, *state, services, coordinator, &window);
    late->show();
    EXPECT_TRUE(late->hasRevealedInitialContent());
    EXPECT_EQ(late->contentOpacity(), 1);
  }
  // The second window is gone while its row's requests were still unanswered. They are dropped
  // here together with their reply functions.
  services.framesRequests.clear();
  services.envelopeRequests.clear();
}

// Calls drawLane directly on a transparent image, so the result does not depend on a window or its
// background. Equal size and format let QImage's == and != compare the pictures pixel by pixel.
QImage paintLane(const TrackLaneView& lane, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  lane.drawLane(painter, QSizeF(size));
  return image;
}

// Faces are kept between paints while the lane scrolls; anything that changes their look must repaint them.
TEST(TrackLaneView, KeptFacesFollowSelectionPreviewsAndScrolling) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  Clip clip = services.mediaClip(QStringLiteral("Intro"), 1, 3);
  // Muted, so that the filmstrip is the only preview that can change the picture.
  clip.audioMuted = true;
  video.clips = {clip};
  auto state = test::makeState({video}, 100);
  state->layout().setPixelsPerSecond(100);
  TrackLaneView lane(video, *state, services);
  lane.resize(600, 92);
  lane.setContentWidth(600);
  lane.show();
  const QSize size(600, 92);
  const QImage plain = paintLane(lane, size);

  state->setSelectedClipIDs({clip.id});
  const QImage selected = paintLane(lane, size);
  EXPECT_NE(selected, plain);
  state->setSelectedClipIDs({});
  // Exact equality with the first picture shows that the selected face was not kept after the
  // selection was cleared.
  EXPECT_EQ(paintLane(lane, size), plain);

  ASSERT_EQ(services.framesRequests.size(), 1u);
  services.answerFrames(ClipFrames{{FakeTrackRowServices::solidFrame(Qt::yellow)}, 0, 1});
  const QImage withFrames = paintLane(lane, size);
  EXPECT_NE(withFrames, plain);

  // One second of scrolling moves the face by exactly 100 points.
  state->layout().setScrollOffset(1);
  // The clip starts at 1 s, so its left end moves from x 100 to x 0. Columns 0 to 199 now have to
  // match columns 100 to 299 of the earlier picture.
  const QImage scrolled = paintLane(lane, size);
  EXPECT_EQ(scrolled.copy(0, 0, 200, 92), withFrames.copy(100, 0, 200, 92));
}

// Paints a lane with a selected clip, a dissolve and a disabled clip and compares with the stored picture.
TEST(TrackLaneView, PaintsClipsTransitionsAndDisabledClipsAsTheReference) {
  FakeTrackRowServices services;
  Track video = makeTrack(Track::TrackType::video);
  // The clips and the dissolve get new ids on each run, so the stored picture can match only if
  // painting does not depend on those. The track's id is held constant.
  video.id = QUuid(QStringLiteral("{00000000-0000-0000-0000-0000000000a1}"));
  Clip a = services.mediaClip(QStringLiteral("Intro"), 0.5, 2);
  Clip b = services.mediaClip(QStringLiteral("Middle"), 2.5, 2);
  Clip c = services.mediaClip(QStringLiteral("Muted"), 5, 1.5);
  c.isEnabled = false;
  TimelineTransition dissolve;
  dissolve.id = QUuid::createUuid();
  dissolve.fromClipID = a.id;
  dissolve.toClipID = b.id;
  dissolve.duration = 0.5;
  video.clips = {a, b, c};
  video.transitions = {dissolve};
  auto state = test::makeState({video});
  state->setSelectedClipIDs({a.id});
  TrackLaneView lane(video, *state, services);
  lane.resize(700, 69);

  QImage image(700, 69, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is saved or read.
    QPainter painter(&image);
    lane.drawLane(painter, QSizeF(700, 69));
  }
  // VORN_TRACK_TEST_DATA has to be defined as a string literal, because it is joined to the file
  // name at compile time.
  const QString referencePath = QStringLiteral(VORN_TRACK_TEST_DATA "/lane-reference.png");
  // With the variable set, the new picture overwrites the stored one first and the comparison
  // below then runs against it.
  if (qEnvironmentVariableIsSet("VORN_UPDATE_REFERENCE_IMAGES")) image.save(referencePath);
  // A file that cannot be read gives a null image, whose size fails the check below with the path
  // in the message.
  const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(reference.size(), image.size()) << referencePath.toStdString();
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      const QColor q = reference.pixelColor(x, y);
      // The largest difference in one channel counts, not the sum: (100, 100, 100) against (110,
      // 130, 100) gives 30 and is counted, while 24 in each channel is not.
      const int delta = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                  std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
      if (delta > 24) ++differing;
    }
  }
  // Room for glyph rasterising differences in the labels, not for a moved or recoloured strip.
  EXPECT_LT(differing, image.width() * image.height() / 200);
}

}  // namespace
}  // namespace vorn
