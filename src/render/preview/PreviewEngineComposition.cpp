/*
 * Turns a timeline into what the preview plays: a composition of media tracks, instructions naming
 * the tracks needed in a stretch of time, an audio mix, and a compositor configuration with stills
 * and transition resources. buildComposition drives the passes and keeps the files, composition
 * and mix inputs in one BuildState. It reads files ahead, lays a track's clips and then its
 * transitions, and after that adds the sound tracks, the blank filler and the instructions. That
 * order matters: the filler is sized by the end of what was laid before it, and the instructions
 * span the composition's final duration. A clip or transition that cannot be laid is left out,
 * while cancellation or an error from the audio track pass ends the build.
 */
#include "platform/FrameTime.h"
#include "platform/Logging.h"
#include "render/caption/CaptionFrameComposer.h"
#include "render/filler/BlankVideoSource.h"
#include "render/frame/StillPicture.h"
#include "render/frame/StillPictureCache.h"
#include "render/plan/RenderPlanBuilder.h"
#include "render/preview/PreviewEngine.h"
#include "render/preview/TimelineTextRenderer.h"
#include "render/preview/TransitionFrameRenderer.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace vorn {

namespace {

// Read in two units: in picturePlacement it is a difference of speeds, so a rate of 1.0005 counts
// as unscaled, and in insertBlankFiller it is seconds.
constexpr double kScalingThreshold = 0.001;
// Seconds. Boundaries no further apart than this, such as one cut computed in two ways, get no
// instruction between them.
constexpr double kEmptySpan = 1e-9;
// Seconds by which ranges may miss each other or the timeline's end and still count as covering
// it. The filler loop stops within the same distance of its target.
constexpr double kCoverageTolerance = 1e-6;
// Seconds of source a handle must exceed before a video track is spent on it.
constexpr double kMinimumHandle = 1e-6;
// A pass of the blank movie lasts this many times the movie's length, divided by the frame rate. A
// one-second movie thus covers 30 frames a pass: 1 s at 30 fps, 0.5 s at 60 fps.
constexpr double kBlankPassFrames = 30;

MediaTimeRange range(double start, double duration) { return MediaTimeRange::fromSeconds(start, duration); }

PreviewEngine::JunctionKey junctionKey(const QUuid& from, const QUuid& to) { return {from, to}; }

double transitionLength(const TimelineTransition& transition) {
  return transition.duration >= 0 ? transition.duration : 0;  // NaN fails the test and reads as 0
}

// For a cut at 10 s and a length of 2 s the window starts at 8 (endsOnCut), 9 (centered) or 10
// (startsOnCut).
double windowStart(const TimelineTransition& transition, double cut) {
  switch (transition.alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      return cut - transitionLength(transition);
    case TimelineTransitionAlignment::centered:
      return cut - transitionLength(transition) * 0.5;
    case TimelineTransitionAlignment::startsOnCut:
      return cut;
  }
  // Reached only by a value outside the enum, which is treated as starting on the cut.
  return cut;
}

// Dips are set apart because TransitionHandlePlan::make gives them no handles, and their interval
// is marked to use the live main frame instead.
bool isDip(const TimelineTransition& transition) {
  return transition.kind == TimelineTransitionKind::dipToBlack || transition.kind == TimelineTransitionKind::dipToWhite;
}

// The end is exclusive, so where two clips meet at 5 s the instant 5 belongs to the later one
// alone.
bool contains(const MediaTimeRange& range, double seconds) {
  return seconds >= range.start.seconds() && seconds < range.endSeconds();
}

// Source times of a clip's picture are kept finer than composition ticks, so that every frame reads the source
// time the paused preview reads for it.
constexpr std::int32_t kSourceTimescale = 96000;

// Where a media clip's picture lies on its composition track: over the whole ticks that hold exactly the frames
// that show the clip (framesShowing), each edge on the last tick at or before its frame's start, with the source
// moved to match. A frame whose start is the clip's start then reads the clip's first picture, also at a rate
// whose frames fall between ticks (48 fps), and the frame after its end reads none of it. None when no frame
// shows the clip.
struct PicturePlacement {
  MediaTimeRange target;  // on the composition timeline
  MediaTimeRange source;  // of the source stream
};

// Finds the frames that show the clip, turns their edges into ticks, and moves the source start by
// the same lead times the clip's speed. With 600 ticks a second at 48 fps, a clip starting on
// frame 1 (0.02083 s) is laid from tick 12 (0.02 s), so its source starts 0.00083 s earlier at
// normal speed.
std::optional<PicturePlacement> picturePlacement(const Clip& clip, double fps) {
  const FrameSpan frames = framesShowing(clip.startTime, clip.startTime + clip.duration, fps);
  // The negated comparisons also turn away NaN, which a plain "<= 0" would let through. A source
  // duration of zero is accepted and gives a rate of 0.
  if (frames.isEmpty() || !(clip.duration > 0) || !(clip.sourceDuration >= 0)) return std::nullopt;
  constexpr std::int32_t kTicks = MediaTime::kDefaultTimescale;
  // Frame starts of the project rates are whole ticks but for 48 fps, whose odd frames start half a tick in.
  const auto tickAtOrBefore = [&](std::int64_t frame) {
    // The small addend keeps a quotient that should be whole but lands just under it, such as
    // 59.9999999, from being floored to the tick before.
    return std::int64_t(std::floor(double(frame) * kTicks / fps + 1e-6));
  };
  const std::int64_t first = tickAtOrBefore(frames.first);
  const std::int64_t end = tickAtOrBefore(frames.end);
  // At a frame rate finer than the ticks, neighbouring frames can share a tick and leave nothing
  // to lay.
  if (end <= first) return std::nullopt;
  // Source seconds used per timeline second: 4 s of source shown in 2 s gives 2.
  const double rate = clip.sourceDuration / clip.duration;
  const double targetStart = double(first) / kTicks;
  const double targetLength = double(end - first) / kTicks;
  // The lead of the first tick before the clip's start is never before the source's first instant.
  const double sourceStart = std::max(0.0, clip.sourceStartTime + (targetStart - clip.startTime) * rate);
  PicturePlacement placement;
  placement.target = MediaTimeRange{MediaTime(first, kTicks), MediaTime(end - first, kTicks)};
  // At normal speed the source takes the target's own tick count, so both durations are equal and
  // buildComposition has no reason to scale. At other speeds the source length is the target
  // length times the rate, kept at the finer timescale, and the caller scales what it laid to the
  // target.
  placement.source =
      std::abs(rate - 1) > kScalingThreshold
          ? MediaTimeRange::fromSeconds(sourceStart, targetLength * rate, kSourceTimescale)
          : MediaTimeRange{MediaTime::fromSeconds(sourceStart, kSourceTimescale), placement.target.duration};
  return placement;
}

// The handle track id of a side when its source has any length and its video could be laid.
std::optional<std::int32_t> layHandle(const std::optional<TransitionHandleSegment>& segment,
                                      const std::optional<QString>& path, CompositionMediaFiles& files,
                                      Composition& composition, PreviewEngine::HandleTrackPool& pool) {
  // The comparison is negated so that a NaN length is refused along with a tiny one.
  if (!segment || !(segment->sourceRange.duration.seconds() > kMinimumHandle) || !path) return std::nullopt;
  const QList<CompositionSourceTrack> sources = files.movieVideoTracks(*path);
  if (sources.isEmpty()) return std::nullopt;
  const PreviewEngine::HandleInsertion inserted =
      PreviewEngine::insertHandleSegment(*segment, sources.first(), composition, pool);
  // The insertion yields either an optional track id or an error. An error is reduced to "no id"
  // here, so the transition keeps its interval and merely lacks a handle track on that side.
  if (const auto* id = std::get_if<std::optional<std::int32_t>>(&inserted)) return *id;
  return std::nullopt;
}

// The clip's first (`atStart`) or last frame fitted into the render size, decoded when a frame first
// needs it; none when its media cannot be read as a picture.
std::optional<DeferredImage> deferredEndpoint(const Clip& clip, bool atStart, const std::optional<QString>& path,
                                              CompositionMediaFiles& files, const QSizeF& renderSize) {
  if (!path) return std::nullopt;
  std::optional<TransitionFrameRenderer::StillFile> still;
  // A picture file is described by its own file and upright size, and the same still serves both
  // ends of the clip. The reference is to the entry that files hands out, so what the deferred
  // load needs is copied into `still`.
  if (const std::optional<CompositionMediaFiles::Picture>& picture = files.picture(*path)) {
    still = TransitionFrameRenderer::StillFile{picture->file, QSizeF(picture->upright)};
  }
  // A picture the reader refuses has no endpoint: FFmpeg's movie of it is not the picture.
  bool readable = bool(still);
  if (!still && !files.isPicture(*path)) {
    const MediaResult<MediaFile>& file = files.open(*path);
    // A movie qualifies once it opens and has a video stream. No frame is decoded yet, so a later
    // decoding failure can still occur.
    readable = file && file.value().bestVideoStream();
  }
  if (!readable) return std::nullopt;
  const double seconds = TransitionFrameRenderer::endpointSeconds(clip, atStart);
  // The closure captures copies of the path, still and clip, because it may run after this call's
  // arguments are gone. If loading fails by then, an empty Image stands in, since the transition
  // has already been accepted.
  return DeferredImage::deferred([path = *path, still, seconds, renderSize, clip] {
    return TransitionFrameRenderer::loadEndpointImage(path, still, seconds, renderSize, clip).value_or(Image());
  });
}

// Whether this is the first build of the process to skip the transition for want of an endpoint picture: the
// log says so once, not at every build an edit starts.
bool firstSkipOf(const QUuid& transitionID) {
  // The set outlives a build and is shared by the process, so the lock is what lets builds on
  // different threads ask at once.
  static std::mutex mutex;
  static QSet<QUuid> skipped;
  constexpr qsizetype kMostKept = 100000;
  const std::lock_guard lock(mutex);
  if (skipped.contains(transitionID)) return false;
  // Bounds the memory the set can take. The price of clearing it is that a transition already
  // reported may be logged once more.
  if (skipped.size() >= kMostKept) skipped.clear();
  skipped.insert(transitionID);
  return true;
}

}  // namespace

