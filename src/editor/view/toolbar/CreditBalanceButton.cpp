/*
 * Turns the options and a hover flag into a painted pill. Every change of options passes through
 * applyOptions(), which renews the help text, the accessible name and the fixed size, while a
 * hover change only repaints. Measuring and painting share the same font and spacing constants,
 * and painting and hit testing share the same capsule shape, so these have to change together.
 */
#include "editor/view/toolbar/CreditBalanceButton.h"

#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include <cmath>

namespace vorn {
namespace {

QFont creditPillFont() { return VornTypography::technicalEmphasis.font(); }

// A radius of half the height makes both ends semicircles: 16 for a pill 32 high.
QPainterPath creditPillCapsule(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  return path;
}

}  // namespace

CreditBalanceButton::CreditBalanceButton(CreditBalanceButtonOptions options, QWidget* parent)
    : QAbstractButton(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("editor.toolbar.credits"));
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  // The action is looked up at the moment of the click, so setOptions() can replace it without
  // connecting again. An empty std::function is skipped, since calling one throws.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_options.action) m_options.action();
  });
  applyOptions();
}

void CreditBalanceButton::setOptions(CreditBalanceButtonOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void CreditBalanceButton::applyOptions() {
  const QString help = helpText(m_options.opensPlans);
  setToolTip(help);
  // A name that says what the pill shows when it shows words ("Get plan"), so a person who speaks the label to
  // their tools reaches it; a balance is its value.
  const bool showsWords = std::any_of(m_options.creditText.cbegin(), m_options.creditText.cend(),
                                      [](QChar c) { return c.isLetter(); });
  // "Get plan" with opensPlans set gives "Get plan, View generation plans". A balance such as
  // "1,250", or "--", has no letters, so the name is the help text alone and the figure is read
  // from accessibilityValue.
  setAccessibleName(showsWords ? m_options.creditText + QStringLiteral(", ") + help : help);
  setText(m_options.creditText);
  // Needs the new options in place, because sizeHint() measures m_options.creditText.
  setFixedSize(sizeHint());
  updateGeometry();
  update();
}

// Selection wins over hover, so a selected pill looks the same under the pointer. Its border has
// zero opacity, which makes paintEvent() skip the stroke.
CreditBalanceButton::Look CreditBalanceButton::lookFor(bool selected, bool hovered) {
  if (selected) {
    return {Palette::withOpacity(Palette::accent(), 0.92), Palette::withOpacity(Palette::border(), 0), Palette::paper(),
            Palette::paper()};
  }
  return {Palette::withOpacity(Palette::surfaceRaised(), hovered ? 1.0 : 0.72),
          Palette::withOpacity(Palette::border(), 0.35), hovered ? Palette::textPrimary() : Palette::textSecondary(),
          Palette::textPrimary()};
}

QString CreditBalanceButton::helpText(bool opensPlans) {
  return opensPlans ? QStringLiteral("View generation plans") : QStringLiteral("Credits balance and history");
}

// The constants add up to 43 (12 + 13 + 6 + 12). Text 40.3 wide gives 83.3, rounded up to 84 so
// that the last character keeps its room.
QSize CreditBalanceButton::sizeHint() const {
  const double textWidth = QFontMetricsF(creditPillFont()).horizontalAdvance(m_options.creditText);
  const double width = kHorizontalPadding + kIconSize + kSpacing + textWidth + kHorizontalPadding;
  return QSize(int(std::ceil(width)), int(kHeight));
}

void CreditBalanceButton::paintEvent(QPaintEvent*) {
  const Look look = currentLook();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect());
  const QPainterPath capsule = creditPillCapsule(bounds);
  painter.fillPath(capsule, look.fill);
  if (look.border.alpha() > 0) {
    // Drawn inside the shape: the stroke's centre sits a quarter point in.
    QPen pen(look.border, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(creditPillCapsule(bounds.adjusted(0.25, 0.25, -0.25, -0.25)));
  }
  const double iconCentreX = kHorizontalPadding + kIconSize / 2;
  VornIcon(QStringLiteral("sparkles"), kIconSize, look.icon).paint(painter, QPointF(iconCentreX, bounds.center().y()));
  painter.setPen(look.text);
  painter.setFont(creditPillFont());
  // The text starts at 31, after padding, icon and spacing, and gets the width left by the same 43
  // that sizeHint() adds.
  const QRectF textRect(kHorizontalPadding + kIconSize + kSpacing, 0,
                        bounds.width() - (kHorizontalPadding * 2 + kIconSize + kSpacing), bounds.height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_options.creditText);
}

// Keeps the corners outside the capsule from taking a press. The half-point shift tests the centre
// of the pixel: (0, 0) is tested at (0.5, 0.5), which lies outside the rounded end.
bool CreditBalanceButton::hitButton(const QPoint& pos) const {
  return creditPillCapsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void CreditBalanceButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CreditBalanceButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace vorn
