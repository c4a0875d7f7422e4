/*
 * Renders small hand-made plans and checks the pixels that come out. The main fixture clip gives
 * each frame its own grey, so one centre pixel tells which source frame was decoded. Tests
 * describe clips as layers in a plan's segments, put clips and file addresses into a shared source
 * index, and turn the rendered image into a QImage through the renderer's own context. Later tests
 * put a memory cache and a disk cache in front of the renderer and count renders to tell where a
 * frame came from. Disk writes run in the background, so those tests wait for them before they
 * touch the files or reopen the cache.
 */
#include "render/caption/CaptionFrameComposer.h"
#include "render/frame/DiskFrameCache.h"
#include "render/frame/FrameRenderWork.h"
#include "render/frame/FrameRenderer.h"
#include "render/frame/PersistableFrameIdentity.h"
#include "render/frame/PreviewFrameCache.h"
#include "render/frame/RenderFrameKey.h"
#include "render/plan/RenderPlanBuilder.h"

#include "TimelineFixtures.h"
#include "mediasupport/TestClip.h"
#include "support/ModelBuilders.h"
#include "support/TempDir.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Frame i of a test clip is a flat grey of level 24 + 6i.
int greyLevel(int frame) { return 24 + 6 * frame; }

using test::clipAt;
using test::fixedId;

// The layer names the clip by id and also carries the clip itself. Tests use both: the clip in the
// source index can differ from the one carried here, or be absent from it.
RenderLayer mediaLayer(const Clip& clip) {
  return RenderLayer(RenderLayerSource::media(fixedId(900), clip.id), clip, RenderGeometry::standard(), false, false);
}

// Segments must come in ascending order, since the frame count is the upper bound of the last one:
// {0, 10} and {10, 20} give 20, and no segments give 0. The default 12 fps equals the rate of the
// grey clip, so plan frame n lies n/12 s into the timeline and one plan frame steps one source
// frame.
RenderPlan planOf(QList<RenderSegment> segments, double fps = 12, QSizeF size = QSizeF(64, 48)) {
  RenderPlan plan;
  plan.fps = fps;
  plan.renderSize = size;
  plan.segments = std::move(segments);
  plan.frameCount = plan.segments.isEmpty() ? 0 : plan.segments.last().frameRange.upperBound;
  return plan;
}

Modifier frameRateModifier(double fps, bool enabled = true) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = QStringLiteral("video.fps");
  modifier.isEnabled = enabled;
  modifier.parameters.setValue(QStringLiteral("fps"), ModifierValue::makeDouble(fps));
  return modifier;
}

class FrameRendererTest : public ::testing::Test {
 protected:
  // The clip lasts 2 s (24 frames at 12 fps) with greys from 24 to 162. Neighbouring frames lie 6
  // levels apart, so the tolerance of 2 used by the tests still tells one frame from the next. A
  // failed write is a fatal assertion, which keeps the test body from running without its clip.
  void SetUp() override {
    m_clipPath = m_dir.path("grey.mkv");
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("ffv1");
    desc.frameCount = 24;
    desc.framesPerSecond = 12;
    desc.pixel = [](int index, int, int) { return QColor(greyLevel(index), greyLevel(index), greyLevel(index)); };
    ASSERT_EQ(test::writeTestClip(m_clipPath, desc), QString());
    // Asset 100 is the one asset with a file here. Clips are not registered, so a test that wants
    // its clip found through the index inserts it itself.
    m_sources.assetURLs.insert(fixedId(100), QUrl::fromLocalFile(m_clipPath));
  }

  // A refused render comes back as a null QImage, unlike an empty segment, which comes back as
  // black pixels. The rectangle is computed from the plan's size at the asked quality, so the
  // raster has the size of the reduced frame, not of the full one.
  QImage raster(FrameRenderer& renderer, const RenderPlan& plan, std::int64_t frame, PreviewQuality quality) {
    const std::optional<Image> image = renderer.render(plan, frame, quality, m_sources);
    if (!image) return {};
    const QSizeF size = renderSizeAt(plan.renderSize, quality);
    return renderer.context().createQImage(*image, {0, 0, size.width(), size.height()},
                                           QImage::Format_ARGB32_Premultiplied);
  }

