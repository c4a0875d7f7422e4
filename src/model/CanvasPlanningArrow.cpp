/*
 * Reads, writes, hashes and evaluates planning arrows, whose ends may be fixed to a card or a
 * region board. Reading accepts two forms of a fixed end: the anchor, and the older attachment of
 * a card edge and a position, which is converted to an anchor at once. Writing an arrow puts out
 * anchors only, so an older document's arrows change form when they are saved again. The stored
 * world positions are taken as they are and not worked out from the anchors.
 */
#include "model/CanvasPlanningArrow.h"

#include <array>

namespace vorn {

namespace {
// The text lookup below searches this list, so an edge left out of it could be written but not
// read back.
constexpr std::array<CanvasPlanningCardEdge, 4> kAllEdges = {CanvasPlanningCardEdge::top, CanvasPlanningCardEdge::right,
                                                             CanvasPlanningCardEdge::bottom,
                                                             CanvasPlanningCardEdge::left};
}  // namespace

QString toStoredText(CanvasPlanningCardEdge edge) {
  switch (edge) {
    case CanvasPlanningCardEdge::top:
      return QStringLiteral("top");
    case CanvasPlanningCardEdge::right:
      return QStringLiteral("right");
    case CanvasPlanningCardEdge::bottom:
      return QStringLiteral("bottom");
    case CanvasPlanningCardEdge::left:
      return QStringLiteral("left");
  }
  // Reached only by a value outside the four enumerators; it gives the function a result on every
  // path.
  return QStringLiteral("top");
}

// Compares with what toStoredText writes, so the two directions share one set of words. Unknown
// text gives none.
std::optional<CanvasPlanningCardEdge> canvasPlanningCardEdgeFromStoredText(QStringView text) {
  for (CanvasPlanningCardEdge edge : kAllEdges) {
    if (text == toStoredText(edge)) return edge;
  }
  return std::nullopt;
}

// Turns an edge and a place along it into fractions of the card's rectangle. The right edge at
// 0.25 becomes nx 1, ny 0.25; the bottom edge at 1.5 is first limited to 1 and becomes nx 1, ny 1,
// the bottom-right corner.
CanvasPlanningArrowAnchor CanvasPlanningArrowAnchor::fromLegacyAttachment(
    const CanvasPlanningArrowAttachment& attachment) {
  double p = attachment.position;
  if (p <= 0) {
    p = 0;
  } else if (p > 1) {
    p = 1;
  }
  // A NaN position passes both tests above; it stays NaN, as nothing else here repairs values.
  CanvasPlanningArrowAnchor anchor{CanvasPlanningAnchorTarget::card(attachment.cardID), 0, 0};
  // Top and bottom run left to right, so the position becomes nx and the edge fixes ny; for left
  // and right it is the other way round.
  switch (attachment.edge) {
    case CanvasPlanningCardEdge::top:
      anchor.nx = p;
      anchor.ny = 0;
      break;
    case CanvasPlanningCardEdge::right:
      anchor.nx = 1;
      anchor.ny = p;
      break;
    case CanvasPlanningCardEdge::bottom:
      anchor.nx = p;
      anchor.ny = 1;
      break;
    case CanvasPlanningCardEdge::left:
      anchor.nx = 0;
      anchor.ny = p;
      break;
  }
  return anchor;
}

// Without a control point this is linear interpolation, otherwise a quadratic Bézier curve. From
// (0, 0) to (10, 0) with control (5, 10), t 0.5 gives (5, 5): the curve is pulled towards the
// control point but does not reach it. A NaN t passes both limits and gives a NaN point.
WorldPoint CanvasPlanningArrow::pointAt(double t) const {
  if (t <= 0) {
    t = 0;
  } else if (t > 1) {
    t = 1;
  }
  if (!control) {
    return {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t};
  }
  const double u = 1 - t;
  const WorldPoint c = *control;
  return {u * u * start.x + 2 * u * t * c.x + t * t * end.x, u * u * start.y + 2 * u * t * c.y + t * t * end.y};
}

// The single key tells what the id refers to. Whether such a card or board exists is not checked
// here.
CanvasPlanningAnchorTarget CanvasPlanningAnchorTarget::fromJson(const JsonObjectReader& reader) {
  const QString name = reader.singleCase({"card", "region"});
  const QUuid id = reader.casePayload<QUuid>(name);
  return name == QLatin1StringView("card") ? card(id) : region(id);
}

void CanvasPlanningAnchorTarget::toJson(JsonObjectWriter& writer) const {
  writer.putCase(kind == Kind::card ? "card" : "region", id);
}

CanvasPlanningArrowAttachment CanvasPlanningArrowAttachment::fromJson(const JsonObjectReader& reader) {
  CanvasPlanningArrowAttachment attachment;
  attachment.cardID = reader.get<QUuid>("cardID");
  attachment.edge = reader.get<CanvasPlanningCardEdge>("edge");
  attachment.position = reader.get<double>("position");
  return attachment;
}

void CanvasPlanningArrowAttachment::toJson(JsonObjectWriter& writer) const {
  writer.put("cardID", cardID);
  writer.put("edge", edge);
  writer.put("position", position);
}

// Unlike a converted attachment, nx and ny are taken as stored, without being limited to 0…1.
CanvasPlanningArrowAnchor CanvasPlanningArrowAnchor::fromJson(const JsonObjectReader& reader) {
  CanvasPlanningArrowAnchor anchor;
  anchor.target = reader.get<CanvasPlanningAnchorTarget>("target");
  anchor.nx = reader.get<double>("nx");
  anchor.ny = reader.get<double>("ny");
  return anchor;
}

void CanvasPlanningArrowAnchor::toJson(JsonObjectWriter& writer) const {
  writer.put("target", target);
  writer.put("nx", nx);
  writer.put("ny", ny);
}

namespace {

// The anchor wins when both forms are there, and the attachment is then not even looked at. None
// means the end is free.
std::optional<CanvasPlanningArrowAnchor> readEnd(const JsonObjectReader& reader, const char* anchorKey,
                                                 const char* attachmentKey) {
  if (auto anchor = reader.getOptional<CanvasPlanningArrowAnchor>(anchorKey)) return anchor;
  if (auto attachment = reader.getOptional<CanvasPlanningArrowAttachment>(attachmentKey)) {
    return CanvasPlanningArrowAnchor::fromLegacyAttachment(*attachment);
  }
  return std::nullopt;
}

}  // namespace

CanvasPlanningArrow CanvasPlanningArrow::fromJson(const JsonObjectReader& reader) {
  CanvasPlanningArrow arrow;
  arrow.id = reader.get<QUuid>("id");
  arrow.start = reader.get<WorldPoint>("start");
  arrow.end = reader.get<WorldPoint>("end");
  arrow.control = reader.getOptional<WorldPoint>("control");
  arrow.startAnchor = readEnd(reader, "startAnchor", "startAttachment");
  arrow.endAnchor = readEnd(reader, "endAnchor", "endAttachment");
  return arrow;
}

void CanvasPlanningArrow::toJson(JsonObjectWriter& writer) const {
  writer.put("id", id);
  writer.put("start", start);
  writer.put("end", end);
  writer.putIfPresent("control", control);
  writer.putIfPresent("startAnchor", startAnchor);
  writer.putIfPresent("endAnchor", endAnchor);
}

// The target has no hash method of its own, so its parts are added here. The kind keeps a card and
// a region with the same id apart.
void CanvasPlanningArrowAnchor::hash(Hasher& hasher) const {
  hasher.addCount(static_cast<qsizetype>(target.kind));
  hasher.addUuid(target.id);
  hasher.addDouble(nx);
  hasher.addDouble(ny);
}

// Covers the same six fields that the defaulted equality compares; a field added to the arrow must
// be added here by hand.
void CanvasPlanningArrow::hash(Hasher& hasher) const {
  hasher.addUuid(id);
  start.hash(hasher);
  end.hash(hasher);
  hasher.addOptional(control, [&](const WorldPoint& point) { point.hash(hasher); });
  hasher.addOptional(startAnchor, [&](const CanvasPlanningArrowAnchor& anchor) { anchor.hash(hasher); });
  hasher.addOptional(endAnchor, [&](const CanvasPlanningArrowAnchor& anchor) { anchor.hash(hasher); });
}

}  // namespace vorn
