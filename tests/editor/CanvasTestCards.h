#pragma once

#include "model/CanvasCard.h"

#include <QUuid>

namespace vorn::canvastest {

inline CanvasCard makeCard(double x, double y, double width = 100, double height = 80,
                           CardKind kind = CardKind::image) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.worldPosition = WorldPoint{x, y};
  card.worldSize = WorldSize{width, height};
  card.kind = kind;
  card.label = QStringLiteral("Card");
  return card;
}

}  // namespace vorn::canvastest
