/*
 * Places a label, an optional detail line and a caller's control by hand, without a QLayout.
 * metrics() gathers the natural sizes of the children, and both the size hints and relayout() work
 * from it, so they agree on the row's height. relayout() runs on construction, on resize and when
 * a child asks for a new layout. It also stores m_leading, from which the painted icon takes its
 * position.
 */
#include "design/surfaces/PropertyRow.h"

#include "design/controls/LimitedText.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QEvent>
#include <QLayoutItem>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation::Surface {
namespace {

constexpr double kPropertyTextSpacing = 1.0;

}  // namespace

PropertyRow::PropertyRow(PropertyRowOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_label(
          new LimitedText(m_options.label, VornTypography::control12Medium.font(), Palette::textSecondary(), 1, this)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::Grouping));
  setAccessibility(this, QStringLiteral("vorn-foundation-property-row-") + accessibilitySlug(m_options.label),
                   m_options.label);
  m_label->setAccessibleName(m_options.label);
  if (m_options.detail) {
    // m_detail stays null for a row without detail, and the measuring and layout code tests that
    // pointer.
    m_detail = new LimitedText(*m_options.detail, VornTypography::control10.font(), Palette::textQuaternary(), 1, this);
    m_detail->setAccessibleName(*m_options.detail);
  }
  if (m_options.control) m_options.control->setParent(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  relayout();
}

PropertyRow::Metrics PropertyRow::metrics() const {
  Metrics m{};
  double textWidth = m_label->sizeHint().width();
  m.textHeight = m_label->sizeHint().height();
  if (m_detail) {
    textWidth = std::max<double>(textWidth, m_detail->sizeHint().width());
    m.textHeight += kPropertyTextSpacing + m_detail->sizeHint().height();
  }
  // The floor makes leadingIdeal at least 96, which the clamp in relayout() relies on. Text 60
  // wide gives 82 and is raised to 96; text 120 wide gives 142.
  m.leadingIdeal = std::max(kMinimumLeadingWidth, kIconSlot + kIconSpacing + textWidth);
  // Without a shown control the three sizes keep QSize's default, -1 by -1, so the line height
  // comes from the text and the minimum alone.
  if (m_options.control && !m_options.control->isHidden()) {
    // The layout item applies the control's size policy and its minimum and maximum sizes.
    QWidgetItem item(m_options.control);
    m.controlHint = item.sizeHint();
    m.controlMinimum = item.minimumSize();
    m.controlMaximum = item.maximumSize();
  }
  m.lineHeight = std::max({kMinimumLineHeight, m.textHeight, double(m.controlHint.height())});
  return m;
}

QSize PropertyRow::sizeHint() const {
  const Metrics m = metrics();
  // With a leading group of 142 and a control hint of 100 the width is 16 + 142 + 36 + 100 = 294.
  const double width = 2 * kSidePadding + m.leadingIdeal + kMinimumGap + m.controlHint.width();
  return QSize(int(std::ceil(width)), int(std::ceil(m.lineHeight + dividerSpace())));
}

QSize PropertyRow::minimumSizeHint() const {
  const Metrics m = metrics();
  // Counts the leading group at its floor, not its ideal width, because the label may be cut when
  // space is short.
  const double width = 2 * kSidePadding + kMinimumLeadingWidth + kMinimumGap + m.controlMinimum.width();
  return QSize(int(std::ceil(width)), int(std::ceil(m.lineHeight + dividerSpace())));
}

QRectF PropertyRow::iconSlotRect() const {
  return QRectF(m_leading.left(), m_leading.center().y() - kIconSlot / 2, kIconSlot, kIconSlot);
}

QRectF PropertyRow::dividerRect() const {
  if (!m_options.showsDivider) return {};
  // In a row 35 high the line starts at 34.5, below the 34 used by the content.
  return QRectF(0, height() - kDividerThickness, width(), kDividerThickness);
}

void PropertyRow::relayout() {
  // Example with an ideal of 142 and a control 100 wide by hint, 60 at minimum. At width 300 the
  // label group gets 142 and the control 100, at x 192. At 220 they get 108 and 60. At 160 the
  // group stops at 96 and the control, still 60 wide, starts at 140 and runs past the edge.
  const Metrics m = metrics();
  const double available = width() - 2 * kSidePadding;
  const double lineHeight = height() - dividerSpace();
  // The leading group comes first: it gets its natural width while the control can still shrink to its minimum.
  const double leading =
      std::clamp(available - kMinimumGap - m.controlMinimum.width(), kMinimumLeadingWidth, m.leadingIdeal);
  m_leading = QRectF(kSidePadding, 0, leading, lineHeight);

  const double textLeft = kSidePadding + kIconSlot + kIconSpacing;
  const double textWidth = std::max(0.0, leading - kIconSlot - kIconSpacing);
  double y = (lineHeight - m.textHeight) / 2;
  const int labelHeight = m_label->sizeHint().height();
  // The width is rounded down so the label does not reach beyond its column.
  m_label->setGeometry(int(std::round(textLeft)), int(std::round(y)), int(std::floor(textWidth)), labelHeight);
  if (m_detail) {
    y += labelHeight + kPropertyTextSpacing;
    m_detail->setGeometry(int(std::round(textLeft)), int(std::round(y)), int(std::floor(textWidth)),
                          m_detail->sizeHint().height());
  }

  if (QWidget* control = m_options.control) {
    const double room = available - kMinimumGap - leading;
    // A control whose policy expands horizontally fills the room; any other stops at its hint.
    const bool expands = control->sizePolicy().expandingDirections() & Qt::Horizontal;
    double controlWidth = expands ? room : std::min(room, double(m.controlHint.width()));
    // std::clamp needs its lower bound not to exceed the upper, so the maximum is raised to the
    // minimum where necessary.
    controlWidth = std::clamp(controlWidth, double(m.controlMinimum.width()),
                              std::max<double>(m.controlMinimum.width(), m.controlMaximum.width()));
    const int controlHeight = std::min(m.controlHint.height(), int(lineHeight));
    // A control wider than the room left overflows to the right rather than over the label.
    const double x = std::max(kSidePadding + leading + kMinimumGap, width() - kSidePadding - controlWidth);
    control->setGeometry(int(std::round(x)), int(std::round((lineHeight - controlHeight) / 2)),
                         int(std::round(controlWidth)), controlHeight);
  }
  // The icon is painted by the row itself, so moving the children alone would leave it in its old
  // place.
  update();
}

bool PropertyRow::event(QEvent* event) {
  // A child whose size hint changed asks its parent to lay out again.
  if (event->type() == QEvent::LayoutRequest) {
    // Tells the surrounding layout that the hint may have changed, then fits the children into the
    // present size. If the row is resized as a result, resizeEvent lays them out again.
    updateGeometry();
    relayout();
    return true;
  }
  return QWidget::event(event);
}

void PropertyRow::resizeEvent(QResizeEvent* event) {
  relayout();
  QWidget::resizeEvent(event);
}

void PropertyRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_options.systemImage) {
    VornIcon(*m_options.systemImage, VornTypography::system11.size, Palette::textTertiary())
        .paint(painter, iconSlotRect().center());
  }
  if (m_options.showsDivider) painter.fillRect(dividerRect(), Palette::withOpacity(Palette::border(), 0.22));
}

}  // namespace vorn::VornFoundation::Surface