// Gives the timeline instant at which the clip asks for source past the end of its media, or none
// if the media lasts or its length is unknown. Example: a clip at 10 s lasting 4 s shows 8 s of
// source from second 2, at rate 2. With 6 s of media it runs out at 10 + (6 - 2) / 2 = 12 s.
std::optional<double> PreviewEngine::mediaRunsOutAt(const Clip& clip, std::optional<double> mediaSeconds) {
  if (!mediaSeconds || !std::isfinite(*mediaSeconds) || !(clip.duration > 0) || !(clip.sourceDuration > 0)) {
    return std::nullopt;
  }
  // Media that ends short of the out point by no more than the tolerance still counts as lasting
  // to the clip's end.
  if (!(clip.sourceStartTime + clip.sourceDuration > *mediaSeconds + kMediaEndTolerance)) return std::nullopt;
  const double rate = clip.sourceDuration / clip.duration;
  // When the clip's source starts beyond the media's end, the difference is negative and is held
  // at 0, so the media has run out from the clip's first instant.
  const double at = clip.startTime + std::max(0.0, *mediaSeconds - clip.sourceStartTime) / rate;
  return std::clamp(at, clip.startTime, clip.startTime + clip.duration);
}

// Returns false with the intervals and stills untouched when the file has no readable picture,
// which tells the caller not to count the clip as laid. On success the clip is recorded in the map
// it was given. buildComposition passes the overlay map, so a still puts no media on a composition
// track and may need blank filler beneath it.
bool PreviewEngine::registerStillImage(const QString& path, const Clip& clip, const QUuid& trackID,
                                       CompositionMediaFiles& files, ClipIntervalMap& intervals,
                                       QHash<QUuid, CompositionStill>& stills, const QSizeF& renderSize) {
  const std::optional<CompositionMediaFiles::Picture>& picture = files.picture(path);
  if (!picture) return false;
  intervals[trackID].append(ClipInterval{clip, range(clip.startTime, clip.duration)});
  // Held to the size the clip shows it at as the paused preview's decoder holds it, so that both filter fine
  // detail alike, and shared with it and every other clip of the file at that size.
  const QSizeF natural(picture->upright);
  stills.insert(clip.id, CompositionStill::picture(StillPictureCache::Key::of(
                             path, picture->file, natural, StillPicture::limitFor(clip, natural, renderSize))));
  return true;
}