  // Green stands for the whole grey, as the test clip writes the same level to all three channels.
  static int centreGrey(const QImage& image) { return qGreen(image.pixel(image.width() / 2, image.height() / 2)); }

  test::TempDir m_dir;
  QString m_clipPath;
  FrameSourceIndex m_sources;
  AssetProbeCache m_probes{2};
  // Built from m_probes, so it must stay declared after it: members are initialised in order of
  // declaration.
  SourceFrameDecoder m_decoder{m_probes, 2};
};

TEST_F(FrameRendererTest, FindsTheSegmentAndDrawsAnEmptyOneOpaqueBlack) {
  FrameRenderer renderer(m_probes, m_decoder);
  const RenderPlan plan = planOf({{{0, 10}, {}}, {{10, 20}, {}}}, 30, QSizeF(1001, 563));
  const std::optional<Image> image = renderer.render(plan, 10, PreviewQuality::quarter, m_sources);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->extent(), (ImageRect{0, 0, 250, 141}));
  const QImage pixels = renderer.context().createQImage(*image, image->extent(), QImage::Format_ARGB32);
  EXPECT_EQ(pixels.pixel(0, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(pixels.pixel(249, 140), qRgba(0, 0, 0, 255));
  // No image at all, rather than a black one, for a frame at the end of the plan (upper bounds are
  // exclusive), a negative frame, a plan without segments, and a plan whose rate is 0 even though
  // frame 1 lies inside its segment.
  EXPECT_FALSE(renderer.render(plan, 20, PreviewQuality::full, m_sources));
  EXPECT_FALSE(renderer.render(plan, -1, PreviewQuality::full, m_sources));
  EXPECT_FALSE(renderer.render(planOf({}), 0, PreviewQuality::full, m_sources));
  EXPECT_FALSE(renderer.render(planOf({{{0, 10}, {}}}, 0), 1, PreviewQuality::full, m_sources));
  // The context is one lasting object, not a new one for each call.
  EXPECT_EQ(&renderer.context(), &renderer.context());
}

// Time is rounded down to the modifier's frame grid: 1.30 s at 12 fps is 15.6 frames, so frame 15,
// which is 1.25 s. The disabled 24 fps modifier in front would have given 31/24, about 1.292 s. In
// the last case the enabled rate of 0 comes first and leaves the time as it is, and the 24 behind
// it is not used instead.
TEST_F(FrameRendererTest, QuantisesTimeByTheFirstEnabledFrameRateModifier) {
  Clip clip = clipAt(0, 10).withID(fixedId(1)).withAsset(fixedId(100)).withSource(0, 10);
  EXPECT_DOUBLE_EQ(FrameRenderer::frameRateQuantizedTime(1.30, clip), 1.30);
  clip.modifiers = {frameRateModifier(24, false), frameRateModifier(12)};
  EXPECT_DOUBLE_EQ(FrameRenderer::frameRateQuantizedTime(1.30, clip), 1.25);
  clip.modifiers = {frameRateModifier(0), frameRateModifier(24)};
  EXPECT_DOUBLE_EQ(FrameRenderer::frameRateQuantizedTime(1.30, clip), 1.30);
}

TEST_F(FrameRendererTest, DecodesEachMediaLayerAtItsSourceTime) {
  FrameRenderer renderer(m_probes, m_decoder);
  const Clip clip = clipAt(1, 1)
                        .withID(fixedId(1))
                        .withAsset(fixedId(100))
                        .withSource(0.5, 1);  // timeline 1...2 s plays source 0.5...1.5 s
  m_sources.clips.insert(clip.id, clip);
  const RenderPlan plan = planOf({{{0, 24}, {mediaLayer(clip)}}});
  // t = 1.5 s is source 1.0 s, frame 12; before the clip starts it holds its first frame, 6.
  EXPECT_NEAR(centreGrey(raster(renderer, plan, 18, PreviewQuality::full)), greyLevel(12), 2);
  EXPECT_NEAR(centreGrey(raster(renderer, plan, 3, PreviewQuality::full)), greyLevel(6), 2);
  // The index's copy of the clip wins over the layer's.
  Clip moved = clip;
  // Frame 18 is 0.5 s into the clip, so a source start of 0 gives source frame 6 (grey 60). The
  // plan's layer was built with a start of 0.5 s and would still give frame 12 (grey 96).
  moved.sourceStartTime = 0;
  m_sources.clips.insert(clip.id, moved);
  EXPECT_NEAR(centreGrey(raster(renderer, plan, 18, PreviewQuality::half)), greyLevel(6), 2);
  // A layer whose asset has no file leaves the black background.
  m_sources.assetURLs.clear();
  EXPECT_EQ(centreGrey(raster(renderer, plan, 18, PreviewQuality::full)), 0);
}

TEST_F(FrameRendererTest, DrawsTextAndSkipsBlankText) {
  FrameRenderer renderer(m_probes, m_decoder);
  Clip text = clipAt(0, 2).withID(fixedId(2)).withAsset(fixedId(0)).withSource(0, 2);
  text.kind = ClipKind::text;
  // Replaces the asset set by the builder chain above with the one that marks text clips.
  text.assetID = Clip::textAssetID();
  // Changes the one captured clip and then builds a plan from it, so each plan is rendered before
  // the next string is set. The clip is not put into the index, which makes the one carried by the
  // layer the source of the text.
  const auto planWith = [&](const QString& string) {
    text.textOverlay = TextOverlay{string};
    return planOf({{{0, 24},
                    {RenderLayer(RenderLayerSource::still(fixedId(900), text.id), text, RenderGeometry::standard(),
                                 false, false)}}},
                  12, QSizeF(320, 180));
  };
  const QImage blank = raster(renderer, planWith(QStringLiteral("  \n ")), 0, PreviewQuality::full);
  const QImage written = raster(renderer, planWith(QStringLiteral("WWWW")), 0, PreviewQuality::full);
  // Counts bright pixels on the black background. The check on the written text asks for more than
  // 20, a low floor that does not depend on the exact shapes of the font.
  const auto litPixels = [](const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) lit += qGreen(image.pixel(x, y)) > 128;
    return lit;
  };
  EXPECT_EQ(litPixels(blank), 0);
  EXPECT_GT(litPixels(written), 20);
}

