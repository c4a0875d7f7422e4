#include "platform/image/ImageContext.h"
#include "render/caption/CaptionFrameComposer.h"
#include "render/export/RenderFrame.h"
#include "render/export/VideoCompositionReader.h"
#include "render/filler/BlankVideoSource.h"
#include "render/preview/CompositionMediaFiles.h"
#include "render/preview/PreviewEngine.h"
#include "render/preview/TimelineTextRenderer.h"

#include "TimelineFixtures.h"
#include "mediasupport/TestClip.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QUrl>

#include <atomic>
#include <memory>
#include <tuple>
#include <vector>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;

// Whole timelines built into compositions and read back frame by frame through the compositor,
// from tiny solid-colour movies.
class CompositionVideoBuildTest : public ::testing::Test {
 protected:
  // A solid movie of `seconds` at 12 frames per second.
  QString solidMovie(const QString& name, QColor colour, double seconds, QSize size = {64, 36}) {
    const QString path = m_dir.path(name);
    test::TestClipRecipe desc;
    desc.size = size;
    desc.frameCount = int(seconds * 12);
    desc.pixel = [colour](int, int, int) { return colour; };
    EXPECT_TRUE(test::writeTestClip(path, desc).isEmpty());
    return path;
  }

  void map(int clipID, const QString& path) { m_paths.insert(fixedId(1000 + clipID), path); }

  PreviewEngine::AssetURLResolver resolver() const {
    return [paths = m_paths](const QUuid& id) -> std::optional<QUrl> {
      if (!paths.contains(id)) return std::nullopt;
      return QUrl::fromLocalFile(paths.value(id));
    };
  }

  CompositionResult build(const Timeline& timeline) {
    auto result = PreviewEngine::buildComposition(timeline, resolver());
    EXPECT_TRUE(std::holds_alternative<CompositionResult>(result));
    return std::holds_alternative<CompositionResult>(result) ? std::get<CompositionResult>(result)
                                                             : CompositionResult{};
  }

  static Timeline sized(Timeline timeline, int width, int height) {
    timeline.settings.resolution = {width, height};
    return timeline;
  }

  // Red clip (2 s of a 3 s movie) cutting at 2 s to a green one, with a 1 s transition centred on the cut.
  Timeline redToGreen(TimelineTransitionKind kind) {
    map(1, solidMovie(QStringLiteral("red.mp4"), QColor(255, 0, 0), 3));
    map(2, solidMovie(QStringLiteral("green.mp4"), QColor(0, 255, 0), 2));
    Track track = makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2), makeClip(2, 2, 2)},
                            {makeTransition(10, 1, 2, 1, TimelineTransitionAlignment::centered, kind)});
    return sized(makeTimeline({track}), 64, 36);
  }

  static QColor sample(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

  static void expectColour(const QImage& image, int x, int y, double r, double g, double b, const char* what) {
    const QColor c = sample(image, x, y);
    EXPECT_NEAR(c.redF(), r, 0.09) << what;
    EXPECT_NEAR(c.greenF(), g, 0.09) << what;
    EXPECT_NEAR(c.blueF(), b, 0.09) << what;
  }

  test::TempDir m_dir;
  QHash<QUuid, QString> m_paths;
};

TEST_F(CompositionVideoBuildTest, CrossDissolveGoesFromRedThroughTheEvenMixToGreen) {
  const CompositionResult result = build(redToGreen(TimelineTransitionKind::crossDissolve));
  ASSERT_TRUE(result.videoComposition);
  ASSERT_TRUE(result.compositorConfig);
  ASSERT_EQ(result.compositorConfig->transitionResources.size(), 1);
  const TimelineTransitionRenderInterval& interval = *result.compositorConfig->transitionResources.begin();
  // The outgoing movie runs a second past its out-point, so the window after the cut has handle media;
  // the incoming clip starts at its media's start, so the part before the cut is starved.
  EXPECT_TRUE(interval.outgoingHandleTrackID.has_value());
  EXPECT_FALSE(interval.incomingHandleTrackID.has_value());
  // The endpoint stills wait until a frame needs them: a large timeline has thousands of dissolves.
  EXPECT_FALSE(interval.outgoing.isMade());
  EXPECT_FALSE(interval.incoming.isMade());

  VideoCompositionReader reader(result);
  const struct {
    double time;
    double r, g;
  } cases[] = {{1.0, 1, 0},        {1.5, 1, 0}, {1.75, 0.75, 0.25}, {2.0, 0.5, 0.5},
               {2.25, 0.25, 0.75}, {2.5, 0, 1}, {3.0, 0, 1}};
  for (const auto& c : cases) {
    const std::optional<QImage> frame = reader.frame(MediaTime::fromSeconds(c.time));
    ASSERT_TRUE(frame.has_value()) << c.time;
    ASSERT_EQ(frame->size(), QSize(64, 36));
    expectColour(*frame, 32, 18, c.r, c.g, 0, qPrintable(QString::number(c.time)));
  }
  // Before the cut the starved incoming side fell back to its first frame; after it the outgoing side had
  // handle media, so its last frame was never decoded.
  ASSERT_TRUE(interval.incoming.isMade());
  const Image& incoming = interval.incoming.image();
  ASSERT_FALSE(incoming.isEmpty());
  expectColour(ImageContext(1).createQImage(incoming, incoming.extent()), 32, 18, 0, 1, 0, "incoming first frame");
  EXPECT_FALSE(interval.outgoing.isMade());
}

