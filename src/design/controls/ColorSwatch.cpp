/*
 * Both swatch widgets draw the same row, a chip and its hex text, through paintSwatchRow, and
 * differ in padding and in what surrounds it. swatchRowSize measures that row with the same text,
 * font and spacing, so a change to one helper must be made in the other or the text no longer
 * fits. Options flow one way: a constructor or setOptions stores them in m_options, then
 * applyOptions derives the spoken label and minimum size from there, and painting reads them
 * again. Storing must therefore come first.
 */
#include "design/controls/ColorSwatch.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr double kSwatchSpacing = 8.0;
constexpr double kButtonPadding = 2.0;

// A component as the hex code and the fill take it: clamped to 0…1, not-a-number as 0.
double swatchComponent(double value) {
  // This test has to come before the clamp: comparisons with not-a-number are false, so std::clamp
  // would hand it back, and hexCode would then convert it to int, which is undefined.
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, 0.0, 1.0);
}

QString swatchText(const ColorSwatchOptions& options) {
  return options.color ? ColorSwatch::hexCode(*options.color) : QStringLiteral("None");
}

QSize swatchRowSize(const ColorSwatchOptions& options, double padding) {
  const double text = QFontMetricsF(VornTypography::mono11Semibold.font()).horizontalAdvance(swatchText(options));
  // Rounded up so a fractional text width is not cut off. With a padding of 2 and text 50.2 wide:
  // 4 + 26 + 8 + 50.2 = 88.2, which gives 89.
  return QSize(int(std::ceil(2 * padding + ColorSwatch::kChipSize + kSwatchSpacing + text)),
               int(ColorSwatch::kMinimumHeight));
}

// The chip and the hex text, starting `padding` in from the left of `row`.
void paintSwatchRow(QPainter& painter, const QRectF& row, double padding, const ColorSwatchOptions& options) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double size = ColorSwatch::kChipSize;
  // Centred vertically: in a row 28 high the 26-point chip starts 1 point below the top. In a
  // taller row it stays in the middle, as the text does.
  const QRectF chip(row.left() + padding, row.center().y() - size / 2, size, size);
  QPainterPath shape;
  shape.addRoundedRect(chip, 5, 5);
  painter.save();
  // The clip rounds the checkerboard's corners and cuts off the squares that reach past the chip.
  painter.setClipPath(shape);
  if (options.color) {
    painter.fillPath(shape, ColorSwatch::fillColor(*options.color));
  } else {
    ColorSwatch::paintCheckerboard(painter, chip);
  }
  // Half the 0.75 pen width. The stroke is centred on its path, so moving the path in by this much
  // puts its outer edge on the chip's edge; on the edge itself, the clip would cut off the outer
  // half. The corner radius shrinks by the same amount to stay concentric.
  const double inset = 0.375;
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.6), 0.75));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(chip.adjusted(inset, inset, -inset, -inset), 5 - inset, 5 - inset);
  // Ends the clip before the text is drawn. The text lies wholly to the right of the chip, so it
  // would vanish if the clip were still set.
  painter.restore();

  painter.setFont(VornTypography::mono11Semibold.font());
  painter.setPen(options.color ? Palette::textPrimary() : Palette::textFaint());
  const QRectF text(chip.right() + kSwatchSpacing, row.top(), row.right() - chip.right() - kSwatchSpacing,
                    row.height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, swatchText(options));
  painter.restore();
}

}  // namespace