TEST_F(FrameRendererTest, DrawsTheSpokenCaptionLineLowInTheFrame) {
  FrameRenderer renderer(m_probes, m_decoder);
  Clip captions = clipAt(0, 3).withID(fixedId(3)).withAsset(fixedId(0)).withSource(0, 3);
  captions.kind = ClipKind::caption;
  CaptionLine line;
  line.id = fixedId(61);
  // Each word has its start and end in seconds, so the line is spoken from 0 to 1.6 s. Frame 6
  // (0.5 s) falls into the first word, and frame 30 (2.5 s) comes 0.9 s after the last one has
  // ended.
  line.words = {{QStringLiteral("HELLO"), 0.0, 0.8, false}, {QStringLiteral("THERE"), 0.8, 1.6, false}};
  CaptionTranscript transcript;
  transcript.lines = {line};
  captions.captionTranscript = transcript;
  const RenderPlan plan = planOf({{{0, 36},
                                   {RenderLayer(RenderLayerSource::still(fixedId(901), captions.id), captions,
                                                RenderGeometry::standard(), false, false)}}},
                                 12, QSizeF(320, 180));
  // Lists each row with a bright pixel once, from top to bottom, so front() is the topmost lit
  // row. When that one lies below the middle, the whole caption does.
  const auto litRows = [](const QImage& image) {
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 128 || qGreen(image.pixel(x, y)) > 128) {
          rows.append(y);
          break;
        }
    return rows;
  };
  const QList<int> spoken = litRows(raster(renderer, plan, 6, PreviewQuality::full));  // 0.5 s
  ASSERT_FALSE(spoken.isEmpty());
  EXPECT_GT(spoken.front(), 180 / 2);                                                // drawn in the lower half
  EXPECT_TRUE(litRows(raster(renderer, plan, 30, PreviewQuality::full)).isEmpty());  // 2.5 s: nothing spoken
}