TEST_F(CompositionVideoBuildTest, ACancelledBuildEndsWithAnError) {
  const Timeline timeline = redToGreen(TimelineTransitionKind::crossDissolve);
  const std::atomic<bool> cancelled{true};
  EXPECT_TRUE(std::holds_alternative<CompositionError>(PreviewEngine::buildComposition(timeline, resolver(), &cancelled)));
  const std::atomic<bool> wanted{false};
  EXPECT_TRUE(std::holds_alternative<CompositionResult>(PreviewEngine::buildComposition(timeline, resolver(), &wanted)));
}

TEST_F(CompositionVideoBuildTest, DipToBlackIsBlackAtTheCutAndClipsOutsideTheWindow) {
  const CompositionResult result = build(redToGreen(TimelineTransitionKind::dipToBlack));
  ASSERT_TRUE(result.compositorConfig);
  const TimelineTransitionRenderInterval& interval = *result.compositorConfig->transitionResources.begin();
  EXPECT_TRUE(interval.usesLiveMainFrame);
  EXPECT_FALSE(interval.incomingHandle.has_value());
  EXPECT_FALSE(interval.outgoingHandle.has_value());

  VideoCompositionReader reader(result);
  expectColour(*reader.frame(MediaTime::fromSeconds(1.0)), 32, 18, 1, 0, 0, "before");
  expectColour(*reader.frame(MediaTime::fromSeconds(1.75)), 32, 18, 0.5, 0, 0, "half way down");
  expectColour(*reader.frame(MediaTime::fromSeconds(2.0)), 32, 18, 0, 0, 0, "cut");
  expectColour(*reader.frame(MediaTime::fromSeconds(3.0)), 32, 18, 0, 1, 0, "after");
}

TEST_F(CompositionVideoBuildTest, FourByThreeClipIsPillarboxedInASixteenByNineProject) {
  map(1, solidMovie(QStringLiteral("square.mp4"), QColor(255, 0, 0), 1, {64, 48}));
  const Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 1)})}), 160, 90);
  const CompositionResult result = build(timeline);
  VideoCompositionReader reader(result);
  const std::optional<QImage> frame = reader.frame(MediaTime::fromSeconds(0.5));
  ASSERT_TRUE(frame.has_value());
  // Fit scale 90 / 48 = 1.875: a 120-pixel-wide picture with 20-pixel bands on either side.
  expectColour(*frame, 10, 45, 0, 0, 0, "left band");
  expectColour(*frame, 23, 45, 1, 0, 0, "picture's left edge");
  expectColour(*frame, 80, 5, 1, 0, 0, "picture top");
  expectColour(*frame, 136, 45, 1, 0, 0, "picture's right edge");
  expectColour(*frame, 150, 45, 0, 0, 0, "right band");
  // A single still render shows the same frame.
  const std::optional<QImage> still = renderFrame(result, MediaTime::fromSeconds(0.5));
  ASSERT_TRUE(still.has_value());
  expectColour(*still, 10, 45, 0, 0, 0, "still's band");
  expectColour(*still, 80, 45, 1, 0, 0, "still's picture");
}

