#pragma once

#include "billing/CreditHistory.h"

#include <QColor>
#include <QFont>
#include <QLabel>

namespace vorn::credit_history_look {

// The palette tones and fonts the credits history draws with, named as the history uses them.
const QColor& primaryText();
const QColor& secondaryText();
const QColor& mutedText();
const QColor& border();
const QColor& darkSurface();
const QColor& panelSurface();
const QColor& raisedSurface();
const QColor& red();
const QColor& toneColor(CreditHistoryTone tone);

// A label in `font` and `color` that draws no background.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
void setLabelColor(QLabel* label, const QColor& color);

}  // namespace vorn::credit_history_look
