/*
 * Answers a track row's questions about height, visible time range, preview loading, hover and
 * clip geometry from the track, layout, services and drag passed in, keeping nothing between
 * calls. previewWindow is the common base of the preview rules: the waveform candidates and both
 * task keys take their time range from it, so a key and the clips it stands for agree. The
 * readiness checks then compare loaded or finished ids with the clips on screen. During a drag,
 * displayTiming gives the live start and duration that displayRect turns into pixels, while
 * displaySourceWindow does the same for the media range.
 */
#include "timeline/tracks/TrackRowModel.h"

#include "editor/TimelineLayoutState.h"
#include "editor/TimelineState.h"
#include "editor/VideoFrameCache.h"
#include "model/TransitionHandles.h"
#include "timeline/TimelineClipDrawing.h"
#include "timeline/tracks/TrackRowServices.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::TrackRowModel {

namespace {

bool isAdjustmentLane(const Track& track) {
  return track.laneRole == TrackLaneRole::videoAdjustment || track.laneRole == TrackLaneRole::audioAdjustment;
}

QString tierText(double tier) {
  // Whole tiers keep one decimal ("1.0"), the fractional ones their own digits ("0.25").
  if (tier == std::floor(tier)) return QString::number(tier, 'f', 1);
  // The default format keeps six significant digits, so tiers that differ only beyond that would
  // share one task key.
  return QString::number(tier);
}

}  // namespace

double rowHeight(const Track& track, const TimelineLayoutState& layout) {
  // The role is tested before the type, so an adjustment lane gets its own set whatever its type.
  // Text tracks fall through to the last set along with video.
  if (isAdjustmentLane(track)) return layout.laneHeight(32, 44, 52);
  if (track.type == Track::TrackType::audio) return layout.laneHeight(42, 56, 74);
  return layout.laneHeight(69, 92, 147);
}

TrackLaneWindow laneWindow(const TimelineLayoutState& layout, double contentWidth) {
  TrackLaneWindow window;
  // The floor of 1 keeps the division below defined when the layout reports zero. With a width of
  // 800, 100 pixels per second and an offset of 3, the window runs from 3 to 11 seconds.
  window.pixelsPerSecond = std::max(layout.pixelsPerSecond(), 1.0);
  window.viewportWidth = std::max(contentWidth, 0.0);
  window.renderStart = std::max(layout.scrollOffset(), 0.0);
  window.renderEnd = window.renderStart + window.viewportWidth / window.pixelsPerSecond;
  return window;
}

TrackPreviewWindow previewWindow(const TimelineLayoutState& layout, double contentWidth) {
  TrackPreviewWindow window;
  window.width = std::max(contentWidth, 0.0);
  window.pixelsPerSecond = std::max(layout.pixelsPerSecond(), 1.0);
  const double span = window.width / window.pixelsPerSecond;
  window.visibleStart = std::max(layout.scrollOffset(), 0.0);
  window.visibleEnd = window.visibleStart + span;
  // Half a span is taken from the raw offset and only then clamped. At 1000 pixels and 100 pixels
  // per second the span is 10: offset 12 preloads 7 to 27, while offset 2 would begin at -3 and so
  // preloads 0 to 17.
  window.preloadStart = std::max(layout.scrollOffset() - span / 2, 0.0);
  window.preloadEnd = window.visibleEnd + span / 2;
  return window;
}

double laneX(const TimelineLayoutState& layout, double time) {
  // Nothing is clamped, so a time left of the scroll offset gives a negative x: time 8 at offset
  // 10 and 50 pixels per second lands at -100.
  return (time - layout.scrollOffset()) * layout.pixelsPerSecond();
}

