/*
 * Works out how a transition sounds and what extra media it borrows from beyond its clips' edges,
 * and lays that media on composition tracks. TransitionHandlePlan::make splits the window at the
 * cut and measures the source a clip has on the far side; insertHandleSegment lays such a piece as
 * picture and insertDissolveAudioOverlap as sound. Volume follows one chain: transitionRampRanges
 * cuts the window into pieces, transitionProgress places their edges in it, and the gain curves
 * turn that into volume. Clips and their handles go through the same chain, so a handle fades in
 * step with its clip, provided callers pass the same cut time.
 */
#include "platform/Logging.h"
#include "render/preview/PreviewEngine.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn {

namespace {

constexpr std::int32_t kTimescale = MediaTime::kDefaultTimescale;
// A ramp is given by its two end gains alone, so the sine and cosine curves are followed in this
// many short pieces.
constexpr int kRampPieces = 8;
constexpr double kMinimumHandle = 1e-6;
constexpr double kEmptySpan = 1e-9;
// Seconds. Floors the divisor in speedRatio, so a clip of no length does not divide by zero.
constexpr double kMinimumClipDuration = 1e-4;
constexpr double kScalingThreshold = 0.001;
// Leaves at least a fifth of a dip for its two fades, a tenth on either side.
constexpr double kMaximumHoldFraction = 0.8;
// Floors the share of a dip that one fade takes, which the gain curves divide by.
constexpr double kMinimumSide = 0.0001;

MediaTimeRange range(double start, double duration) { return MediaTimeRange::fromSeconds(start, duration); }

double transitionLength(const TimelineTransition& transition) {
  return transition.duration >= 0 ? transition.duration : 0;  // NaN fails the test and reads as 0
}

// Must agree with its namesake in PreviewEngineComposition.cpp: the picture's window comes from
// that one, the handles and volume ramps from this one.
double windowStart(const TimelineTransition& transition, double cutTime) {
  const double length = transitionLength(transition);
  switch (transition.alignment) {
    case TimelineTransitionAlignment::endsOnCut:
      return cutTime - length;
    case TimelineTransitionAlignment::centered:
      return cutTime - length * 0.5;
    case TimelineTransitionAlignment::startsOnCut:
      return cutTime;
  }
  return cutTime;
}

bool isDip(const TimelineTransition& transition) {
  return transition.kind == TimelineTransitionKind::dipToBlack || transition.kind == TimelineTransitionKind::dipToWhite;
}

// The part of a dip during which both sides are silent: a hold of 1 s in 4 s gives 0.25, and 3.9 s
// in 4 s is cut to 0.8. A NaN hold, or a duration that is not positive, gives 0.
double holdFraction(const TimelineTransition& transition) {
  if (!(transition.duration > 0)) return 0;
  const double fraction = transition.hold / transition.duration;
  return std::isfinite(fraction) ? std::clamp(fraction, 0.0, kMaximumHoldFraction) : 0;
}

// Source seconds per timeline second, so 2 means double speed. Dividing source time by it gives
// timeline time.
double speedRatio(const Clip& clip) { return clip.sourceDuration / std::max(clip.duration, kMinimumClipDuration); }

PreviewEngine::JunctionKey junctionKey(const QUuid& from, const QUuid& to) { return {from, to}; }

// Returns the first clip with the id, the same choice videoTransitionIntervals makes when ids
// repeat.
const Clip* clipWithID(const Track& track, const QUuid& id) {
  for (const Clip& clip : track.clips) {
    if (clip.id == id) return &clip;
  }
  return nullptr;
}

// Ranges that merely touch do not overlap, also when rounding makes them cross by less than
// kEmptySpan. This lets the two handles that meet at a cut share one track.
bool overlapsBeyondTolerance(const MediaTimeRange& a, const MediaTimeRange& b) {
  const double overlap = std::min(a.endSeconds(), b.endSeconds()) - std::max(a.start.seconds(), b.start.seconds());
  return overlap > kEmptySpan;
}

}  // namespace

