/*
 * Turns a scopes record's grid of luma counts into translucent rectangles and paints them over the
 * background. setResult swaps the record and schedules a repaint; paintEvent has cells derive the
 * rectangles from the current size every time.
 */
#include "canvas/preview/WaveformView.h"

#include "design/tokens/Palette.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vorn {

WaveformView::WaveformView(ScopesResult result, QWidget* parent) : QWidget(parent), m_result(std::move(result)) {
  setObjectName(QStringLiteral("floatingPreview.waveformScope"));
}

void WaveformView::setResult(ScopesResult result) {
  m_result = std::move(result);
  update();
}

QList<WaveformView::Cell> WaveformView::cells(const ScopesResult& result, const QSizeF& size) {
  QList<Cell> lit;
  const std::int64_t columns = result.waveformWidth;
  const std::int64_t rows = result.waveformHeight;
  if (columns < 1 || rows < 1) return lit;
  // Starts at 1, so a blank record cannot cause a division by zero below.
  std::uint32_t peak = 1;
  for (const std::uint32_t count : result.waveformLuma) peak = std::max(peak, count);
  const double cellWidth = size.width() / static_cast<double>(columns);
  const double cellHeight = size.height() / static_cast<double>(rows);
  // A record naming more cells than it holds draws the ones it holds.
  const std::uint64_t held = result.waveformLuma.size();
  const std::uint64_t named = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
  const std::uint64_t drawn = std::min(held, named);
  for (std::uint64_t index = 0; index < drawn; ++index) {
    const std::uint32_t count = result.waveformLuma[index];
    // Empty cells are left out, so a sparse record costs few fills.
    if (count == 0) continue;
    // Counts are stored row by row: with 100 columns, index 250 is row 2, column 50.
    const std::int64_t row = static_cast<std::int64_t>(index / static_cast<std::uint64_t>(columns));
    const std::int64_t column = static_cast<std::int64_t>(index % static_cast<std::uint64_t>(columns));
    // With a peak of 200, a count of 10 gives 0.2, and 50 or more gives 1.
    const double opacity = std::min(4.0 * count / peak, 1.0);
    // The rectangle's y is its top edge, hence row + 1: row 0 then ends exactly at the bottom.
    lit.append({QRectF(cellWidth * column, size.height() - cellHeight * (row + 1), cellWidth, cellHeight), opacity});
  }
  return lit;
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Palette::background());
  for (const Cell& cell : cells(m_result, QSizeF(size()))) {
    painter.fillRect(cell.rect, Palette::withOpacity(Palette::tintBlue(), cell.opacity));
  }
}

}  // namespace vorn
