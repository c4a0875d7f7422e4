#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace vorn {

// Phases of a hovered card's presentation in the interaction store.
enum class HoverPhase { entering, lifted, dwelling };

// The handle that drives a card resize.
enum class ResizeEdge { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// When a media card shows its playback controls.
enum class CardMediaOverlayMode { none, controlsOnlyAfterLift, controlsOnly };

// What the user is doing with one card.
struct CardInteraction {
  enum class Kind { hovered, dragging, resizing, idle, editingText };

  Kind kind = Kind::idle;
  HoverPhase hoverPhase = HoverPhase::entering;  // hovered only
  QSizeF translation;                            // dragging only
  ResizeEdge edge = ResizeEdge::bottomRight;     // resizing only
  QSizeF resizeDelta;                            // resizing only

  friend bool operator==(const CardInteraction& a, const CardInteraction& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::hovered:
        return a.hoverPhase == b.hoverPhase;
      case Kind::dragging:
        return a.translation == b.translation;
      case Kind::resizing:
        return a.edge == b.edge && a.resizeDelta == b.resizeDelta;
      case Kind::idle:
      case Kind::editingText:
        return true;
    }
    return true;
  }
};

// Everything needed to draw one card, as cached per card id by the interaction store. The store only
// drops entries; whoever draws fills them.
struct CardPresentation {
  QUuid cardID;
  CardInteraction interaction;
  bool isSelected = false;
  bool isInMarqueePreview = false;
  double visualScale = 1;
  double selectionHoverScale = 1;
  CardMediaOverlayMode mediaOverlayMode = CardMediaOverlayMode::none;
  bool shouldShowResizeHandles = false;
  bool shouldShowHoverChrome = false;
  bool shouldRenderMediaRegion = false;
  bool allowsMediaHitTesting = false;
  QRectF cardScreenRect;
  std::optional<QRectF> mediaScreenRect;
  QList<QRectF> mediaInteractionFrames;

  friend bool operator==(const CardPresentation&, const CardPresentation&) = default;
};

}  // namespace vorn
