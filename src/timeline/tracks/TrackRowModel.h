#pragma once

#include "editor/TimelineEditingRecords.h"
#include "model/Clip.h"
#include "model/Track.h"
#include "timeline/TimelineJunctionInteraction.h"

#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vorn {

class TimelineLayoutState;
class TimelineState;
class TrackRowServices;

// The time range a lane shows; nothing outside it is built or drawn.
struct TrackLaneWindow {
  double renderStart = 0;
  double renderEnd = 0;
  double viewportWidth = 0;
  double pixelsPerSecond = 1;
};

// The span the preview loaders cover: the visible span widened by half of it on each side.
struct TrackPreviewWindow {
  double width = 0;
  double pixelsPerSecond = 1;
  double visibleStart = 0;
  double visibleEnd = 0;
  double preloadStart = 0;
  double preloadEnd = 0;
};

struct TimelineTrimHoverTarget {
  QUuid clipID;
  ClipTrimEdge edge = ClipTrimEdge::left;
  friend bool operator==(const TimelineTrimHoverTarget&, const TimelineTrimHoverTarget&) = default;
};

// One element that exposes a clip or one of its trim handles to assistive technology.
struct ClipAccessibilityElement {
  enum class Role { clip, leftHandle, rightHandle, junction, starvedBadge };
  Role role = Role::clip;
  QUuid clipID;
  QString identifier;
  QString label;
  QString value;
  QRectF frame;
  // The cut of a junction button or badge; its press activates the junction.
  std::optional<TimelineTransitionJunction> junction;
  QString hint;
};

// Pure rules of one track row. All take the values they read, so they can be checked without views.
namespace TrackRowModel {

inline constexpr double kPreviewChunkSeconds = 10;
inline constexpr int kWaveformTargetCount = 2000;

double rowHeight(const Track& track, const TimelineLayoutState& layout);
TrackLaneWindow laneWindow(const TimelineLayoutState& layout, double contentWidth);
TrackPreviewWindow previewWindow(const TimelineLayoutState& layout, double contentWidth);
double laneX(const TimelineLayoutState& layout, double time);

QString idText(const QUuid& id);

// Keys that restart the two loaders whenever what they should load changes.
QString audioPreviewTaskID(const Track& track, const TimelineLayoutState& layout, double contentWidth);
QString videoPreviewTaskID(const Track& track, const TimelineLayoutState& layout, double contentWidth);
double filmstripTier(double pixelsPerSecond);
// The 10-second chunk of a clip under the lane's left edge; huge and non-finite offsets clamp to the
// largest chunk number instead of overflowing.
std::int64_t filmstripChunkIndex(double scrollOffset, double clipStart);
// Changes when a clip's look changes (modifiers, effects, kind, muting, enabling, text).
qint64 previewHash(const Clip& clip);
std::vector<Clip> waveformCandidates(const Track& track, const TimelineLayoutState& layout, double contentWidth);

// What the reveal gate reads about the previews loaded so far.
struct PreviewProgress {
  QSet<QUuid> envelopes;
  QSet<QUuid> frames;
  QSet<QUuid> audioFinished;
  QSet<QUuid> videoFinished;
};
using HasURL = std::function<bool(const Clip&)>;
bool isClipPreviewReady(const Track& track, const Clip& clip, double scrollOffset, double visibleEnd,
                        const PreviewProgress& progress, const HasURL& hasURL);
bool isInitialContentReady(const Track& track, const TimelineLayoutState& layout, double contentWidth,
                           const PreviewProgress& progress, const HasURL& hasURL);

QSet<QString> transitionButtonKeys(const Track& track);
QSet<QUuid> starvedTransitionIDs(const Track& track, TrackRowServices& services);
bool showsEmptyStartCue(const Track& track, const TimelineState& state);
bool isMediaMissing(const Clip& clip, TrackRowServices& services);

std::optional<TimelineTrimHoverTarget> trimTarget(const TimelineState& state, const Track& track,
                                                  std::optional<double> x);

// Live geometry of a clip while a drag is in progress.
std::pair<double, double> displayTiming(const Clip& clip, const QUuid& trackID,
                                        const std::optional<ClipDragState>& drag);
QRectF displayRect(const Clip& clip, const QUuid& trackID, const TimelineState& state, double laneHeight);
std::pair<double, double> displaySourceWindow(const Clip& clip, const std::optional<ClipDragState>& drag);
std::optional<ClipDragState> crossTrackMove(const std::optional<ClipDragState>& drag);

std::vector<ClipAccessibilityElement> clipAccessibilityElements(const Clip& clip, const TimelineLayoutState& layout,
                                                                double laneHeight);

}  // namespace TrackRowModel
}  // namespace vorn
