/*
 * Gives the parts Qt draws itself the colours of the library's Palette. The application-wide half
 * builds a QPalette and installs it with the Fusion style; the scroll bar half works bar by bar
 * through a style sheet, whose rules are generated for the bar's orientation.
 */
#include "design/foundation/DarkLook.h"

#include "design/tokens/Palette.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolTip>

namespace vorn::VornFoundation {

// setColor() without a group fills the active, inactive and disabled groups alike. The disabled
// overrides therefore have to come last, or the general colours would overwrite them.
QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, Palette::background());
  palette.setColor(QPalette::WindowText, Palette::textPrimary());
  palette.setColor(QPalette::Base, Palette::backgroundDeep());
  palette.setColor(QPalette::AlternateBase, Palette::surface());
  palette.setColor(QPalette::ToolTipBase, Palette::surfaceHighlight());
  palette.setColor(QPalette::ToolTipText, Palette::textPrimary());
  palette.setColor(QPalette::PlaceholderText, Palette::textTertiary());
  palette.setColor(QPalette::Text, Palette::textPrimary());
  palette.setColor(QPalette::Button, Palette::surfaceRaised());
  palette.setColor(QPalette::ButtonText, Palette::textPrimary());
  palette.setColor(QPalette::BrightText, Palette::paper());
  palette.setColor(QPalette::Light, Palette::surfaceStrong());
  palette.setColor(QPalette::Midlight, Palette::surfaceHighlight());
  palette.setColor(QPalette::Mid, Palette::border());
  palette.setColor(QPalette::Dark, Palette::backgroundDeep());
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::Highlight, Palette::accent());
  palette.setColor(QPalette::HighlightedText, Palette::onAccent());
  palette.setColor(QPalette::Link, Palette::info());
  palette.setColor(QPalette::LinkVisited, Palette::infoMuted());
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Disabled, role, Palette::textTertiary());
  }
  // A selection in a disabled widget loses the accent and falls back to a neutral surface,
  // matching its dimmed text.
  palette.setColor(QPalette::Disabled, QPalette::Highlight, Palette::surfaceHighlight());
  return palette;
}

void applyDarkLook() {
  // create() returns null when the style is unavailable; the current style then stays and the
  // palette is still applied. QApplication takes ownership of the style.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  const QPalette palette = darkPalette();
  QApplication::setPalette(palette);
  // Tooltips keep a palette of their own, so it is set separately from the application's.
  QToolTip::setPalette(palette);
}

void applyDarkScrollBar(QScrollBar* bar) {
  if (!bar) return;
  const QColor thumb = Palette::withOpacity(Palette::textSecondary(), 0.28);
  const QColor hovered = Palette::withOpacity(Palette::textSecondary(), 0.45);
  // The orientation is read once and only rules for that axis are written, so a bar whose
  // orientation changes later needs another call.
  const bool vertical = bar->orientation() == Qt::Vertical;
  const QString axis = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
  // Both axes share one template: for a vertical bar %4 is "width", %6 "min-height" and %7
  // "height", and for a horizontal one they swap. The minimum of 32px keeps the thumb large enough
  // to grab in very long content, and the zero-sized line parts remove the arrow buttons. The
  // colours are written as HexArgb because the plain colour name would drop their opacity.
  bar->setStyleSheet(
      QStringLiteral("QScrollBar:%3 { background: transparent; %4: 10px; margin: %5; }"
                     "QScrollBar::handle:%3 { background: %1; border-radius: 4px; %6: 32px; }"
                     "QScrollBar::handle:%3:hover { background: %2; }"
                     "QScrollBar::add-line:%3, QScrollBar::sub-line:%3 { %7: 0; }"
                     "QScrollBar::add-page:%3, QScrollBar::sub-page:%3 { background: transparent; }")
          .arg(thumb.name(QColor::HexArgb), hovered.name(QColor::HexArgb), axis,
               vertical ? QStringLiteral("width") : QStringLiteral("height"),
               vertical ? QStringLiteral("2px 2px 2px 0") : QStringLiteral("0 2px 2px 2px"),
               vertical ? QStringLiteral("min-height") : QStringLiteral("min-width"),
               vertical ? QStringLiteral("height") : QStringLiteral("width")));
}

// The style sheet sits on the bars and not on the area, so a bar installed later with
// setVerticalScrollBar() or setHorizontalScrollBar() needs its own call.
void applyDarkScrollBars(QAbstractScrollArea* area) {
  if (!area) return;
  applyDarkScrollBar(area->verticalScrollBar());
  applyDarkScrollBar(area->horizontalScrollBar());
}

// The name is set only here, so bars styled through the other two functions keep the accessible
// name they have.
void styleDarkScrollBar(QScrollBar* bar, const QString& accessibleName) {
  if (!bar) return;
  bar->setAccessibleName(accessibleName);
  applyDarkScrollBar(bar);
}

}  // namespace vorn::VornFoundation
