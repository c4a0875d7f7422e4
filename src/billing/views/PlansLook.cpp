/*
 * Supplies the plans dialog's colours, fonts and small shared widgets, mapping palette and
 * typography tokens to the roles they play there. Colours and fonts are looked up again on each
 * call, so a widget that keeps one keeps the value from the time it was built. HoverRow turns
 * pointer enter and leave events into an animated amount from 0 to 1 that its subclasses read
 * while painting.
 */
#include "billing/views/PlansLook.h"

#include "billing/views/CreditHistoryLook.h"
#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace vorn::plans_look {

QColor primaryText() { return Palette::textPrimary(); }
QColor secondaryText() { return Palette::textTertiary(); }
QColor successGreen() { return Palette::tintGreen(); }
QColor accent() { return Palette::accent(); }
QColor hoverFill() { return Palette::surfaceHighlight(); }
QColor tableSurface() { return Palette::surface(); }
QColor border() { return Palette::border(); }
QColor placeholderFill() { return Palette::withOpacity(Palette::surfaceRaised(), 0.58); }
QColor raisedSurface() { return Palette::surfaceRaised(); }
QColor hairline() { return Palette::border(); }
QColor warningAmber() { return Palette::warning(); }
QColor panelSurface() { return Palette::background(); }

QFont titleFont() { return VornTypography::headline.font(20); }
QFont sectionTitleFont() { return VornTypography::headline.font(); }
QFont calloutTitleFont() { return VornTypography::bodyEmphasis.font(); }
QFont bodyFont() { return VornTypography::body.font(); }
QFont emphasisFont() { return VornTypography::bodyEmphasis.font(); }
QFont secondaryFont() { return VornTypography::caption.font(12); }
QFont captionFont() { return VornTypography::captionEmphasis.font(10); }
QFont digitsFont() { return VornTypography::technicalLarge.font(13); }
QFont valueFont() { return VornTypography::technicalLarge.font(15); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  return credit_history_look::label(text, font, color, parent);
}

QLabel* headerLabel(const QString& text, QWidget* parent) {
  QFont font = captionFont();
  // The spacing goes on a local copy of the font, so other users of captionFont() keep normal
  // spacing.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return label(text.toUpper(), font, secondaryText(), parent);
}

SymbolView::SymbolView(QString name, QColor color, double size, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)) {
  // The cast drops any fraction: a size of 18.5 gives an 18-point square.
  setFixedSize(int(size), int(size));
  // Clicks and pointer moves pass through to the widget underneath, so an icon never blocks its
  // row or button.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString());
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolImage::draw(painter, m_name, QRectF(rect()), m_color);
}

QWidget* fixedCell(QWidget* content, int width, Qt::Alignment alignment) {
  auto* cell = new QWidget;
  cell->setFixedWidth(width);
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  // With an alignment set, the content keeps its own size inside the cell instead of stretching to
  // the full width.
  layout->addWidget(content, 0, alignment);
  return cell;
}

void paintBottomHairline(QWidget* widget, double opacity) {
  QPainter painter(widget);
  // A row 40 points high gets its line from y 39.5 to 40, inside its own bounds.
  painter.fillRect(QRectF(0, widget->height() - 0.5, widget->width(), 0.5), Palette::withOpacity(border(), opacity));
}

HoverRow::HoverRow(QWidget* parent) : QWidget(parent), m_fade(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_Hover);
  m_fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_hoverAmount = value.toDouble();
    update();
  });
}

void HoverRow::setHovering(bool hovering) {
  // Repeated events for the same state must not restart a running fade.
  if (m_hovering == hovering) return;
  m_hovering = hovering;
  m_fade->stop();
  m_fade->setDuration(std::max(1, hoverFadeMilliseconds()));
  // Starting from the current amount avoids a jump when the pointer turns back midway: leaving at
  // 0.4 fades from 0.4 to 0. The duration is kept at 1 ms or more, even if the subclass returns 0.
  m_fade->setStartValue(m_hoverAmount);
  m_fade->setEndValue(hovering ? 1.0 : 0.0);
  m_fade->start();
}

void HoverRow::enterEvent(QEnterEvent*) { setHovering(true); }
void HoverRow::leaveEvent(QEvent*) { setHovering(false); }

PlaceholderBlock::PlaceholderBlock(QWidget* parent) : QWidget(parent) {
  setFixedHeight(70);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlaceholderBlock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(path, placeholderFill());
}

}  // namespace vorn::plans_look
