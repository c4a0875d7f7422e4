#include "FrameServerFakes.h"
#include "TimelineFixtures.h"
#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "mediasupport/TestClip.h"
#include "platform/FreedMemory.h"
#include "platform/WorkPools.h"
#include "render/frame/AssetProbeCache.h"
#include "render/frame/FrameEngineAdapters.h"
#include "render/frame/FrameRenderer.h"
#include "render/frame/PreviewFrameService.h"
#include "render/frame/SourceFrameDecoder.h"
#include "render/plan/RenderPlanBuilder.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Frames = QList<std::int64_t>;

template <typename T>
T awaitOnMain(QFuture<T> future) {
  QElapsedTimer timer;
  timer.start();
  while (!future.isFinished() && timer.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(future.isFinished());
  if constexpr (!std::is_void_v<T>) return future.result();
}

struct ServiceFixture : test::FrameServerFixture {
  std::unique_ptr<PreviewFrameService> service;
  ServiceFixture() {
    service = std::make_unique<PreviewFrameService>(
        FrameServer::Parts{renderer, memory, disk, test::testPersistableKeys(), nullptr}, QSizeF(16, 8), 0);
    service->swapPlan(test::makeTestPlan(100), {});
  }
};

TEST(PreviewFrameServiceTest, RequestsTheFrameAtTheFloorOfTheTimeAndReturnsABitmap) {
  ServiceFixture fx;
  EXPECT_TRUE(awaitOnMain(fx.service->frame(2.5, 0)));
  EXPECT_TRUE(awaitOnMain(fx.service->frame(2.49, 0)));
  EXPECT_EQ(fx.renderer->renderedFrames(), Frames({75, 74}));
  const std::optional<QImage> bitmap = awaitOnMain(fx.service->bitmap(2.5, 0));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->size(), QSize(8, 4));  // half of 16 × 8
  EXPECT_EQ(fx.service->stats().hits, 1);
}

// A paused picture is drawn as soon as the server has its frame, the main thread not asked in between: a main thread
// busy with other work (a project coming in) holds the picture up once, when it comes back.
TEST(PreviewFrameServiceTest, APausedPictureIsDrawnWithoutTheMainThread) {
  // Without a disk cache, which draws frames of its own to keep them.
  test::FrameServerFixture fx;
  const auto service = std::make_unique<PreviewFrameService>(
      FrameServer::Parts{fx.renderer, fx.memory, nullptr, {}, nullptr}, QSizeF(16, 8), 0);
  service->swapPlan(test::makeTestPlan(100), {});
  const QFuture<std::optional<QImage>> bitmap = service->bitmap(2.5, 0);
  // Once by the server, as it keeps what it rendered; then the picture.
  EXPECT_TRUE(fx.renderer->waitForRasterizations(2, std::chrono::seconds(10)));
  const std::optional<QImage> drawn = awaitOnMain(bitmap);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->size(), QSize(8, 4));
  EXPECT_FALSE(service->hasWorkInFlight());
}

// A picture the editor's own engine still has to draw on a worker when the service goes (its editor closed) is
// drawn with the renderer it was rendered by, which stays until it is done.
TEST(PreviewFrameServiceTest, APictureLeftToDrawWhenTheServiceGoesIsDrawnWithItsOwnRenderer) {
  auto service = std::make_unique<PreviewFrameService>(nullptr, QSizeF(64, 48), HardwareProfile::shared(),
                                                       CacheBudgetCoordinator::shared());
  RenderPlan plan;
  plan.fps = 12;
  plan.renderSize = QSizeF(64, 48);
  plan.segments = {{{0, 12}, {}}};
  plan.frameCount = 12;
  service->swapPlan(plan, {});
  // Rendered and kept: the picture's frame is then there at once.
  ASSERT_TRUE(awaitOnMain(service->frame(0.0, 0)));

  // Every thread of the shared pool held, so the picture waits there until the service has gone.
  QThreadPool* pool = &vorn::workpools::quickJobs();
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool letGo = false;
  const int threads = pool->maxThreadCount();
  for (int i = 0; i < threads; ++i) {
    pool->start([&] {
      std::unique_lock lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [&] { return letGo; });
    });
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return holding == threads; });
  }
  const QFuture<std::optional<QImage>> bitmap = service->bitmap(0.0, 0);
  service.reset();
  {
    const std::lock_guard lock(mutex);
    letGo = true;
  }
  changed.notify_all();
  // The picture is drawn on the pool with nothing it draws with gone.
  pool->waitForDone();
  QCoreApplication::processEvents();
}

