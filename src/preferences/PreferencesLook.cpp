#include "preferences/PreferencesLook.h"

#include "design/tokens/Palette.h"

#include <QLabel>
#include <QPalette>

namespace vorn::PreferencesLook {

QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* result = new QLabel(text, parent);
  result->setFont(role.font());
  QPalette palette = result->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  result->setPalette(palette);
  result->setTextFormat(Qt::PlainText);
  return result;
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
  return label(text, VornTypography::system13Semibold, Palette::textPrimary(), parent);
}

}  // namespace vorn::PreferencesLook
