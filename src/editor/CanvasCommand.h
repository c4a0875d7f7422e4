#pragma once

#include "model/WorldGeometry.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

class CanvasState;

// Key under which consecutive canvas commands join one undo step.
struct CanvasCoalesceKey {
  enum class Kind { moveCards, resizeCard };

  Kind kind = Kind::moveCards;
  QUuid cardID;  // resizeCard only

  static CanvasCoalesceKey moveCards() { return {Kind::moveCards, {}}; }
  static CanvasCoalesceKey resizeCard(const QUuid& id) { return {Kind::resizeCard, id}; }

  // "moveCards", or "resizeCard(<id>)".
  QString logText() const;

  friend bool operator==(const CanvasCoalesceKey& a, const CanvasCoalesceKey& b) {
    return a.kind == b.kind && (a.kind == Kind::moveCards || a.cardID == b.cardID);
  }
};

// The canvas commands share one shape: a label for the log, apply(CanvasState&) returning a receipt,
// and revert(CanvasState&, receipt) that puts the geometry back (undo itself restores the editor's
// project snapshots; revert is there for callers that need to put a command back by hand).

// Moves cards to absolute centres.
struct MoveCardsCommand {
  struct Receipt {
    QHash<QUuid, WorldPoint> priorPositions;
  };

  QHash<QUuid, WorldPoint> targets;
  QHash<QUuid, WorldPoint> priors;

  static constexpr const char* kLabel = "Move";
  QString label() const { return QString::fromLatin1(kLabel); }
  Receipt apply(CanvasState& state) const;
  static void revert(CanvasState& state, const Receipt& receipt);
};

// Sets one card's size, then its centre.
struct ResizeCardCommand {
  struct Receipt {
    WorldSize priorSize;
    WorldPoint priorPosition;
  };

  QUuid cardID;
  WorldSize newSize;
  WorldPoint newPosition;
  WorldSize priorSize;
  WorldPoint priorPosition;

  static constexpr const char* kLabel = "Resize";
  QString label() const { return QString::fromLatin1(kLabel); }
  Receipt apply(CanvasState& state) const;
  void revert(CanvasState& state, const Receipt& receipt) const;
};

}  // namespace vorn