// Object names, task keys and accessibility identifiers are built on this form, so a change here
// changes them all.
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::vector<Clip> waveformCandidates(const Track& track, const TimelineLayoutState& layout, double contentWidth) {
  const TrackPreviewWindow window = previewWindow(layout, contentWidth);
  // Must take the same arguments as the identity in audioPreviewTaskID; if they drift apart, the
  // candidates could change while the key stays the same and no new run would start.
  return TimelineLayoutState::waveformClips(track, layout.isTimelineScrolling(), layout.isTimelineZooming(),
                                            window.preloadStart, window.preloadEnd);
}

QString audioPreviewTaskID(const Track& track, const TimelineLayoutState& layout, double contentWidth) {
  const TrackPreviewWindow window = previewWindow(layout, contentWidth);
  return TimelineLayoutState::waveformIdentity(track, layout.isTimelineScrolling(), layout.isTimelineZooming(),
                                               window.preloadStart, window.preloadEnd);
}

// Zoom levels that map to the same tier give the same text in the video key, so zooming within a
// tier does not by itself restart the filmstrips.
double filmstripTier(double pixelsPerSecond) { return VideoFrameCache::tierFor(pixelsPerSecond); }

std::int64_t filmstripChunkIndex(double scrollOffset, double clipStart) {
  // A clip starting at 5 under an offset of 37 gives 3.2 and so chunk 3. A clip that starts right
  // of the lane's edge has a negative difference and uses chunk 0.
  const double chunks = std::max(scrollOffset - clipStart, 0.0) / kPreviewChunkSeconds;
  // std::max hands back its first argument when that is NaN, so NaN gets this far, and converting
  // it to an integer would be undefined.
  if (std::isnan(chunks)) return 0;
  // 2^62 is exactly representable and far below the overflow of the conversion.
  constexpr double limit = 4611686018427387904.0;
  if (chunks >= limit) return static_cast<std::int64_t>(limit);
  return static_cast<std::int64_t>(chunks);
}

qint64 previewHash(const Clip& clip) {
  // The content hash leaves the kind out; a re-kinded clip must still load anew.
  // Mixed in unsigned arithmetic: the product wraps by design, which a signed multiply may not.
  const quint64 kindMix = static_cast<quint64>(qHash(clip.kind)) * 1000003u;
  // For a given kind the XOR maps different content hashes to different results, so mixing in the
  // kind loses no change of content.
  return static_cast<qint64>(static_cast<quint64>(clip.contentHash()) ^ kindMix);
}

QString videoPreviewTaskID(const Track& track, const TimelineLayoutState& layout, double contentWidth) {
  if (track.type != Track::TrackType::video) return {};
  const QString trackText = idText(track.id);
  // While the timeline moves the key is one fixed text per track, so it does not change with each
  // scroll or zoom step. The full key comes back once the motion ends.
  if (layout.isTimelineScrolling() || layout.isTimelineZooming()) return trackText + QStringLiteral("-timeline-motion");
  const TrackPreviewWindow window = previewWindow(layout, contentWidth);
  QStringList parts;
  // The chunk index follows the visible left edge, not the preload start. For a clip at 0,
  // scrolling from 12 to 18 stays in chunk 1 and keeps its entry; reaching 21 moves to chunk 2 and
  // changes the key.
  for (const Clip& clip : TimelineLayoutState::visibleClips(track, window.preloadStart, window.preloadEnd)) {
    parts << idText(clip.id) + QLatin1Char(':') +
                 QString::number(filmstripChunkIndex(layout.scrollOffset(), clip.startTime)) + QLatin1Char(':') +
                 QString::number(previewHash(clip));
  }
  return trackText + QLatin1Char('-') + tierText(filmstripTier(layout.pixelsPerSecond())) + QStringLiteral("-[") +
         parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool isClipPreviewReady(const Track& track, const Clip& clip, double scrollOffset, double visibleEnd,
                        const PreviewProgress& progress, const HasURL& hasURL) {
  // Touching an edge counts as off screen: a clip from 0 to 5 is ready at offset 5. Such clips
  // must not hold back the reveal.
  if (clip.startTime + clip.duration <= scrollOffset || clip.startTime >= visibleEnd) return true;
  if (!clip.isEnabled) return true;
  // A load that ended without an envelope settles the clip too; otherwise one unreadable file
  // would keep the row waiting.
  const bool waveformSettled = progress.envelopes.contains(clip.id) || progress.audioFinished.contains(clip.id);
  // Muting is not looked at here: a muted clip on an audio track still waits for its waveform,
  // unlike one on a video track.
  if (track.type == Track::TrackType::audio) return !hasURL(clip) || waveformSettled;
  if (clip.kind != ClipKind::media || !hasURL(clip)) return true;
  const bool filmstripSettled = progress.frames.contains(clip.id) || progress.videoFinished.contains(clip.id);
  // Both previews must settle for an audible clip, but a muted one waits for its filmstrip alone.
  return filmstripSettled && (clip.audioMuted || waveformSettled);
}

bool isInitialContentReady(const Track& track, const TimelineLayoutState& layout, double contentWidth,
                           const PreviewProgress& progress, const HasURL& hasURL) {
  // Raw values on purpose: a negative offset still counts the clips left of zero as off screen.
  const double visibleEnd = contentWidth / layout.pixelsPerSecond() + layout.scrollOffset();
  // A track without clips is ready at once, since all_of is true for an empty range.
  return std::all_of(track.clips.begin(), track.clips.end(), [&](const Clip& clip) {
    return isClipPreviewReady(track, clip, layout.scrollOffset(), visibleEnd, progress, hasURL);
  });
}

QSet<QString> transitionButtonKeys(const Track& track) {
  QSet<QString> keys;
  if (track.type == Track::TrackType::text) return keys;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    keys.insert(TimelineJunctionInteraction::transitionKey(junction.fromClipID, junction.toClipID));
  }
  return keys;
}