// A scrub over a movie, through the service and the renderer and decoder the editor's engine is made of. A step the
// playhead leaves before its decode has begun is dropped: it decodes nothing and shows nothing, and the newer step's
// decode goes first. The step after a drop is never dropped (on a machine where every render waits, nothing would be
// shown): left, it shows the frame it reaches first, which nothing keeps. A step left alone shows its own frame.
// When the scrub ends the steps' decoded pictures go, and the still of where it ended is that frame, the one picture
// the decoder then holds.
TEST(PreviewFrameServiceTest, AScrubDropsAStepLeftBeforeItsDecodeAndShowsTheNextOnTheWay) {
  // Frame i a flat grey of 24 + 6i.
  test::TempDir dir;
  test::TestClipRecipe recipe;
  recipe.framesPerSecond = 24;
  recipe.frameCount = 36;
  recipe.keyframeInterval = 24;
  recipe.pixel = [](int index, int, int) { return QColor(24 + 6 * index, 24 + 6 * index, 24 + 6 * index); };
  const QString movie = dir.path(QStringLiteral("scrub.mp4"));
  ASSERT_EQ(test::writeTestClip(movie, recipe), QString());
  const auto frameShown = [](const std::optional<QImage>& picture) {
    if (!picture || picture->isNull()) return -1;
    return int(std::lround((qGreen(picture->pixel(picture->width() / 2, picture->height() / 2)) - 24) / 6.0));
  };

  Timeline timeline =
      test::makeTimeline({test::makeTrack(1, Track::TrackType::video, {test::makeClip(1, 0, 1.5)})}, FrameRate::fps24);
  timeline.settings.resolution = {64, 48};
  timeline.tracks[0].clips[0].sourceDuration = 1.5;
  const QUrl url = QUrl::fromLocalFile(movie);
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  test::FrameServerFixture fx;
  // Renders one at a time, in the order asked.
  QThreadPool renders;
  renders.setMaxThreadCount(1);
  PreviewFrameService service(
      FrameServer::Parts{std::make_shared<FrameRendererPort>(renderer, nullptr), fx.memory, nullptr, {}, &renders},
      QSizeF(64, 48), 0);
  service.swapPlan(RenderPlanBuilder::build(timeline),
                   FrameSourceIndex(timeline, QHash<QUuid, QUrl>{{timeline.tracks[0].clips[0].assetID, url}}));

  // Each step waits to be drawn, at a gate of its own, while the playhead moves on.
  std::array<test::TestGate, 3> gates;
  gates[2].open();
  std::atomic<int> arrivals{0};
  service.server()->setRenderBarrierForTesting([&] { gates[std::min(arrivals++, 2)].wait(); });
  const QFuture<std::optional<QImage>> dropped = service.bitmap(9 / 24.0, 1);
  gates[0].waitForArrivals(1);
  service.hurryFrames();
  const QFuture<std::optional<QImage>> onTheWay = service.bitmap(18 / 24.0, 1);
  gates[0].open();
  EXPECT_EQ(frameShown(awaitOnMain(dropped)), -1);
  EXPECT_EQ(decoder.counters().decodesStarted, 0) << "the left step's decode started";
  EXPECT_EQ(decoder.counters().leftBeforeDecoding, 1);

  gates[1].waitForArrivals(1);
  service.hurryFrames();
  const QFuture<std::optional<QImage>> own = service.bitmap(30 / 24.0, 1);
  gates[1].open();
  const int onTheWayShows = frameShown(awaitOnMain(onTheWay));
  EXPECT_GE(onTheWayShows, 0) << "the step after a dropped one was dropped too";
  EXPECT_LT(onTheWayShows, 18);
  EXPECT_EQ(frameShown(awaitOnMain(own)), 30);
  EXPECT_EQ(decoder.counters().leftBeforeDecoding, 1);
  EXPECT_EQ(fx.memory->count(), 1) << "a left step's picture was kept";
  EXPECT_EQ(decoder.keptFrameCount(), 1) << "a left step's frame was kept";

  service.server()->setRenderBarrierForTesting({});
  service.releaseDecodedPictures();
  EXPECT_EQ(frameShown(awaitOnMain(service.bitmap(30 / 24.0, 0))), 30);
  EXPECT_EQ(decoder.keptFrameCount(), 1);
  EXPECT_EQ(decoder.keptFrameBytes(), 64 * 48 * 4);
  awaitOnMain(service.tearDown());
  renders.waitForDone();
}