TEST_F(CompositionVideoBuildTest, TitleTextAppearsWhereItsLayoutSays) {
  Clip title = makeClip(1, 0, 2, ClipKind::text);
  title.textOverlay = TextOverlay{QStringLiteral("HELLO")};
  Modifier style = test::makeModifier(50, QStringLiteral("text.style"));
  style.parameters.setValue(QStringLiteral("fontSize"), ModifierValue::makeDouble(40));
  style.parameters.setValue(QStringLiteral("alignment"), ModifierValue::makeString(QStringLiteral("Right")));
  title.modifiers.append(style);
  const Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::text, {title})}), 320, 180);

  const CompositionResult result = build(timeline);
  ASSERT_TRUE(result.videoComposition);
  EXPECT_TRUE(result.hasOnlyStillImages);
  EXPECT_EQ(result.timelineDuration, MediaTime::fromSeconds(2));
  const QSizeF size(320, 180);
  const std::optional<QRectF> bounds = TimelineTextRenderer::textBounds(
      QStringLiteral("HELLO"), TimelineTextRenderer::resolvedTextStyle(title), size, 180.0 / 270.0);
  ASSERT_TRUE(bounds.has_value());
  // Right-aligned: the block ends at the right padding (24 × 2/3 = 16 pixels), centred vertically.
  EXPECT_NEAR(bounds->right(), 320 - 16, 0.5);
  EXPECT_NEAR(bounds->center().y(), 90, 0.5);

  VideoCompositionReader reader(result);
  const std::optional<QImage> frame = reader.frame(MediaTime::fromSeconds(1));
  ASSERT_TRUE(frame.has_value());
  const QRect inside = bounds->toAlignedRect().adjusted(-1, -1, 1, 1);
  int litInside = 0;
  int litOutside = 0;
  for (int y = 0; y < frame->height(); ++y) {
    for (int x = 0; x < frame->width(); ++x) {
      if (sample(*frame, x, y).lightnessF() < 0.5) continue;
      (inside.contains(x, y) ? litInside : litOutside)++;
    }
  }
  EXPECT_GT(litInside, 40);
  EXPECT_EQ(litOutside, 0);
  // Past the title the frame is the black background.
  expectColour(*reader.frame(MediaTime::fromSeconds(1.99)), 2, 2, 0, 0, 0, "corner");
}

// A build drew every line of a caption clip before the first frame (seconds for a long talk), and every build after an
// edit of the timeline did so again: a line is drawn when a frame first shows it, and only then.
TEST_F(CompositionVideoBuildTest, ACaptionClipsLinesAreDrawnOnlyWhenAFrameShowsThem) {
  Clip captions = makeClip(1, 0, 120, ClipKind::caption);
  CaptionTranscript transcript;
  for (int l = 0; l < 100; ++l) {
    CaptionLine line;
    line.id = QUuid::createUuid();
    line.words = {{QStringLiteral("LINE%1").arg(l), l * 1.2, l * 1.2 + 0.5, false},
                  {QStringLiteral("ENDS"), l * 1.2 + 0.5, l * 1.2 + 1.0, false}};
    transcript.lines.append(line);
  }
  captions.captionTranscript = transcript;
  const Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::text, {captions})}), 320, 180);
  std::atomic<int> drawn = 0;
  CaptionFrameComposer::setWordDrawnHook([&drawn](const std::atomic<bool>*) { ++drawn; });
  const std::shared_ptr<void> removal(nullptr, [](void*) { CaptionFrameComposer::setWordDrawnHook(nullptr); });

  const CompositionResult result = build(timeline);
  ASSERT_TRUE(result.compositorConfig);
  EXPECT_EQ(drawn.load(), 0) << "words drawn by the build";
  VideoCompositionReader reader(result);
  ASSERT_TRUE(reader.frame(MediaTime::fromSeconds(6.1)));
  EXPECT_EQ(drawn.load(), 2) << "the sixth line's two words";
  ASSERT_TRUE(reader.frame(MediaTime::fromSeconds(6.7)));
  EXPECT_EQ(drawn.load(), 2) << "the same line, drawn already";
}

