#pragma once

#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace vorn {

// The colours and small helpers the generation panel and its popups draw with, in one place for the panel's views.
namespace GenerationPanelLook {

inline QColor panelGround() { return Palette::background(); }
inline QColor deepestGround() { return Palette::backgroundDeep(); }
inline QColor raisedSurface() { return Palette::surface(); }
inline QColor controlFill() { return Palette::surfaceRaised(); }
inline QColor raisedControlFill() { return Palette::surfaceHighlight(); }
inline QColor hairline() { return Palette::border(); }
inline QColor faintText() { return Palette::textQuaternary(); }
inline QColor mutedText() { return Palette::textTertiary(); }
inline QColor secondaryText() { return Palette::textSecondary(); }
inline QColor primaryText() { return Palette::textPrimary(); }
inline QColor violet() { return Palette::tintViolet(); }

// A role of the system face.
constexpr VornTypography::Role systemRole(double size, VornTypography::Weight weight,
                                          VornTypography::TextStyle relativeTo) {
  return {VornTypography::Family::system, size, weight, relativeTo, false, false};
}

void setTextColor(QWidget* widget, const QColor& color);
QLabel* makeLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent);
// A symbol drawn into a pixmap `side` points square (at twice the pixels).
QPixmap symbolPixmap(const QString& name, double side, const QColor& color);
// A full-width line `opacity` of the hairline colour.
QWidget* makeHairline(QWidget* parent, double opacity);

}  // namespace GenerationPanelLook

}  // namespace vorn