// A frame over a caption clip draws the words of the line it shows the first time: a frame no longer wanted stops that
// drawing at the next word, keeps none of it, and the next frame draws the words whole.
TEST_F(FrameRendererTest, ACancelledFrameStopsDrawingACaptionClipsWords) {
  FrameRenderer renderer(m_probes, m_decoder);
  Clip captions = clipAt(0, 120).withID(QUuid::createUuid()).withAsset(fixedId(0)).withSource(0, 120);
  captions.kind = ClipKind::caption;
  CaptionTranscript transcript;
  // Line l starts at 1.2 × l seconds and its words start 0.4 s apart, so 100 lines fill the 120 s
  // clip, which is 1440 frames at 12 fps. Frame 6 (0.5 s) shows the first line during its second
  // word, and that line has three words to draw.
  for (int l = 0; l < 100; ++l) {
    CaptionLine line;
    line.id = QUuid::createUuid();
    for (int w = 0; w < 3; ++w) line.words.append({QStringLiteral("WORD"), l * 1.2 + w * 0.4, l * 1.2 + w * 0.4 + 0.3});
    transcript.lines.append(line);
  }
  captions.captionTranscript = transcript;
  const RenderPlan plan = planOf({{{0, 1440},
                                   {RenderLayer(RenderLayerSource::still(fixedId(902), captions.id), captions,
                                                RenderGeometry::standard(), false, false)}}},
                                 12, QSizeF(320, 180));
  std::atomic<bool> cancelled = false;
  std::atomic<int> drawn = 0;
  std::atomic<int> drawnAfterCancel = 0;
  // The hook is set on the class, not on one renderer, so it passes over draws that carry another
  // cancel flag or none. It captures local variables by reference and must be taken off again
  // before they go out of scope.
  CaptionFrameComposer::setWordDrawnHook([&](const std::atomic<bool>* flag) {
    if (flag != &cancelled) return;
    // The flag is read before it is set below, so the first word counts as drawn and any word
    // after it as drawn after the cancel.
    ++(cancelled.load() ? drawnAfterCancel : drawn);
    // No longer wanted once its first word is drawn.
    cancelled = true;
  });
  FrameRenderWork work;
  work.cancelled = &cancelled;
  const std::optional<Image> stopped = renderer.render(plan, 6, PreviewQuality::full, m_sources, work);
  CaptionFrameComposer::setWordDrawnHook(nullptr);
  // A cancelled render gives no image, not a partly drawn one. The counts below show that it
  // stopped after one of the line's three words.
  EXPECT_FALSE(stopped);
  EXPECT_EQ(drawn.load(), 1);
  EXPECT_EQ(drawnAfterCancel.load(), 0);

  // The same renderer draws the same line again, this time without a cancel flag, so anything
  // wrongly kept from the stopped drawing would show up here.
  const QImage whole = raster(renderer, plan, 6, PreviewQuality::full);
  bool lit = false;
  for (int y = 0; y < whole.height() && !lit; ++y)
    for (int x = 0; x < whole.width() && !lit; ++x) lit = qRed(whole.pixel(x, y)) > 128;
  EXPECT_TRUE(lit) << "the words drawn before the cancel were kept as the whole line's";
}