TEST_F(CompositionVideoBuildTest, CaptionLineIsDrawnLowInTheFrameWhileItsWordsAreSpoken) {
  Clip captions = makeClip(1, 0, 3, ClipKind::caption);
  CaptionTranscript transcript;
  CaptionLine line;
  line.id = fixedId(60);
  line.words = {{QStringLiteral("HELLO"), 0.0, 0.8, false}, {QStringLiteral("THERE"), 0.8, 1.6, false}};
  transcript.lines = {line};
  captions.captionTranscript = transcript;
  const Timeline timeline = sized(makeTimeline({makeTrack(1, Track::TrackType::text, {captions})}), 320, 180);
  const CompositionResult result = build(timeline);
  ASSERT_TRUE(result.compositorConfig);
  EXPECT_TRUE(result.compositorConfig->renderableClipIDs.contains(captions.id));

  VideoCompositionReader reader(result);
  const auto litRows = [&](double time) {
    const std::optional<QImage> frame = reader.frame(MediaTime::fromSeconds(time));
    QList<int> rows;
    for (int y = 0; frame && y < frame->height(); ++y) {
      for (int x = 0; x < frame->width(); ++x) {
        if (sample(*frame, x, y).lightnessF() > 0.5) {
          rows.append(y);
          break;
        }
      }
    }
    return rows;
  };
  const QList<int> spoken = litRows(0.4);
  ASSERT_FALSE(spoken.isEmpty());
  // The line's centre sits at 78 % of the height.
  EXPECT_GT(spoken.first(), 110);
  EXPECT_LT(spoken.last(), 175);
  // After the last word has ended no line is active.
  EXPECT_TRUE(litRows(2.5).isEmpty());
}

TEST_F(CompositionVideoBuildTest, StillPictureClipIsDrawnFromItsDecodedImage) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  const QString path = m_dir.path(QStringLiteral("still.png"));
  ASSERT_TRUE(picture.save(path));
  map(1, path);
  const Timeline timeline = sized(
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 2, ClipKind::media, CardKind::image)})}), 160,
      90);
  const CompositionResult result = build(timeline);
  ASSERT_TRUE(result.compositorConfig);
  EXPECT_TRUE(result.compositorConfig->stillImages.contains(fixedId(1)));
  EXPECT_TRUE(result.hasOnlyStillImages);
  // The picture's track has no media of its own: it shares the placeholder, which the blank filler fills.
  ASSERT_EQ(result.videoComposition->instructions.size(), 1);
  EXPECT_EQ(result.videoComposition->instructions[0].requiredSourceTrackIDs(),
            QList<std::int32_t>{result.compositorConfig->trackEntries[0].compositionTrackID});
  const std::optional<QImage> frame = renderFrame(result, MediaTime::fromSeconds(1));
  ASSERT_TRUE(frame.has_value());
  // 4:3 in 16:9: a 120-pixel-wide picture between two 20-pixel bands.
  expectColour(*frame, 80, 45, 0, 0, 1, "picture");
  expectColour(*frame, 10, 45, 0, 0, 0, "band");
}

TEST_F(CompositionVideoBuildTest, InstructionsNameTheTracksActiveInEachStretch) {
  map(1, solidMovie(QStringLiteral("a.mp4"), QColor(255, 0, 0), 5));
  map(2, solidMovie(QStringLiteral("b.mp4"), QColor(0, 0, 255), 5));
  const Timeline timeline = makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 0, 5)}),
                                          makeTrack(2, Track::TrackType::video, {makeClip(2, 3, 5)})});
  const CompositionResult result = build(timeline);
  ASSERT_TRUE(result.videoComposition);
  ASSERT_EQ(result.videoTrackIDs, (QList<QUuid>{fixedId(501), fixedId(502)}));
  const QList<TrackEntry>& entries = result.compositorConfig->trackEntries;
  ASSERT_EQ(entries.size(), 2);
  // Recorded in timeline order, handed to the compositor in reverse.
  const std::int32_t first = entries[1].compositionTrackID;
  const std::int32_t second = entries[0].compositionTrackID;
  const QList<MultiTrackInstruction>& instructions = result.videoComposition->instructions;
  ASSERT_EQ(instructions.size(), 3);
  EXPECT_EQ(instructions[0].requiredSourceTrackIDs(), QList<std::int32_t>{first});
  EXPECT_EQ(instructions[1].requiredSourceTrackIDs(), (QList<std::int32_t>{first, second}));
  EXPECT_EQ(instructions[2].requiredSourceTrackIDs(), QList<std::int32_t>{second});
  EXPECT_EQ(instructions[1].timeRange().start, MediaTime::fromSeconds(3));
  EXPECT_EQ(result.videoComposition->frameDuration, MediaTime(1, 30));
}

