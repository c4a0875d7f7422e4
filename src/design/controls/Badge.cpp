/*
 * Paints a title inside a capsule that is sized to fit it. The constructor and setOptions both end
 * in applyOptions, which brings accessible name, fixed size and pixels up to date together.
 * sizeHint measures with the font that paintEvent draws with; if the two differed, the title could
 * outgrow its capsule.
 */
#include "design/controls/Badge.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn::VornFoundation {

Badge::Badge(BadgeOptions options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::StaticText));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  applyOptions();
}

void Badge::setOptions(BadgeOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void Badge::applyOptions() {
  setAccessibleName(m_options.title);
  setFixedSize(sizeHint());
  update();
}

// A title 30.4 wide gives 30.4 + 16 = 46.4, rounded up to 47 by 20.
QSize Badge::sizeHint() const {
  const double titleWidth = QFontMetricsF(VornTypography::system10Semibold.font()).horizontalAdvance(m_options.title);
  return QSize(int(std::ceil(titleWidth + 2 * kHorizontalPadding)), int(kHeight));
}

void Badge::paintEvent(QPaintEvent*) {
  using namespace Palette;
  // Any style other than neutral takes the info colours.
  const bool neutral = m_options.style == BadgeStyle::neutral;
  const QColor text = neutral ? textSecondary() : info();
  const QColor fill = neutral ? withOpacity(elevated(), 0.5) : withOpacity(info(), 0.12);
  const QColor stroke = neutral ? withOpacity(border(), 0.4) : withOpacity(info(), 0.24);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule(rect());
  const double radius = capsule.height() / 2;
  QPainterPath shape;
  shape.addRoundedRect(capsule, radius, radius);
  painter.fillPath(shape, fill);
  // Half the pen's width: the stroke is centred on its path, so this inset keeps its outer edge on
  // the capsule's edge. The radius shrinks with it, from 10 to 9.75.
  const double inset = 0.25;
  painter.setPen(QPen(stroke, 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(capsule.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
  painter.setFont(VornTypography::system10Semibold.font());
  painter.setPen(text);
  painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, m_options.title);
}

}  // namespace vorn::VornFoundation
