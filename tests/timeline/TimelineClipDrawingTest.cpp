/*
 * Checks the geometry, text and painting helpers that draw a timeline clip. Most tests pass plain
 * rectangles, envelopes and clips to one helper and compare the returned numbers, so they need no
 * widget or window. The expected values are written out as sums of the insets and gaps that make
 * them up. The last test paints whole faces into an image and samples pixels, which ties the
 * separate helpers to what appears on screen. The tests share no state, and the chip test
 * registers the built-in modifiers itself before asking for titles.
 */
#include "timeline/TimelineClipDrawing.h"

#include "modifiers/ModifierRegistry.h"
#include "modifiers/clip/FadeInOutModifier.h"
#include "modifiers/visual/BlurModifier.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QPainter>


#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace D = TimelineClipDrawing;

// The height decides whether a clip gets a waveform band. At 63 points there is none and the
// filmstrip runs down to 61. At 64 the waveform takes the lowest 16 points.
TEST(TimelineClipDrawing, FaceBandsSplitAtSixtyFourPoints) {
  const D::FaceBands low = D::faceBands(QRectF(0, 0, 200, 63));
  EXPECT_TRUE(low.waveform.isEmpty());
  EXPECT_DOUBLE_EQ(low.filmstrip.bottom(), 61);  // runs to 2 points above the bottom
  const D::FaceBands tall = D::faceBands(QRectF(0, 0, 200, 64));
  EXPECT_EQ(tall.waveform, QRectF(0, 64 - 16, 200, 16));
  // The filmstrip starts below an 18 point header and stops 4 points above the waveform: 64 - 16 -
  // 4 - 18 = 26 high, so it ends at 44, where the divider sits.
  EXPECT_EQ(tall.filmstrip, QRectF(0, 18, 200, 64 - 16 - 4 - 18));
  EXPECT_DOUBLE_EQ(tall.dividerY, 44);
  // A clip without width gives an empty filmstrip rather than one with height alone.
  EXPECT_TRUE(D::faceBands(QRectF(0, 0, 0, 50)).filmstrip.isEmpty());
}

TEST(TimelineClipDrawing, FilmstripTilesFollowTheClipStartAndFrameTimes) {
  ClipFrames frames;
  frames.fps = 1;
  frames.localStartTime = 0.5;
  // The images are square, so each tile is as wide as the film band is high, here 30 points. At
  // one frame per second from 0.5 s the images stand for 0.5, 1.5, 2.5 and 3.5 s.
  for (int i = 0; i < 4; ++i) frames.images.append(QImage(8, 8, QImage::Format_RGB32));
  const QRectF clip(-40, 0, 400, 40);
  const QRectF film(-38, 10, 396, 30);
  // The visible range is 0 to 120. The tile from -40 to -10 lies wholly before it and is left out,
  // so the list begins with the one from -10 to 20 and ends with the one from 110 to 140.
  const auto tiles = D::filmstripTiles(film, clip, frames, 100, 0, 120);
  ASSERT_FALSE(tiles.isEmpty());
  // The first tile is the one covering the visible start, aligned to the clip's left edge.
  EXPECT_DOUBLE_EQ(tiles.front().rect.left(), -40 + 30);
  EXPECT_DOUBLE_EQ(tiles.back().rect.left(), -40 + 5 * 30);
  // Tile centred at 0.45 s is before image 0's time: image 0. The tile centred at 1.95 s shows image 1.
  EXPECT_EQ(tiles[0].imageIndex, 0);
  // This tile's centre is at x 125, which is (125 + 40) / 100 = 1.65 s into the clip and 1.15 s
  // after the first image.
  EXPECT_EQ(tiles[4].imageIndex, 1);
  ClipFrames single = frames;
  // With one image each tile repeats it, however late its centre lies, so the index must be held
  // to the last image.
  single.images.resize(1);
  for (const auto& tile : D::filmstripTiles(film, clip, single, 100, 0, 400)) EXPECT_EQ(tile.imageIndex, 0);
  // The film ends at x 358, so a visible range from 500 on meets no tile. A film band only 8
  // points high gives none either.
  EXPECT_TRUE(D::filmstripTiles(film, clip, frames, 100, 500, 600).isEmpty());
  EXPECT_TRUE(D::filmstripTiles(QRectF(0, 0, 100, 8), clip, frames, 100, 0, 400).isEmpty());
}