TEST_F(FrameRendererTest, TransitionWithOneSideMissingShowsTheOtherAlone) {
  FrameRenderer renderer(m_probes, m_decoder);
  const Clip outgoing = clipAt(0, 1).withID(fixedId(1)).withAsset(fixedId(100)).withSource(0, 1);
  const Clip incoming =
      clipAt(1, 1).withID(fixedId(2)).withAsset(fixedId(101)).withSource(0, 1);  // asset 101 has no file
  m_sources.clips.insert(outgoing.id, outgoing);
  m_sources.clips.insert(incoming.id, incoming);
  TimelineTransition transition;
  transition.id = fixedId(50);
  transition.fromClipID = outgoing.id;
  transition.toClipID = incoming.id;
  transition.duration = 1;
  RenderTransitionSpec desc;
  desc.transitionID = transition.id;
  // The description holds the transition as its own value: the dip further down is made by
  // changing desc.transition, and the variable above keeps its settings.
  desc.transition = transition;
  desc.cutTime = 1;
  desc.renderClipID = fixedId(51);
  Clip placeholder = clipAt(0.5, 1).withID(fixedId(51)).withAsset(fixedId(0)).withSource(0, 1);
  // The placeholder names no media of its own. The picture comes from the outgoing and incoming
  // clips, found in the index through the ids in the transition.
  placeholder.assetID = QUuid();
  const RenderLayer layer(RenderLayerSource::transition(fixedId(900), desc), placeholder, RenderGeometry::standard(),
                          false, false);
  // Frames 6...18 are 0.5...1.5 s, the 1 s of the transition around the cut at 1 s, which is frame
  // 12. At frame 14 the outgoing clip has run two frames past its out-point, and its file still
  // has frames there.
  const RenderPlan plan = planOf({{{6, 18}, {layer}}});
  // Before the cut the outgoing clip's live frame, without any blend.
  EXPECT_NEAR(centreGrey(raster(renderer, plan, 9, PreviewQuality::full)), greyLevel(9), 2);
  // After it the outgoing side shows its last frame (no media past its out-point is planned here:
  // the file's end is 2 s, so frame 12 + 2 comes from the handle).
  EXPECT_NEAR(centreGrey(raster(renderer, plan, 14, PreviewQuality::full)), greyLevel(14), 2);
  // Dips draw the live frame of the main clip through the colour; held white here.
  desc.transition.kind = TimelineTransitionKind::dipToWhite;
  desc.transition.hold = 0.8;
  desc.usesLiveMainFrame = true;
  const RenderPlan dip = planOf({{{6, 18},
                                  {RenderLayer(RenderLayerSource::transition(fixedId(900), desc), placeholder,
                                               RenderGeometry::standard(), false, false)}}});
  // Frame 11 (0.917 s) is the last one before the cut, so the main clip is still the outgoing one,
  // whose file exists. Frame 12 lies exactly on the cut and already belongs to the incoming clip.
  EXPECT_EQ(centreGrey(raster(renderer, dip, 11, PreviewQuality::full)), 255);
  // From the cut on the main clip is the incoming one, which has no file: no picture at all.
  EXPECT_EQ(centreGrey(raster(renderer, dip, 12, PreviewQuality::full)), 0);
  // Without either clip in the index the layer has no picture.
  m_sources.clips.clear();
  EXPECT_EQ(centreGrey(raster(renderer, plan, 9, PreviewQuality::full)), 0);
}