// Sweeps the ranges in order of start, keeping the furthest end reached. For a duration of 10 and
// ranges 0-4, 3-6 and 7-10, the sweep reaches 4, then 6, and the start at 7 reveals the gap.
bool PreviewEngine::hasCoverageGap(const QList<MediaTimeRange>& ranges, const MediaTime& duration, double tolerance) {
  const double d = duration.seconds();
  // A timeline of no length, or one within the tolerance, has nothing to cover, so filler is not
  // requested for it.
  if (tolerance >= d) return false;
  std::vector<std::pair<double, double>> spans;
  for (const MediaTimeRange& r : ranges) spans.emplace_back(r.start.seconds(), r.endSeconds());
  // Without the sort a later range seen first would look like a gap at the start.
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double covered = 0;
  for (const auto& [start, end] : spans) {
    if (start > covered + tolerance) return true;
    // Takes the maximum because a range may lie inside an earlier one: after 0-8, the range 2-3
    // must not pull the reach back to 3.
    covered = std::max(covered, end);
    if (covered >= d - tolerance) return false;
  }
  // Reached when the ranges run out before the end. An empty list lands here with a reach of 0 and
  // reports a gap.
  return covered < d - tolerance;
}

// Repeats the blank movie from its beginning until the target length is filled. With a one-second
// movie at 60 fps a pass is 0.5 s, so 1.2 s is filled by pieces of 0.5, 0.5 and 0.2 s. The first
// error is returned at once, with the pieces before it still on the track, which is why
// fillWithBlank works on a copy.
std::optional<CompositionError> PreviewEngine::insertBlankFiller(CompositionTrack& track,
                                                                 const CompositionSourceTrack& blankTrack,
                                                                 const MediaTime& sourceDuration,
                                                                 const MediaTime& targetDuration, double frameRate) {
  const double s = sourceDuration.seconds();
  const double t = targetDuration.seconds();
  double pass = kBlankPassFrames * s;
  // A rate below 1, zero or NaN is not divided by, and the pass then stays 30 times the movie's
  // length.
  if (frameRate >= 1) pass /= frameRate;
  if (pass > 0 && s > 0) {
    double cursor = 0;
    while (cursor < t - kCoverageTolerance) {
      const double piece = std::min(t - cursor, pass);
      // The last, shorter piece takes the matching share of the source, so the filler runs at one
      // speed throughout: 0.2 s of a 0.5 s pass takes 0.4 s of a one-second movie.
      const MediaTime sourceLength = MediaTime::fromSeconds(s * piece / pass);
      const MediaTime timelineLength = MediaTime::fromSeconds(piece);
      // A remainder that rounds to zero ticks would not move the cursor, and the loop would not
      // end.
      if (!(sourceLength.seconds() > 0) || !(timelineLength.seconds() > 0)) break;
      const MediaTime at = MediaTime::fromSeconds(cursor);
      if (auto error = track.insertTimeRange({MediaTime::zero(), sourceLength}, blankTrack, at)) return error;
      if (std::abs(piece - sourceLength.seconds()) > kScalingThreshold) {
        track.scaleTimeRange({at, sourceLength}, timelineLength);
      }
      // Advances by the rounded length rather than by `piece`, so the next insertion starts on the
      // tick where this one was meant to end and rounding does not build up over many passes.
      cursor += timelineLength.seconds();
    }
    return std::nullopt;
  }
  // A movie whose length cannot be divided into passes is inserted once, at its own duration.
  return track.insertTimeRange({MediaTime::zero(), sourceDuration}, blankTrack, MediaTime::zero());
}

