#include "render/plan/RenderPlanBuilder.h"

#include "platform/FrameTime.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace vorn {

namespace {

// Media ticks beyond this are not representable; windows that far out are not valid project times, so
// they are never active.
constexpr double kMaxFrame = 4.0e18;
// Transition windows are quantised as media times at this timescale.
constexpr double kMediaTimescale = 600;
constexpr double kPlaceholderMinimumDuration = 0.001;

// Rounded to the nearest whole number with halves away from zero; nothing when out of range.
std::optional<std::int64_t> roundedWhole(double value) {
  if (!(std::abs(value) <= kMaxFrame)) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(value));
}

// A transition the plan can show on its track, with the end of its outgoing clip.
struct CutTransition {
  TimelineTransition transition;
  double cutTime = 0;
};

struct Window {
  double start = 0;
  double end = 0;
};

std::optional<Window> windowOf(const CutTransition& cut) {
  const double d = cut.transition.duration >= 0 ? cut.transition.duration : 0;
  double start = cut.cutTime;
  switch (cut.transition.alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      start = cut.cutTime - d;
      break;
    case TimelineTransitionAlignment::centered:
      start = cut.cutTime - 0.5 * d;
      break;
    case TimelineTransitionAlignment::startsOnCut:
      break;
  }
  const std::optional<std::int64_t> startTicks = roundedWhole(start * kMediaTimescale);
  const std::optional<std::int64_t> durationTicks = roundedWhole(d * kMediaTimescale);
  if (!startTicks || !durationTicks) return std::nullopt;
  return Window{double(*startTicks) / kMediaTimescale, double(*startTicks + *durationTicks) / kMediaTimescale};
}

QList<CutTransition> cutTransitionsOf(const Track& track, const std::optional<QSet<QUuid>>& renderableTransitionIDs) {
  QList<CutTransition> result;
  if (track.transitions.isEmpty()) return result;
  QSet<QPair<QUuid, QUuid>> junctions;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    junctions.insert({junction.fromClipID, junction.toClipID});
  }
  if (junctions.isEmpty()) return result;
  QHash<QUuid, qsizetype> firstClipWithID;
  for (qsizetype i = track.clips.size() - 1; i >= 0; --i) firstClipWithID[track.clips[i].id] = i;
  for (const TimelineTransition& transition : track.transitions) {
    if (!junctions.contains({transition.fromClipID, transition.toClipID})) continue;
    const auto outgoing = firstClipWithID.constFind(transition.fromClipID);
    if (outgoing == firstClipWithID.constEnd()) continue;
    if (renderableTransitionIDs && !renderableTransitionIDs->contains(transition.id)) continue;
    const Clip& clip = track.clips[*outgoing];
    result.append({transition, clip.startTime + clip.duration});
  }
  return result;
}

// The clip a transition layer carries in place of a timeline clip.
Clip placeholderClip(const TimelineTransition& transition) {
  Clip clip;
  clip.id = transition.id;
  clip.assetID = QUuid();
  clip.kind = ClipKind::media;
  clip.startTime = 0;
  // Also covers a duration that is not a number.
  clip.duration = transition.duration > kPlaceholderMinimumDuration ? transition.duration : kPlaceholderMinimumDuration;
  clip.sourceStartTime = 0;
  clip.sourceDuration = clip.duration;
  clip.audioMuted = false;
  clip.isEnabled = true;
  return clip;
}

bool isStill(const Clip& clip) {
  return clip.kind == ClipKind::text || clip.kind == ClipKind::caption ||
         (clip.kind == ClipKind::media && clip.mediaKind == CardKind::image);
}

// Where a layer goes within its track: adjustments first, then a running transition, or else media
// and then stills.
enum Category { kAdjustment = 0, kTransition = 1, kMedia = 2, kStill = 3, kCategoryCount = 4 };

// A layer of one track that is active over [start, end) of the timeline.
struct PartSpan {
  double start = 0;
  double end = 0;
  int category = 0;
  int order = 0;  // position within its track's category, which is the drawing order
};