QSet<QUuid> starvedTransitionIDs(const Track& track, TrackRowServices& services) {
  // Asked on every paint and every accessibility query of a lane: each asset is looked up once per ask.
  QHash<QUuid, std::optional<double>> durations;
  QSet<QUuid> result = EditOperations::starvedTransitionIDs(track, [&](const QUuid& assetID) -> std::optional<double> {
    const auto known = durations.constFind(assetID);
    // A stored nullopt is a hit as well, so an asset that is unknown or has no length is not
    // looked up again for the next clip that uses it.
    if (known != durations.constEnd()) return *known;
    const Asset* asset = services.asset(assetID);
    return *durations.insert(assetID, asset ? asset->duration : std::nullopt);
  });
  if (track.type != Track::TrackType::video) return result;
  const QHash<QUuid, const Clip*> clips = EditOperations::clipsByID(track);
  // Second pass, for video tracks only: a transition also counts as starved when either of its
  // clips is absent or has no asset URL, whatever the durations said. The result is a set, so an
  // id found by both passes appears once.
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    if (!junction.transition) continue;
    // value() gives null for an id that is not in the track, which the test below checks before it
    // reads the asset ids.
    const Clip* from = clips.value(junction.fromClipID);
    const Clip* to = clips.value(junction.toClipID);
    const bool bothPlayable = from && to && services.assetURL(from->assetID) && services.assetURL(to->assetID);
    if (!bothPlayable) result.insert(junction.transition->id);
  }
  return result;
}

bool showsEmptyStartCue(const Track& track, const TimelineState& state) {
  std::optional<QUuid> dropTarget;
  if (state.dropPreview()) {
    // Only a drop onto an existing track names a target; otherwise dropTarget stays empty and the
    // hint is decided from the tracks alone.
    if (const QUuid* id = state.dropPreview()->target.existingTrackID()) dropTarget = *id;
  }
  return TimelineLayoutState::showsEmptyTimelineHint(track, state.timeline().tracks, dropTarget);
}

bool isMediaMissing(const Clip& clip, TrackRowServices& services) {
  if (clip.kind != ClipKind::media) return false;
  if (services.isAssetMissing(clip.assetID)) return true;
  // A missing URL alone is not enough: while the project still has the asset, the clip is reported
  // missing only through isAssetMissing above.
  return !services.assetURL(clip.assetID) && services.asset(clip.assetID) == nullptr;
}