// Splits the window in whole ticks, so the pieces join without gaps and add up to the window
// exactly. For 100 ticks in 8 pieces the edges are 0, 12, 25, 37, 50, 62, 75, 87 and 100. An
// unusable timescale or an empty window gives no pieces.
QList<MediaTimeRange> PreviewEngine::transitionRampRanges(const TimelineTransition& transition, int count,
                                                          std::int32_t timescale, double cutTime) {
  QList<MediaTimeRange> ranges;
  if (timescale <= 0) return ranges;
  const MediaTime start = MediaTime::fromSeconds(windowStart(transition, cutTime), timescale);
  const MediaTime length = MediaTime::fromSeconds(transitionLength(transition), timescale);
  if (!start.isValid() || !length.isValid()) return ranges;
  const std::int64_t s = start.value();
  const std::int64_t d = length.value();
  if (d <= 0) return ranges;
  // Caps the pieces at one per tick, so 5 ticks asked for in 8 pieces give 5, and a count of zero
  // or less gives one.
  const std::int64_t n = count <= 0 ? 1 : std::min<std::int64_t>(d, count);
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t a = d * k / n;
    const std::int64_t b = d * (k + 1) / n;
    if (a < b) ranges.append(MediaTimeRange{MediaTime(s + a, timescale), MediaTime(b - a, timescale)});
  }
  return ranges;
}

// Rounds the window's start and length as transitionRampRanges does at this timescale, so the
// first piece begins at progress 0 and the last ends at 1. Times outside the window are held to
// those ends.
double PreviewEngine::transitionProgress(const TimelineTransition& transition, const MediaTime& time, double cutTime) {
  const double length = MediaTime::fromSeconds(transitionLength(transition), kTimescale).seconds();
  // A transition of no length counts as already finished.
  if (!(length > 0)) return 1;
  const double start = MediaTime::fromSeconds(windowStart(transition, cutTime), kTimescale).seconds();
  double progress = std::clamp((time.seconds() - start) / length, 0.0, 1.0);
  // Eases both ends and leaves 0, 0.5 and 1 where they are: a progress of 0.25 becomes 0.15625.
  if (transition.curve == TimelineTransitionCurve::easeInOut) progress = progress * progress * (3 - 2 * progress);
  return progress;
}

// Outside dips the cosine here and the sine in incomingTransitionGain have squares that add up to
// 1, so halfway both sides are at about 0.707 and the power stays level. In a dip the fade is
// squeezed into the first side: a hold of 0.2 leaves 0.4 a side, so the gain is 0.707 at progress
// 0.2 and 0 from 0.4 on.
double PreviewEngine::outgoingTransitionGain(const TimelineTransition& transition, double progress) {
  if (!isDip(transition)) return std::cos(progress * std::numbers::pi / 2);
  const double hold = holdFraction(transition);
  const double side = std::max((1 - hold) / 2, kMinimumSide);
  return progress < side ? std::cos(progress / side * std::numbers::pi / 2) : 0;
}

// Mirrors outgoingTransitionGain. In a dip with a hold of 0.2 the sound stays at 0 up to progress
// 0.6, reaches 0.707 at 0.8 and 1 at the end.
double PreviewEngine::incomingTransitionGain(const TimelineTransition& transition, double progress) {
  if (!isDip(transition)) return std::sin(progress * std::numbers::pi / 2);
  const double hold = holdFraction(transition);
  const double side = std::max((1 - hold) / 2, kMinimumSide);
  return progress > hold + side ? std::sin((progress - hold - side) / side * std::numbers::pi / 2) : 0;
}

QSet<PreviewEngine::JunctionKey> PreviewEngine::validJunctionKeys(const Track& track) {
  QSet<JunctionKey> junctions;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    junctions.insert(junctionKey(junction.fromClipID, junction.toClipID));
  }
  return junctions;
}

// Works out a track's junctions on the first request and reuses them for its other clips. The key
// is the track's address, so the tracks must stay in place for as long as the state is used.
const QSet<PreviewEngine::JunctionKey>& PreviewEngine::BuildState::validJunctionsOf(const Track& track) {
  auto found = validJunctions.constFind(&track);
  if (found == validJunctions.constEnd()) found = validJunctions.insert(&track, validJunctionKeys(track));
  return *found;
}

void PreviewEngine::applyTransitionVolumeRamps(const Clip& clip, const Track& track,
                                               AudioMixInputParameters& parameters, double gain,
                                               const MediaTimeRange& scope) {
  // Spares the junction lookup for a track without transitions.
  if (track.transitions.isEmpty()) return;
  applyTransitionVolumeRamps(clip, track, parameters, gain, scope, validJunctionKeys(track));
}

