#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace vorn::VornFoundation {

// The state a boxed text input derives for its border; never stored.
enum class FieldState { idle, hovered, focused, error };

// Which fill an input wears: the search and numeric fields share one, the multi-line editor has two tones.
enum class FieldFill { searchOrNumeric, editorStandard, editorRecessed };

// The shared look of the boxed text inputs: a rounded box (radius 8) with a soft fill and a 1-point border drawn
// inside its edge, coloured by the field state. An input may answer clicks over a taller hit area than the box it
// draws (fieldBoxRect centres the drawn box in it).
namespace FieldChrome {
inline constexpr double kCornerRadius = 8.0;
inline constexpr double kBorderWidth = 1.0;
// Opacity of the whole input while disabled.
inline constexpr double kDisabledOpacity = 0.56;
// Length of a border change, fixed whatever the effects intensity.
inline constexpr double kBorderAnimationSeconds = 0.2;

QColor fillColor(FieldFill fill);
QColor borderColor(FieldState state);
// The drawn box of `visualHeight`, vertically centred in the hit rectangle.
QRectF fieldBoxRect(const QRectF& hitRect, double visualHeight);
// Paints the fill of the box (behind the content).
void paintFill(QPainter& painter, const QRectF& box, FieldFill fill);
// Paints the border of the box in `color` (over the content).
void paintBorder(QPainter& painter, const QRectF& box, const QColor& color);
// Mixes two border colours, component by component, for the border's animation.
QColor mixColors(const QColor& from, const QColor& to, double progress);
}  // namespace FieldChrome

}  // namespace vorn::VornFoundation
