/*
 * Builds the labels, headings, rows and titled groups that give the settings panes one appearance.
 * section() goes through sectionHeading() to label(), which colours its text with setTextColor().
 * Rows and groups are returned without a parent, so the caller must place them in a layout.
 */
#include "preferences/PreferencesLook.h"

#include "design/tokens/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace vorn::PreferencesLook {

QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* result = new QLabel(text, parent);
  result->setFont(role.font());
  setTextColor(result, color);
  // Without this QLabel guesses the format, and text that looks like markup, such as a fetched
  // document title, would be rendered as rich text.
  result->setTextFormat(Qt::PlainText);
  return result;
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
  return label(text, VornTypography::system13Semibold, Palette::textPrimary(), parent);
}

QWidget* settingRow(QLabel* label, QWidget* control) {
  // Copied once; a later change of the label's text does not reach the control.
  control->setAccessibleName(label->text());
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  layout->addStretch(1);
  layout->addWidget(control);
  return row;
}

QWidget* section(const QString& title, QWidget* body) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(sectionHeading(title));
  layout->addWidget(body);
  return box;
}

}  // namespace vorn::PreferencesLook
