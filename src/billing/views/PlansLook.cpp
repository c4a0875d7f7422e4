#include "billing/views/PlansLook.h"

#include "billing/views/CreditHistoryLook.h"
#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vorn::plans_look {

QColor primaryText() { return Palette::srgb(0.929, 0.910, 0.878); }
QColor secondaryText() { return Palette::srgb(0.510, 0.478, 0.447); }
QColor successGreen() { return Palette::srgb(0.365, 0.678, 0.459); }
QColor accent() { return Palette::srgb(0.639, 0.227, 0.322); }
QColor hoverFill() { return Palette::srgb(0.231, 0.220, 0.208); }
QColor tableSurface() { return Palette::srgb(0.145, 0.141, 0.137); }
QColor border() { return Palette::srgb(0.275, 0.255, 0.239); }
QColor placeholderFill() { return Palette::srgb(0.176, 0.169, 0.161, 0.58); }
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
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return label(text.toUpper(), font, secondaryText(), parent);
}

SymbolView::SymbolView(QString name, QColor color, double size, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)) {
  setFixedSize(int(size), int(size));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString());
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolImage::draw(painter, m_name, QRectF(rect()), m_color);
}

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
