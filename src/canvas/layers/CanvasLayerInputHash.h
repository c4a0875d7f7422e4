#pragma once

#include "model/CanvasCard.h"
#include "model/Hasher.h"

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <optional>

namespace vorn {

// The fingerprints the canvas layer reconcilers compare to skip a pass whose inputs did not change. They start
// from the hasher seeded once per run (values are only compared within one run), feed numbers by value so that
// +0 and -0 agree, and feed sets and dictionaries in the order of their ids' canonical text form, so that equal
// collections hash alike whatever order the container keeps them in.
namespace canvaslayerhash {

inline Hasher start() { return Hasher::seededForRun(); }

inline void addRect(Hasher& hasher, const QRectF& rect) {
  hasher.addDouble(rect.x());
  hasher.addDouble(rect.y());
  hasher.addDouble(rect.width());
  hasher.addDouble(rect.height());
}

inline void addOptionalUuid(Hasher& hasher, const std::optional<QUuid>& id) {
  hasher.addOptional(id, [&](const QUuid& value) { hasher.addUuid(value); });
}

// Id, world position and world size: what places a card.
inline void addCardPlacement(Hasher& hasher, const CanvasCard& card) {
  hasher.addUuid(card.id);
  hasher.addDouble(card.worldPosition.x);
  hasher.addDouble(card.worldPosition.y);
  hasher.addDouble(card.worldSize.width);
  hasher.addDouble(card.worldSize.height);
}

void addSortedIDs(Hasher& hasher, const QSet<QUuid>& ids);
// Each entry as its key, then its value.
void addSortedScales(Hasher& hasher, const QHash<QUuid, double>& scales);

}  // namespace canvaslayerhash

}  // namespace vorn
