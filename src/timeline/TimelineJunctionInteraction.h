#pragma once

#include "model/TimelineTransition.h"
#include "model/Track.h"
#include "model/TrimRules.h"

#include <QHash>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// Geometry of the cuts between adjacent clips of a lane: which cuts show a transition button and
// where, how a press near a cut is routed (trim one of the two clips, or leave it to the button and
// the clip hit test). Lane coordinates: x = (time - scrollOffset) * pixelsPerSecond, y = 0 at the
// lane's top. Rectangles contain their min edges but not their max edges.
namespace TimelineJunctionInteraction {

struct Routing {
  QUuid fromClipID;
  QUuid toClipID;
  double junctionX = 0;
  std::optional<QUuid> trimClipID;
  std::optional<ClipTrimEdge> trimEdge;

  friend bool operator==(const Routing&, const Routing&) = default;
};

struct JunctionHit {
  TimelineTransitionJunction junction;
  double junctionX = 0;
  QRectF frame;
};

using XForTime = std::function<double(double)>;

// "<from id>-<to id>", the key lanes and the inspector compare transitions by.
QString transitionKey(const QUuid& fromClipID, const QUuid& toClipID);

QList<JunctionHit> junctionHits(const Track& track, const XForTime& xForTime, const std::optional<QString>& activeKey,
                                const QSet<QString>& pinnedKeys, double laneHeight, double pixelsPerSecond,
                                double hoverX);
QRectF junctionFrame(const TimelineTransitionJunction& junction, double x, double laneHeight, double pixelsPerSecond);
QRectF buttonFrame(double x, double laneHeight);
QRectF placeholderFrame(double laneHeight);
// (before, after): how far a transition's band reaches either side of its cut, in points.
std::pair<double, double> bandParts(const TimelineTransition& transition, double pixelsPerSecond);
// The transition's band across its cut: its parts before and after the cut follow its alignment.
QRectF bandFrame(const TimelineTransition& transition, double x, double laneHeight, double pixelsPerSecond);
std::optional<Routing> routing(const QPointF& point, const QList<JunctionHit>& hits, const QSet<QUuid>& selectedClipIDs);

// Whether a rectangle holds a point, max edges excluded.
bool containsPoint(const QRectF& rect, const QPointF& point);

}  // namespace TimelineJunctionInteraction

// How many points of a clip's ends lie under transitions.
struct TimelineTransitionClipTrimInsets {
  double left = 0;
  double right = 0;

  static QHash<QUuid, TimelineTransitionClipTrimInsets> insetsByClip(
      const QList<TimelineTransitionJunction>& junctions, const TimelineJunctionInteraction::XForTime& xForTime,
      double pixelsPerSecond);
  // The clip's visible body once the parts under transitions are taken away.
  static QRectF bodyRect(const QRectF& clipRect, const QUuid& clipID,
                         const QHash<QUuid, TimelineTransitionClipTrimInsets>& insets);
};

}  // namespace vorn