// Lays blank video from zero to the timeline's end, or an empty range of that length if this
// cannot be done. A failure is logged and not returned, so a missing blank movie does not fail the
// build.
void PreviewEngine::fillWithBlank(CompositionTrack& track, BlankVideoSource& source, CompositionMediaFiles& files,
                                  const MediaTime& timelineEnd, double frameRate) {
  std::optional<QString> failure;
  const auto url = source.url();
  if (const auto* error = std::get_if<BlankVideoSourceError>(&url)) {
    failure = error->description();
  } else {
    const QList<CompositionSourceTrack> blank = files.movieVideoTracks(std::get<QUrl>(url).toLocalFile());
    if (blank.isEmpty() || !blank.first().duration.isValid()) {
      failure = BlankVideoSourceError{BlankVideoSourceError::Kind::writerFailed, {}}.description();
    } else {
      // Laid on a copy, so that a fill that fails part way leaves the track as it was.
      CompositionTrack filled = track;
      if (auto error = insertBlankFiller(filled, blank.first(), blank.first().duration, timelineEnd, frameRate)) {
        failure = error->description;
      } else {
        track = std::move(filled);
      }
    }
  }
  // The failures above meet here with the track as it was passed in, so the empty range is laid
  // from zero on a track without half-finished filler.
  if (!failure) return;
  qCWarning(logMedia).noquote()
      << QStringLiteral("Blank filler source failed: %1. Image-only timeline may not play.").arg(*failure);
  // Without the movie the track still lasts as long as the timeline, with nothing in it.
  (void)track.insertEmptyTimeRange({MediaTime::zero(), timelineEnd});
}

// Cuts the timeline wherever an interval starts or ends, so that the set of source tracks needed
// stays the same within a stretch. A duration of 10 with a clip over 0-6 and a transition over 5-7
// gives the stretches 0-5, 5-6, 6-7 and 7-10. The composition must be complete before this runs,
// since its duration closes the last stretch.
VideoComposition PreviewEngine::makeVideoComposition(
    const Composition& composition, const ClipIntervalMap& videoIntervals, const ClipIntervalMap& boundaryIntervals,
    const ClipIntervalMap& moreBoundaryIntervals, const TransitionIntervalMap& transitionIntervals,
    const QList<TrackEntry>& trackEntries, std::optional<std::int32_t> fallbackTrackID, const QSizeF& renderSize,
    double frameRate) {
  const double duration = composition.duration().seconds();
  // The set keeps the boundaries sorted and drops exact duplicates. Near duplicates are dealt with
  // by the kEmptySpan test below.
  std::set<double> boundaries{0, duration};
  for (const ClipIntervalMap* map : {&videoIntervals, &boundaryIntervals, &moreBoundaryIntervals}) {
    for (const QList<ClipInterval>& list : *map) {
      for (const ClipInterval& interval : list) {
        boundaries.insert(interval.range.start.seconds());
        boundaries.insert(interval.range.endSeconds());
      }
    }
  }
  for (const QList<TimelineTransitionRenderInterval>& list : transitionIntervals) {
    for (const TimelineTransitionRenderInterval& interval : list) {
      boundaries.insert(interval.range.start.seconds());
      boundaries.insert(interval.range.endSeconds());
    }
  }

  VideoComposition video;
  const std::vector<double> times(boundaries.begin(), boundaries.end());
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    const double t0 = times[i];
    const double t1 = times[i + 1];
    if (!(t1 > t0 + kEmptySpan)) continue;
    const MediaTime start = MediaTime::fromSeconds(t0);
    const MediaTime end = MediaTime::fromSeconds(t1);
    // The length is a difference of ticks between two rounded edges, so a stretch ends on the very
    // tick where the next one starts. Rounding the length by itself could leave a gap or an
    // overlap of a tick.
    const MediaTimeRange stretch{start, MediaTime(end.value() - start.value(), start.timescale())};
    // Membership is tested at the middle, where the rounding of an edge is least able to decide
    // it.
    const double probe = MediaTime::fromSeconds((t0 + t1) / 2).seconds();
    QList<std::int32_t> trackIDs;
    // Ids are added once because several timeline tracks can share the placeholder track, and
    // handles of both sides can share one handle track.
    const auto add = [&](std::int32_t id) {
      if (!trackIDs.contains(id)) trackIDs.append(id);
    };
    for (const TrackEntry& entry : trackEntries) {
      // Only media intervals name a source track here. Overlays and adjustments shape the
      // boundaries but have no media to ask for.
      const auto list = videoIntervals.constFind(entry.timelineTrackID);
      if (list == videoIntervals.constEnd()) continue;
      if (std::any_of(list->begin(), list->end(),
                      [&](const ClipInterval& interval) { return contains(interval.range, probe); })) {
        add(entry.compositionTrackID);
      }
    }
    for (const QList<TimelineTransitionRenderInterval>& list : transitionIntervals) {
      for (const TimelineTransitionRenderInterval& interval : list) {
        if (!contains(interval.range, probe)) continue;
        if (interval.incomingHandleTrackID) add(*interval.incomingHandleTrackID);
        if (interval.outgoingHandleTrackID) add(*interval.outgoingHandleTrackID);
      }
    }
    // A stretch with no media still names the blank track, if there is one, so that the player has
    // something to play through it.
    if (trackIDs.isEmpty() && fallbackTrackID) trackIDs.append(*fallbackTrackID);
    video.instructions.append(MultiTrackInstruction(stretch, trackIDs));
  }
  // A composition of no length has no stretch, yet the result carries one instruction.
  if (video.instructions.isEmpty()) {
    QList<std::int32_t> trackIDs;
    if (fallbackTrackID) trackIDs.append(*fallbackTrackID);
    video.instructions.append(MultiTrackInstruction({MediaTime::zero(), composition.duration()}, trackIDs));
  }
  video.renderSize = renderSize;
  // The timescale is an integer, so the rate is rounded to whole frames per second.
  video.frameDuration = MediaTime(1, std::int32_t(std::llround(frameRate)));
  video.renderScale = 1;
  return video;
}

