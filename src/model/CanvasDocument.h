#pragma once

#include "model/CanvasCard.h"
#include "model/CanvasPlanningArrow.h"
#include "model/CanvasRegionBoard.h"
#include "model/DoodleStroke.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"

#include <QList>

#include <optional>

namespace vorn {

// The view of the canvas when the document was last written: a world point p shows at
// (offsetX + zoom × p.x, offsetY + zoom × p.y).
struct SavedViewport {
  double offsetX = 0;
  double offsetY = 0;
  double zoom = 1;

  static SavedViewport fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const SavedViewport&, const SavedViewport&) = default;
};

// The persisted half of a project's canvas: cards (later ones lie above earlier ones), doodles, region
// boards, planning arrows and the last view.
struct CanvasDocument {
  QList<CanvasCard> cards;
  std::optional<SavedViewport> savedViewport;
  QList<DoodleStroke> strokes;
  QList<CanvasRegionBoard> regionBoards;
  QList<CanvasPlanningArrow> planningArrows;

  static CanvasDocument fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CanvasDocument&, const CanvasDocument&) = default;
};

std::size_t qHash(const CanvasDocument& document, std::size_t seed = 0);

}  // namespace vorn
