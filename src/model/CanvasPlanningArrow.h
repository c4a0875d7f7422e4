#pragma once

#include "model/JsonCoding.h"
#include "model/WorldGeometry.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace vorn {

// The card or region board that an arrow end is attached to.
struct CanvasPlanningAnchorTarget {
  enum class Kind { card, region };

  Kind kind = Kind::card;
  QUuid id;

  static CanvasPlanningAnchorTarget card(const QUuid& cardID) { return {Kind::card, cardID}; }
  static CanvasPlanningAnchorTarget region(const QUuid& boardID) { return {Kind::region, boardID}; }

  static CanvasPlanningAnchorTarget fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  friend bool operator==(const CanvasPlanningAnchorTarget&, const CanvasPlanningAnchorTarget&) = default;
};

// Edge of a card that older documents attached arrow ends to; read only, never written.
enum class CanvasPlanningCardEdge { top, right, bottom, left };

QString toStoredText(CanvasPlanningCardEdge edge);
std::optional<CanvasPlanningCardEdge> canvasPlanningCardEdgeFromStoredText(QStringView text);

// The legacy form of an attached arrow end, turned into an anchor when read.
struct CanvasPlanningArrowAttachment {
  QUuid cardID;
  CanvasPlanningCardEdge edge = CanvasPlanningCardEdge::top;
  // Place along the edge: 0 at its left or top end, 1 at its right or bottom end.
  double position = 0;

  static CanvasPlanningArrowAttachment fromJson(const JsonObjectReader& reader);
  // Only for tools that make older documents; the project writes anchors.
  void toJson(JsonObjectWriter& writer) const;

  friend bool operator==(const CanvasPlanningArrowAttachment&, const CanvasPlanningArrowAttachment&) = default;
};

// Where an arrow end is fixed: a target and a place in its rectangle as fractions from the top-left corner.
struct CanvasPlanningArrowAnchor {
  CanvasPlanningAnchorTarget target;
  double nx = 0;
  double ny = 0;

  static CanvasPlanningArrowAnchor fromLegacyAttachment(const CanvasPlanningArrowAttachment& attachment);

  static CanvasPlanningArrowAnchor fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CanvasPlanningArrowAnchor&, const CanvasPlanningArrowAnchor&) = default;
};

// A straight or quadratic planning arrow. start and end always hold the ends' world positions, also for
// attached ends; the anchors record in addition what each end is fixed to.
struct CanvasPlanningArrow {
  QUuid id;
  WorldPoint start;
  WorldPoint end;
  std::optional<WorldPoint> control;
  std::optional<CanvasPlanningArrowAnchor> startAnchor;
  std::optional<CanvasPlanningArrowAnchor> endAnchor;

  // The point of the path at t, with t clamped to 0…1.
  WorldPoint pointAt(double t) const;

  // Reads "startAttachment"/"endAttachment" of older documents as anchors when the anchor is absent.
  static CanvasPlanningArrow fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const CanvasPlanningArrow&, const CanvasPlanningArrow&) = default;
};

template <>
struct JsonEnumTraits<CanvasPlanningCardEdge> {
  static constexpr const char* typeName = "CanvasPlanningCardEdge";
  static std::optional<CanvasPlanningCardEdge> fromText(QStringView text) {
    return canvasPlanningCardEdgeFromStoredText(text);
  }
  static QString toText(CanvasPlanningCardEdge edge) { return toStoredText(edge); }
};

inline std::size_t qHash(const CanvasPlanningAnchorTarget& target, std::size_t seed = 0) {
  return qHashMulti(seed, static_cast<int>(target.kind), target.id);
}

}  // namespace vorn