// Paused frames of a dissolve against the clips' own frames next to it: a modifier on each side
// stays on through the dissolve, and the outgoing clip fades out also beside the pillarboxed
// incoming one (where the incoming picture is transparent).
TEST_F(FrameRendererTest, APausedDissolveMixesTheTwoClipsAsTheyLookOutsideIt) {
  const auto writeFlat = [&](const QString& name, QSize size, QColor colour) {
    test::TestClipRecipe recipe;
    recipe.codec = QStringLiteral("ffv1");
    recipe.size = size;
    recipe.frameCount = 24;
    recipe.framesPerSecond = 12;
    // One colour for all frames: a clip looks the same at any time, so a frame taken outside the
    // dissolve can stand for that clip at any moment inside it.
    recipe.pixel = [colour](int, int, int) { return colour; };
    const QString path = m_dir.path(name);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a lambda that returns one.
    EXPECT_EQ(test::writeTestClip(path, recipe), QString());
    return QUrl::fromLocalFile(path);
  };
  const QUrl landscape = writeFlat(QStringLiteral("landscape.mkv"), QSize(64, 36), QColor(230, 120, 20));
  // The portrait picture fits the height of the 64 × 36 frame and is then about 20 pixels wide.
  // The outgoing picture at half scale is 32 wide, so it reaches out on both sides of it, and
  // there the incoming side has nothing to show.
  const QUrl portrait = writeFlat(QStringLiteral("portrait.mkv"), QSize(18, 32), QColor(20, 60, 220));
  Clip outgoing = clipAt(0, 2).withID(fixedId(1)).withAsset(fixedId(110)).withSource(0, 2);
  Modifier scale;
  scale.id = fixedId(71);
  scale.kindID = QStringLiteral("transform.2d");
  scale.parameters.setValue(QStringLiteral("scaleX"), ModifierValue::makeDouble(0.5));
  scale.parameters.setValue(QStringLiteral("scaleY"), ModifierValue::makeDouble(0.5));
  Modifier opacity;
  opacity.id = fixedId(72);
  opacity.kindID = Clip::kOpacityKindID;
  opacity.parameters.setValue(Clip::kOpacityParameter, ModifierValue::makeDouble(0.5));
  outgoing.modifiers = {scale};
  Clip incoming = clipAt(2, 2).withID(fixedId(2)).withAsset(fixedId(111)).withSource(0, 2);
  incoming.modifiers = {opacity};
  TimelineTransition dissolve;
  dissolve.id = fixedId(50);
  dissolve.fromClipID = outgoing.id;
  dissolve.toClipID = incoming.id;
  dissolve.duration = 1;
  // Centred on the cut at 2 s, the 1 s dissolve runs from 1.5 to 2.5 s, which is frames 36 to 60
  // at 24 fps.
  dissolve.alignment = TimelineTransitionAlignment::centered;
  Track track;
  track.id = fixedId(900);
  track.type = Track::TrackType::video;
  track.clips = {outgoing, incoming};
  track.transitions = {dissolve};
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.frameRate = FrameRate::fps24;
  timeline.settings.resolution = {64, 36};
  const RenderPlan plan = RenderPlanBuilder::build(timeline, QSet<QUuid>{dissolve.id});
  // Replaces the fixture's index, grey clip included, with one made from the timeline. The
  // function maps an asset to its file and gives nothing for an unknown one.
  m_sources = FrameSourceIndex(timeline, [&](const QUuid& asset) -> std::optional<QUrl> {
    if (asset == fixedId(110)) return landscape;
    if (asset == fixedId(111)) return portrait;
    return std::nullopt;
  });
  FrameRenderer renderer(m_probes, m_decoder);
  // The two references lie two frames outside the dissolve, one on each side, and already include
  // the modifiers of their clips.
  const QImage before = raster(renderer, plan, 34, PreviewQuality::full);  // 1.42 s, the outgoing clip alone
  const QImage after = raster(renderer, plan, 62, PreviewQuality::full);   // 2.58 s, the incoming clip alone
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(after.isNull());
  // Progress is (frame - 36) / 24: frame 42 is 6/24 = 0.25 and frame 48, on the cut, is 0.5. At
  // frame 36 the mix must still equal the outgoing clip alone.
  for (const auto& [frame, progress] : {std::pair{36, 0.0}, std::pair{42, 0.25}, std::pair{48, 0.5}}) {
    SCOPED_TRACE(frame);
    const QImage mid = raster(renderer, plan, frame, PreviewQuality::full);
    ASSERT_EQ(mid.size(), before.size());
    int worst = 0;
    for (int y = 0; y < mid.height(); ++y) {
      for (int x = 0; x < mid.width(); ++x) {
        const QRgb a = before.pixel(x, y), b = after.pixel(x, y), m = mid.pixel(x, y);
        // Red, green and blue are compared one by one; alpha is left out. Beside the portrait
        // picture a red of 230 mixes with black, so at progress 0.25 the expected value is 0.75 ×
        // 230 = 172.5.
        for (int shift : {16, 8, 0}) {
          const auto part = [shift](QRgb rgb) { return int((rgb >> shift) & 0xff); };
          const double expected = (1 - progress) * part(a) + progress * part(b);
          worst = std::max(worst, int(std::lround(std::abs(part(m) - expected))));
        }
      }
    }
    EXPECT_LE(worst, 3);
  }
}