// A scrub's end hands the memory its decoded pictures held back to the system, and the still of where it ended is
// asked for at once: the still does not wait behind the hand-back, which walks every arena of the allocator.
TEST(PreviewFrameServiceTest, TheFrameAskedAfterTheDecodedPicturesGoDoesNotWaitForTheMemoryToGoBack) {
  test::TestGate handBack;
  test::TestGate handedBack;
  handedBack.open();
  setFreedMemoryHandBackForTesting([&] {
    handBack.wait();
    handedBack.wait();
  });
  ServiceFixture fx;
  fx.service->releaseDecodedPictures();
  handBack.waitForArrivals(1);
  const QFuture<std::optional<QImage>> still = fx.service->bitmap(2.5, 0);
  // Not awaitOnMain: the answer is taken only once the hand-back may end.
  QElapsedTimer timer;
  timer.start();
  while (!still.isFinished() && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(still.isFinished()) << "the still waited for the memory to go back";
  handBack.open();
  handedBack.waitForArrivals(1);
  setFreedMemoryHandBackForTesting({});
  EXPECT_TRUE(awaitOnMain(still));
  awaitOnMain(fx.service->tearDown());
}

// The engine's renderer with its lane held while it lets the decoded pictures go, until the gate opens.
class LaneHoldingPort : public FrameRendererPort {
 public:
  LaneHoldingPort(FrameRenderer& renderer, test::TestGate& gate) : FrameRendererPort(renderer, nullptr), m_gate(gate) {}
  void releaseDecodedPictures() override {
    m_gate.wait();
    FrameRendererPort::releaseDecodedPictures();
  }

 private:
  test::TestGate& m_gate;
};

// A step the playhead leaves while its request still waits on the service's lane, before the server knows of it (the
// lane's thread not given a core in time): the hurry reaches it there, and it is dropped before its decode begins
// rather than decoding to its own frame while the newer step waits behind it.
TEST(PreviewFrameServiceTest, AStepLeftBeforeItReachedTheServerIsDroppedBeforeItsDecode) {
  test::TempDir dir;
  test::TestClipRecipe recipe;
  recipe.framesPerSecond = 24;
  recipe.frameCount = 36;
  recipe.keyframeInterval = 24;
  recipe.pixel = [](int index, int, int) { return QColor(24 + 6 * index, 24 + 6 * index, 24 + 6 * index); };
  const QString movie = dir.path(QStringLiteral("scrub.mp4"));
  ASSERT_EQ(test::writeTestClip(movie, recipe), QString());
  const auto frameShown = [](const std::optional<QImage>& picture) {
    if (!picture || picture->isNull()) return -1;
    return int(std::lround((qGreen(picture->pixel(picture->width() / 2, picture->height() / 2)) - 24) / 6.0));
  };
  Timeline timeline =
      test::makeTimeline({test::makeTrack(1, Track::TrackType::video, {test::makeClip(1, 0, 1.5)})}, FrameRate::fps24);
  timeline.settings.resolution = {64, 48};
  timeline.tracks[0].clips[0].sourceDuration = 1.5;
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  test::FrameServerFixture fx;
  QThreadPool renders;
  renders.setMaxThreadCount(1);
  test::TestGate lane;
  PreviewFrameService service(
      FrameServer::Parts{std::make_shared<LaneHoldingPort>(renderer, lane), fx.memory, nullptr, {}, &renders},
      QSizeF(64, 48), 0);
  service.swapPlan(RenderPlanBuilder::build(timeline),
                   FrameSourceIndex(timeline, QHash<QUuid, QUrl>{
                                                  {timeline.tracks[0].clips[0].assetID, QUrl::fromLocalFile(movie)}}));

  service.releaseDecodedPictures();
  lane.waitForArrivals(1);
  const QFuture<std::optional<QImage>> left = service.bitmap(9 / 24.0, 1, FrameServer::Nearness::nearby);
  service.hurryFrames();
  const QFuture<std::optional<QImage>> next = service.bitmap(18 / 24.0, 1, FrameServer::Nearness::nearby);
  lane.open();
  EXPECT_EQ(frameShown(awaitOnMain(left)), -1) << "the left step was decoded";
  EXPECT_EQ(decoder.counters().leftBeforeDecoding, 1);
  EXPECT_EQ(frameShown(awaitOnMain(next)), 18);
  EXPECT_EQ(decoder.counters().decodesStarted, 1);
  awaitOnMain(service.tearDown());
  renders.waitForDone();
}

// The paused picture of a frame's start is that frame however the time was reached (k / fps, or Step
// Forward's k additions of one frame), never the one before; the export draws frame k at k / fps.
TEST(PreviewFrameServiceTest, EveryFrameStartShowsItsOwnFrame) {
  for (const double fps : {24.0, 25.0, 30.0, 60.0}) {
    SCOPED_TRACE(fps);
    ServiceFixture fx;
    RenderPlan plan = test::makeTestPlan(120);
    plan.fps = fps;
    fx.service->swapPlan(plan, {});
    Frames expected;
    double summed = 0;
    for (std::int64_t k = 0; k < 120; ++k) {
      EXPECT_TRUE(awaitOnMain(fx.service->frame(double(k) / fps, 0)));
      EXPECT_TRUE(awaitOnMain(fx.service->frame(summed, 0)));
      EXPECT_TRUE(awaitOnMain(fx.service->frame((double(k) + 0.5) / fps, 0)));
      expected.append(k);
      summed += 1.0 / fps;
    }
    EXPECT_EQ(fx.renderer->renderedFrames(), expected);
  }
}

// Pictures of a kept frame asked for one after another: the lane answers each as it is asked for, racing the main
// thread taking the answer, and every picture and frame comes back once.
TEST(PreviewFrameServiceTest, PicturesAnsweredAsTheyAreAskedForComeBackOnce) {
  ServiceFixture fx;
  ASSERT_TRUE(awaitOnMain(fx.service->frame(0.5, 0)));
  int pictures = 0;
  for (int i = 0; i < 2000; ++i) {
    const QFuture<std::optional<QImage>> picture = fx.service->bitmap(0.5, 0);
    const QFuture<std::optional<Image>> frame = fx.service->frame(0.5, 0);
    if (awaitOnMain(picture)) ++pictures;
    EXPECT_TRUE(awaitOnMain(frame));
  }
  EXPECT_EQ(pictures, 2000);
  EXPECT_FALSE(fx.service->hasWorkInFlight());
  EXPECT_EQ(fx.renderer->renders(), 1);
}

TEST(PreviewFrameServiceTest, ThePlayheadAtTheEndShowsTheLastFrame) {
  ServiceFixture fx;
  EXPECT_TRUE(awaitOnMain(fx.service->frame(100.0 / 30, 0)));
  EXPECT_EQ(fx.renderer->renderedFrames(), Frames({99}));
}

TEST(PreviewFrameServiceTest, OverlappingRequestsShareOneWorkItem) {
  ServiceFixture fx;
  WorkActivityRegistry registry;
  fx.service->setWorkActivity(&registry);
  test::TestGate gate;
  fx.service->server()->setRenderBarrierForTesting([&gate] { gate.wait(); });
  auto first = fx.service->frame(0.1, 0);
  auto second = fx.service->frame(0.2, 0);
  EXPECT_TRUE(fx.service->hasWorkInFlight());
  ASSERT_EQ(registry.items().size(), 1);
  EXPECT_EQ(registry.items().first().label, QStringLiteral("Rendering preview"));
  gate.open();
  awaitOnMain(first);
  awaitOnMain(second);
  EXPECT_FALSE(fx.service->hasWorkInFlight());
  EXPECT_TRUE(registry.items().isEmpty());
}

TEST(PreviewFrameServiceTest, TierFollowsTheWidestSurfaceAndReductionsLowerOnlyTheRequest) {
  ServiceFixture fx;
  int changes = 0;
  fx.service->onResolvedTierChanged = [&] { ++changes; };
  fx.service->setQualitySetting(PreviewQualitySetting::automatic());
  fx.service->refreshResolvedTier();
  EXPECT_EQ(changes, 1);  // no surface: full, away from the starting half
  EXPECT_EQ(fx.service->tierForRequest(1), PreviewQuality::half);
  EXPECT_EQ(fx.service->resolvedTier(), PreviewQuality::full);
  fx.service->refreshResolvedTier();
  EXPECT_EQ(changes, 1);
  fx.service->setSurfaceWidth(PreviewSurfaceID{QStringLiteral("main")}, 3.0);  // tiny against a 16-pixel base
  EXPECT_EQ(fx.service->effectiveTier(), PreviewQuality::quarter);
  fx.service->setSurfaceWidth(PreviewSurfaceID{QStringLiteral("main")}, 0.0);
  EXPECT_EQ(fx.service->effectiveTier(), PreviewQuality::full);
}

TEST(PreviewFrameServiceTest, AfterTearDownNothingIsServed) {
  ServiceFixture fx;
  awaitOnMain(fx.service->tearDown());
  EXPECT_TRUE(fx.service->isTornDown());
  EXPECT_TRUE(fx.service->tearDown().isFinished());
  EXPECT_FALSE(awaitOnMain(fx.service->frame(1.0, 0)));
  EXPECT_FALSE(fx.service->hasWorkInFlight());
  EXPECT_EQ(fx.renderer->renders(), 0);
  EXPECT_EQ(fx.service->plan(), RenderPlan::empty());
}

TEST(PreviewFrameServiceTest, TheEditorsOwnEngineAnswersNothingForAnEmptyTimelineAndTearsDown) {
  PreviewFrameService service(nullptr, QSizeF(1920, 1080), HardwareProfile::shared(), CacheBudgetCoordinator::shared());
  EXPECT_FALSE(awaitOnMain(service.frame(0.0, 0)));
  awaitOnMain(service.tearDown());
  EXPECT_TRUE(service.isTornDown());
}

// A plan made ahead on the service's lane (an opened project's, while the editor waits to load it) is what the next
// swap of that very timeline and those transitions puts in place; a swap of anything else makes its own, and the
// edits after it plan as they would have.
TEST(PreviewFrameServiceTest, APreparedPlanServesOnlyTheSwapOfItsTimelineAndTransitions) {
  Timeline opened = test::makeTimeline(
      {test::makeTrack(1, Track::TrackType::video, {test::makeClip(1, 0, 2), test::makeClip(2, 2, 2)}),
       test::makeTrack(2, Track::TrackType::video, {test::makeClip(3, 1, 3)})});
  TimelineTransition dissolve;
  dissolve.id = test::uuid(90);
  dissolve.fromClipID = opened.tracks[0].clips[0].id;
  dissolve.toClipID = opened.tracks[0].clips[1].id;
  dissolve.duration = 0.5;
  opened.tracks[0].transitions = {dissolve};
  Timeline trimmed = opened;
  trimmed.tracks[1].clips[0].duration = 1.5;
  struct Case {
    const char* name;
    Timeline swapped;
    QSet<QUuid> transitions;
  };
  const Case cases[] = {
      {"the timeline prepared", opened, {}},
      {"another timeline", trimmed, {}},
      {"the timeline prepared, with its dissolve ready", opened, {dissolve.id}},
  };
  const auto located = [](const QUuid&) { return std::optional<QUrl>(QUrl::fromLocalFile("/media/first.mov")); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FrameServerFixture parts;
    PreviewFrameService service(FrameServer::Parts{parts.renderer, parts.memory, nullptr, {}, nullptr}, QSizeF(16, 8),
                                0);
    service.preparePlan(opened, {});
    service.swapPlan(c.swapped, c.transitions, located);
    EXPECT_EQ(service.plan(), RenderPlanBuilder::build(c.swapped, c.transitions));
    EXPECT_TRUE(awaitOnMain(service.frame(0.5, 0)));
    // An edit of one track after it: the tracks the swap planned are taken as they are, the edited one is planned.
    Timeline edited = c.swapped;
    edited.tracks[0].clips[1].duration = 1;
    service.swapPlan(edited, c.transitions, located);
    EXPECT_EQ(service.plan(), RenderPlanBuilder::build(edited, c.transitions));
    awaitOnMain(service.tearDown());
  }
}

// Asking again for the timeline the server has, its assets in the same files, leaves the server as it was: the
// frame it made is still a hit. The same timeline with an asset in another file reaches it, and so does a change.
TEST(PreviewFrameServiceTest, TheTimelineInPlaceIsNotHandedOverAgain) {
  struct Fixture : test::FrameServerFixture {
    // Without a disk cache, every frame the server no longer holds is rendered again.
    std::unique_ptr<PreviewFrameService> service = std::make_unique<PreviewFrameService>(
        FrameServer::Parts{renderer, memory, nullptr, {}, nullptr}, QSizeF(16, 8), 0);
  } fx;
  const Timeline timeline =
      test::makeTimeline({test::makeTrack(1, Track::TrackType::video, {test::makeClip(1, 0, 2)})});
  QUrl file = QUrl::fromLocalFile(QStringLiteral("/media/first.mov"));
  const auto located = [&file](const QUuid&) { return std::optional<QUrl>(file); };
  const auto renders = [&] {
    EXPECT_TRUE(awaitOnMain(fx.service->frame(0.5, 0)));
    return fx.renderer->renderedFrames().size();
  };
  fx.service->swapPlan(timeline, {}, located);
  EXPECT_EQ(renders(), 1);
  const Timeline sameTracks = timeline;
  fx.service->swapPlan(sameTracks, {}, located);
  EXPECT_EQ(renders(), 1);
  EXPECT_EQ(fx.service->stats().hits, 1);

  file = QUrl::fromLocalFile(QStringLiteral("/media/relinked.mov"));
  fx.service->swapPlan(timeline, {}, located);
  EXPECT_EQ(renders(), 2);
  EXPECT_EQ(fx.renderer->lastSources().assetURLs.value(timeline.tracks[0].clips[0].assetID), file);

  Timeline trimmed = timeline;
  trimmed.tracks[0].clips[0].duration = 1.5;
  fx.service->swapPlan(trimmed, {}, located);
  EXPECT_EQ(renders(), 3);
  EXPECT_EQ(fx.renderer->lastSources().clips.value(trimmed.tracks[0].clips[0].id).duration, 1.5);

  // The same timeline with another set of transitions ready to draw is planned again.
  Timeline dissolving = test::makeTimeline(
      {test::makeTrack(1, Track::TrackType::video, {test::makeClip(1, 0, 2), test::makeClip(2, 2, 2)})});
  TimelineTransition dissolve;
  dissolve.id = test::uuid(90);
  dissolve.fromClipID = dissolving.tracks[0].clips[0].id;
  dissolve.toClipID = dissolving.tracks[0].clips[1].id;
  dissolve.duration = 0.5;
  dissolving.tracks[0].transitions = {dissolve};
  fx.service->swapPlan(dissolving, {}, located);
  const RenderPlan cut = fx.service->plan();
  fx.service->swapPlan(dissolving, {dissolve.id}, located);
  EXPECT_NE(fx.service->plan(), cut);
  fx.service->swapPlan(dissolving, {}, located);
  EXPECT_EQ(fx.service->plan(), cut);
}

// The chroma-key modifier of the one clip of the plan's first segment.
std::optional<Modifier> plannedChromaKey(const RenderPlan& plan) {
  if (plan.segments.isEmpty() || plan.segments.first().layers.isEmpty()) return std::nullopt;
  for (const Modifier& modifier : plan.segments.first().layers.first().clip().modifiers)
    if (modifier.kindID == QLatin1String("filter.chromaKey")) return modifier;
  return std::nullopt;
}

TEST(PreviewFrameServiceTest, ChromaKeyMatteAndBypassReachTheNextPlan) {
  ServiceFixture fx;
  Clip clip = test::makeClip(1, 0, 2);
  Modifier key = test::makeModifier(7, QStringLiteral("filter.chromaKey"));
  key.parameters.setValue(QStringLiteral("keyColor"), ModifierValue::makeColor(ModifierColor{0, 1, 0, 1}));
  clip.modifiers = {key};
  const Timeline timeline = test::makeTimeline({test::makeTrack(1, Track::TrackType::video, {clip})});
  const auto noURL = [](const QUuid&) { return std::optional<QUrl>(); };

  int changes = 0;
  QObject::connect(fx.service.get(), &PreviewFrameService::chromaKeyPreviewChanged, [&] { ++changes; });
  fx.service->swapPlan(timeline, {}, noURL);
  ASSERT_TRUE(plannedChromaKey(fx.service->plan()));
  EXPECT_FALSE(plannedChromaKey(fx.service->plan())->parameters.value(QStringLiteral("_chromaMatte")));

  // A matte view changes the plan even though the timeline did not.
  fx.service->setChromaKeyMatteModifierID(key.id);
  fx.service->setChromaKeyMatteModifierID(key.id);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(fx.service->swapPlanIfChanged(timeline, {}, noURL));
  const std::optional<Modifier> matte = plannedChromaKey(fx.service->plan());
  ASSERT_TRUE(matte);
  EXPECT_EQ(matte->parameters.value(QStringLiteral("_chromaMatte")), ModifierValue::makeBool(true));

  // A colour pick shows the clip unkeyed.
  fx.service->setChromaKeyMatteModifierID(std::nullopt);
  fx.service->setChromaKeyBypassModifierID(key.id);
  EXPECT_TRUE(fx.service->swapPlanIfChanged(timeline, {}, noURL));
  const std::optional<Modifier> bypassed = plannedChromaKey(fx.service->plan());
  ASSERT_TRUE(bypassed);
  EXPECT_FALSE(bypassed->parameters.value(QStringLiteral("keyColor")));
  EXPECT_FALSE(bypassed->parameters.value(QStringLiteral("_chromaMatte")));

  fx.service->setChromaKeyBypassModifierID(std::nullopt);
  EXPECT_TRUE(fx.service->swapPlanIfChanged(timeline, {}, noURL));
  EXPECT_EQ(plannedChromaKey(fx.service->plan()), key);
  EXPECT_EQ(changes, 4);

  // Asking again for the timeline in place, as a rebuild does, takes in the keying changed since.
  fx.service->swapPlan(timeline, {}, noURL);
  fx.service->setChromaKeyMatteModifierID(key.id);
  fx.service->swapPlan(timeline, {}, noURL);
  ASSERT_TRUE(plannedChromaKey(fx.service->plan()));
  EXPECT_EQ(plannedChromaKey(fx.service->plan())->parameters.value(QStringLiteral("_chromaMatte")),
            ModifierValue::makeBool(true));
}

}  // namespace
}  // namespace vorn