TEST_F(CompositionVideoBuildTest, GapsGetBlankFillerAndTimelinesWithoutVideoGetNoComposition) {
  map(1, solidMovie(QStringLiteral("late.mp4"), QColor(0, 0, 255), 1));
  const CompositionResult late = build(makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 2, 1)})}));
  ASSERT_TRUE(late.videoComposition);
  // A filler track beyond the one track entry covers the first two seconds.
  EXPECT_EQ(late.composition->tracks().size(), 2u);
  EXPECT_EQ(late.compositorConfig->trackEntries.size(), 1);
  const QList<MultiTrackInstruction>& instructions = late.videoComposition->instructions;
  ASSERT_EQ(instructions.size(), 2);
  EXPECT_EQ(instructions[0].requiredSourceTrackIDs().size(), 1);
  EXPECT_NE(instructions[0].requiredSourceTrackIDs()[0], late.compositorConfig->trackEntries[0].compositionTrackID);

  const CompositionResult empty = build(makeTimeline({}));
  EXPECT_FALSE(empty.videoComposition);
  EXPECT_FALSE(empty.compositorConfig);
  EXPECT_EQ(empty.timelineDuration, MediaTime::zero());
  EXPECT_FALSE(empty.hasOnlyStillImages);
}

TEST(CompositionCoverageTest, CoverageGapsFollowTheTolerance) {
  const auto r = [](double s, double e) { return MediaTimeRange::fromSeconds(s, e - s, 10'000'000); };
  const MediaTime ten = MediaTime::fromSeconds(10);
  EXPECT_FALSE(PreviewEngine::hasCoverageGap({r(0, 5), r(5.0000005, 10)}, ten, 1e-6));
  EXPECT_TRUE(PreviewEngine::hasCoverageGap({r(0, 5), r(5.1, 10)}, ten, 1e-6));
  EXPECT_TRUE(PreviewEngine::hasCoverageGap({}, ten, 1e-6));
  EXPECT_FALSE(PreviewEngine::hasCoverageGap({}, MediaTime::fromSeconds(1e-7, 10'000'000), 1e-6));
}

TEST(CompositionBlankFillerTest, OnePassCoversThirtyFramesOfTheTimeline) {
  const CompositionSourceTrack blank{QStringLiteral("blank.mp4"), 0, CompositionMediaType::video,
                                     MediaTime::fromSeconds(1)};
  CompositionTrack fast(1, CompositionMediaType::video);
  ASSERT_FALSE(
      PreviewEngine::insertBlankFiller(fast, blank, MediaTime::fromSeconds(1), MediaTime::fromSeconds(10), 60));
  EXPECT_EQ(fast.segments().size(), 20u);
  EXPECT_DOUBLE_EQ(fast.segments().front().rate(), 2.0);
  EXPECT_EQ(fast.duration(), MediaTime::fromSeconds(10));

  CompositionTrack plain(2, CompositionMediaType::video);
  ASSERT_FALSE(
      PreviewEngine::insertBlankFiller(plain, blank, MediaTime::fromSeconds(1), MediaTime::fromSeconds(10), 30));
  EXPECT_EQ(plain.segments().size(), 10u);
  EXPECT_DOUBLE_EQ(plain.segments().front().rate(), 1.0);
}