std::optional<TimelineTrimHoverTarget> trimTarget(const TimelineState& state, const Track& track,
                                                  std::optional<double> x) {
  if (!x) return std::nullopt;
  // Only the two edge zones yield a target; hovering the body of a clip or empty lane gives none.
  const ClipHitResult hit = state.hitTest(track, *x);
  switch (hit.zone) {
    case ClipHitResult::Zone::leftEdge:
      return TimelineTrimHoverTarget{hit.clipID, ClipTrimEdge::left};
    case ClipHitResult::Zone::rightEdge:
      return TimelineTrimHoverTarget{hit.clipID, ClipTrimEdge::right};
    case ClipHitResult::Zone::body:
    case ClipHitResult::Zone::none:
      break;
  }
  return std::nullopt;
}

// Returns start and duration in timeline seconds, and the clip's stored values when the drag does
// not touch it. No lower limit is put on the duration, so callers that draw must apply their own.
std::pair<double, double> displayTiming(const Clip& clip, const QUuid& trackID,
                                        const std::optional<ClipDragState>& drag) {
  double start = clip.startTime;
  double duration = clip.duration;
  if (!drag) return {start, duration};
  const double now = drag->currentTime;
  // A roll is handled before the clip id test because it changes two clips, whichever of them the
  // drag belongs to. With the cut at 10 and the pointer at 12, a clip from 4 to 10 grows to end at
  // 12, and its neighbour from 10 to 15 becomes start 12, duration 3, so the two stay joined.
  if (const auto* roll = std::get_if<ClipDragKind::Roll>(&drag->kind.value)) {
    const double delta = now - roll->originalCutTime;
    if (clip.id == roll->fromClipID) duration += delta;
    if (clip.id == roll->toClipID) {
      start += delta;
      duration -= delta;
    }
    return {start, duration};
  }
  if (drag->clipID == clip.id) {
    if (const auto* left = std::get_if<ClipDragKind::TrimLeft>(&drag->kind.value)) {
      start = now;
      // The right end stays fixed: original start 4 and duration 6 with the pointer at 5 give
      // start 5 and duration 5, still ending at 10.
      duration = left->originalDuration - (now - left->originalStartTime);
    } else if (const auto* right = std::get_if<ClipDragKind::TrimRight>(&drag->kind.value)) {
      duration = now - right->originalStartTime;
    } else if (std::holds_alternative<ClipDragKind::Move>(drag->kind.value)) {
      // The start follows the pointer only in the lane being targeted; asked for another lane, the
      // clip keeps its stored place.
      if (drag->targetTrackID == trackID) start = now;
    }
    return {start, duration};
  }
  if (const auto* move = std::get_if<ClipDragKind::Move>(&drag->kind.value)) {
    for (const ClipPeer& peer : drag->peers) {
      if (peer.clipID != clip.id) continue;
      // Peers keep their distance to the dragged clip: moved from 10 to 13, it takes a peer from
      // 20 to 23. The floor stops a peer at zero when it would slide past the timeline's start.
      if (peer.trackID == trackID) start = std::max(now - move->originalStartTime + peer.originalStartTime, 0.0);
      break;
    }
  }
  return {start, duration};
}

QRectF displayRect(const Clip& clip, const QUuid& trackID, const TimelineState& state, double laneHeight) {
  const auto [start, duration] = displayTiming(clip, trackID, state.dragState());
  const double pps = state.layout().pixelsPerSecond();
  // The floors keep a clip visible and its rectangle valid when a trim makes the duration tiny or
  // negative. A lane height of 56 gives a rectangle from 5 to 51, five pixels clear on both sides.
  return {(start - state.layout().scrollOffset()) * pps, 5, std::max(duration * pps, 4.0),
          std::max(laneHeight - 10, 8.0)};
}

