#pragma once

#include "editor/CanvasViewport.h"
#include "editor/CardPresentation.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace vorn {

class CanvasState;

// Turns the canvas's interaction state into one drawing record per card: hover phase, selection, and
// the card's and its media region's screen rectangles following a live drag. A pure function of a
// snapshot; the layer renderer resolves every card each time it pushes the canvas into its layers.
class CanvasCardPresentationResolver {
 public:
  enum class HoverPhase { idle, lifting, lifted };

  struct Input {
    QList<CanvasCard> cards;
    CanvasViewport viewport;
    std::optional<QUuid> hoveredCardID;
    std::optional<QUuid> hoverLiftCompletedCardID;
    std::optional<QUuid> hoverPreviewingCardID;
    QSet<QUuid> selectedCardIDs;  // the marquee preview in place of the committed selection
    QSet<QUuid> committedSelectedCardIDs;
    bool isMarqueeSelectionPreviewing = false;
    QSet<QUuid> draggingCardIDs;
    QSizeF liveDragWorldDelta{0, 0};
    std::optional<QUuid> resizingCardID;
    std::optional<QUuid> editingCardID;
    bool isPanning = false;
    bool isZooming = false;

    friend bool operator==(const Input&, const Input&) = default;
  };

  struct Presentation {
    CanvasCard card;
    bool isHovered = false;
    bool isSelected = false;
    bool isCommittedSelected = false;
    HoverPhase hoverPhase = HoverPhase::idle;
    double visualScale = 1;
    double selectionHoverScale = 1;
    CardMediaOverlayMode mediaOverlayMode = CardMediaOverlayMode::none;
    bool shouldRenderMediaRegion = false;
    bool allowsMediaHitTesting = false;
    QRectF cardScreenRect;
    std::optional<QRectF> mediaScreenRect;
    double mediaViewportZoom = 1;
    QList<QRectF> mediaInteractionFrames;

    friend bool operator==(const Presentation&, const Presentation&) = default;
  };

  CanvasCardPresentationResolver() = delete;

  static Input input(CanvasState& state);
  static QList<Presentation> resolveAll(const Input& input);
  static Presentation resolve(const CanvasCard& card, const Input& input);
};

}  // namespace vorn