// An empty stretch inserted into a track: what plays at or after its start moves later by its length, what plays
// before stays, and a gap before it is filled; laid into an empty track, it is one empty stretch as long as itself.
TEST(CompositionBlankFillerTest, AnEmptyStretchPushesLaterMediaOnAndFillsTheTimeBeforeIt) {
  const CompositionSourceTrack shot{QStringLiteral("shot.mp4"), 0, CompositionMediaType::video,
                                    MediaTime::fromSeconds(10)};
  const auto seconds = [](double s) { return MediaTime::fromSeconds(s); };
  struct Case {
    const char* name;
    double emptyAt;
    double emptyLength;
    // The track's stretches afterwards, start and end in seconds, and whether each holds the shot.
    std::vector<std::tuple<double, double, bool>> expected;
  };
  const std::vector<Case> cases = {
      {"before the media", 0, 1, {{0, 1, false}, {1, 3, true}}},
      {"inside the media", 1, 1, {{0, 1, true}, {1, 2, false}, {2, 3, true}}},
      {"after the end", 4, 1, {{0, 2, true}, {2, 4, false}, {4, 5, false}}},
      {"nothing long", 1, 0, {{0, 2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompositionTrack track(1, CompositionMediaType::video);
    ASSERT_FALSE(track.insertTimeRange({seconds(0), seconds(2)}, shot, seconds(0)));
    ASSERT_FALSE(track.insertEmptyTimeRange({seconds(c.emptyAt), seconds(c.emptyLength)}));
    ASSERT_EQ(track.segments().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const auto& [start, end, holdsShot] = c.expected[i];
      EXPECT_DOUBLE_EQ(track.segments()[i].targetRange.start.seconds(), start) << i;
      EXPECT_DOUBLE_EQ(track.segments()[i].targetRange.endSeconds(), end) << i;
      EXPECT_EQ(!track.segments()[i].isEmpty(), holdsShot) << i;
    }
  }
  CompositionTrack empty(2, CompositionMediaType::video);
  ASSERT_FALSE(empty.insertEmptyTimeRange({seconds(0), seconds(7.5)}));
  ASSERT_EQ(empty.segments().size(), 1u);
  EXPECT_TRUE(empty.segments().front().isEmpty());
  EXPECT_EQ(empty.duration(), seconds(7.5));
  EXPECT_TRUE(empty.insertEmptyTimeRange({seconds(-1), seconds(1)}));
}

// When the blank movie cannot be made (its folder cannot be written), the filler track still lasts the whole
// timeline, as one empty stretch, so that the titles drawn over it play to the end; the failure is said once. With
// the movie, the same track is laid with it.
TEST(CompositionBlankFillerTest, AFillerWithoutItsMovieIsOneEmptyStretchToTheTimelinesEnd) {
  test::TempDir dir;
  // A file where the movie's folder would be: nothing can be written under it.
  const QString blocked = dir.write(QStringLiteral("blocked"), QByteArray("not a folder"));
  BlankVideoSource failing(QUrl::fromLocalFile(blocked + QStringLiteral("/blank.mov")));
  const MediaTime end = MediaTime::fromSeconds(6.25);
  CompositionTrack track(3, CompositionMediaType::video);
  CompositionMediaFiles files;
  {
    test::LogCapture log;
    PreviewEngine::fillWithBlank(track, failing, files, end, 30);
    int said = 0;
    for (const QString& text : log.messages()) said += text.startsWith(QStringLiteral("Blank filler source failed: "));
    EXPECT_EQ(said, 1);
  }
  ASSERT_EQ(track.segments().size(), 1u);
  EXPECT_TRUE(track.segments().front().isEmpty());
  EXPECT_EQ(track.segments().front().targetRange.start, MediaTime::zero());
  EXPECT_EQ(track.duration(), end);

  BlankVideoSource working(QUrl::fromLocalFile(dir.path(QStringLiteral("blank.mov"))));
  CompositionTrack filled(4, CompositionMediaType::video);
  PreviewEngine::fillWithBlank(filled, working, files, end, 30);
  EXPECT_EQ(filled.duration(), end);
  ASSERT_FALSE(filled.segments().empty());
  for (const CompositionTrackSegment& segment : filled.segments()) EXPECT_FALSE(segment.isEmpty());
}

// A timeline whose last picture lies far out gets its filler in time that grows with the number of pieces
// only: every piece is laid and rescaled at the end of the track without touching the pieces before it.
TEST(CompositionBlankFillerTest, AFarTimelineEndIsFilledPieceByPieceWithoutRevisitingThem) {
  const CompositionSourceTrack blank{QStringLiteral("blank.mp4"), 0, CompositionMediaType::video,
                                     MediaTime::fromSeconds(1)};
  CompositionTrack track(1, CompositionMediaType::video);
  // Forty thousand half-second pieces, each rescaled from a second of the blank movie; their time is measured by
  // bench_render (BM_BlankFillerOfAFarTimelineEnd).
  ASSERT_FALSE(
      PreviewEngine::insertBlankFiller(track, blank, MediaTime::fromSeconds(1), MediaTime::fromSeconds(20000), 60));
  ASSERT_EQ(track.segments().size(), 40000u);
  EXPECT_EQ(track.duration(), MediaTime::fromSeconds(20000));
  std::int64_t next = 0;
  for (const CompositionTrackSegment& segment : track.segments()) {
    ASSERT_EQ(compositionTicks(segment.targetRange.start), next);
    ASSERT_EQ(compositionTicks(segment.targetRange.duration), 300);
    ASSERT_DOUBLE_EQ(segment.rate(), 2.0);
    next += 300;
  }
  // A reader finds the piece under any time at once.
  const CompositionTrackSegment* late = track.segmentAt(19999.9);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->targetRange.start, MediaTime::fromSeconds(19999.5));
  EXPECT_EQ(track.segmentAt(20000), nullptr);
}

}  // namespace
}  // namespace vorn