TEST(TimelineClipDrawing, WaveformColumnsAndFades) {
  WaveformEnvelope envelope;
  envelope.duration = 4;
  envelope.maxPeaks = {1, 1, 1, 1};
  envelope.minPeaks = {0.5, 0.5, 0.5, 0.5};
  D::FadeShape none;
  // The peaks are shaped before they are scaled to 0.94 of the 10 point height. A peak of 1 stays
  // 1 and gives 9.4, while 0.5 is raised to the power 1.05 and comes out slightly below half of
  // that.
  const auto full = D::waveformColumn(envelope, 0, 4, 10, 0, 4, 4, none);
  EXPECT_NEAR(full.top, 9.4, 1e-9);
  EXPECT_NEAR(full.bottom, 10 * 0.94 * std::pow(0.5, 1.05), 1e-9);
  D::FadeShape fadeIn{QStringLiteral("linear"), 4, 0};
  // A column is faded by the time at its centre. Column 1 of 4 over 4 s is centred at 1.5 s, so a
  // linear 4 s fade leaves 1.5 / 4 = 0.375 of the height, about 3.5 points.
  EXPECT_NEAR(D::waveformColumn(envelope, 1, 4, 10, 0, 4, 4, fadeIn).top, 9.4 * 1.5 / 4, 1e-9);
  WaveformEnvelope silent = envelope;
  silent.maxPeaks = {0, 0, 0, 0};
  silent.minPeaks = {0, 0, 0, 0};
  EXPECT_EQ(D::waveformColumn(silent, 2, 4, 10, 0, 4, 4, none).top, 0);

  // Columns count from the left edge of the rectangle. With the edge at 10 and the view ending at
  // 50, columns 0 to 40 are needed. A range outside the rectangle or a rectangle without width
  // gives the empty pair (0, 0).
  EXPECT_EQ(D::visibleColumns(QRectF(10, 0, 100, 10), 0, 50), std::make_pair(0, 40));
  EXPECT_EQ(D::visibleColumns(QRectF(10, 0, 100, 10), 200, 300), std::make_pair(0, 0));
  EXPECT_EQ(D::visibleColumns(QRectF(10, 0, 0, 10), 0, 300), std::make_pair(0, 0));

  // The disabled modifier comes first, so the shape must come from the second one. Its negative
  // fade-in is held at 0, and its fade-out, which is not set here, comes out as the default 0.5.
  Clip clip;
  Modifier disabled = FadeInOutModifier::shared().makeModifier();
  disabled.isEnabled = false;
  Modifier eased = FadeInOutModifier::shared().makeModifier();
  eased.parameters.setValue(QStringLiteral("fadeCurve"), ModifierValue::makeString(QStringLiteral("bouncy")));
  eased.parameters.setValue(QStringLiteral("fadeIn"), ModifierValue::makeDouble(-2));
  clip.modifiers = {disabled, eased};
  const D::FadeShape shape = D::fadeShape(clip);
  EXPECT_EQ(shape.fadeIn, 0);
  EXPECT_EQ(shape.fadeOut, 0.5);
  EXPECT_DOUBLE_EQ(D::shapedFade(shape.curve, 0.3), 0.3);  // an unknown curve fades linearly
  // At a quarter of the way the eased curve has reached 0.0625, a quarter of the linear value.
  EXPECT_DOUBLE_EQ(D::shapedFade(QStringLiteral("easeInOut"), 0.25), 0.0625);
}

// Each step of the search measures the whole candidate, so a search that began at half of a title of
// hundreds of thousands of characters took hours to paint one clip.
TEST(TimelineClipDrawing, MiddleTruncationOfAVeryLongTextIsQuick) {
  // The ends differ from the filler, so the checks below can tell which side of the cut each piece
  // came from. The whole text is 300008 characters long.
  const QString title = QStringLiteral("Start") + QString(300000, QLatin1Char('x')) + QStringLiteral("End");
  // Its time is measured by bench_timeline (BM_MiddleTruncationOfAVeryLongTitle).
  const QString cut = D::middleTruncated(title, 120, 9);
  EXPECT_LE(D::textWidth(cut, 9), 120);
  EXPECT_TRUE(cut.startsWith(QStringLiteral("Start"))) << cut.toStdString();
  // The x before End shows that the tail keeps some of the filler too, not just the last word.
  EXPECT_TRUE(cut.endsWith(QStringLiteral("xEnd"))) << cut.toStdString();
  EXPECT_TRUE(cut.contains(QStringLiteral("\u2026")));
}