// The frame server's road for one frame, as far as the caches go: memory, then disk, then a render
// whose raster is kept in both.
struct FrameRoad {
  // The road borrows its parts, so they must outlive it. A new road with an empty memory cache on
  // the same disk cache acts like a restart, and its render count begins at 0 again.
  FrameRenderer& renderer;
  PreviewFrameCache& memory;
  DiskFrameCache& disk;
  PersistableFrameIdentity& identity;
  int renders = 0;

  QImage fetch(const RenderPlan& plan, std::int64_t frame, PreviewQuality quality, const FrameSourceIndex& sources) {
    // The frame must lie in one of the plan's segments, as the pointer is read straight away.
    const RenderSegment* segment = plan.segment(frame);
    // The segment's hash identifies it in memory. The disk goes by a separate key, which the
    // identity works out below.
    const RenderFrameKey key{std::int64_t(qHash(*segment)), frame, quality};
    const QSizeF size = renderSizeAt(plan.renderSize, quality);
    const ImageRect rect{0, 0, size.width(), size.height()};
    if (const auto cached = memory.image(key)) {
      return renderer.context().createQImage(*cached, rect, QImage::Format_ARGB32_Premultiplied);
    }
    const auto persistable = identity.persistableKey(*segment, frame, quality, true);
    // A segment without a persistable key passes the disk by in both directions: it is not looked
    // up here and not written after the render.
    if (persistable) {
      if (const auto stored = disk.image(persistable->first)) {
        // A disk hit is also put into memory, so the next fetch with this memory cache ends at the
        // first lookup.
        memory.insert(Image::fromQImage(*stored), key, std::nullopt);
        return *stored;
      }
    }
    // Counted before the result is known, so a render that gives no image counts too.
    ++renders;
    const std::optional<Image> image = renderer.render(plan, frame, quality, sources);
    if (!image) return {};
    const QImage bitmap = renderer.context().createQImage(*image, rect, QImage::Format_ARGB32_Premultiplied);
    memory.insert(Image::fromQImage(bitmap), key, std::nullopt);
    // The write is only queued here. A test that reads the file or opens the directory again must
    // call waitForBackgroundWork() first.
    if (persistable)
      disk.enqueueWrite(*DiskFrameRawImage::fromImage(bitmap, persistable->second), persistable->first, false);
    return bitmap;
  }
};

TEST_F(FrameRendererTest, AFrameComesBackFromMemoryAndFromDiskAfterARestartWithoutItsSource) {
  const Clip clip = clipAt(0, 2).withID(fixedId(1)).withAsset(fixedId(100)).withSource(0, 2);
  m_sources.clips.insert(clip.id, clip);
  const RenderPlan plan = planOf({{{0, 24}, {mediaLayer(clip)}}});
  // Declared outside the block below, so both disk caches, the one before the restart and the one
  // after, use the same directory.
  const test::TempDir cacheRoot;
  QImage first;
  {
    FrameRenderer renderer(m_probes, m_decoder);
    PreviewFrameCache memory(plan.renderSize);
    DiskFrameCache disk(cacheRoot.path(), 1 << 24, 1 << 24);
    PersistableFrameIdentity identity;
    identity.rebuild(plan, m_sources, renderer.context().workingColorSpace());
    FrameRoad road{renderer, memory, disk, identity};
    first = road.fetch(plan, 5, PreviewQuality::full, m_sources);
    EXPECT_NEAR(centreGrey(first), greyLevel(5), 2);
    // The count of 1 below shows that this second fetch came out of a cache without a new render.
    EXPECT_EQ(road.fetch(plan, 5, PreviewQuality::full, m_sources), first);
    EXPECT_EQ(road.renders, 1);
    // The queued write must be finished before the cache goes away, or the second half might find
    // no entry.
    disk.waitForBackgroundWork();
  }

  // A new process: nothing in memory, and the source file can no longer be decoded.
  AssetProbeCache probes(2);
  SourceFrameDecoder decoder(probes, 2);
  FrameRenderer renderer(probes, decoder);
  PreviewFrameCache memory(plan.renderSize);
  DiskFrameCache disk(cacheRoot.path(), 1 << 24, 1 << 24);
  disk.waitForBackgroundWork();
  PersistableFrameIdentity identity;
  identity.rebuild(plan, m_sources, renderer.context().workingColorSpace());
  FrameRoad road{renderer, memory, disk, identity};
  const auto key = identity.persistableKey(*plan.segment(5), 5, PreviewQuality::full, true);
  ASSERT_TRUE(key);
  // The file goes only after the identity was rebuilt and shown to give a key. fetch() asks for
  // the key again afterwards and must still reach the stored entry.
  ASSERT_TRUE(QFile::remove(m_clipPath));
  EXPECT_EQ(road.fetch(plan, 5, PreviewQuality::full, m_sources), first);
  // With memory empty and no render counted, the frame can only have come from the disk. The
  // comparison above is exact, so the entry keeps each pixel as it was.
  EXPECT_EQ(road.renders, 0);
  // Rendering it now would find no source.
  EXPECT_EQ(centreGrey(raster(renderer, plan, 5, PreviewQuality::full)), 0);
}