std::pair<double, double> displaySourceWindow(const Clip& clip, const std::optional<ClipDragState>& drag) {
  const std::pair<double, double> plain{clip.sourceStartTime, clip.sourceDuration};
  if (!drag) return plain;
  const double now = drag->currentTime;
  if (const auto* roll = std::get_if<ClipDragKind::Roll>(&drag->kind.value)) {
    // Converts the roll from timeline to source seconds: for a clip that plays 8 source seconds in
    // 4, moving the cut by 1 shifts the source by 2. The small floor avoids dividing by a zero
    // duration.
    const double u = (now - roll->originalCutTime) * clip.sourceDuration / std::max(clip.duration, 0.0001);
    if (clip.id == roll->fromClipID) return {clip.sourceStartTime, clip.sourceDuration + u};
    // The start advances by what the duration loses, so the incoming clip's source end stays where
    // it was.
    if (clip.id == roll->toClipID) return {clip.sourceStartTime + u, clip.sourceDuration - u};
    return plain;
  }
  if (drag->clipID != clip.id) return plain;
  if (const auto* right = std::get_if<ClipDragKind::TrimRight>(&drag->kind.value)) {
    return {clip.sourceStartTime, now - right->originalStartTime};
  }
  if (const auto* left = std::get_if<ClipDragKind::TrimLeft>(&drag->kind.value)) {
    const double delta = now - left->originalStartTime;
    return {clip.sourceStartTime + delta, clip.sourceDuration - delta};
  }
  // A move changes where the clip lies, not which part of its media it shows.
  return plain;
}

std::optional<ClipDragState> crossTrackMove(const std::optional<ClipDragState>& drag) {
  if (!drag || !std::holds_alternative<ClipDragKind::Move>(drag->kind.value)) return std::nullopt;
  // Only a single clip held over a lane other than its own qualifies; a drag with peers gives
  // none.
  if (!drag->peers.empty() || drag->targetTrackID == drag->trackID) return std::nullopt;
  return drag;
}

std::vector<ClipAccessibilityElement> clipAccessibilityElements(const Clip& clip, const TimelineLayoutState& layout,
                                                                double laneHeight) {
  const double startX = laneX(layout, clip.startTime);
  // Even a clip too short to see keeps one pixel, so its element never has an empty width.
  const double width = std::max(clip.duration * layout.pixelsPerSecond(), 1.0);
  const QString id = idText(clip.id);
  QString label = TimelineClipDrawing::displayText(clip);
  if (label.isEmpty()) label = QStringLiteral("Timeline clip");
  // Both numbers go into one arg call and have two decimals, as in "Starts 1.50 seconds, duration
  // 4.00 seconds".
  const QString value = QStringLiteral("Starts %1 seconds, duration %2 seconds")
                            .arg(QString::number(clip.startTime, 'f', 2), QString::number(clip.duration, 'f', 2));
  // Each handle is 12 pixels wide and centred on its edge: for a clip from x 100 to 300 they cover
  // 94 to 106 and 294 to 306, so they overlap the clip's own frame and reach past it.
  return {
      {ClipAccessibilityElement::Role::clip, clip.id, QStringLiteral("timeline-clip-") + id, label, value,
       QRectF(startX, 0, width, laneHeight), std::nullopt, QString()},
      {ClipAccessibilityElement::Role::leftHandle, clip.id, QStringLiteral("timeline-clip-left-trim-") + id,
       QStringLiteral("Left trim handle for %1").arg(clip.name), QString(), QRectF(startX - 6, 0, 12, laneHeight),
       std::nullopt, QString()},
      {ClipAccessibilityElement::Role::rightHandle, clip.id, QStringLiteral("timeline-clip-right-trim-") + id,
       QStringLiteral("Right trim handle for %1").arg(clip.name), QString(),
       QRectF(startX + width - 6, 0, 12, laneHeight), std::nullopt, QString()},
  };
}

}  // namespace vorn::TrackRowModel