// Adds ramps for the transitions the clip takes part in, which may be one at either end. `gain` is
// the clip's steady volume, and the curves scale it. Taking the junctions from the caller spares
// working them out again for each clip of a track.
void PreviewEngine::applyTransitionVolumeRamps(const Clip& clip, const Track& track,
                                               AudioMixInputParameters& parameters, double gain,
                                               const MediaTimeRange& scope, const QSet<JunctionKey>& junctions) {
  for (const TimelineTransition& transition : track.transitions) {
    if (transition.fromClipID != clip.id && transition.toClipID != clip.id) continue;
    if (!junctions.contains(junctionKey(transition.fromClipID, transition.toClipID))) {
      qCInfo(logMedia) << "Timeline audio transition skipped because the edit point is no longer valid";
      continue;
    }
    bool outgoing = false;
    double cut = 0;
    if (transition.fromClipID == clip.id) {
      const Clip* partner = clipWithID(track, transition.toClipID);
      if (!partner) continue;
      outgoing = true;
      // The cut is read from the other clip's edge: its start when this clip goes out, its end
      // when this clip comes in.
      cut = partner->startTime;
    } else if (transition.toClipID == clip.id) {
      const Clip* partner = clipWithID(track, transition.fromClipID);
      if (!partner) continue;
      cut = partner->startTime + partner->duration;
    } else {
      continue;
    }
    const auto curve = [&](double progress) {
      return outgoing ? outgoingTransitionGain(transition, progress) : incomingTransitionGain(transition, progress);
    };
    // The curve is sampled at both ends of a piece, so neighbouring pieces meet at the same
    // volume. With eight equal pieces and no easing, an outgoing clip at gain 1 goes from 1 to
    // about 0.981 over the first.
    for (const MediaTimeRange& piece : transitionRampRanges(transition, kRampPieces, kTimescale, cut)) {
      const double p0 = transitionProgress(transition, piece.start, cut);
      const double p1 =
          transitionProgress(transition, MediaTime(piece.start.value() + piece.duration.value(), kTimescale), cut);
      parameters.setVolumeRamp(static_cast<float>(gain * curve(p0)), static_cast<float>(gain * curve(p1)), piece,
                               scope);
    }
  }
}

// Lays the sound a clip has beyond its edge, so that both clips are heard across the cut. A handle
// gets an audio track and mix input of its own, because it plays while the other clip's sound is
// still running. A side without a segment or without audio is passed over, and the other side is
// still laid.
void PreviewEngine::insertDissolveAudioOverlap(const TimelineTransition& transition, const Clip& outgoingClip,
                                               const Clip& incomingClip, const QString& outgoingPath,
                                               const QString& incomingPath, CompositionMediaFiles& files,
                                               Composition& composition,
                                               std::deque<AudioMixInputParameters>& parameters,
                                               const TransitionHandlePlan& plan, double cutTime, double outgoingGain,
                                               double incomingGain) {
  struct Side {
    // Side holds references to the arguments, so it must not outlive this call.
    const std::optional<TransitionHandleSegment>& segment;
    const Clip& clip;
    const QString& path;
    double gain;
    bool outgoing;
  };
  const Side sides[] = {{plan.incoming, incomingClip, incomingPath, incomingGain, false},
                        {plan.outgoing, outgoingClip, outgoingPath, outgoingGain, true}};
  for (const Side& side : sides) {
    if (!side.segment || !(side.segment->compositionRange.duration.seconds() > kMinimumHandle)) continue;
    const QList<CompositionSourceTrack> sources = files.tracks(side.path, CompositionMediaType::audio);
    if (sources.isEmpty()) continue;
    CompositionTrack* track = composition.addMutableTrack(CompositionMediaType::audio);
    if (!track) continue;
    const TransitionHandleSegment& segment = *side.segment;
    if (auto error = track->insertTimeRange(segment.sourceRange, sources.first(), segment.compositionRange.start)) {
      qCInfo(logRendering) << (side.outgoing ? "Dissolve audio overlap: outgoing handle insert failed"
                                             : "Dissolve audio overlap: incoming handle insert failed");
      continue;
    }
    // Inserted media has its source length, so the handle of a clip at another speed is scaled as
    // well. A clip showing 4 s of source in 2 s squeezes 1 s of handle source into 0.5 s.
    if (std::abs(side.clip.duration - side.clip.sourceDuration) > kScalingThreshold) {
      track->scaleTimeRange(MediaTimeRange{segment.compositionRange.start, segment.sourceRange.duration},
                            segment.compositionRange.duration);
    }
    AudioMixInputParameters input(track->trackID());
    // The ramps span the whole window although the handle lies on one side of the cut. At the cut
    // its gain is therefore the one applyTransitionVolumeRamps gives the clip there, and the sound
    // carries on without a jump.
    for (const MediaTimeRange& piece : transitionRampRanges(transition, kRampPieces, kTimescale, cutTime)) {
      const double p0 = transitionProgress(transition, piece.start, cutTime);
      const double p1 =
          transitionProgress(transition, MediaTime(piece.start.value() + piece.duration.value(), kTimescale), cutTime);
      const double from =
          side.outgoing ? outgoingTransitionGain(transition, p0) : incomingTransitionGain(transition, p0);
      const double to = side.outgoing ? outgoingTransitionGain(transition, p1) : incomingTransitionGain(transition, p1);
      input.setVolumeRamp(static_cast<float>(side.gain * from), static_cast<float>(side.gain * to), piece);
    }
    parameters.push_back(std::move(input));
  }
}

