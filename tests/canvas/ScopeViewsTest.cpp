/*
 * Checks the geometry that the waveform and histogram views compute from a scopes result, mostly
 * through their static functions and without a window. Counts become rectangles in the size that
 * is passed in, and results with zero sizes or too few counts must yield only what they hold. One
 * test also paints both views into an image to see that an empty result leaves plain background.
 */
#include "canvas/preview/HistogramView.h"
#include "canvas/preview/WaveformView.h"

#include "design/tokens/Palette.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Counts run row by row from the bottom: with a width of 2, the second count is row 0, column 1.
ScopesResult waveformOf(std::int64_t width, std::int64_t height, std::vector<std::uint32_t> counts) {
  ScopesResult result;
  result.waveformWidth = width;
  result.waveformHeight = height;
  result.waveformLuma = std::move(counts);
  return result;
}

TEST(ScopeViews, WaveformCellsFadeWithTheirCountAndRiseFromTheBottom) {
  // Two columns, three rows; the peak is 100.
  const auto cells = WaveformView::cells(waveformOf(2, 3, {25, 10, 0, 100, 0, 30}), QSizeF(200, 300));
  // A count of 10 against the peak of 100 gives 0.4, and 25 already gives 1.0, where 30 and 100
  // stay as well. The two zero counts yield no cell, so six counts make four.
  const QList<WaveformView::Cell> expected = {
      {QRectF(0, 200, 100, 100), 1.0},  // row 0 touches the bottom
      {QRectF(100, 200, 100, 100), 0.4},
      {QRectF(100, 100, 100, 100), 1.0},
      {QRectF(100, 0, 100, 100), 1.0},  // the top row touches the top
  };
  ASSERT_EQ(cells.size(), expected.size());
  for (qsizetype i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].rect, expected[i].rect) << i;
    EXPECT_DOUBLE_EQ(cells[i].opacity, expected[i].opacity) << i;
  }
}

TEST(ScopeViews, RecordsThatNameNothingOrMoreThanTheyHoldDrawOnlyWhatTheyHold) {
  EXPECT_TRUE(WaveformView::cells(waveformOf(0, 4, {5, 5}), QSizeF(100, 100)).isEmpty());
  EXPECT_TRUE(WaveformView::cells(waveformOf(4, 0, {5, 5}), QSizeF(100, 100)).isEmpty());
  EXPECT_TRUE(WaveformView::cells(waveformOf(2, 2, {0, 0, 0, 0}), QSizeF(100, 100)).isEmpty());
  // A grid of a million cells with two counts draws two cells.
  EXPECT_EQ(WaveformView::cells(waveformOf(1000, 1000, {3, 4}), QSizeF(100, 100)).size(), 2);

  ScopesResult histogram;
  histogram.histogramBinCount = 4;
  histogram.histogramRGB = {1, 2, 3, 4, 5};  // the green run is cut short, blue missing
  histogram.histogramMax = {4, 0, 0};
  const auto passes = HistogramView::passes(histogram, QSizeF(400, 100));
  // A channel without data still has its pass, so the indices 0 to 2 remain valid.
  ASSERT_EQ(passes.size(), 3);
  EXPECT_EQ(passes[0].bars.size(), 4);
  EXPECT_EQ(passes[1].bars.size(), 1);
  EXPECT_EQ(passes[2].bars.size(), 0);
  histogram.histogramBinCount = 0;
  EXPECT_TRUE(HistogramView::passes(histogram, QSizeF(400, 100)).isEmpty());

  // Nothing named: only the background is painted.
  for (QWidget* view :
       std::initializer_list<QWidget*>{new WaveformView(waveformOf(0, 0, {9})), new HistogramView(histogram)}) {
    view->resize(20, 20);
    QImage image(20, 20, QImage::Format_ARGB32);
    // White first, so that a view that painted nothing would fail the comparison with the
    // background.
    image.fill(Qt::white);
    view->render(&image);
    EXPECT_EQ(image.pixel(10, 10), Palette::background().rgb());
    EXPECT_EQ(image.pixel(0, 19), Palette::background().rgb());
    // The views have no parent, so nothing else would free them.
    delete view;
  }
}

TEST(ScopeViews, HistogramBarsScaleByTheirChannelsLargestCount) {
  ScopesResult histogram;
  histogram.histogramBinCount = 256;
  histogram.histogramRGB.assign(3 * 256, 0);
  histogram.histogramRGB[0] = 50;
  histogram.histogramRGB[256 + 1] = 7;
  histogram.histogramMax = {100, 0, 0};
  const auto passes = HistogramView::passes(histogram, QSizeF(512, 200));
  ASSERT_EQ(passes.size(), 3);
  EXPECT_EQ(passes[0].color, Palette::tintBlueDeep());
  // 512 / 256 makes a bar 2 wide, and 50 / 100 of 200 makes it 100 high, standing on the bottom
  // edge.
  EXPECT_EQ(passes[0].bars[0], QRectF(0, 100, 2, 100));
  // A channel whose largest count is 0 is divided by 1.
  EXPECT_EQ(passes[1].bars[1], QRectF(2, 200 - 1400, 2, 1400));
  // Bin 10 is zero in each channel and still has a bar, so a bar's index equals its bin.
  for (const auto& pass : passes) EXPECT_EQ(pass.bars[10].width(), 2);
}

}  // namespace
}  // namespace vorn
