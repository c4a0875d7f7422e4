/*
 * Holds the painting shared by the clip editors: a helper for the pressed fade, a selectable tile,
 * two small marks that ignore the mouse, and two readout fonts. The tile draws its fill, then the
 * subclass's content, then the border and badge. It takes the strength of each from eased levels,
 * which setSelected() and the enter and leave handlers drive.
 */
#include "inspector/modifiers/clip/ClipEditorParts.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorn::inspector {

using namespace VisualEditorStyle;

ClipEditorTile::ClipEditorTile(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ClipEditorTile::setSelected(bool selected) {
  // Editors may call this for every tile on each refresh, so an unchanged value leaves the eased
  // look alone.
  if (selected == m_selected) return;
  m_selected = selected;
  m_selectLook.set(selected);
}

void ClipEditorTile::enterEvent(QEnterEvent* event) {
  // The flag flips at once while the look eases after it, so isHovered() can be true before the
  // tile looks fully hovered.
  m_hovered = true;
  m_hoverLook.set(true);
  QAbstractButton::enterEvent(event);
}

void ClipEditorTile::leaveEvent(QEvent* event) {
  m_hovered = false;
  m_hoverLook.set(false);
  QAbstractButton::leaveEvent(event);
}

// The default ignores both levels; a subclass overrides this to let the card itself react to
// selection or hover.
QColor ClipEditorTile::fill(double, double) const { return Palette::withOpacity(surface(), 0.9); }

void ClipEditorTile::paintBadge(QPainter& painter, const QRectF& bounds, double opacity) {
  if (opacity <= 0) return;
  painter.save();
  // Multiplies with the opacity already on the painter: a badge at 0.5 on a painter at 0.8 is
  // drawn at 0.4.
  painter.setOpacity(painter.opacity() * opacity);
  // For bounds 100 wide starting at 0, 0 the circle spans 83 to 97 across and 3 to 17 down.
  const QRectF circle(bounds.right() - 3 - 14, bounds.top() + 3, 14, 14);
  painter.setPen(Qt::NoPen);
  painter.setBrush(rose());
  painter.drawEllipse(circle);
  // The check in a bold stroke: the symbol's hairline is lost at this size.
  const QPointF c = circle.center();
  painter.setPen(QPen(Palette::paper(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(QPolygonF{c + QPointF(-3, 0.2), c + QPointF(-0.9, 2.3), c + QPointF(3, -2)});
  painter.restore();
}

// Opens a painter on the widget itself, so it must be called from that widget's paintEvent(). The
// callback draws in logical coordinates in both branches.
void paintAsOneLayer(QWidget* widget, double opacity, const std::function<void(QPainter&)>& paint) {
  QPainter target(widget);
  if (opacity >= 1) {
    target.setRenderHint(QPainter::Antialiasing);
    paint(target);
    return;
  }
  // The layers are composed first and then faded together, so overlapping fills do not add up.
  const qreal ratio = widget->devicePixelRatioF();
  // The layer is sized in device pixels to stay sharp: a 72 by 44 widget at ratio 2 gets a 144 by
  // 88 image. Setting the ratio on the image keeps the callback's coordinates logical.
  QImage layer((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  // A new QImage has undefined pixels, so it must be cleared before anything is drawn over it.
  layer.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the image is drawn to the widget.
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
  }
  target.setOpacity(opacity);
  target.drawImage(QPointF(0, 0), layer);
}

void ClipEditorTile::paintEvent(QPaintEvent*) {
  paintAsOneLayer(this, isDown() ? 0.76 : 1.0, [this](QPainter& painter) {
    const QRectF bounds(0, 0, width(), height());
    QPainterPath shape;
    shape.addRoundedRect(bounds, 8, 8);
    // Read once, so content, border and badge agree within a frame.
    const double selection = m_selectLook.level();
    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, fill(selection, m_hoverLook.level()));
    paintContent(painter, bounds, selection);
    // Drops the rounded clip, along with any pen, font or transform the content set, before the
    // border is stroked.
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    const double lineWidth = 0.75 + 0.75 * selection;
    const QColor resting = Palette::withOpacity(border(), m_hoverLook.mix(0.5, 0.9));
    painter.setPen(QPen(blend(resting, rose(), selection), lineWidth));
    // Insetting by half the line keeps the whole stroke inside the widget. At full selection the
    // line is 1.5 wide, so the rectangle moves in by 0.75 and its radius becomes 7.25.
    const double half = lineWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), 8 - half, 8 - half);
    paintBadge(painter, bounds, selection);
  });
}

}  // namespace vorn::inspector

namespace vorn::inspector {

SymbolGlyph::SymbolGlyph(const QString& name, double size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The size is fixed at construction, so a repaint is enough and no layout update is needed.
void SymbolGlyph::setSymbol(const QString& name, const QColor& color) {
  m_name = name;
  m_color = color;
  update();
}

QSize SymbolGlyph::sizeHint() const { return {int(std::ceil(m_size)), int(std::ceil(m_size))}; }

void SymbolGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Shrinks to fit but never grows past m_size: a 16-point glyph in a 40 by 12 widget is drawn 12
  // wide at 14, 0.
  const double side = std::min<double>(m_size, std::min(width(), height()));
  SymbolImage::draw(painter, m_name, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_color);
}

ColorDot::ColorDot(double diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_color(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

// Rounds up so a fractional circle fits: a diameter of 4.5 gets a 5 by 5 widget.
QSize ColorDot::sizeHint() const { return {int(std::ceil(m_diameter)), int(std::ceil(m_diameter))}; }

void ColorDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_color);
  painter.drawEllipse(QRectF(0, 0, m_diameter, m_diameter));
}

namespace ClipEditorStyle {
QFont valueFont() {
  return VornTypography::Role{VornTypography::Family::systemMonospaced, 12,    VornTypography::Weight::semibold,
                              VornTypography::TextStyle::callout,       false, true}
      .font();
}
QFont smallValueFont() {
  return VornTypography::Role{VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::semibold,
                              VornTypography::TextStyle::caption,       false, true}
      .font();
}
}  // namespace ClipEditorStyle

}  // namespace vorn::inspector