// Lays the overlapping sound of a track's transitions without touching pictures, so a missing
// endpoint image does not matter here as it does in videoTransitionIntervals. A muted track, or
// one silenced by another's solo, adds nothing.
void PreviewEngine::addTransitionAudio(const Track& track, const AssetURLResolver& resolveAssetURL, BuildState& state) {
  const bool audioEnabled = !track.isMuted && (!state.anySolo || track.isSolo);
  if (!audioEnabled || track.transitions.isEmpty() || !resolveAssetURL) return;
  QSet<JunctionKey> junctions;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    junctions.insert(junctionKey(junction.fromClipID, junction.toClipID));
  }
  for (const TimelineTransition& transition : track.transitions) {
    // A dip's plan has no handles, so there is nothing to overlap.
    if (isDip(transition) || !junctions.contains(junctionKey(transition.fromClipID, transition.toClipID))) continue;
    const Clip* outgoing = clipWithID(track, transition.fromClipID);
    const Clip* incoming = clipWithID(track, transition.toClipID);
    if (!outgoing || !incoming) continue;
    const auto outgoingPath = localPath(resolveAssetURL(outgoing->assetID));
    const auto incomingPath = localPath(resolveAssetURL(incoming->assetID));
    if (!outgoingPath || !incomingPath) continue;

    const double outgoingMediaEnd = state.files.durationSeconds(*outgoingPath)
                                        .value_or(outgoing->sourceStartTime + outgoing->sourceDuration);
    const double cut = outgoing->startTime + outgoing->duration;
    TransitionHandlePlan plan = TransitionHandlePlan::make(transition, *outgoing, *incoming, outgoingMediaEnd);
    // A clip whose sound is switched off must not come back through its handle.
    if (outgoing->audioMuted) plan.outgoing.reset();
    if (incoming->audioMuted) plan.incoming.reset();
    insertDissolveAudioOverlap(transition, *outgoing, *incoming, *outgoingPath, *incomingPath, state.files,
                               state.composition, state.audioMixInputs, plan, cut, clipAudioGain(*outgoing),
                               clipAudioGain(*incoming));
  }
}

// The incoming clip needs source from before its in point for the window before the cut, and the
// outgoing clip needs source from after its out point for the rest. Example at normal speed: a
// centered 2 s transition at cut 10 spans 9-11. An incoming clip starting at source second 0.4 has
// only that much to lend, so its handle covers 9.6-10 and 9-9.6 is marked as starved.
TransitionHandlePlan TransitionHandlePlan::make(const TimelineTransition& transition, const Clip& outgoingClip,
                                                const Clip& incomingClip, double outgoingMediaEnd) {
  const double cut = outgoingClip.startTime + outgoingClip.duration;
  TransitionHandlePlan plan;
  plan.window = range(windowStart(transition, cut), transitionLength(transition));
  if (isDip(transition)) return plan;
  const double windowFrom = plan.window.start.seconds();
  const double windowTo = plan.window.endSeconds();

  // The part of the window before the cut, which is zero for startsOnCut and the whole window for
  // endsOnCut.
  const double before = std::min(windowTo, cut) - windowFrom;
  if (before > kEmptySpan) {
    const double rate = speedRatio(incomingClip);
    // Counted in source seconds: 1 s of window at double speed wants 2 s of source, limited to
    // what lies before the in point.
    const double available = std::max(std::min(incomingClip.sourceStartTime, before * rate), 0.0);
    // A clip with no source length has no handle media however long the window is.
    const double covered = rate > kEmptySpan ? available / rate : 0;
    const double handleStart = cut - covered;
    TransitionHandleSegment segment;
    segment.compositionRange = range(handleStart, cut - handleStart);
    // The source ends exactly at the clip's in point, so the handle runs straight into the clip at
    // the cut.
    segment.sourceRange = range(incomingClip.sourceStartTime - available, available);
    if (before > covered + kEmptySpan) segment.starvedCompositionRange = range(windowFrom, handleStart - windowFrom);
    plan.incoming = segment;
  }

  const double after = windowTo - std::max(windowFrom, cut);
  if (after > kEmptySpan) {
    const double rate = speedRatio(outgoingClip);
    const double outPoint = outgoingClip.sourceStartTime + outgoingClip.sourceDuration;
    // What remains between the out point and the media's end, limited to what the window can use.
    // A media end before the out point counts as nothing left.
    const double available = std::max(std::min(std::max(outgoingMediaEnd - outPoint, 0.0), after * rate), 0.0);
    const double covered = rate > kEmptySpan ? available / rate : 0;
    const double handleEnd = cut + covered;
    TransitionHandleSegment segment;
    segment.compositionRange = range(cut, handleEnd - cut);
    segment.sourceRange = range(outPoint, available);
    // On this side the shortfall lies at the window's far end: with 0.5 s of media for 1 s after
    // cut 10, the handle covers 10-10.5 and 10.5-11 is starved.
    if (after > covered + kEmptySpan) segment.starvedCompositionRange = range(handleEnd, windowTo - handleEnd);
    plan.outgoing = segment;
  }
  return plan;
}

