#pragma once

#include "design/tokens/Typography.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vorn::PreferencesLook {

// Text of the settings panes: one label in a typography role and a palette colour.
QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent = nullptr);
// Gives a label of the panes another colour.
void setTextColor(QLabel* label, const QColor& color);
// The heading of a group of settings.
QLabel* sectionHeading(const QString& text, QWidget* parent = nullptr);
// A settings row: the label, flexible space, then the control, which a screen reader names by the row's label.
QWidget* settingRow(QLabel* label, QWidget* control);
// A titled group of settings: the heading over its body.
QWidget* section(const QString& title, QWidget* body);

}  // namespace vorn::PreferencesLook
