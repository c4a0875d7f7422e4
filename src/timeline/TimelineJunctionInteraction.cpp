/*
 * Works out where the cuts between clips can be pressed and what a press there does. junctionHits
 * turns a track's junctions into frames in lane coordinates, and routing then tests a point
 * against that list and names the clip and edge to trim. Both the frames and the clip insets take
 * a transition's reach from bandParts, so the drawn band and the shortened clip bodies agree. The
 * functions keep no state; callers pass in the active key, pinned keys, hover position and
 * selection.
 */
#include "timeline/TimelineJunctionInteraction.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace TimelineJunctionInteraction {
namespace {

// Also the hover distance at which a button appears and the least width of a junction frame with a
// transition.
constexpr double kButtonWidth = 54;
constexpr double kTrimReach = 10;

// Leaves 5 above and below the band, and never goes under 8: a lane of 60 gives 50, a lane of 12
// gives 8.
double bandHeight(double laneHeight) { return std::max(laneHeight - 10, 8.0); }

}  // namespace

std::pair<double, double> bandParts(const TimelineTransition& transition, double pixelsPerSecond) {
  // Even a very short transition or a far zoomed-out lane keeps a band 1 wide. Half a second at
  // 100 pixels per second is 50, which a centred transition splits into 25 and 25.
  const double w = std::max(transition.duration * pixelsPerSecond, 1.0);
  switch (transition.alignment) {
    case TimelineTransitionAlignment::endsOnCut: return {w, 0};
    case TimelineTransitionAlignment::centered: return {w / 2, w / 2};
    case TimelineTransitionAlignment::startsOnCut: return {0, w};
  }
  return {w / 2, w / 2};
}

namespace {

// The smallest rectangle holding both, empty ones included (QRectF::united drops empty ones).
QRectF unionOf(const QRectF& a, const QRectF& b) {
  const double minX = std::min(a.left(), b.left());
  const double minY = std::min(a.top(), b.top());
  const double maxX = std::max(a.right(), b.right());
  const double maxY = std::max(a.bottom(), b.bottom());
  return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace

namespace {

// The id as QUuid writes it without braces, in upper case, at `out`; 36 characters.
void writeUpperCaseID(QChar*& out, const QUuid& id) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const auto hex = [&out](quint32 value, int digits) {
    // Goes from the highest hex digit to the lowest and keeps leading zeros, so each group has a
    // fixed length.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out++ = QChar(kDigits[(value >> shift) & 0xF]);
  };
  hex(id.data1, 8);
  *out++ = u'-';
  hex(id.data2, 4);
  *out++ = u'-';
  hex(id.data3, 4);
  *out++ = u'-';
  // The first two bytes of data4 form the fourth group; the other six form the last.
  hex((quint32(id.data4[0]) << 8) | id.data4[1], 4);
  *out++ = u'-';
  for (int i = 2; i < 8; ++i) hex(id.data4[i], 2);
}

}  // namespace

QString transitionKey(const QUuid& fromClipID, const QUuid& toClipID) {
  // Written in one string: every junction of every lane is keyed whenever the timeline's rows are made.
  constexpr qsizetype kIDLength = 36;
  // The buffer starts uninitialized, so all 73 characters must be written: 36 for each id and one
  // hyphen between. Any change to the format has to change this length too.
  QString key(2 * kIDLength + 1, Qt::Uninitialized);
  QChar* out = key.data();
  writeUpperCaseID(out, fromClipID);
  *out++ = u'-';
  writeUpperCaseID(out, toClipID);
  return key;
}

// With the max edges left out, a point on the shared edge of two touching rectangles belongs to
// just one of them. An empty rectangle holds no point.
bool containsPoint(const QRectF& rect, const QPointF& point) {
  return rect.left() <= point.x() && point.x() < rect.right() && rect.top() <= point.y() && point.y() < rect.bottom();
}

// Centred on the cut and on the band's middle, but at least 38 high. A lane of 30 has a band of
// 20, so the button starts at 5 + 10 - 19 = -4, above the lane's top.
QRectF buttonFrame(double x, double laneHeight) {
  const double h = bandHeight(laneHeight);
  const double b = std::max(laneHeight - 10, 38.0);
  return {x - kButtonWidth / 2, 5 + h / 2 - b / 2, kButtonWidth, b};
}

// Measured from the button's own corner, not the lane's: 10 + 34 + 10 fills the button's width,
// and the height follows the band, centred in the button.
QRectF placeholderFrame(double laneHeight) {
  const double h = bandHeight(laneHeight);
  const double b = std::max(laneHeight - 10, 38.0);
  return {10, (b - h) / 2, 34, h};
}

QRectF bandFrame(const TimelineTransition& transition, double x, double laneHeight, double pixelsPerSecond) {
  const auto [before, after] = bandParts(transition, pixelsPerSecond);
  return {x - before, 5, std::max(before + after, 1.0), bandHeight(laneHeight)};
}

// With a transition, the frame covers the band, a rectangle of at least button size centred on the
// band, and the button on the cut. For a band 20 wide that ends on a cut at 200, these span 180 to
// 200, 163 to 217 and 173 to 227, so the frame runs from 163 to 227.
QRectF junctionFrame(const TimelineTransitionJunction& junction, double x, double laneHeight, double pixelsPerSecond) {
  const QRectF button = buttonFrame(x, laneHeight);
  if (!junction.transition) return button;
  const QRectF band = bandFrame(*junction.transition, x, laneHeight, pixelsPerSecond);
  const double width = std::max(band.width(), kButtonWidth);
  const double height = std::max(std::max(laneHeight - 10, 38.0), band.height());
  const QRectF centred(band.center().x() - width / 2, band.center().y() - height / 2, width, height);
  return unionOf(unionOf(band, centred), button);
}

QList<JunctionHit> junctionHits(const Track& track, const XForTime& xForTime, const std::optional<QString>& activeKey,
                                const QSet<QString>& pinnedKeys, double laneHeight, double pixelsPerSecond,
                                double hoverX) {
  if (track.type == Track::TrackType::text || !(laneHeight > 0)) return {};
  QList<JunctionHit> hits;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    const double x = xForTime(junction.time);
    const QString key = transitionKey(junction.fromClipID, junction.toClipID);
    // A cut is listed if it has a transition, is the active one, is pinned, or lies within 54 of
    // the pointer. A NaN hoverX is near no cut.
    const bool shown = junction.transition.has_value() || (activeKey && *activeKey == key) ||
                       std::abs(hoverX - x) <= kButtonWidth || pinnedKeys.contains(key);
    if (!shown) continue;
    hits.append({junction, x, junctionFrame(junction, x, laneHeight, pixelsPerSecond)});
  }
  return hits;
}