// Says how many timeline seconds of handle each clip could give, whatever the transition. With 3 s
// of media left after its out point, an outgoing clip at double speed offers 1.5 s.
TransitionHandleAvailability PreviewEngine::handleAvailability(const Clip& outgoing, const Clip& incoming,
                                                               double outgoingAssetDuration) {
  TransitionHandleAvailability availability;
  const double remaining = outgoingAssetDuration - (outgoing.sourceStartTime + outgoing.sourceDuration);
  const double outgoingRate = speedRatio(outgoing);
  availability.outgoing = outgoingRate > kEmptySpan ? std::max(remaining, 0.0) / outgoingRate : 0;
  const double incomingRate = speedRatio(incoming);
  availability.incoming = incomingRate > kEmptySpan ? std::max(incoming.sourceStartTime, 0.0) / incomingRate : 0;
  return availability;
}

// Lays a handle on the first pooled track that is free for its range and adds a track when none
// is, so transitions that do not overlap share tracks. The result is the track id, an empty id
// when no track could be made, or the error of the insertion.
PreviewEngine::HandleInsertion PreviewEngine::insertHandleSegment(const TransitionHandleSegment& segment,
                                                                  const CompositionSourceTrack& sourceTrack,
                                                                  Composition& composition, HandleTrackPool& pool) {
  CompositionTrack* track = nullptr;
  for (HandleTrackSlot& slot : pool) {
    const bool free = std::none_of(slot.usedRanges.begin(), slot.usedRanges.end(), [&](const MediaTimeRange& used) {
      return overlapsBeyondTolerance(used, segment.compositionRange);
    });
    if (!free) continue;
    // The range is reserved before the insertion, so the slot counts as taken there even if the
    // insertion then fails.
    slot.usedRanges.append(segment.compositionRange);
    track = composition.track(slot.trackID);
    break;
  }
  // Also reached when a free slot's track is not found in the composition. A new track and slot
  // are then made.
  if (!track) {
    track = composition.addMutableTrack(CompositionMediaType::video);
    if (!track) return std::optional<std::int32_t>();
    pool.append(HandleTrackSlot{track->trackID(), {segment.compositionRange}});
  }
  if (auto error = track->insertTimeRange(segment.sourceRange, sourceTrack, segment.compositionRange.start)) {
    return *error;
  }
  // Differences of up to a millisecond are left unscaled. Larger ones come from a clip whose speed
  // is not 1.
  if (std::abs(segment.compositionRange.duration.seconds() - segment.sourceRange.duration.seconds()) >
      kScalingThreshold) {
    track->scaleTimeRange(MediaTimeRange{segment.compositionRange.start, segment.sourceRange.duration},
                          segment.compositionRange.duration);
  }
  return std::optional<std::int32_t>(track->trackID());
}

// Keeps the intervals with handle media on at least one side. buildComposition counts these as
// covered when it looks for stretches that need blank filler.
QList<TimelineTransitionRenderInterval> PreviewEngine::intervalsWithHandleTracks(
    const QList<TimelineTransitionRenderInterval>& intervals) {
  QList<TimelineTransitionRenderInterval> kept;
  for (const TimelineTransitionRenderInterval& interval : intervals) {
    if (interval.incomingHandleTrackID || interval.outgoingHandleTrackID) kept.append(interval);
  }
  return kept;
}

}  // namespace vorn
