/*
 * Builds the styled fields, symbol pictures, headings and columns used for account settings, and
 * keeps no state between calls. The widgets come back without a parent, so the caller has to put
 * them into a layout or otherwise own them.
 */
#include "preferences/AccountPaneLook.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "preferences/PreferencesLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vorn::AccountPaneLook {
namespace {

// Style sheets take a colour as text, with the alpha here as a fraction of three decimals: opaque
// black becomes rgba(0,0,0,1.000).
QString cssColor(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(QString::number(color.alphaF(), 'f', 3));
}

}  // namespace

QLineEdit* field(const QString& placeholder, const QString& identifier) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(placeholder);
  // The placeholder vanishes once something is typed, so assistive tools get the same words as a
  // lasting name.
  field->setAccessibleName(placeholder);
  if (!identifier.isEmpty()) field->setObjectName(identifier);
  field->setFont(VornTypography::system12.font());
  field->setFixedHeight(30);
  // The colours are written into the text now, so a later change of palette does not reach a field
  // already built.
  field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 0.5px solid %3; "
                                      "border-radius: 5px; padding: 0 8px; }")
                           .arg(cssColor(Palette::textPrimary()),
                                cssColor(Palette::withOpacity(Palette::surface(), 0.75)),
                                cssColor(Palette::withOpacity(Palette::border(), 0.24))));
  return field;
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color) {
  // Twice the pixels at a ratio of 2: size 14 gives 28 by 28 pixels that still lay out as 14, and
  // the painter works in those 14-point coordinates.
  QPixmap picture(size * 2, size * 2);
  picture.setDevicePixelRatio(2);
  // A new pixmap's contents are undefined until it is filled.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolImage::draw(painter, name, QRectF(0, 0, size, size), color);
  return picture;
}

QWidget* sectionHeader(const QString& title, const QString& subtitle, QLabel** subtitleLabel) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  QLabel* heading = PreferencesLook::label(title.toUpper(), VornTypography::system11Medium, Palette::textTertiary());
  QFont font = heading->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  heading->setFont(font);
  layout->addWidget(heading);
  QLabel* below = PreferencesLook::label(subtitle, VornTypography::system12, Palette::textSecondary());
  layout->addWidget(below);
  // The label now belongs to `box`, so the pointer handed out is valid just as long as the header
  // lives.
  if (subtitleLabel) *subtitleLabel = below;
  return box;
}

QVBoxLayout* sectionColumn(QWidget* section) {
  // Constructing the layout on `section` installs it there, and a widget takes one layout, so call
  // this once per section.
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  return layout;
}

}  // namespace vorn::AccountPaneLook