TEST(TimelineClipDrawing, MiddleTruncationKeepsBothEnds) {
  const QString name = QStringLiteral("Interview_Take_07_Final.mov");
  // Text that fits comes back unchanged, without an ellipsis. Empty text or a width of zero gives
  // an empty string.
  EXPECT_EQ(D::middleTruncated(name, 10000, 9), name);
  EXPECT_EQ(D::middleTruncated(QString(), 100, 9), QString());
  EXPECT_EQ(D::middleTruncated(name, 0, 9), QString());
  EXPECT_EQ(D::middleTruncated(name, 0.5, 9), QString());  // not even the ellipsis fits
  for (double width : {30.0, 60.0, 90.0, 120.0}) {
    const QString cut = D::middleTruncated(name, width, 9);
    ASSERT_FALSE(cut.isEmpty()) << width;
    EXPECT_LE(D::textWidth(cut, 9), width);
    EXPECT_TRUE(cut.contains(QStringLiteral("\u2026")));
    // Splitting at the ellipsis gives the kept head and tail. Each must be a real prefix or suffix
    // of the name, so the cut may drop characters but not alter or reorder them.
    const QStringList parts = cut.split(QStringLiteral("\u2026"));
    EXPECT_TRUE(name.startsWith(parts[0]));
    EXPECT_TRUE(name.endsWith(parts[1]));
  }
  // Grapheme clusters are never split.
  const QString flags = QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EE\U0001F1F9\U0001F1EF\U0001F1F5");
  // One point less than the full width forces a cut. A flag is two code points of two UTF-16 units
  // each, so a side whose length is not a multiple of 4 would hold half a flag.
  const QString cut = D::middleTruncated(flags, D::textWidth(flags, 9) - 1, 9);
  for (const QString& side : cut.split(QStringLiteral("\u2026"))) EXPECT_EQ(side.size() % 4, 0);
}

TEST(TimelineClipDrawing, ChipsAndLabelRects) {
  ModifierRegistry::registerBuiltIns();
  Clip adjustment;
  adjustment.kind = ClipKind::adjustment;
  Modifier off = BlurModifier::shared().makeModifier();
  off.isEnabled = false;
  Modifier unknown;
  unknown.kindID = QStringLiteral("filter.mystery");
  adjustment.modifiers = {BlurModifier::shared().makeModifier(), off, unknown};
  // The disabled blur gets no chip, and a kind the registry does not know shows its raw id instead
  // of vanishing.
  EXPECT_EQ(D::chipTitles(adjustment), (QStringList{QStringLiteral("Blur"), QStringLiteral("filter.mystery")}));

  const QStringList four = {QStringLiteral("Blur"), QStringLiteral("Adjust"), QStringLiteral("Curves"),
                            QStringLiteral("LUT")};
  // A clip that is too narrow (112) or too low (18) shows no chips at all.
  EXPECT_TRUE(D::chipFrames(four, QRectF(0, 0, 112, 60)).isEmpty());
  EXPECT_TRUE(D::chipFrames(four, QRectF(0, 0, 300, 18)).isEmpty());
  const auto tall = D::chipFrames(four, QRectF(0, 0, 600, 60));
  // Four titles still give three chips, even with plenty of room. They start 12 points in with
  // gaps of 4.
  EXPECT_EQ(tall.size(), 3);
  EXPECT_DOUBLE_EQ(tall[0].left(), 12);
  EXPECT_DOUBLE_EQ(tall[1].left(), tall[0].right() + 4);
  const auto flat = D::chipFrames(four, QRectF(0, 0, 600, 26));
  ASSERT_EQ(flat.size(), 3);
  EXPECT_DOUBLE_EQ(flat.back().right(), 600 - 12);  // right-aligned on low clips
  EXPECT_DOUBLE_EQ(flat[0].top(), 5);
  // When the width runs short, chips are dropped until the rest fit.
  const auto cramped = D::chipFrames(four, QRectF(0, 0, 130, 60));
  EXPECT_LT(cramped.size(), 3);

  // The label keeps 5 points free on both sides. Width taken by chips comes off the right with a
  // further gap of 8, so 100 points of chips end the label at 187.
  EXPECT_EQ(D::labelRect(QRectF(0, 0, 300, 26), 0), QRectF(5, 0, 290, 26));
  EXPECT_DOUBLE_EQ(D::labelRect(QRectF(0, 0, 300, 26), 100).right(), 295 - 100 - 8);
}

