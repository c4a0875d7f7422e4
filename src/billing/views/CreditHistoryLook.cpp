/*
 * Supplies the colours and plain labels that the credits history draws with, so that its views ask
 * for a tone by its role. The tone functions pass on the palette's own references, and toneColor
 * maps a row's tone onto them. label() builds a QLabel and sends its colour through setLabelColor,
 * which can also recolour a label later.
 */
#include "billing/views/CreditHistoryLook.h"

#include "design/tokens/Palette.h"

namespace vorn::credit_history_look {

// The history's tones by what they are for; several are palette members whose names say otherwise.
const QColor& primaryText() { return Palette::textPrimary(); }
const QColor& secondaryText() { return Palette::textTertiary(); }
const QColor& mutedText() { return Palette::textSecondary(); }
const QColor& border() { return Palette::border(); }
const QColor& darkSurface() { return Palette::surfaceRaised(); }
const QColor& panelSurface() { return Palette::background(); }
const QColor& raisedSurface() { return Palette::surface(); }
const QColor& red() { return Palette::danger(); }

const QColor& toneColor(CreditHistoryTone tone) {
  switch (tone) {
    case CreditHistoryTone::amber:
      return Palette::warning();
    case CreditHistoryTone::green:
      return Palette::success();
    case CreditHistoryTone::red:
      return Palette::danger();
    case CreditHistoryTone::muted:
      return mutedText();
  }
  // Reached only when the value matches no case above, so a tone without a case draws muted.
  return mutedText();
}

void setLabelColor(QLabel* label, const QColor& color) {
  // Starts from the label's current palette, so roles other than these two keep their colours.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* made = new QLabel(text, parent);
  made->setFont(font);
  made->setAutoFillBackground(false);
  // Plain text stops Qt from guessing at rich text, so markup characters show as typed.
  made->setTextFormat(Qt::PlainText);
  setLabelColor(made, color);
  return made;
}

}  // namespace vorn::credit_history_look
