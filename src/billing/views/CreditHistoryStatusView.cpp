/*
 * Shows a symbol over a wrapped, centred message and reports a height that fits both. messageRect
 * measures the text for a given width and serves sizeHint as well as paintEvent, so the two follow
 * the same wrapping rule. setContent swaps the message and symbol in place, then has the layout
 * and the pixels brought up to date.
 */
#include "billing/views/CreditHistoryStatusView.h"

#include "billing/views/CreditHistoryLook.h"
#include "design/SymbolImage.h"
#include "design/tokens/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace vorn {

namespace {
constexpr int kStatusSymbolSize = 18;
constexpr int kStatusSpacing = 8;
constexpr int kStatusSideInset = 16;
}  // namespace

CreditHistoryStatusView::CreditHistoryStatusView(QString message, QString systemImage, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_systemImage(std::move(systemImage)) {
  setAccessibleName(m_message);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CreditHistoryStatusView::setContent(const QString& message, const QString& systemImage) {
  // Equal content returns early, so a caller can set it on each redraw without causing a relayout
  // or repaint.
  if (message == m_message && systemImage == m_systemImage) return;
  m_message = message;
  m_systemImage = systemImage;
  setAccessibleName(m_message);
  // A new message may wrap onto a different number of lines, so the layout must ask for the size
  // hint again.
  updateGeometry();
  update();
}

QRect CreditHistoryStatusView::messageRect(int width) const {
  const QFontMetrics metrics(VornTypography::body.font());
  // At least 1, so a widget narrower than its two insets still measures with a positive width. The
  // height of 10000 is just room to wrap into; the result is the text's own bounding rectangle.
  const int available = std::max(1, width - 2 * kStatusSideInset);
  return metrics.boundingRect(QRect(0, 0, available, 10000), Qt::AlignHCenter | Qt::TextWordWrap, m_message);
}

QSize CreditHistoryStatusView::sizeHint() const {
  // Wraps at the current width but at no less than 240, so a view that is still narrow doesn't ask
  // for a very tall column. A message 40 high gives 18 + 8 + 40 = 66, and with 16 of margin 82, so
  // the minimum of 132 wins.
  const int content = kStatusSymbolSize + kStatusSpacing + messageRect(std::max(width(), 240)).height();
  return {240, std::max(kMinimumHeight, content + 2 * kStatusSpacing)};
}

QSize CreditHistoryStatusView::minimumSizeHint() const { return {2 * kStatusSideInset, kMinimumHeight}; }

void CreditHistoryStatusView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor& tone = credit_history_look::secondaryText();
  const QRect text = messageRect(width());
  const int contentHeight = kStatusSymbolSize + kStatusSpacing + text.height();
  // Symbol, gap and text are centred as one block: with text 20 high in a height of 132, the block
  // is 46 high and starts at 43.
  const int top = (height() - contentHeight) / 2;
  SymbolImage::draw(painter, m_systemImage,
                    QRectF((width() - kStatusSymbolSize) / 2.0, top, kStatusSymbolSize, kStatusSymbolSize), tone);
  painter.setFont(VornTypography::body.font());
  painter.setPen(tone);
  painter.drawText(
      QRect(kStatusSideInset, top + kStatusSymbolSize + kStatusSpacing, width() - 2 * kStatusSideInset, text.height()),
      Qt::AlignHCenter | Qt::TextWordWrap, m_message);
}

}  // namespace vorn