namespace ColorSwatch {

QString hexCode(const ModifierColor& color) {
  // Clamping first keeps each result in 0 to 255, so it takes exactly two hex digits. For example
  // 0.5 gives 127.5, rounds to 128 and prints as 80, while 1.2 prints as FF.
  const auto byte = [](double component) { return int(std::round(swatchComponent(component) * 255.0)); };
  return QString::asprintf("#%02X%02X%02X", byte(color.red), byte(color.green), byte(color.blue));
}

QString accessibilityLabel(const ColorSwatchOptions& options) {
  if (!options.color) return options.unsetAccessibilityLabel;
  return options.accessibilityLabelPrefix + u' ' + hexCode(*options.color);
}

QColor fillColor(const ModifierColor& color) {
  // Alpha is kept here, unlike in the hex code, so two colours with the same text can have
  // different chips. No checkerboard is drawn under a translucent colour; the widget's background
  // shows through.
  return QColor::fromRgbF(float(swatchComponent(color.red)), float(swatchComponent(color.green)),
                          float(swatchComponent(color.blue)), float(swatchComponent(color.alpha)));
}

void paintCheckerboard(QPainter& painter, const QRectF& area) {
  if (area.width() <= 0 || area.height() <= 0) return;
  // Rounded up so a partial square still covers the far edge: 26 / 6 = 4.33 gives 5 squares,
  // reaching 30. The squares are not trimmed here, so a caller that needs a sharp edge must set a
  // clip.
  const int rows = int(std::ceil(area.height() / 6));
  const int columns = int(std::ceil(area.width() / 6));
  const QColor square = Palette::withOpacity(Palette::textFaint(), 0.4);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      if ((i + j) % 2 == 0) painter.fillRect(QRectF(area.left() + 6 * j, area.top() + 6 * i, 6, 6), square);
    }
  }
}

QWidget* makeColorSwatch(ColorSwatchOptions options, QWidget* parent) {
  // The widget type is fixed by the options given here. Giving a ColorSwatchView an action later
  // through setOptions does not make it clickable.
  if (options.action) return new ColorSwatchButton(std::move(options), parent);
  return new ColorSwatchView(std::move(options), parent);
}

}  // namespace ColorSwatch

// The pressed scale and opacity of 1.0 mean that pressing does not change how the swatch looks.
ColorSwatchButton::ColorSwatchButton(ColorSwatchOptions options, QWidget* parent)
    : FoundationButton(1.0, 1.0, parent), m_options(std::move(options)) {
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The action is looked up at each click, so one replaced by setOptions takes effect without
    // reconnecting, and an absent one is skipped.
    if (m_options.action) m_options.action();
  });
  applyOptions();
  // Called here and not in the base constructor, where the pure virtual targetLook() could not yet
  // reach this class.
  settleLook();
}

void ColorSwatchButton::setOptions(ColorSwatchOptions options) {
  m_options = std::move(options);
  applyOptions();
  lookChanged();
}

void ColorSwatchButton::applyOptions() {
  setAccessibility(this, m_options.accessibilityIdentifier, ColorSwatch::accessibilityLabel(m_options),
                   m_options.accessibilityHint.value_or(QString()));
  // sizeHint() measures m_options, so a longer text, such as a hex code replacing "None", raises
  // the minimum width.
  setMinimumSize(sizeHint());
  updateGeometry();
  update();
}

QSize ColorSwatchButton::sizeHint() const { return swatchRowSize(m_options, kButtonPadding); }

FaceLook ColorSwatchButton::targetLook() const {
  FaceLook look;
  // Only the opacity differs between the two states, so the background fades in and out in the
  // panel colour.
  look.fill = Palette::withOpacity(Palette::panel(), isHovered() ? 1.0 : 0.0);
  look.border = QColor(Qt::transparent);
  look.highlight = QColor(Qt::transparent);
  look.shadow = QColor(Qt::transparent);
  return look;
}

void ColorSwatchButton::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  paintRoundedFace(painter, face, 5.0, look);
  paintSwatchRow(painter, face, kButtonPadding, m_options);
}

ColorSwatchView::ColorSwatchView(ColorSwatchOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_TranslucentBackground);
  setProperty("accessibilityRole", int(QAccessible::StaticText));
  applyOptions();
}

void ColorSwatchView::setOptions(ColorSwatchOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void ColorSwatchView::applyOptions() {
  setAccessibility(this, m_options.accessibilityIdentifier, ColorSwatch::accessibilityLabel(m_options));
  setMinimumSize(sizeHint());
  updateGeometry();
  update();
}

// The zero padding must match the one passed in paintEvent.
QSize ColorSwatchView::sizeHint() const { return swatchRowSize(m_options, 0.0); }

void ColorSwatchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintSwatchRow(painter, QRectF(rect()), 0.0, m_options);
}

}  // namespace vorn::VornFoundation
