/*
 * Draws one tinted symbol in the middle of a fixed square button. The constructor fixes size,
 * symbol and colour; afterwards only the glyph opacity and the pressed state change the picture.
 */
#include "editor/workspace/browser/MediaBrowserIconButton.h"

#include "design/SymbolImage.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace vorn {

MediaBrowserIconButton::MediaBrowserIconButton(QString symbol, double side, double glyphSize, QColor color,
                                               QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_side(side), m_glyphSize(glyphSize), m_color(color) {
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  // Rounded up so a fractional side is not cut: 20.5 gives 21 pixels.
  const int extent = static_cast<int>(std::ceil(side));
  setFixedSize(extent, extent);
}

QSize MediaBrowserIconButton::sizeHint() const {
  const int extent = static_cast<int>(std::ceil(m_side));
  return {extent, extent};
}

void MediaBrowserIconButton::setGlyphOpacity(double opacity) {
  if (m_opacity == opacity) return;
  m_opacity = opacity;
  update();
}

void MediaBrowserIconButton::paintEvent(QPaintEvent*) {
  // Only painting stops at zero; the widget stays in place and still takes clicks.
  if (m_opacity <= 0) return;
  QPainter painter(this);
  painter.setOpacity(m_opacity);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = m_color;
  // Dims the colour's own alpha while pressed, on top of the painter's opacity: 0.5 becomes 0.3.
  if (isDown()) color.setAlphaF(color.alphaF() * 0.6);
  const QRectF glyph(0, 0, m_glyphSize, m_glyphSize);
  SymbolImage::draw(painter, m_symbol, glyph.translated(QRectF(rect()).center() - glyph.center()), color);
}

}  // namespace vorn