// A layer that is shown by the frames [first, end) of the plan.
struct Span {
  std::int64_t first = 0;
  std::int64_t end = 0;
  int track = 0;
  int category = 0;
  int order = 0;
};

}  // namespace

// What one track gives the plan, whatever the rest of the timeline: its layers by category in drawing order, the
// spans they are active over, and the times where what it shows can change.
struct RenderPlanTrackMemo::Part {
  Track track;
  std::vector<RenderLayer> layers[kCategoryCount];
  std::vector<PartSpan> spans;
  std::vector<double> edges;
};

RenderPlanTrackMemo::RenderPlanTrackMemo() = default;
RenderPlanTrackMemo::~RenderPlanTrackMemo() = default;

struct RenderPlanBuilderAccess {
  static RenderPlanTrackMemo::Part makePart(const Track& track,
                                            const std::optional<QSet<QUuid>>& renderableTransitionIDs,
                                            const std::optional<QSet<QUuid>>& renderableClipIDs);
  static auto& parts(RenderPlanTrackMemo& memo) { return memo.m_parts; }
  static auto& transitionIDs(RenderPlanTrackMemo& memo) { return memo.m_transitionIDs; }
  static auto& clipIDs(RenderPlanTrackMemo& memo) { return memo.m_clipIDs; }
  static void count(RenderPlanTrackMemo& memo, int reused, int built) {
    memo.m_reused = reused;
    memo.m_built = built;
  }
};

RenderPlanTrackMemo::Part RenderPlanBuilderAccess::makePart(const Track& track,
                                                            const std::optional<QSet<QUuid>>& renderableTransitionIDs,
                                                            const std::optional<QSet<QUuid>>& renderableClipIDs) {
  RenderPlanTrackMemo::Part part;
  part.track = track;
  auto addSpan = [&](double start, double end, int category, RenderLayer layer) {
    const int order = int(part.layers[category].size());
    part.layers[category].push_back(std::move(layer));
    // A span with a time that is not a number is never active.
    if (!std::isnan(start) && !std::isnan(end)) part.spans.push_back({start, end, category, order});
  };

  part.edges.reserve(std::size_t(2 * track.clips.size()));
  for (const Clip& clip : track.clips) {
    part.edges.push_back(clip.startTime);
    part.edges.push_back(clip.startTime + clip.duration);
  }

  const QList<CutTransition> cuts = cutTransitionsOf(track, renderableTransitionIDs);
  QSet<QUuid> incoming;
  QSet<QUuid> outgoing;
  for (const CutTransition& cut : cuts) {
    incoming.insert(cut.transition.toClipID);
    outgoing.insert(cut.transition.fromClipID);
  }
  QHash<QUuid, qsizetype> clipIndex;
  if (!cuts.isEmpty()) {
    for (qsizetype i = track.clips.size() - 1; i >= 0; --i) clipIndex[track.clips[i].id] = i;
  }
  const auto sideOf = [&](const QUuid& clipID) -> std::optional<RenderTransitionSide> {
    const auto found = clipIndex.constFind(clipID);
    if (found == clipIndex.constEnd()) return std::nullopt;
    return RenderTransitionSide::of(track.clips[*found], incoming.contains(clipID), outgoing.contains(clipID));
  };
  for (const CutTransition& cut : cuts) {
    const std::optional<Window> window = windowOf(cut);
    const TimelineTransition& transition = cut.transition;
    RenderTransitionSpec desc;
    desc.transitionID = transition.id;
    desc.transition = transition;
    desc.cutTime = cut.cutTime;
    desc.usesLiveMainFrame =
        transition.kind == TimelineTransitionKind::dipToBlack || transition.kind == TimelineTransitionKind::dipToWhite;
    desc.renderClipID = transition.id;
    desc.outgoing = sideOf(transition.fromClipID);
    desc.incoming = sideOf(transition.toClipID);
    RenderLayer layer{RenderLayerSource::transition(track.id, std::move(desc)), placeholderClip(transition),
                      RenderGeometry::standard(), false, false};
    if (window) {
      part.edges.push_back(window->start);
      part.edges.push_back(window->end);
      addSpan(window->start, window->end, kTransition, std::move(layer));
    } else {
      part.layers[kTransition].push_back(std::move(layer));  // keeps the order; never active
    }
  }

  for (const Clip& clip : track.clips) {
    if (!clip.isEnabled) continue;
    const double start = clip.startTime;
    const double end = clip.startTime + clip.duration;
    if (clip.kind == ClipKind::adjustment) {
      addSpan(start, end, kAdjustment,
              RenderLayer{RenderLayerSource::adjustment(clip.id), clip, RenderGeometry::standard(), false, false});
      continue;
    }
    const bool still = isStill(clip);
    if (!still && clip.kind != ClipKind::media) continue;
    if (!still && renderableClipIDs && !renderableClipIDs->contains(clip.id)) continue;
    RenderGeometry::Extraction extraction = RenderGeometry::extract(clip);
    Clip layerClip = clip;
    layerClip.modifiers = std::move(extraction.remainingModifiers);
    RenderLayer layer{still ? RenderLayerSource::still(track.id, clip.id) : RenderLayerSource::media(track.id, clip.id),
                      std::move(layerClip), std::move(extraction.geometry), incoming.contains(clip.id),
                      outgoing.contains(clip.id)};
    addSpan(start, end, still ? kStill : kMedia, std::move(layer));
  }
  return part;
}

