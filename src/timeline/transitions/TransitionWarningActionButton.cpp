/*
 * Draws a button with an optional symbol and a title, centred together, and runs the given action
 * on a click. The constructor copies the options into the widget's properties once, while painting
 * and measuring read them from the stored options. The size hint and the centring share
 * contentWidth(), so a button at its hinted width fits its content without shrinking the title.
 * Hover events drive an eased state, from which paintEvent takes the strength of the fill and
 * border.
 */
#include "timeline/transitions/TransitionWarningActionButton.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/property/PropertySupport.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {
namespace {

const VornTypography::Role kTitleRole{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                                      VornTypography::TextStyle::caption, false, false};
constexpr double kSymbolSize = 10;
constexpr double kPadding = 12;
constexpr double kGap = 6;

// The given alpha replaces the base colour's own instead of multiplying it.
QColor warningButtonColor(const QColor& base, double alpha) {
  QColor color = base;
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace

TransitionWarningActionButton::TransitionWarningActionButton(TransitionWarningActionButtonOptions options,
                                                             QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
  VornFoundation::installAccessibilityFactory();
  m_hoverLook = std::make_unique<VornFoundation::PropertySupport::EasedState>(this, false);
  setObjectName(m_options.accessibilityIdentifier);
  setAccessibleName(m_options.title);
  setToolTip(m_options.help);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setFixedHeight(34);
  setSizePolicy(m_options.fillWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A disabled remedy ignores clicks but stays visible, faded.
  setEnabled(!m_options.isDisabled);
  // The stored flag is checked as well as the widget's enabled state, so a disabled remedy stays
  // inert even if something enables the widget later. The action may be empty.
  connect(this, &QAbstractButton::clicked, this, [this] {
    assertMainThread();
    if (!m_options.isDisabled && m_options.action) m_options.action();
  });
}

// Defined here, where EasedState is a complete type, as unique_ptr needs for deleting it.
TransitionWarningActionButton::~TransitionWarningActionButton() = default;

double TransitionWarningActionButton::contentWidth() const {
  const double title = QFontMetricsF(kTitleRole.font()).horizontalAdvance(m_options.title);
  // The gap counts only together with a symbol, so a button without one centres its title alone.
  const double symbol = m_options.systemImage ? VornIcon::boxSize(kSymbolSize).width() + kGap : 0;
  return symbol + title;
}

QSize TransitionWarningActionButton::sizeHint() const {
  return {static_cast<int>(std::ceil(contentWidth() + 2 * kPadding)), 34};
}

QSize TransitionWarningActionButton::minimumSizeHint() const {
  // A filling button may be squeezed down to 48, where its title is elided; any other keeps its
  // hinted width as the minimum.
  return m_options.fillWidth ? QSize(static_cast<int>(2 * kPadding + 24), 34) : sizeHint();
}

void TransitionWarningActionButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  m_hoverLook->set(true);
  QAbstractButton::enterEvent(event);
}

void TransitionWarningActionButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  m_hoverLook->set(false);
  QAbstractButton::leaveEvent(event);
}

void TransitionWarningActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before anything is drawn, so fill, border, symbol and title fade together.
  painter.setOpacity(drawnOpacity());
  const bool warning = m_options.role == Role::warning;
  const QColor foreground = warning ? Palette::warning() : Palette::textSecondary();
  const auto& hover = *m_hoverLook;
  const QColor fill = warning ? warningButtonColor(Palette::warning(), hover.mix(0.08, 0.16))
                              : warningButtonColor(Palette::surfaceHighlight(), hover.mix(0.54, 0.76));
  const QColor border = warning ? warningButtonColor(Palette::warning(), hover.mix(0.68, 0.92))
                                : warningButtonColor(Palette::border(), hover.mix(0.62, 0.88));
  const QRectF bounds = QRectF(rect());
  QPainterPath shape;
  shape.addRoundedRect(bounds, 8, 8);
  painter.fillPath(shape, fill);
  QPainterPath inner;
  // Inset by half the 0.75 line, so the stroke stays inside the button's edge.
  inner.addRoundedRect(bounds.adjusted(0.375, 0.375, -0.375, -0.375), 7.625, 7.625);
  painter.strokePath(inner, QPen(border, 0.75));

  painter.setClipPath(shape);
  const double available = std::max(bounds.width() - 2 * kPadding, 0.0);
  const double content = std::min(contentWidth(), available);
  // Centres the content between the paddings. At a width of 200 with content of 100, 176 is
  // available and x becomes 12 + 38 = 50. Content that is too wide is capped to the available
  // width, so it starts at the left padding.
  double x = bounds.left() + kPadding + (available - content) / 2;
  if (m_options.systemImage) {
    const double box = VornIcon::boxSize(kSymbolSize).width();
    VornIcon(*m_options.systemImage, kSymbolSize, foreground).paint(painter, QPointF(x + box / 2, bounds.center().y()));
    x += box + kGap;
  }
  QFont font = kTitleRole.font();
  // The title may use everything from here to the right padding, including the slack right of
  // centred content, so it shrinks only when the button is really too narrow. In a tiny button
  // this can be negative, hence the guard on the text rectangle.
  const double titleWidth = bounds.left() + kPadding + available - x;
  // The title may shrink a little before it is cut short.
  const double natural = QFontMetricsF(font).horizontalAdvance(m_options.title);
  // With 100 left, a title of 105 is scaled to fit, since 94.5 would fit at the 0.9 limit; one of
  // 115 would still need 103.5, so it keeps its size and is elided.
  if (natural > titleWidth && natural * 0.9 <= titleWidth) font.setPointSizeF(font.pointSizeF() * titleWidth / natural);
  painter.setFont(font);
  painter.setPen(foreground);
  painter.drawText(QRectF(x, 0, std::max(titleWidth, 0.0), bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_options.title, Qt::ElideRight, titleWidth));
}

}  // namespace vorn
