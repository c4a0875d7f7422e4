/*
 * Three small widgets: one wraps the shared section header in a layout, the other two paint
 * themselves from their current size and the palette.
 */
#include "design/surfaces/PropSectionViews.h"

#include "design/surfaces/SectionHeader.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

PropSectionHeader::PropSectionHeader(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
  auto* layout = new QVBoxLayout(this);
  // Zero margins keep the heading flush with the edges of this wrapper.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new VornFoundation::Surface::SectionHeader(title, this));
}

PropDivider::PropDivider(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Widget heights are whole numbers, so the thinner line is painted inside a height of 1.
  setFixedHeight(1);
}

void PropDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // At height 1 the line runs from 0.25 to 0.75; a widget narrower than 16 gets an empty line.
  const QRectF line(kInset, (height() - kThickness) / 2, std::max(0.0, width() - 2.0 * kInset), kThickness);
  painter.fillRect(line, Palette::withOpacity(Palette::border(), kOpacity));
}

PropFieldLabel::PropFieldLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
  // Stored on the widget so that measuring and painting both read it through font().
  setFont(VornTypography::caption.font());
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PropFieldLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

// A zero minimum width lets layouts squeeze the label, which paintEvent then elides.
QSize PropFieldLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PropFieldLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(Palette::textSecondary());
  const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace vorn
