#pragma once

#include "design/tokens/Typography.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vorn::PreferencesLook {

// Text of the settings panes: one label in a typography role and a palette colour.
QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent = nullptr);
// The heading of a group of settings.
QLabel* sectionHeading(const QString& text, QWidget* parent = nullptr);

}  // namespace vorn::PreferencesLook
