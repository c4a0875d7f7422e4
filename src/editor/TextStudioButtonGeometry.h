#pragma once

#include <QFont>
#include <QRectF>

#include <optional>

namespace vorn {

// The face of the button's label: the system face, semibold, 11 points high as the design system counts points
// (logical pixels, whatever the screen's dots per inch).
QFont textStudioButtonFont();

// The width of "Open in Text Studio" in that face, rounded up to a whole point; measured once per process.
double textStudioButtonLabelWidth();

// Where a click hits the "Open in Text Studio" button of a text card occupying `cardRect` (screen points): the
// button, `labelWidth` + 39 wide and 26 high, 10 in from the card's bottom-right corner, grown by 4 on every side.
// None for a card narrower than 190 or lower than 120. The canvas hit test and the button's layer both use it.
std::optional<QRectF> textStudioButtonHitFrame(const QRectF& cardRect, double labelWidth);
std::optional<QRectF> textStudioButtonHitFrame(const QRectF& cardRect);

}  // namespace vorn
