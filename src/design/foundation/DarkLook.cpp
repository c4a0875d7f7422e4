#include "design/foundation/DarkLook.h"

#include "design/tokens/Palette.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QStyleFactory>
#include <QToolTip>

namespace vorn::VornFoundation {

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
  palette.setColor(QPalette::Disabled, QPalette::Highlight, Palette::surfaceHighlight());
  return palette;
}

void applyDarkLook() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  const QPalette palette = darkPalette();
  QApplication::setPalette(palette);
  QToolTip::setPalette(palette);
}

void applyDarkScrollBar(QScrollBar* bar) {
  if (!bar) return;
  const QString thumb = Palette::withOpacity(Palette::textSecondary(), 0.28).name(QColor::HexArgb);
  const QString hovered = Palette::withOpacity(Palette::textSecondary(), 0.45).name(QColor::HexArgb);
  bar->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
                     "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }"
                     "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 32px; }"
                     "QScrollBar::handle:hover { background: %2; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                     "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
          .arg(thumb, hovered));
}

void applyDarkScrollBars(QAbstractScrollArea* area) {
  if (!area) return;
  applyDarkScrollBar(area->verticalScrollBar());
  applyDarkScrollBar(area->horizontalScrollBar());
}

}  // namespace vorn::VornFoundation
