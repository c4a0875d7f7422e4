/*
 * Checks where titles and caption words land in a frame, and when their pictures are reused
 * instead of drawn again. The picture caches are reached through static calls and outlive a single
 * test, so the reuse checks read a count first and compare later counts with it. Caption words go
 * through layoutLine for their places, rasterSets for their pictures and composeLine for the
 * finished line.
 */
#include "render/caption/CaptionFrameComposer.h"
#include "render/preview/TimelineTextRenderer.h"

#include "TimelineFixtures.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;

TEST(TimelineTextRendererTest, BlankTextGivesNothingAndTheCacheEmptiesWhenFull) {
  const TextStyleModifier::ResolvedStyle style;
  const QSizeF size(64, 36);
  // Text of nothing but white space, a frame without width and an infinite scale must each give no
  // result.
  EXPECT_FALSE(TimelineTextRenderer::image(QStringLiteral("  \n "), style, size, 1));
  EXPECT_FALSE(TimelineTextRenderer::image(QStringLiteral("a"), style, QSizeF(0, 36), 1));
  EXPECT_FALSE(TimelineTextRenderer::textBounds(QStringLiteral("a"), style, size, qInf()));
  // Spaces around a word are part of its key.
  ASSERT_TRUE(TimelineTextRenderer::image(QStringLiteral("word"), style, size, 1.6));
  // Other tests may already have filled the cache, so only the growth from here on is meaningful.
  const int afterBare = TimelineTextRenderer::cachedImageCount();
  ASSERT_TRUE(TimelineTextRenderer::image(QStringLiteral("  word  "), style, size, 1.6));
  EXPECT_EQ(TimelineTextRenderer::cachedImageCount(), afterBare + 1);
  // 1.6 and 2.4 round to the same scale and share the entry.
  ASSERT_TRUE(TimelineTextRenderer::image(QStringLiteral("word"), style, size, 2.4));
  EXPECT_EQ(TimelineTextRenderer::cachedImageCount(), afterBare + 1);
  // Forty different texts are more than the 32 entries allowed, so the limit is reached during the
  // loop, and checking after each insertion catches an overshoot that a later clearing would hide.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(TimelineTextRenderer::image(QStringLiteral("text %1").arg(i), style, size, 1));
    EXPECT_LE(TimelineTextRenderer::cachedImageCount(), 32);
  }
}

TEST(TimelineTextRendererTest, BoundsFollowTheAlignmentAndFallBackToTheFrame) {
  TextStyleModifier::ResolvedStyle style;
  style.fontSize = 20;
  const QSizeF size(1920, 1080);
  // Each call changes the alignment of the captured style, so the three rectangles differ in that
  // setting alone.
  const auto bounds = [&](TextStyleModifier::ResolvedStyle::Alignment alignment) {
    style.alignment = alignment;
    return *TimelineTextRenderer::textBounds(QStringLiteral("Title"), style, size, 1);
  };
  const QRectF left = bounds(TextStyleModifier::ResolvedStyle::Alignment::left);
  const QRectF centre = bounds(TextStyleModifier::ResolvedStyle::Alignment::center);
  const QRectF right = bounds(TextStyleModifier::ResolvedStyle::Alignment::right);
  EXPECT_DOUBLE_EQ(left.x(), 24);
  EXPECT_NEAR(centre.center().x(), 960, 1e-9);
  // A margin of 24 is kept on both sides, 48 together. A title 300 wide would start at 24 + (1920
  // - 348) = 1596 and end at 1896, which is 24 short of the frame's edge.
  EXPECT_DOUBLE_EQ(right.x(), 24 + (1920 - (48 + right.width())));
  EXPECT_NEAR(left.center().y(), 540, 1e-9);
  // A text far taller than the frame is cut to it.
  const QString tall = QStringLiteral("line\n").repeated(40);
  const QRectF cut = *TimelineTextRenderer::textBounds(tall, style, QSizeF(200, 100), 1);
  EXPECT_DOUBLE_EQ(cut.top(), 0);
  EXPECT_DOUBLE_EQ(cut.bottom(), 100);
}

TEST(CaptionFrameComposerTest, ALineSitsAtSeventyEightPercentAndIsCached) {
  CaptionLine line;
  line.id = fixedId(1);
  line.words = {{QStringLiteral("one"), 0, 1, false}, {QStringLiteral("two"), 1, 2, true}};
  const CaptionStyleModifier::ResolvedStyle style;
  const CaptionFrameComposer::LineLayout layout = CaptionFrameComposer::layoutLine(line, style, 1920, 1080);
  ASSERT_EQ(layout.rects.size(), 2);
  // F = 4: the 36-point style is drawn at 144 pixels with a stroke of 5 × 4 on each side.
  EXPECT_DOUBLE_EQ(layout.strokeRadius, 20);
  // 0.78 × 1080 = 842.4 is the height of the word's centre, not of its top or baseline.
  EXPECT_NEAR(layout.rects[0].center().y(), 842.4, 1e-9);
  EXPECT_NEAR(CaptionFrameComposer::lineBounds(layout.rects).center().x(), 960, 1e-6);
  EXPECT_LT(layout.rects[0].right(), layout.rects[1].left());

  Clip clip = test::makeClip(7, 0, 2, ClipKind::caption);
  CaptionTranscript transcript;
  transcript.lines = {line};
  clip.captionTranscript = transcript;
  // The widths 1919.6 here and 1920.4 below both round to 1920, so they must lead to the same
  // cache key.
  const auto sets = CaptionFrameComposer::rasterSets(clip, style, 1919.6, 1080);
  ASSERT_EQ(sets.size(), 1);
  const int cached = CaptionFrameComposer::cachedKeyCount();
  // Effect and intensity change how a word moves, not its picture, so they must stay out of the
  // key while the returned set still carries the new effect.
  CaptionStyleModifier::ResolvedStyle calmer = style;
  calmer.effect = CaptionEffect::none;
  calmer.intensity = 0.2;
  // Another animation and a width that rounds alike reuse the pictures.
  const auto again = CaptionFrameComposer::rasterSets(clip, calmer, 1920.4, 1080);
  EXPECT_EQ(CaptionFrameComposer::cachedKeyCount(), cached);
  EXPECT_EQ(again.value(line.id).effect, CaptionEffect::none);
  EXPECT_TRUE(again.value(line.id).words[0].base.isSameRecipe(sets.value(line.id).words[0].base));

  // Karaoke draws nothing before the first word is active.
  CaptionFrameState before;
  // Only the line's id is set, so no word is active. Both calls below use the same raster set and
  // state, which leaves the effect as the one cause of the different results.
  before.lineID = line.id;
  EXPECT_FALSE(
      CaptionFrameComposer::composeLine(sets.value(line.id), before, CaptionEffect::karaokeWipe, 1, 1920, 1080));
  EXPECT_TRUE(CaptionFrameComposer::composeLine(sets.value(line.id), before, CaptionEffect::pop, 1, 1920, 1080));
}

}  // namespace
}  // namespace vorn