// Turns a track's transitions into render intervals and lays the handle media they need, adding
// tracks and mix inputs to the state as it goes. A transition is skipped when its clips no longer
// meet, when either endpoint picture is unavailable, or when its window is empty. These checks
// come before any handle is laid, so a skipped transition leaves no media behind.
QList<TimelineTransitionRenderInterval> PreviewEngine::videoTransitionIntervals(const Track& track, BuildState& state,
                                                                                HandleTrackPool& handleTracks,
                                                                                const AssetURLResolver& resolveAssetURL,
                                                                                const QSizeF& renderSize,
                                                                                bool audioEnabled) {
  QList<TimelineTransitionRenderInterval> intervals;
  if (track.transitions.isEmpty()) return intervals;
  QSet<JunctionKey> edits;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    edits.insert(junctionKey(junction.fromClipID, junction.toClipID));
  }
  // The first clip with each id, as a look along the track would find it.
  QHash<QUuid, const Clip*> clipsByID;
  clipsByID.reserve(track.clips.size());
  // Walks backwards because insert replaces an existing entry, which leaves the earliest clip in
  // the hash. The pointers refer into track.clips and hold while that list is unchanged.
  for (qsizetype i = track.clips.size() - 1; i >= 0; --i) clipsByID.insert(track.clips[i].id, &track.clips[i]);
  for (const TimelineTransition& transition : track.transitions) {
    if (!edits.contains(junctionKey(transition.fromClipID, transition.toClipID))) {
      qCInfo(logRendering) << "Timeline video transition skipped because the edit point is no longer valid";
      continue;
    }
    const Clip* outgoing = clipsByID.value(transition.fromClipID);
    const Clip* incoming = clipsByID.value(transition.toClipID);
    std::optional<QString> outgoingPath;
    std::optional<QString> incomingPath;
    std::optional<DeferredImage> outgoingImage;
    std::optional<DeferredImage> incomingImage;
    if (outgoing && incoming && resolveAssetURL) {
      outgoingPath = localPath(resolveAssetURL(outgoing->assetID));
      incomingPath = localPath(resolveAssetURL(incoming->assetID));
      outgoingImage = deferredEndpoint(*outgoing, false, outgoingPath, state.files, renderSize);
      // Both endpoints are required, so the incoming file is not looked into once the outgoing one
      // has failed.
      if (outgoingImage) incomingImage = deferredEndpoint(*incoming, true, incomingPath, state.files, renderSize);
    }
    if (!outgoingImage || !incomingImage) {
      if (firstSkipOf(transition.id)) {
        qCInfo(logRendering) << "Timeline video transition skipped because an endpoint image could not be loaded";
      }
      continue;
    }
    const double cut = outgoing->startTime + outgoing->duration;
    const MediaTimeRange window = range(windowStart(transition, cut), transitionLength(transition));
    // The length is tested after conversion to media time, so a transition too short to fill a
    // tick is caught as well as one of zero or NaN length.
    if (!(window.duration.seconds() > 0)) {
      qCInfo(logRendering) << "Timeline video transition skipped because the render range has no duration";
      continue;
    }

    TimelineTransitionRenderInterval interval;
    interval.transition = transition;
    interval.cutTime = cut;
    interval.range = window;
    interval.outgoing = *outgoingImage;
    interval.incoming = *incomingImage;
    Clip render;
    render.id = QUuid::createUuid();
    render.assetID = Clip::adjustmentAssetID();
    render.kind = ClipKind::media;
    render.startTime = window.start.seconds();
    render.duration = window.duration.seconds();
    render.sourceStartTime = 0;
    render.sourceDuration = render.duration;
    Clip::applyBaseModifiers(render.modifiers, SpatialConformMode::fit, 1, 1);
    render.name = transitionKindTitle(transition.kind);
    interval.renderClip = render;
    interval.usesLiveMainFrame = isDip(transition);

    // When the media's length is unknown, the clip's out point is taken as its end. The plan then
    // finds no source after the cut, and the outgoing side gets no handle track.
    const double outgoingMediaEnd = state.files.durationSeconds(*outgoingPath)
                                        .value_or(outgoing->sourceStartTime + outgoing->sourceDuration);
    const TransitionHandlePlan plan = TransitionHandlePlan::make(transition, *outgoing, *incoming, outgoingMediaEnd);
    interval.incomingHandle = plan.incoming;
    interval.outgoingHandle = plan.outgoing;
    // Both sides draw on one pool. The incoming handle ends at the cut and the outgoing one starts
    // there, so they do not overlap and can lie on the same composition track.
    interval.incomingHandleTrackID =
        layHandle(plan.incoming, incomingPath, state.files, state.composition, handleTracks);
    interval.outgoingHandleTrackID =
        layHandle(plan.outgoing, outgoingPath, state.files, state.composition, handleTracks);

    if (audioEnabled && outgoingPath && incomingPath) {
      // A clip whose sound is switched off must not come back through its handle.
      TransitionHandlePlan audioPlan = plan;
      // Works on a copy so that muting a clip drops its sound from the overlap while the handle
      // recorded for the picture stays.
      if (outgoing->audioMuted) audioPlan.outgoing.reset();
      if (incoming->audioMuted) audioPlan.incoming.reset();
      insertDissolveAudioOverlap(transition, *outgoing, *incoming, *outgoingPath, *incomingPath, state.files,
                                 state.composition, state.audioMixInputs, audioPlan, cut, clipAudioGain(*outgoing),
                                 clipAudioGain(*incoming));
    }
    intervals.append(interval);
  }
  return intervals;
}

