/*
 * Builds colours from 0 to 1 channel values through srgb(), opaque unless an alpha is given.
 */
#pragma once

#include <QColor>

namespace vorn {

// Named colours of the application's palette (sRGB).
namespace DesignColors {

inline QColor srgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(r, g, b, a); }

inline QColor baseDark() { return srgb(0.094, 0.090, 0.086); }
inline QColor lightText() { return srgb(0.929, 0.910, 0.878); }
inline QColor stickyNoteYellow() { return srgb(0.961, 0.812, 0.267); }
inline QColor warningCrimson() { return srgb(0.639, 0.227, 0.322); }
inline QColor selectionBlue() { return srgb(0.302, 0.616, 1.0); }
inline QColor missingRed() { return srgb(0.843, 0.345, 0.31); }
inline QColor outline() { return srgb(0.094, 0.09, 0.086); }

// Scales the existing alpha instead of replacing it: 0.5 applied to a colour at 0.5 gives 0.25.
// The colour is taken by value, so the caller's stays unchanged.
inline QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

}  // namespace DesignColors
}  // namespace vorn