TEST_F(FrameRendererTest, DamagedDiskEntriesAreRenderedAgain) {
  const Clip clip = clipAt(0, 2).withID(fixedId(1)).withAsset(fixedId(100)).withSource(0, 2);
  m_sources.clips.insert(clip.id, clip);
  const RenderPlan plan = planOf({{{0, 24}, {mediaLayer(clip)}}});
  FrameRenderer renderer(m_probes, m_decoder);
  DiskFrameCache disk(m_dir.path("caches"), 1 << 24, 1 << 24);
  PersistableFrameIdentity identity;
  identity.rebuild(plan, m_sources, renderer.context().workingColorSpace());
  const auto key = identity.persistableKey(*plan.segment(7), 7, PreviewQuality::half, true);
  ASSERT_TRUE(key);
  // The path of the entry lets the test change its bytes behind the cache's back.
  const QString path = disk.entryPath(key->first);

  const QList<std::pair<const char*, std::function<void(QByteArray&)>>> damages = {
      {"flipped byte", [](QByteArray& b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x01); }},
      {"truncated", [](QByteArray& b) { b.truncate(b.size() - 5); }},
      {"absurd header",
       [](QByteArray& b) {
         // Overwrites three 32-bit values in place. The file keeps its length, so this damage
         // cannot be noticed by size alone, unlike the truncated case.
         qToLittleEndian<std::uint32_t>(40000, b.data() + 12);
         qToLittleEndian<std::uint32_t>(40000, b.data() + 16);
         qToLittleEndian<std::uint32_t>(160000, b.data() + 20);
       }},
  };
  QImage expected;
  for (const auto& [name, damage] : damages) {
    PreviewFrameCache memory(plan.renderSize);  // each round starts cold in memory
    FrameRoad road{renderer, memory, disk, identity};
    // The first round has to render. Later rounds can be answered from the entry that the round
    // before wrote again after its damage, and that must give the same picture.
    const QImage rendered = road.fetch(plan, 7, PreviewQuality::half, m_sources);
    // The entry has to be on disk before it is read and damaged below.
    disk.waitForBackgroundWork();
    if (expected.isNull()) expected = rendered;
    EXPECT_EQ(rendered, expected) << name;

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QByteArray bytes = file.readAll();
    file.close();
    damage(bytes);
    // Truncate drops the old content, so the shortened variant does not keep the tail of the
    // intact entry.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // The first road's memory holds the frame by now and would answer without reading the damaged
    // file.
    PreviewFrameCache coldMemory(plan.renderSize);
    FrameRoad again{renderer, coldMemory, disk, identity};
    EXPECT_EQ(again.fetch(plan, 7, PreviewQuality::half, m_sources), expected) << name;
    // One render shows that the damaged entry was turned down, not served. The wait and the check
    // below then show that a new entry took its place.
    EXPECT_EQ(again.renders, 1) << name;
    disk.waitForBackgroundWork();
    EXPECT_TRUE(disk.contains(key->first)) << name;
  }
}

}  // namespace
}  // namespace vorn
