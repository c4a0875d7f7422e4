/*
 * Builds the labels, symbol pixmaps and hairlines the panel's views share, colouring the widgets
 * through their palettes.
 */
#include "generation/views/GenerationPanelLook.h"

#include "design/SymbolImage.h"

#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace vorn::GenerationPanelLook {

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  // Both roles are set because QLabel takes its text colour from WindowText while input fields
  // take theirs from Text.
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

QLabel* makeLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  setTextColor(label, color);
  return label;
}

QPixmap symbolPixmap(const QString& name, double side, const QColor& color) {
  // Rounded up so a fractional side keeps its last partial pixel: 10.3 points need 20.6 pixels and
  // get 21.
  const int pixels = int(std::ceil(side * 2));
  QPixmap pixmap(pixels, pixels);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolImage::draw(painter, name, QRectF(0, 0, side, side), color);
  return pixmap;
}

QWidget* makeHairline(QWidget* parent, double opacity) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain child QWidget paints no background by itself, so without this the Window colour set
  // below would not show.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(hairline(), opacity));
  line->setPalette(palette);
  return line;
}

}  // namespace vorn::GenerationPanelLook
