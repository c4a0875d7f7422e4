#pragma once

#include <QSet>
#include <QUuid>

namespace vorn {

class CanvasCARenderView;

// The canvas's cards as assistive technology sees them. The cards are drawn into one widget (the render view), so
// a screen reader would find nothing on the canvas; this gives the render view one element per card, named by the
// card's label (its kind's title and "card" when the label is blank), described by its kind and world position,
// placed at the card's rectangle on screen and selected while the card is. Installed by the render view.
void installCanvasCardsAccessibility();

// Tells assistive technology that the canvas's cards changed (added, removed or restacked), so that a screen reader
// reads them again. The element of a card lives as long as the card: one that left the canvas goes once the change is
// through, never while a change takes a card out and puts it back. Nothing is sent while no assistive technology
// listens.
void announceCanvasCards(CanvasCARenderView* view);

// Tells assistive technology what a change of the canvas's selection did, as the timeline's lanes tell their clips:
// each card that came into the selection or left it says so, and while the render view has the keyboard the focus
// follows the one selected card (the card the arrows reached, or one pasted), or comes back to the canvas itself
// when the keyboard's card is no longer alone in the selection. `before` is the selection last told. Nothing is
// sent while no assistive technology listens.
void announceCanvasSelection(CanvasCARenderView* view, const QSet<QUuid>& before);
// Tells the card the keyboard is on, if any, once the render view has the focus: after the view's own focus, so that
// the card is what a screen reader says last, as when the arrows move.
void announceCanvasKeyboardCard(CanvasCARenderView* view);

}  // namespace vorn