namespace {

struct PlannedTrack {
  const RenderPlanTrackMemo::Part* part = nullptr;
  std::set<int> active[kCategoryCount];
  int activeCount = 0;
};

}  // namespace

RenderPlan RenderPlanBuilder::build(const Timeline& timeline, const std::optional<QSet<QUuid>>& renderableTransitionIDs,
                                    const std::optional<QSet<QUuid>>& renderableClipIDs, RenderPlanTrackMemo* memo) {
  using Part = RenderPlanTrackMemo::Part;
  RenderPlan plan;
  plan.fps = framesPerSecond(timeline.settings.frameRate);
  plan.renderSize = QSizeF(double(timeline.settings.resolution.width), double(timeline.settings.resolution.height));
  const double fps = plan.fps;
  // The frames that start before the timeline's end, as many as the export writes.
  plan.frameCount = framesShowing(0, timeline.duration(), fps).count();
  if (plan.frameCount < 1) return plan;  // also a duration that is not a number

  // Planned tracks, bottom first: the visible video and text tracks in reverse of their order.
  std::vector<const Track*> tracks;
  for (qsizetype i = timeline.tracks.size() - 1; i >= 0; --i) {
    const Track& track = timeline.tracks[i];
    if (track.isVisible && (track.type == Track::TrackType::video || track.type == Track::TrackType::text)) {
      tracks.push_back(&track);
    }
  }

  // Each track's part, from the memo when the track and the filters are what they were at its last build.
  std::vector<std::shared_ptr<const Part>> parts(tracks.size());
  {
    const bool sameFilters = memo && RenderPlanBuilderAccess::transitionIDs(*memo) == renderableTransitionIDs &&
                             RenderPlanBuilderAccess::clipIDs(*memo) == renderableClipIDs;
    std::vector<std::shared_ptr<const Part>> earlier;
    if (memo && sameFilters) earlier = std::move(RenderPlanBuilderAccess::parts(*memo));
    int reused = 0;
    for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
      const auto found = std::find_if(earlier.begin(), earlier.end(), [&](const std::shared_ptr<const Part>& part) {
        return part && part->track.id == tracks[ti]->id && part->track == *tracks[ti];
      });
      if (found != earlier.end()) {
        parts[ti] = std::move(*found);
        ++reused;
      } else {
        parts[ti] = std::make_shared<const Part>(
            RenderPlanBuilderAccess::makePart(*tracks[ti], renderableTransitionIDs, renderableClipIDs));
      }
    }
    if (memo) {
      RenderPlanBuilderAccess::parts(*memo) = parts;
      RenderPlanBuilderAccess::transitionIDs(*memo) = renderableTransitionIDs;
      RenderPlanBuilderAccess::clipIDs(*memo) = renderableClipIDs;
      RenderPlanBuilderAccess::count(*memo, reused, int(tracks.size()) - reused);
    }
  }

  // Each edge cuts the segments at the first frame that starts at or after it, so that a frame shows a layer
  // exactly when its start lies inside the layer's span (framesShowing), wherever the span's edges fall.
  std::vector<std::int64_t> boundaries{0, plan.frameCount};
  auto addBoundary = [&](double seconds) {
    if (std::isnan(seconds)) return;
    const std::int64_t frame = frameIndexAtOrAfter(seconds, fps);
    if (frame <= plan.frameCount) boundaries.push_back(frame);
  };

  std::vector<PlannedTrack> planned(tracks.size());
  std::vector<Span> spans;
  for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
    const Part& part = *parts[ti];
    planned[ti].part = &part;
    for (const double edge : part.edges) addBoundary(edge);
    for (const PartSpan& span : part.spans) {
      const FrameSpan frames = framesShowing(span.start, span.end, fps);
      if (!frames.isEmpty()) spans.push_back({frames.first, frames.end, int(ti), span.category, span.order});
    }
  }

  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

  // One sweep over the segments' first frames, which only grow: spans enter in start order and leave in
  // end order, so each segment costs only the layers it holds. No span's frames begin or end inside a
  // segment, so its first frame stands for all of them.
  std::vector<std::size_t> byStart(spans.size());
  std::vector<std::size_t> byEnd(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) byStart[i] = byEnd[i] = i;
  std::stable_sort(byStart.begin(), byStart.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
  std::stable_sort(byEnd.begin(), byEnd.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].end < spans[b].end; });
  std::set<int> activeTracks;
  auto setActive = [&](const Span& span, bool on) {
    PlannedTrack& p = planned[std::size_t(span.track)];
    std::set<int>& set = p.active[span.category];
    if (on ? !set.insert(span.order).second : set.erase(span.order) == 0) return;
    p.activeCount += on ? 1 : -1;
    if (p.activeCount == 0)
      activeTracks.erase(span.track);
    else
      activeTracks.insert(span.track);
  };

  plan.segments.reserve(qsizetype(boundaries.size()) - 1);
  std::size_t nextStart = 0;
  std::size_t nextEnd = 0;
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    const std::int64_t a = boundaries[i];
    const std::int64_t b = boundaries[i + 1];
    for (; nextStart < byStart.size() && spans[byStart[nextStart]].first <= a; ++nextStart) {
      const Span& span = spans[byStart[nextStart]];
      if (a < span.end) setActive(span, true);
    }
    for (; nextEnd < byEnd.size() && spans[byEnd[nextEnd]].end <= a; ++nextEnd) setActive(spans[byEnd[nextEnd]], false);

    RenderSegment segment{{a, b}, {}};
    qsizetype layerCount = 0;
    for (int trackIndex : activeTracks) {
      const PlannedTrack& p = planned[std::size_t(trackIndex)];
      layerCount += qsizetype(p.active[kAdjustment].size()) +
                    (p.active[kTransition].empty() ? qsizetype(p.active[kMedia].size() + p.active[kStill].size()) : 1);
    }
    segment.layers.reserve(layerCount);
    for (int trackIndex : activeTracks) {
      const PlannedTrack& p = planned[std::size_t(trackIndex)];
      const auto& layers = p.part->layers;
      for (int order : p.active[kAdjustment]) segment.layers.append(layers[kAdjustment][std::size_t(order)]);
      if (!p.active[kTransition].empty()) {
        // Where windows overlap, the transition listed first on the track is drawn.
        segment.layers.append(layers[kTransition][std::size_t(*p.active[kTransition].begin())]);
        continue;
      }
      for (int order : p.active[kMedia]) segment.layers.append(layers[kMedia][std::size_t(order)]);
      for (int order : p.active[kStill]) segment.layers.append(layers[kStill][std::size_t(order)]);
    }
    plan.segments.append(std::move(segment));
  }
  return plan;
}

}  // namespace vorn
