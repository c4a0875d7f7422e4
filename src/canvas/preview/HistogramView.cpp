/*
 * Turns a scopes record into three layers of bars, one per colour channel, and paints them
 * translucently over each other. setResult swaps the record and schedules a repaint; paintEvent
 * then has passes work out the geometry for the current size, so nothing is cached between paints.
 */
#include "canvas/preview/HistogramView.h"

#include "design/tokens/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vorn {

HistogramView::HistogramView(ScopesResult result, QWidget* parent) : QWidget(parent), m_result(std::move(result)) {
  setObjectName(QStringLiteral("floatingPreview.histogramScope"));
}

void HistogramView::setResult(ScopesResult result) {
  m_result = std::move(result);
  update();
}

QList<HistogramView::Pass> HistogramView::passes(const ScopesResult& result, const QSizeF& size) {
  QList<Pass> made;
  const std::int64_t bins = result.histogramBinCount;
  // Without bins there is no width to divide; the empty list leaves just the background.
  if (bins < 1) return made;
  const double binWidth = size.width() / static_cast<double>(bins);
  // The red pass is drawn in the slate blue of the scopes, not in red.
  const QColor colors[3] = {Palette::tintBlueDeep(), Palette::tintGreen(), Palette::tintBlue()};
  const std::uint64_t held = result.histogramRGB.size();
  for (int channel = 0; channel < 3; ++channel) {
    Pass pass{colors[channel], {}};
    // At least 1, so a channel without counts gives flat bars instead of a division by zero.
    const double divisor = std::max<std::uint32_t>(result.histogramMax[static_cast<std::size_t>(channel)], 1);
    for (std::int64_t bin = 0; bin < bins; ++bin) {
      // The channels lie one after another: with 256 bins, bin 10 of the second channel is at 266.
      const std::uint64_t index =
          static_cast<std::uint64_t>(channel) * static_cast<std::uint64_t>(bins) + static_cast<std::uint64_t>(bin);
      // A record holding fewer counts than it names draws the ones it holds.
      if (index >= held) break;
      // A count of 50 against a maximum of 200 in a height of 100 gives a bar 25 high, starting at
      // y 75.
      const double barHeight = size.height() * result.histogramRGB[index] / divisor;
      pass.bars.append(QRectF(binWidth * bin, size.height() - barHeight, binWidth, barHeight));
    }
    made.append(pass);
  }
  return made;
}

void HistogramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Palette::background());
  for (const Pass& pass : passes(m_result, QSizeF(size()))) {
    // One path per pass is filled once, so colours blend between passes but not where bars of one
    // pass meet.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& bar : pass.bars) path.addRect(bar);
    painter.fillPath(path, Palette::withOpacity(pass.color, 0.45));
  }
}

}  // namespace vorn
