/*
 * Paints an upper-cased title on one line, while the accessible name and identifier use the title
 * as given.
 */
#include "design/surfaces/SectionHeader.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vorn::VornFoundation::Surface {

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Heading));
  // Built from m_title, not shownText(), so the capitals remain a visual matter only.
  setAccessibility(this, QStringLiteral("vorn-foundation-section-header-") + accessibilitySlug(m_title), m_title);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SectionHeader::sizeHint() const {
  // Must be the font paintEvent uses, and the text measured is the upper-cased one, which is
  // usually wider. Rounding up keeps the last fraction visible: 41.2 becomes 42.
  const QFontMetricsF metrics(VornTypography::control11Semibold.font());
  return QSize(int(std::ceil(metrics.horizontalAdvance(shownText()))), int(std::ceil(metrics.height())));
}

void SectionHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(VornTypography::control11Semibold.font());
  painter.setPen(Palette::textTertiary());
  painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace vorn::VornFoundation::Surface
