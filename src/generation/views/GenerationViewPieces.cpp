#include "generation/views/GenerationViewPieces.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationViewEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::GenerationViewPieces {

namespace Colour {
QColor violet() { return Palette::srgb(0.706, 0.416, 0.796); }
QColor failureRed() { return Palette::srgb(0.843, 0.345, 0.31); }
QColor success() { return Palette::srgb(0.365, 0.678, 0.459); }
QColor textPrimary() { return Palette::srgb(0.929, 0.91, 0.878); }
QColor textSecondary() { return Palette::srgb(0.725, 0.694, 0.655); }
QColor textTertiary() { return Palette::srgb(0.51, 0.478, 0.447); }
QColor faint() { return Palette::srgb(0.353, 0.329, 0.31); }
QColor hairline() { return Palette::srgb(0.275, 0.255, 0.239); }
QColor surface() { return Palette::srgb(0.176, 0.169, 0.161); }
QColor well() { return Palette::srgb(0.118, 0.114, 0.11); }
QColor backdrop() { return Palette::srgb(0.094, 0.09, 0.086); }
QColor brand() { return Palette::srgb(0.639, 0.227, 0.322); }
QColor bright() { return Palette::srgb(0.969, 0.961, 0.949); }
}  // namespace Colour

QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
              bool wraps) {
  auto* shown = new QLabel(text, parent);
  shown->setTextFormat(Qt::PlainText);
  shown->setFont(role.font());
  shown->setWordWrap(wraps);
  QPalette palette = shown->palette();
  palette.setColor(QPalette::WindowText, colour);
  shown->setPalette(palette);
  return shown;
}

Symbol::Symbol(const QString& name, double points, const QColor& colour, QWidget* parent, QSize box)
    : QWidget(parent), m_name(name), m_points(points), m_colour(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const int side = int(std::ceil(points * 1.2));
  setFixedSize(box.isEmpty() ? QSize(side, side) : box);
  setProperty("symbolName", name);
}

void Symbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = m_points * 1.2;
  const QRectF glyph((width() - side) / 2, (height() - side) / 2, side, side);
  SymbolImage::draw(painter, m_name, glyph, m_colour);
}

ElidedText::ElidedText(const QString& text, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
                       Qt::TextElideMode mode, Qt::Alignment alignment)
    : QWidget(parent), m_text(text), m_colour(colour), m_mode(mode), m_alignment(alignment) {
  setFont(role.font());
  setToolTip(text);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedText::setText(const QString& text, const std::optional<QString>& tooltip) {
  m_text = text;
  setToolTip(tooltip.value_or(text));
  setAccessibleName(text);
  updateGeometry();
  update();
}

QString ElidedText::shownText() const { return QFontMetricsF(font()).elidedText(m_text, m_mode, width()); }

QSize ElidedText::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

QSize ElidedText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(m_colour);
  painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter), shownText());
}

Well::Well(const QColor& fill, const QColor& border, QWidget* parent, double radius)
    : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius) {}

void Well::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF inner = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(QPen(m_border, 0.5));
  painter.setBrush(m_fill);
  painter.drawRoundedRect(inner, m_radius, m_radius);
}

namespace {

class Hairline : public QWidget {
 public:
  Hairline(const QColor& colour, int inset, QWidget* parent) : QWidget(parent), m_colour(colour), m_inset(inset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(m_inset, 0.25, std::max(0, width() - m_inset), 0.5), m_colour);
  }

 private:
  QColor m_colour;
  int m_inset;
};

}  // namespace

QVBoxLayout* column(QWidget* widget, int spacing) {
  auto* stack = new QVBoxLayout(widget);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(spacing);
  return stack;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

QWidget* divider(const QColor& colour, int leadingInset, QWidget* parent) {
  return new Hairline(colour, leadingInset, parent);
}

void followModelDisplayName(QWidget* owner, const QString& modelID, std::function<void(const QString&)> apply) {
  const auto reapply = [owner, modelID, apply = std::move(apply)] {
    const ModelDisplayNameResolver resolve =
        VornFoundation::ViewEnvironment::value(owner, GenerationViewEnvironment::modelDisplayNameResolver);
    apply(resolve ? resolve(modelID) : fallbackModelDisplayName(modelID));
  };
  reapply();
  new VornFoundation::EnvironmentValue<ModelDisplayNameResolver>(
      owner, GenerationViewEnvironment::modelDisplayNameResolver, reapply);
}

void copyTrimmed(const QString& text) {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text.trimmed());
}

}  // namespace vorn::GenerationViewPieces
