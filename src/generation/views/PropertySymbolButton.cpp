/*
 * Draws one symbol centred in a fixed-size button; clicks come from QAbstractButton, and a new
 * colour only needs a repaint.
 */
#include "generation/views/PropertySymbolButton.h"

#include "design/foundation/VornIcon.h"

#include <QPainter>

namespace vorn {

PropertySymbolButton::PropertySymbolButton(QString systemImage, double symbolSize, QColor color, QSize frame,
                                           QWidget* parent)
    : QAbstractButton(parent),
      m_systemImage(std::move(systemImage)),
      m_symbolSize(symbolSize),
      m_color(std::move(color)),
      m_frame(frame) {
  // Tab can bring the keyboard here, but a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(m_frame);
}

void PropertySymbolButton::setColor(const QColor& color) {
  // Setting the same colour again schedules no repaint.
  if (color == m_color) return;
  m_color = color;
  update();
}

void PropertySymbolButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  VornIcon(m_systemImage, m_symbolSize, m_color).paint(painter, QRectF(rect()).center());
}

}  // namespace vorn
