/*
 * Draws one icon as a fixed-size button, dimmed while pressed, and leaves click handling to
 * QAbstractButton.
 */
#include "canvas/preview/FloatingPreviewIconButton.h"

#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"

#include <QPainter>

#include <utility>

namespace vorn {

FloatingPreviewIconButton::FloatingPreviewIconButton(QString symbol, double iconSize, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_iconSize(iconSize) {
  // Tab can reach the button, but a click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(34, 34);
}

void FloatingPreviewIconButton::setSymbol(const QString& symbol) {
  // Owners may set the same symbol on each layout pass without causing a repaint.
  if (m_symbol == symbol) return;
  m_symbol = symbol;
  update();
}

void FloatingPreviewIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown()) painter.setOpacity(0.6);
  VornIcon(m_symbol, m_iconSize, Palette::textTertiary()).paint(painter, QRectF(rect()).center());
}

}  // namespace vorn
