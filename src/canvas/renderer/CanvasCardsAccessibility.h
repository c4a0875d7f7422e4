#pragma once

namespace vorn {

// The canvas's cards as assistive technology sees them. The cards are drawn into one widget (the render view), so
// a screen reader would find nothing on the canvas; this gives the render view one element per card, named by the
// card's label (its kind's title and "card" when the label is blank), described by its kind and world position,
// placed at the card's rectangle on screen and selected while the card is. Installed by the render view.
void installCanvasCardsAccessibility();

}  // namespace vorn