// Runs the whole build and returns either the result or the error that ended it. The cancel flag
// is polled after the read-ahead, before each clip and after each track's clips, so a build gives
// up between steps and not within one.
std::variant<CompositionResult, CompositionError> PreviewEngine::buildComposition(
    const Timeline& timeline, const AssetURLResolver& resolveAssetURL, const std::atomic<bool>* cancelled) {
  BuildState state;
  state.cancelled = cancelled;
  const CompositionError cancellation{QStringLiteral("the build was cancelled")};
  const QSizeF renderSize(double(timeline.settings.resolution.width), double(timeline.settings.resolution.height));
  const double frameRate = framesPerSecond(timeline.settings.frameRate);
  // Solo is looked for over all tracks, sound tracks included, because one soloed track silences
  // those that are not.
  state.anySolo =
      std::any_of(timeline.tracks.begin(), timeline.tracks.end(), [](const Track& track) { return track.isSolo; });

  // These maps are keyed by timeline track id. Media intervals have video on a composition track,
  // while overlays (pictures, text, captions) and adjustments have none and must be counted
  // separately for the end and the filler.
  ClipIntervalMap mediaIntervals;
  ClipIntervalMap overlayIntervals;
  ClipIntervalMap adjustmentIntervals;
  TransitionIntervalMap transitionIntervals;
  QHash<QUuid, CompositionStill> stillImages;
  QSet<QUuid> captionClipIDs;
  QSet<QUuid> renderableClipIDs;
  QHash<QUuid, double> mediaEnds;
  QList<TrackEntry> trackEntries;
  QList<QUuid> videoTrackIDs;
  // One empty composition track stands for every timeline track that has overlays or adjustments
  // but no movie.
  std::optional<std::int32_t> placeholderTrack;

  {
    // The clips below ask for their files one at a time; read them all first, several at once.
    QList<QString> paths;
    QSet<QUuid> assets;
    for (const Track& track : timeline.tracks) {
      // The tracks the passes below lay: a picture track shown or heard, a sound track heard.
      const bool heard = !track.isMuted && (!state.anySolo || track.isSolo);
      if (!heard && (track.type == Track::TrackType::audio || !track.isVisible)) continue;
      for (const Clip& clip : track.clips) {
        // An asset used by many clips is resolved and queued once.
        if (!clip.isEnabled || clip.kind != ClipKind::media || assets.contains(clip.assetID)) continue;
        assets.insert(clip.assetID);
        if (const std::optional<QString> path =
                resolveAssetURL ? localPath(resolveAssetURL(clip.assetID)) : std::nullopt)
          paths.append(*path);
      }
    }
    state.files.readAhead(paths, cancelled);
    if (state.isCancelled()) return cancellation;
  }

  for (const Track& track : timeline.tracks) {
    // Sound tracks are left to addAudioTrackPass, which runs after the picture tracks are laid.
    if (track.type == Track::TrackType::audio) continue;
    const bool videoEnabled = track.isVisible;
    const bool audioEnabled = !track.isMuted && (!state.anySolo || track.isSolo);
    if ((!videoEnabled && !audioEnabled) || track.clips.isEmpty()) continue;
    // Cleared per timeline track, so that an input shared by one track's clips is not carried over
    // to the next track.
    state.sharedAudioInput.reset();
    CompositionTrack* trackVideo = nullptr;
    QList<ClipInterval> trackMedia;

    for (const Clip& clip : track.clips) {
      if (state.isCancelled()) return cancellation;
      if (!clip.isEnabled) continue;
      switch (clip.kind) {
        case ClipKind::adjustment:
          if (!videoEnabled) break;
          adjustmentIntervals[track.id].append({clip, range(clip.startTime, clip.duration)});
          state.laid(clip);
          break;
        case ClipKind::caption: {
          if (!videoEnabled) break;
          // Its lines are drawn as frames show them, not here: a build (every edit's, the player's after captions are
          // made) draws none of a clip's lines that no frame asks for.
          if (!CaptionFrameComposer::hasLinesToDraw(clip, renderSize.width(), renderSize.height())) break;
          overlayIntervals[track.id].append({clip, range(clip.startTime, clip.duration)});
          captionClipIDs.insert(clip.id);
          state.laid(clip);
          break;
        }
        case ClipKind::text: {
          if (!videoEnabled) break;
          // A text clip without an overlay is tried with an empty string. If no image comes back,
          // the clip is left out and does not count as laid.
          const QString text = clip.textOverlay ? clip.textOverlay->string : QString();
          const auto image = TimelineTextRenderer::image(text, TimelineTextRenderer::resolvedTextStyle(clip),
                                                         renderSize, TimelineTextRenderer::renderScale(renderSize));
          if (!image) break;
          overlayIntervals[track.id].append({clip, range(clip.startTime, clip.duration)});
          stillImages.insert(clip.id, *image);
          state.laid(clip);
          break;
        }
        case ClipKind::media: {
          const std::optional<QString> path = resolveAssetURL ? localPath(resolveAssetURL(clip.assetID)) : std::nullopt;
          if (!path) break;
          if (videoEnabled) {
            const QList<CompositionSourceTrack> sources = state.files.movieVideoTracks(*path);
            // A file with no movie video track is tried as a still picture. If that fails too, the
            // clip shows nothing, but its sound is still considered below.
            if (sources.isEmpty()) {
              if (registerStillImage(*path, clip, track.id, state.files, overlayIntervals, stillImages, renderSize))
                state.laid(clip);
            } else {
              // The video track is made when the first movie clip needs it, so a timeline track of
              // stills and text alone adds none and falls to the placeholder below.
              if (!trackVideo) {
                trackVideo = state.composition.addMutableTrack(CompositionMediaType::video);
                if (trackVideo) {
                  trackEntries.append({trackVideo->trackID(), track.id});
                  videoTrackIDs.append(track.id);
                }
              }
              const std::optional<PicturePlacement> placed = picturePlacement(clip, frameRate);
              // insertTimeRange returns an error or nothing, so the negation means success. The
              // steps inside depend on the media being on the track: a clip whose insertion failed
              // is not marked renderable and gets no interval.
              if (trackVideo && placed &&
                  !trackVideo->insertTimeRange(placed->source, sources.first(), placed->target.start)) {
                renderableClipIDs.insert(clip.id);
                state.laid(clip);
                // The source range is finer than composition ticks, so the length laid is worked
                // out by rounding it to those ticks, and exactly that length is scaled. With 600
                // ticks a second, 1 s of source shown in 0.5 s is laid as 600 ticks and scaled to
                // 300.
                const MediaTime laid = timeFromCompositionTicks(compositionTicks(placed->source.duration));
                if (!(laid == placed->target.duration)) {
                  trackVideo->scaleTimeRange({placed->target.start, laid}, placed->target.duration);
                }
                // The interval is the placed one, not the clip's own times, so the instruction
                // boundaries fall on the same ticks as the media.
                trackMedia.append({clip, placed->target});
                if (const std::optional<double> runsOut = mediaRunsOutAt(clip, state.files.mediaSeconds(*path))) {
                  mediaEnds.insert(clip.id, *runsOut);
                }
              }
            }
          }
          if (audioEnabled && !clip.audioMuted) addVisualClipAudio(clip, *path, track, state);
          break;
        }
      }
    }

    if (!trackMedia.isEmpty()) mediaIntervals.insert(track.id, trackMedia);
    if (state.isCancelled()) return cancellation;
    if (videoEnabled) {
      // The pool lives for one timeline track, so handles of different timeline tracks do not
      // share a composition track.
      HandleTrackPool pool;
      QList<TimelineTransitionRenderInterval> transitions =
          videoTransitionIntervals(track, state, pool, resolveAssetURL, renderSize, audioEnabled);
      if (!transitions.isEmpty()) transitionIntervals.insert(track.id, transitions);
    }
    // The compositor finds a timeline track through its entry, so a track that draws something
    // without a movie is tied to the placeholder. The placeholder is filled with blank video
    // later, once the timeline's end is known.
    if (!trackVideo && (overlayIntervals.contains(track.id) || adjustmentIntervals.contains(track.id))) {
      if (!placeholderTrack) {
        if (CompositionTrack* placeholder = state.composition.addMutableTrack(CompositionMediaType::video)) {
          placeholderTrack = placeholder->trackID();
        }
      }
      if (placeholderTrack) {
        trackEntries.append({*placeholderTrack, track.id});
        videoTrackIDs.append(track.id);
      }
    }
  }

  if (auto error = addAudioTrackPass(timeline, resolveAssetURL, state)) return *error;

  // The end of everything drawn: media, and the pictures that come from no media.
  double end = state.composition.duration().seconds();
  for (const ClipIntervalMap* map : {&overlayIntervals, &adjustmentIntervals}) {
    for (const QList<ClipInterval>& list : *map) {
      for (const ClipInterval& interval : list) end = std::max(end, interval.range.endSeconds());
    }
  }
  const MediaTime timelineEnd = MediaTime::fromSeconds(end);

  // Blank filler under stretches no media covers, so picture-only timelines still play.
  std::optional<std::int32_t> blankTrackID;
  // A placeholder serves as the filler whatever the media covers, because entries already point to
  // it. Otherwise a filler track is added only if the media leaves a gap, and a build with no
  // picture tracks gets none.
  CompositionTrack* filler = placeholderTrack ? state.composition.track(*placeholderTrack) : nullptr;
  if (!filler && !videoTrackIDs.isEmpty()) {
    QList<MediaTimeRange> covered;
    for (const QList<ClipInterval>& list : mediaIntervals) {
      for (const ClipInterval& interval : list) covered.append(interval.range);
    }
    for (const QList<TimelineTransitionRenderInterval>& list : transitionIntervals) {
      // A transition covers time only if a handle was laid for it. One that rests on endpoint
      // images alone has no media for the player there.
      for (const TimelineTransitionRenderInterval& interval : intervalsWithHandleTracks(list)) {
        covered.append(interval.range);
      }
    }
    if (hasCoverageGap(covered, timelineEnd, kCoverageTolerance)) {
      filler = state.composition.addMutableTrack(CompositionMediaType::video);
    }
  }
  if (filler) {
    blankTrackID = filler->trackID();
    if (end > 0) fillWithBlank(*filler, BlankVideoSource::shared(), state.files, timelineEnd, frameRate);
  }

  CompositionResult result;
  std::optional<VideoComposition> video;
  if (!videoTrackIDs.isEmpty()) {
    video = makeVideoComposition(state.composition, mediaIntervals, overlayIntervals, adjustmentIntervals,
                                 transitionIntervals, trackEntries, blankTrackID, renderSize, frameRate);
  }
  QHash<QUuid, TimelineTransitionRenderInterval> transitionResources;
  for (const QList<TimelineTransitionRenderInterval>& list : transitionIntervals) {
    for (const TimelineTransitionRenderInterval& interval : list) {
      transitionResources.insert(interval.transition.id, interval);
    }
  }
  // Movie clips joined this set when they were laid. Stills and captions join now, and the set has
  // to be complete before the plan is built from it.
  for (auto it = stillImages.cbegin(); it != stillImages.cend(); ++it) renderableClipIDs.insert(it.key());
  renderableClipIDs.unite(captionClipIDs);
  QSet<QUuid> transitionIDs;
  for (auto it = transitionResources.cbegin(); it != transitionResources.cend(); ++it) transitionIDs.insert(it.key());
  RenderPlan plan = RenderPlanBuilder::build(timeline, transitionIDs, renderableClipIDs);

  if (video) {
    CompositorConfig config;
    // The entries were collected in timeline order and are handed over reversed, with the last
    // timeline track first.
    config.trackEntries = QList<TrackEntry>(trackEntries.crbegin(), trackEntries.crend());
    config.renderSize = renderSize;
    config.plan = std::move(plan);
    config.stillImages = stillImages;
    config.transitionResources = transitionResources;
    config.renderableClipIDs = renderableClipIDs;
    config.mediaEnds = mediaEnds;
    result.compositorConfig = std::move(config);
    result.videoComposition = std::make_shared<const VideoComposition>(std::move(*video));
  }
  auto mix = std::make_shared<AudioMix>();
  mix->inputParameters.assign(state.audioMixInputs.begin(), state.audioMixInputs.end());
  result.audioMix = std::move(mix);
  // The composition is moved out of the state here, so later reads, such as the duration, must go
  // through the new pointer.
  auto composition = std::make_shared<const Composition>(std::move(state.composition));
  result.timelineDuration = composition->duration();
  result.contentEnd = state.contentEnd;
  result.composition = std::move(composition);
  result.videoTrackIDs = videoTrackIDs;
  // Text images count as stills here, captions do not. A clip loaded by the audio track pass also
  // makes this false.
  result.hasOnlyStillImages = !stillImages.isEmpty() && mediaIntervals.isEmpty() && !state.audioTrackClipLoaded;
  return result;
}

}  // namespace vorn
