/*
 * Stacks one day's rows under a painted header with fixed arithmetic instead of a layout. The
 * constructor creates a child view per row and fixes the total height through heightFor;
 * resizeEvent places the rows from top to bottom, and paintEvent draws only the header band above
 * them.
 */
#include "billing/views/CreditHistorySectionView.h"

#include "billing/views/CreditHistoryLook.h"
#include "billing/views/CreditHistoryRowView.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QPainter>

namespace vorn {

CreditHistorySectionView::CreditHistorySectionView(CreditHistorySection section, QWidget* parent)
    : QWidget(parent), m_section(std::move(section)) {
  setAccessibleName(m_section.title);
  // Each row view is a child of this widget, which deletes it; m_rows just keeps the order for
  // resizeEvent.
  for (const CreditHistoryRow& row : m_section.rows) m_rows.append(new CreditHistoryRowView(row, this));
  setFixedHeight(heightFor(m_section));
}

// Static, so a section's height can be known without building its widgets. Three rows give 36 + 3
// * 62 = 222.
int CreditHistorySectionView::heightFor(const CreditHistorySection& section) {
  return kHeaderHeight + CreditHistoryRowView::kHeight * static_cast<int>(section.rows.size());
}

void CreditHistorySectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  int y = kHeaderHeight;
  // The step down must stay the same kHeight that heightFor counts, or the last row would be cut
  // off or leave a gap.
  for (CreditHistoryRowView* row : m_rows) {
    row->setGeometry(0, y, width(), CreditHistoryRowView::kHeight);
    y += CreditHistoryRowView::kHeight;
  }
}

void CreditHistorySectionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect header(0, 0, width(), kHeaderHeight);
  painter.fillRect(header, Palette::withOpacity(credit_history_look::darkSurface(), 0.22));
  painter.setFont(VornTypography::captionEmphasis.font());
  painter.setPen(credit_history_look::secondaryText());
  painter.drawText(header.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, m_section.title);
}

}  // namespace vorn