// Where frames overlap, the first hit in the list wins, so the order from junctionHits matters. A
// press inside a frame but more than 10 from the cut returns a routing with no trim clip or edge.
std::optional<Routing> routing(const QPointF& point, const QList<JunctionHit>& hits,
                               const QSet<QUuid>& selectedClipIDs) {
  for (const JunctionHit& hit : hits) {
    if (!containsPoint(hit.frame, point)) continue;
    Routing result{hit.junction.fromClipID, hit.junction.toClipID, hit.junctionX, std::nullopt, std::nullopt};
    if (std::abs(point.x() - hit.junctionX) <= kTrimReach) {
      const bool fromSelected = selectedClipIDs.contains(result.fromClipID);
      const bool toSelected = selectedClipIDs.contains(result.toClipID);
      bool trimFirst;
      // If just one of the two clips is selected, it is trimmed whichever side was pressed.
      // Otherwise the side decides: with a cut at 200, a press at 195 trims the first clip's right
      // edge, and one at exactly 200 trims the second clip's left edge.
      if (fromSelected != toSelected) {
        trimFirst = fromSelected;
      } else {
        trimFirst = point.x() < hit.junctionX;
      }
      result.trimClipID = trimFirst ? result.fromClipID : result.toClipID;
      result.trimEdge = trimFirst ? ClipTrimEdge::right : ClipTrimEdge::left;
    }
    return result;
  }
  return std::nullopt;
}

}  // namespace TimelineJunctionInteraction

QHash<QUuid, TimelineTransitionClipTrimInsets> TimelineTransitionClipTrimInsets::insetsByClip(
    const QList<TimelineTransitionJunction>& junctions, const TimelineJunctionInteraction::XForTime& /*xForTime*/,
    double pixelsPerSecond) {
  QHash<QUuid, TimelineTransitionClipTrimInsets> insets;
  for (const TimelineTransitionJunction& junction : junctions) {
    if (!junction.transition) continue;
    const auto [before, after] = TimelineJunctionInteraction::bandParts(*junction.transition, pixelsPerSecond);
    // The max keeps the widest reach if a clip appears on the same side of several junctions. The
    // test for more than zero avoids adding entries for clips the band doesn't touch.
    if (before > 0) insets[junction.fromClipID].right = std::max(insets[junction.fromClipID].right, before);
    if (after > 0) insets[junction.toClipID].left = std::max(insets[junction.toClipID].left, after);
  }
  return insets;
}

QRectF TimelineTransitionClipTrimInsets::bodyRect(const QRectF& clipRect, const QUuid& clipID,
                                                  const QHash<QUuid, TimelineTransitionClipTrimInsets>& insets) {
  const auto it = insets.find(clipID);
  if (it == insets.end()) return clipRect;
  // The left inset is served first and the right gets at most what remains, so the body's width
  // can't go negative. For a clip 40 wide with insets 30 and 25, the right is cut to 10 and the
  // body has zero width.
  const double l = std::min(clipRect.width(), std::max(it->left, 0.0));
  const double rest = clipRect.width() - l;
  const double r = std::clamp(it->right, 0.0, std::max(rest, 0.0));
  return {clipRect.left() + l, clipRect.top(), rest - r, clipRect.height()};
}

}  // namespace vorn
