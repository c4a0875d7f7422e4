/*
 * Paints one credits history row by hand in a single widget, with no child labels. The constructor
 * stores the row, fixes the height and sets the accessible name; paintEvent then derives every
 * position from the current width. The icon is laid out from the leading edge, the amount and time
 * from the trailing edge, and title and detail share what lies between. There is no setter for the
 * row, so a changed row needs a new view.
 */
#include "billing/views/CreditHistoryRowView.h"

#include "billing/views/CreditHistoryLook.h"
#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace vorn {

namespace {
// The fixed parts take 16 + 32 + 12 before the text and 12 + 72 + 12 + 72 + 16 after it, 244 in
// all, so a row 480 wide leaves 236 for the text.
constexpr int kRowInset = 16;
constexpr int kRowSpacing = 12;
constexpr int kRowIconSize = 32;
constexpr int kRowColumnWidth = 72;
}  // namespace

CreditHistoryRowView::CreditHistoryRowView(CreditHistoryRow row, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(m_row.accessibilityLabel());
}

void CreditHistoryRowView::paintEvent(QPaintEvent*) {
  using namespace credit_history_look;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width();

  // The icon: the kind's symbol over a circle of its tone, ringed in the border tone.
  const QColor& iconTone = toneColor(CreditHistoryRow::iconTone(m_row.type));
  // Centred vertically: (62 - 32) / 2.0 puts the circle's top at 15.
  const QRectF icon(kRowInset, (kHeight - kRowIconSize) / 2.0, kRowIconSize, kRowIconSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(iconTone, 0.08));
  painter.drawEllipse(icon);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(border(), 0.42), 0.5));
  // Inset by half the 0.5 pen, so the ring lies inside the filled circle and doesn't straddle its
  // edge.
  painter.drawEllipse(icon.adjusted(0.25, 0.25, -0.25, -0.25));
  SymbolImage::draw(painter, CreditHistoryRow::symbolName(m_row.type), icon.adjusted(10, 10, -10, -10), iconTone);

  // Amount and time from the trailing edge, then the text column takes what is left.
  const QRect amount(w - kRowInset - kRowColumnWidth, 0, kRowColumnWidth, kHeight);
  const QRect time(amount.left() - kRowSpacing - kRowColumnWidth, 0, kRowColumnWidth, kHeight);
  painter.setFont(VornTypography::technicalEmphasis.font());
  painter.setPen(toneColor(m_row.amountTone()));
  painter.drawText(amount, Qt::AlignRight | Qt::AlignVCenter, m_row.amount);
  painter.setFont(VornTypography::caption.font());
  painter.setPen(secondaryText());
  painter.drawText(time, Qt::AlignRight | Qt::AlignVCenter, m_row.timeText());

  const int textLeft = int(icon.right()) + kRowSpacing;
  // Clamped because a narrow row would otherwise give the text rectangles and the eliding a
  // negative width.
  const int textWidth = std::max(0, time.left() - kRowSpacing - textLeft);
  const QFont titleFont = VornTypography::body.font();
  const QFont detailFont = VornTypography::caption.font();
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics detailMetrics(detailFont);
  const int columnHeight = titleMetrics.height() + 2 + detailMetrics.height();
  const int top = (kHeight - columnHeight) / 2;
  painter.setFont(titleFont);
  painter.setPen(primaryText());
  painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(m_row.title, Qt::ElideRight, textWidth));

  const QRect detailLine(textLeft, top + titleMetrics.height() + 2, textWidth, detailMetrics.height());
  QString job;
  int jobWidth = 0;
  const QFont jobFont = VornTypography::mono10Point5.font();
  if (m_row.jobID) {
    job = *m_row.jobID;
    jobWidth = QFontMetrics(jobFont).horizontalAdvance(job);
  }
  const int dotWidth = m_row.jobID ? detailMetrics.horizontalAdvance(QStringLiteral("·")) : 0;
  // The job part is measured before the detail is elided, so a long detail gives way and the job
  // id keeps its room. With a dot 4 wide and an id 50 wide, 6 + 4 + 6 + 50 = 66 is held back, and
  // a text width of 236 leaves the detail 170.
  const int reserved = m_row.jobID ? 6 + dotWidth + 6 + jobWidth : 0;
  const QString detail = detailMetrics.elidedText(m_row.detail, Qt::ElideRight, std::max(0, textWidth - reserved));
  painter.setFont(detailFont);
  painter.setPen(secondaryText());
  painter.drawText(detailLine, Qt::AlignLeft | Qt::AlignVCenter, detail);
  if (m_row.jobID) {
    // An empty detail drops its trailing gap, so the dot starts at the column's left edge.
    int x = detailLine.left() + detailMetrics.horizontalAdvance(detail) + (detail.isEmpty() ? 0 : 6);
    painter.drawText(QRect(x, detailLine.top(), dotWidth, detailLine.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("·"));
    x += dotWidth + 6;
    painter.setFont(jobFont);
    // The id isn't elided: when it is too long for the column, drawText clips it at this
    // rectangle's right edge.
    painter.drawText(QRect(x, detailLine.top(), std::max(0, detailLine.right() - x), detailLine.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, job);
  }

  // The hairline over the bottom edge.
  painter.fillRect(QRectF(0, kHeight - 0.5, w, 0.5), Palette::withOpacity(border(), 0.28));
}

}  // namespace vorn
