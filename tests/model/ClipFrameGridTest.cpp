#include "model/ClipFrameGrid.h"
#include "model/TrimRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

Clip gridClip(ClipKind kind, double start, double duration, double sourceDuration) {
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.kind = kind;
  clip.startTime = start;
  clip.duration = duration;
  clip.sourceDuration = sourceDuration;
  return clip;
}

// How far a time lies from the nearest frame start, in frames.
double offGrid(double seconds, double fps) { return std::abs(seconds * fps - std::round(seconds * fps)); }

TEST(ClipFrameGrid, ANewClipsEdgesLandOnFrameStarts) {
  struct Case {
    const char* name;
    ClipKind kind;
    double start, duration, sourceDuration;
    std::int64_t startFrame, frames;
  };
  const Case cases[] = {
      {"a start between frames moves to the nearest", ClipKind::text, 0.14, 2.0, 2.0, 3, 48},
      {"an end between frames moves to the nearest", ClipKind::text, 0, 3.47, 3.47, 0, 83},
      {"a media end never passes the media", ClipKind::media, 0, 3.48, 3.48, 0, 83},
      {"a media clip moved earlier grows no longer", ClipKind::media, 0.02, 0.99, 0.99, 0, 23},
      {"a caption block starts at or before its first word", ClipKind::caption, 0.14, 1.0, 1.0, 3, 24},
      {"a clip under a frame keeps one", ClipKind::media, 2, 0.01, 0.01, 48, 1},
      {"a clip on the grid stays", ClipKind::media, 1.5, 2.25, 2.25, 36, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip placed =
        EditOperations::clipOnFrameGrid(gridClip(c.kind, c.start, c.duration, c.sourceDuration), FrameRate::fps24);
    EXPECT_EQ(placed.startTime, double(c.startFrame) / 24);
    EXPECT_EQ(placed.duration, double(c.frames) / 24);
    // The clip plays its media at the rate it had.
    EXPECT_NEAR(placed.sourceDuration / placed.duration, c.sourceDuration / c.duration, 1e-12);
  }
}

TEST(ClipFrameGrid, EveryRateAndSpeedKeepsTheEdgesOnItsGrid) {
  for (FrameRate rate : kAllFrameRates) {
    SCOPED_TRACE(label(rate).toStdString());
    const double fps = framesPerSecond(rate);
    for (double start = 0; start < 7; start += 0.37) {
      // Twice as fast: four seconds of media over about two on the timeline.
      const Clip placed = EditOperations::clipOnFrameGrid(gridClip(ClipKind::media, start, 2.013, 4.026), rate);
      EXPECT_LT(offGrid(placed.startTime, fps), 1e-9) << start;
      EXPECT_LT(offGrid(placed.startTime + placed.duration, fps), 1e-9) << start;
      EXPECT_LE(placed.duration, 2.013);
      EXPECT_NEAR(placed.sourceDuration / placed.duration, 2.0, 1e-12);
    }
  }
}

// The words of a caption block stay where they were heard when the block's start moves to a frame.
TEST(ClipFrameGrid, CaptionWordsKeepTheirTimesOnTheTimeline) {
  Clip captions = gridClip(ClipKind::caption, 10.14, 1.2, 1.2);
  CaptionLine line;
  line.id = QUuid::createUuid();
  line.words = {{QStringLiteral("one"), 0, 0.5, false}, {QStringLiteral("two"), 0.6, 1.2, false}};
  captions.captionTranscript = CaptionTranscript{QStringLiteral("en-US"), {line}, {}};
  const Clip placed = EditOperations::clipOnFrameGrid(captions, FrameRate::fps24);
  EXPECT_EQ(placed.startTime, 243.0 / 24);
  ASSERT_TRUE(placed.captionTranscript);
  const QList<CaptionWord>& words = placed.captionTranscript->lines[0].words;
  ASSERT_EQ(words.size(), 2);
  EXPECT_NEAR(placed.startTime + words[0].start, 10.14, 1e-9);
  EXPECT_NEAR(placed.startTime + words[1].end, 11.34, 1e-9);
  EXPECT_GE(words[0].start, 0);
}

// An agent's clip keeps the times it was given, lengthened to one frame when it is shorter, its source following at
// its own rate; the trims of the handle and the agent stop a frame from the other edge.
TEST(ClipFrameGrid, NoClipIsLeftShorterThanAFrame) {
  const struct {
    const char* name;
    double start, duration, sourceDuration;
    FrameRate rate;
    double heldDuration, heldSource;
  } cases[] = {
      {"a hundredth of a second lasts a frame", 1.0 / 3, 0.01, 0.01, FrameRate::fps25, 0.04, 0.04},
      {"at twice the speed its source stays twice as long", 0.7, 0.01, 0.02, FrameRate::fps24, 1.0 / 24, 2.0 / 24},
      {"a frame a hair short is a frame", 0.3, 1.0 / 30 - 1e-12, 1.0 / 30 - 1e-12, FrameRate::fps30, 1.0 / 30 - 1e-12,
       1.0 / 30 - 1e-12},
      {"longer clips keep their times", 2.05, 0.5, 0.5, FrameRate::fps60, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip held =
        EditOperations::clipHeldToOneFrame(gridClip(ClipKind::media, c.start, c.duration, c.sourceDuration), c.rate);
    EXPECT_EQ(held.startTime, c.start);
    EXPECT_DOUBLE_EQ(held.duration, c.heldDuration);
    EXPECT_DOUBLE_EQ(held.sourceDuration, c.heldSource);
    EXPECT_FALSE(EditOperations::isShorterThanOneFrame(held.duration, c.rate));
  }
  EXPECT_TRUE(EditOperations::isShorterThanOneFrame(0.03, FrameRate::fps30));
  EXPECT_TRUE(EditOperations::isShorterThanOneFrame(std::nan(""), FrameRate::fps30));

  const Clip clip = gridClip(ClipKind::media, 1, 2, 2);
  const EditOperations::TrimSource media{10.0, true};
  const double frame = 1.0 / 30;
  const std::optional<Clip> end = EditOperations::trimmingEnd(clip, 1.01, 100, media, frame);
  ASSERT_TRUE(end);
  EXPECT_DOUBLE_EQ(end->duration, frame);
  EXPECT_DOUBLE_EQ(end->sourceDuration, frame);
  const std::optional<Clip> start = EditOperations::trimmingStart(clip, 2.999, 0, media, frame);
  ASSERT_TRUE(start);
  EXPECT_DOUBLE_EQ(start->startTime, 3 - frame);
  EXPECT_NEAR(start->duration, frame, 1e-12);
  EXPECT_DOUBLE_EQ(start->sourceStartTime, 2 - frame);
  // A clip already shorter than a frame is not lengthened by a trim that shortens it.
  const std::optional<Clip> shortEnd =
      EditOperations::trimmingEnd(gridClip(ClipKind::media, 1, 0.01, 0.01), 1.005, 100, media, frame);
  ASSERT_TRUE(shortEnd);
  EXPECT_DOUBLE_EQ(shortEnd->duration, 0.01);
}

TEST(ClipFrameGrid, AClipWithoutATimeIsLeftAlone) {
  const Clip broken = gridClip(ClipKind::media, std::nan(""), 2, 2);
  const Clip placed = EditOperations::clipOnFrameGrid(broken, FrameRate::fps24);
  EXPECT_TRUE(std::isnan(placed.startTime));
  EXPECT_EQ(placed.duration, 2);
  EXPECT_EQ(EditOperations::clipOnFrameGrid(gridClip(ClipKind::media, 1, 0, 0), FrameRate::fps24).duration, 0);
}

}  // namespace
}  // namespace vorn
