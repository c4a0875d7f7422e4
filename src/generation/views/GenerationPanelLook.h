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

inline QColor panelGround() { return Palette::srgb(0.118, 0.114, 0.110); }
inline QColor deepestGround() { return Palette::srgb(0.094, 0.090, 0.086); }
inline QColor raisedSurface() { return Palette::srgb(0.145, 0.141, 0.137); }
inline QColor controlFill() { return Palette::srgb(0.176, 0.169, 0.161); }
inline QColor raisedControlFill() { return Palette::srgb(0.231, 0.220, 0.208); }
inline QColor hairline() { return Palette::srgb(0.275, 0.255, 0.239); }
inline QColor faintText() { return Palette::srgb(0.353, 0.329, 0.310); }
inline QColor mutedText() { return Palette::srgb(0.510, 0.478, 0.447); }
inline QColor secondaryText() { return Palette::srgb(0.725, 0.694, 0.655); }
inline QColor primaryText() { return Palette::srgb(0.929, 0.910, 0.878); }
inline QColor violet() { return Palette::srgb(0.706, 0.416, 0.796); }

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
