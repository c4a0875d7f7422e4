#include "design/foundation/DarkLook.h"

#include "design/tokens/Palette.h"

#include <QApplication>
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

}  // namespace vorn::VornFoundation
