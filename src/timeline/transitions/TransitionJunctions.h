#pragma once

#include "model/TimelineTransition.h"
#include "model/Track.h"
#include "render/preview/TransitionHandlePlan.h"

#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QPainter;

namespace vorn {

class TimelineState;
class TrackRowServices;

// The buttons that sit on a lane's cuts: a plus pill near an empty cut, a double-arrow mark (titled
// when there is room) over a transition, and an amber badge over a transition whose clips lack the
// footage for a full blend. They only draw; presses reach the lane gesture, which calls activate().
namespace TransitionJunctions {

inline constexpr double kNearDistance = 54;

using AssetDurationLookup = std::function<std::optional<double>(const QUuid& assetID)>;

// The short description the type tiles and the card show.
QString kindDescription(TimelineTransitionKind kind);

struct Button {
  QString stableID;
  bool isSet = false;
  bool isVisible = false;
  bool isSelected = false;
  bool isHovering = false;
  // The junction's hit frame in lane coordinates; the button is that big.
  QRectF hitFrame;
  // Where the mark sits, with the hit frame's top-left as origin.
  QRectF visualFrame;
  QString label;
};

struct LaneFacts {
  double laneHeight = 0;
  double pixelsPerSecond = 100;
  double hoverX = 0;
  std::optional<QString> editingKey;
  QSet<QString> recentlyAttachedKeys;
  // The join the lane's keyboard is on: shown and lit as under the pointer.
  std::optional<QString> keyboardKey;
};

Button button(const TimelineTransitionJunction& junction, double junctionX, const LaneFacts& lane);
// The pill of an empty junction, centred on the visual frame, in the button's own coordinates.
QRectF pillRect(const Button& button);
QString helpText(const Button& button);
QString accessibleName(const Button& button);
// Paints the button at its place in the lane; `appearance` 0 hides it, 1 shows it fully (the
// fade and scale-up run between).
void paintButton(QPainter& painter, const Button& button, double appearance);

// Where the transition's handle footage comes from; none when either clip is gone. Dips blend
// through a colour, so their plan holds the window alone.
std::optional<TransitionHandlePlan> handlePlan(const Track& track, const TimelineTransition& transition,
                                               const AssetDurationLookup& assetDuration);
bool isStarved(const std::optional<TransitionHandleSegment>& segment);
QString warningText(const std::optional<TransitionHandlePlan>& plan);
inline constexpr const char* kBadgeHint = "Transition lacks enough source footage for a full live blend";
// The badge's centre for a junction with this hit frame: inside the frame's top-right corner.
QPointF badgeCentre(const QRectF& hitFrame);
void paintBadge(QPainter& painter, const QPointF& centre);

// Opens the inspector on the junction, adding the default cross dissolve when the cut has none (the timeline
// state's editTransitionAt).
void activate(TimelineState& state, TrackRowServices& services, const QUuid& trackID,
              const TimelineTransitionJunction& junction);

}  // namespace TransitionJunctions
}  // namespace vorn