TEST(TimelineClipDrawing, DisplayTextFallsBackToTheName) {
  Clip clip;
  clip.name = QStringLiteral("Title 1");
  EXPECT_EQ(D::displayText(clip), QStringLiteral("Title 1"));
  clip.textOverlay = TextOverlay{};
  // Line breaks and spaces are returned as they are, so any folding into one line is left to the
  // caller.
  clip.textOverlay->string = QStringLiteral("Hello\n  world");
  EXPECT_EQ(D::displayText(clip), QStringLiteral("Hello\n  world"));
  // The overlay is still set here, so it is the empty string that brings the name back.
  clip.textOverlay->string.clear();
  EXPECT_EQ(D::displayText(clip), QStringLiteral("Title 1"));
  clip.textOverlay.reset();
  clip.captionTranscript = CaptionTranscript{};
  EXPECT_EQ(D::displayText(clip), QStringLiteral("Title 1"));  // empty transcript
}

// One rendered face per kind, checked by a few sampled pixels.
TEST(TimelineClipDrawing, FacesPaintTheirTones) {
  QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
  // Clears the image before each face, so a sample cannot pick up paint from the one before. The
  // painter ends with the call, before any pixel is read.
  auto render = [&](auto draw) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
  };
  Clip clip;
  clip.name = QStringLiteral("clip");
  clip.duration = 2;
  D::MediaFaceInput input;
  // The input holds a pointer, so the clip must outlive each draw call that uses it.
  input.clip = &clip;
  input.baseColor = TimelineClipPalette::videoAccent();
  input.clipRect = QRectF(10, 5, 200, 70);
  input.labelRect = input.clipRect;
  input.pixelsPerSecond = 100;
  input.sourceDuration = 2;
  input.visibleMaxX = 240;
  render([&](QPainter& p) { D::drawMediaClip(p, input); });
  // The clip is 70 points high and so has both bands. Its filmstrip runs from y 23 to 55, and with
  // no frames supplied the plain fill shows at y 40.
  EXPECT_EQ(QColor(image.pixel(120, 40)).name(), QStringLiteral("#30224f"));  // video fill in the filmstrip band
  EXPECT_EQ(qAlpha(image.pixel(230, 40)), 0);                                 // nothing outside the clip

  input.baseColor = TimelineClipPalette::audioAccent();
  render([&](QPainter& p) { D::drawAudioClip(p, input); });
  const QColor audio(image.pixel(120, 12));
  EXPECT_LT(audio.red(), audio.blue());  // a blue-grey audio face

  render([&](QPainter& p) { D::drawMissingMediaMark(p, QRectF(10, 5, 200, 70)); });
  EXPECT_GT(QColor(image.pixel(11, 60)).red(), 150);  // the red bar at the left edge
  // One painted point of the two is enough, so the check does not depend on exactly where the
  // mark's pattern falls.
  EXPECT_EQ(qAlpha(image.pixel(100, 73)) > 0 || qAlpha(image.pixel(100, 40)) > 0, true);

  render([&](QPainter& p) { D::drawTransitionBand(p, true, QRectF(50, 5, 60, 50)); });
  // The band covers x 50 to 110: x 80 is nearly opaque, and x 40 must stay untouched.
  EXPECT_GT(qAlpha(image.pixel(80, 30)), 200);
  EXPECT_EQ(qAlpha(image.pixel(40, 30)), 0);
}

}  // namespace
}  // namespace vorn
