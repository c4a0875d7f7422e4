/*
 * Turns a timeline's sound into a composition and an audio mix, with volume ramps for clip levels,
 * fades and transitions. The build visits the non-audio tracks first, then the audio tracks, and
 * both passes write to one BuildState. Clips that need no audio tap share one composition track
 * per timeline track through sharedAudioInput, which has to be reset before each timeline track; a
 * clip or stretch with a tap gets a composition track of its own, because the tap is set on that
 * track's mix parameters. Adjustment clips add no sound themselves: they become intervals that
 * change the gain or effects of clips on audio tracks with a larger index.
 */
#include "modifiers/ModifierParameterReading.h"
#include "modifiers/audio/AudioGainModifier.h"
#include "modifiers/audio/AudioVolumeModifier.h"
#include "modifiers/clip/FadeInOutModifier.h"
#include "render/preview/AudioEnvironmentTap.h"
#include "render/preview/PreviewEngine.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const QString kGainKind = QStringLiteral("audio.gain");
const QString kEqualiserKind = QStringLiteral("audio.eq");
const QString kEnvironmentKind = QStringLiteral("audio.environment");
const QString kFadeKind = QStringLiteral("transition.fade");

// Gains within this distance of 1 count as unchanged, so a factor of 1.00005 does not make an
// adjustment worth keeping.
constexpr double kUnityTolerance = 1e-4;
// In seconds. Spans no longer than this are dropped, which absorbs rounding when nearly equal
// times meet as neighbouring boundaries.
constexpr double kEmptySpan = 1e-9;
constexpr double kMinimumClipDuration = 1e-4;
// In seconds. Source and timeline lengths that differ by no more than a millisecond are left
// unscaled.
constexpr double kScalingThreshold = 0.001;
// Number of short linear ramps that stand in for one curved fade.
constexpr int kFadeSteps = 24;

MediaTimeRange range(double start, double duration) { return MediaTimeRange::fromSeconds(start, duration); }

// Source seconds consumed per timeline second: 8 s of source on a 4 s clip gives 2. The floor on
// the duration keeps a clip of zero length from dividing by zero.
double speedRatio(const Clip& clip) { return clip.sourceDuration / std::max(clip.duration, kMinimumClipDuration); }

// The linear factor of the first enabled gain modifier when it stores its gain as a double.
std::optional<double> gainFactor(const QList<Modifier>& modifiers) {
  const Modifier* gain = Clip::firstEnabledModifier(kGainKind, modifiers);
  if (!gain) return std::nullopt;
  const auto value = gain->parameters.value(QStringLiteral("gain"));
  if (!value || !value->doubleValue()) return std::nullopt;
  return AudioGainModifier::renderAmplitude(*gain);
}

// Decides whether an adjustment forces a clip to be split over several composition tracks. Gain is
// left out on purpose of the test, since ramps on a single track can express it.
bool carriesEffect(const QList<Modifier>& modifiers) {
  return std::any_of(modifiers.begin(), modifiers.end(), [](const Modifier& modifier) {
    return modifier.isEnabled && (modifier.kindID == kEqualiserKind || modifier.kindID == kEnvironmentKind);
  });
}

// A missing gain modifier counts as a factor of 1, hence as no change.
bool changesGain(const QList<Modifier>& modifiers) {
  return std::abs(gainFactor(modifiers).value_or(1.0) - 1.0) > kUnityTolerance;
}

double clampGain(double gain) { return std::clamp(gain, 0.0, PreviewEngine::kMaximumGain); }

// Stable, the lowest lane (largest index) first.
void sortByLane(QList<AudioAdjustmentInterval>& intervals) {
  std::stable_sort(
      intervals.begin(), intervals.end(),
      [](const AudioAdjustmentInterval& a, const AudioAdjustmentInterval& b) { return a.trackIndex > b.trackIndex; });
}

// Needed ahead of std::max(x, 0.0), which would hand a NaN straight back because comparisons with
// NaN are false.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

AudioMixInputParameters& addParameters(PreviewEngine::BuildState& state, std::int32_t trackID) {
  state.audioMixInputs.emplace_back(trackID);
  return state.audioMixInputs.back();
}

// The shared composition audio track of the timeline track being visited, made at first need.
AudioMixInputParameters* sharedParameters(PreviewEngine::BuildState& state) {
  if (!state.sharedAudioInput) {
    CompositionTrack* track = state.composition.addMutableTrack(CompositionMediaType::audio);
    if (!track) return nullptr;
    addParameters(state, track->trackID());
    state.sharedAudioInput = state.audioMixInputs.size() - 1;
  }
  // The state keeps an index, not a pointer, so it still names the right entry after tapped clips
  // have appended inputs of their own.
  return &state.audioMixInputs[*state.sharedAudioInput];
}

// The clip's fade-in and fade-out as ramps at `gain`, scoped to the clip, set after its constant
// volume so that they win over it. Both fades are shortened in proportion when together they are
// longer than the clip.
void applyClipFades(const Clip& clip, double gain, AudioMixInputParameters& parameters) {
  const double start = clip.startTime;
  const double length = clip.duration;
  const double end = start + length;
  const MediaTimeRange scope = range(start, length);
  const auto ramp = [&](double from, double to, double at, double duration) {
    parameters.setVolumeRamp(static_cast<float>(from), static_cast<float>(to), range(at, duration), scope);
  };
  const Modifier* fade = Clip::firstEnabledModifier(kFadeKind, clip.modifiers);
  if (!fade) return;
  double fadeIn = std::max(finiteOrZero(readDouble(fade->parameters, QStringLiteral("fadeIn"), 0)), 0.0);
  double fadeOut = std::max(finiteOrZero(readDouble(fade->parameters, QStringLiteral("fadeOut"), 0)), 0.0);
  // A clip without length gets no fades, and this also keeps the proportional shortening below
  // from working with a negative length.
  if (length <= 0) fadeIn = fadeOut = 0;
  if (fadeIn + fadeOut > length && fadeIn + fadeOut > 0) {
    // With fades of 3 s and 2 s on a 4 s clip the factor is 4 / 5 = 0.8, giving 2.4 s and 1.6 s,
    // which meet exactly without overlapping.
    const double factor = length / (fadeIn + fadeOut);
    fadeIn *= factor;
    fadeOut *= factor;
  }
  const QString curveName = readString(fade->parameters, QStringLiteral("fadeCurve"), QStringLiteral("linear"));
  const bool linear = curveName == QLatin1String("linear");
  const FadeInOutModifier::FadeCurve curve = FadeInOutModifier::fadeCurveFromString(curveName);
  // The curved ramps scale the eased 0 to 1 shape by this level, so the curve ends at the clip's
  // gain and not at full volume.
  const double level = std::max(gain, 0.0);
  const auto shape = [&](double x) { return FadeInOutModifier::ease(curve, std::clamp(x, 0.0, 1.0)); };

  if (fadeIn > 0) {
    if (linear) {
      ramp(0, gain, start, fadeIn);
    } else {
      for (int k = 0; k < kFadeSteps; ++k) {
        // Step k runs from the curve's value at k/24 to its value at (k+1)/24, so each step starts
        // at the level where the last one ended. A 1.2 s fade becomes 24 ramps of 0.05 s.
        ramp(level * shape(std::min(double(k) / kFadeSteps, 1.0)),
             level * shape(std::min(double(k + 1) / kFadeSteps, 1.0)), start + fadeIn * k / kFadeSteps,
             fadeIn / kFadeSteps);
      }
    }
  }
  if (fadeOut > 0) {
    if (linear) {
      ramp(gain, 0, end - fadeOut, fadeOut);
    } else {
      for (int k = 0; k < kFadeSteps; ++k) {
        // The same curve read backwards, from 1 at the start of the fade-out to 0 at the clip's
        // end.
        ramp(level * shape(1.0 - double(k) / kFadeSteps), level * shape(1.0 - double(k + 1) / kFadeSteps),
             end - fadeOut + fadeOut * k / kFadeSteps, fadeOut / kFadeSteps);
      }
    }
  }
}

}  // namespace

// Gives nothing for a missing URL or one that is not a local file; the callers here then skip the
// clip and do not fail the build.
std::optional<QString> PreviewEngine::localPath(const std::optional<QUrl>& url) {
  if (!url || !url->isLocalFile()) return std::nullopt;
  return url->toLocalFile();
}

// Lists the adjustment clips of one track that have something to do. One with neither an enabled
// equaliser or environment modifier nor a gain away from 1 is left out, so it can't cause needless
// splits or ramps later.
QList<AudioAdjustmentInterval> PreviewEngine::collectAudioAdjustmentIntervals(const Track& track, int trackIndex) {
  QList<AudioAdjustmentInterval> intervals;
  for (const Clip& clip : track.clips) {
    if (!clip.isEnabled || clip.kind != ClipKind::adjustment) continue;
    if (!carriesEffect(clip.modifiers) && !changesGain(clip.modifiers)) continue;
    intervals.append(
        AudioAdjustmentInterval{clip.startTime, clip.startTime + clip.duration, trackIndex, clip.modifiers});
  }
  return intervals;
}

// Keeps the intervals that reach the clip and cuts them to its span, so later steps may take their
// edges as times inside the clip. An adjustment acts only on tracks with a larger index: one on
// track 1 affects a clip on track 2, but not one on track 0 or on its own track.
QList<AudioAdjustmentInterval> PreviewEngine::overlappingAdjustments(const QList<AudioAdjustmentInterval>& intervals,
                                                                     int trackIndex, double start, double end) {
  QList<AudioAdjustmentInterval> overlapping;
  // Taken by value because start and end are rewritten below; the caller's list must stay whole
  // for the other clips.
  for (AudioAdjustmentInterval interval : intervals) {
    const double from = std::max(start, interval.start);
    const double to = std::min(end, interval.end);
    if (interval.trackIndex >= trackIndex || !(from + kEmptySpan < to)) continue;
    interval.start = from;
    interval.end = to;
    overlapping.append(std::move(interval));
  }
  return overlapping;
}

// Keeps the order of the intervals, so a list sorted by lane reaches the tap configuration in lane
// order.
QList<QList<Modifier>> PreviewEngine::adjustmentModifierLists(const QList<AudioAdjustmentInterval>& intervals) {
  QList<QList<Modifier>> lists;
  for (const AudioAdjustmentInterval& interval : intervals) lists.append(interval.modifiers);
  return lists;
}

double PreviewEngine::clipAudioGain(const Clip& clip) {
  const Modifier* volume = Clip::firstEnabledModifier(Clip::kVolumeKindID, clip.modifiers);
  if (volume && AudioVolumeModifier::isMuted(volume->parameters)) return 0;
  double gain = clip.volume();
  if (const auto factor = gainFactor(clip.modifiers)) gain = std::min(gain * *factor, kMaximumGain);
  return clampGain(gain);
}

// Times at which the set of effects on the clip changes, held within the clip. Gain-only intervals
// add none, and an empty result tells addAudioTrackPass that the clip need not be split. For a
// clip from 2 to 10 and an equaliser from 4 to 6 the result is {4, 6}.
std::set<double> PreviewEngine::audioEffectBoundaries(const Clip& clip,
                                                      const QList<AudioAdjustmentInterval>& intervals) {
  std::set<double> boundaries;
  for (const AudioAdjustmentInterval& interval : intervals) {
    if (!carriesEffect(interval.modifiers)) continue;
    boundaries.insert(std::max(interval.start, clip.startTime));
    boundaries.insert(std::min(interval.end, clip.startTime + clip.duration));
  }
  return boundaries;
}

// Adds the two ends and pairs up neighbouring times: {4, 6} with ends 2 and 10 gives 2–4, 4–6 and
// 6–10. The set sorts the times and merges equal ones, so an effect that starts with the clip
// creates no empty first segment. Equal ends and no boundaries give no segments.
QList<PreviewEngine::AudioSegment> PreviewEngine::audioSegments(const std::set<double>& boundaries, double start,
                                                                double end) {
  std::set<double> times = boundaries;
  times.insert(start);
  times.insert(end);
  QList<AudioSegment> segments;
  for (auto it = times.begin(); it != times.end() && std::next(it) != times.end(); ++it) {
    const double a = *it;
    const double b = *std::next(it);
    if (b > a + kEmptySpan) segments.append(AudioSegment{a, b});
  }
  return segments;
}

// Tests the middle of the span rather than its edges, so an interval that only touches the span is
// not counted: for 4–6 the middle is 5, which leaves out an interval from 2 to 4. The result is in
// lane order, the order in which the modifier lists are passed on.
QList<AudioAdjustmentInterval> PreviewEngine::coveringAdjustmentIntervals(
    const QList<AudioAdjustmentInterval>& intervals, double start, double end) {
  const double middle = (start + end) / 2;
  QList<AudioAdjustmentInterval> covering;
  for (const AudioAdjustmentInterval& interval : intervals) {
    if (interval.start <= middle && middle < interval.end) covering.append(interval);
  }
  sortByLane(covering);
  return covering;
}

// Multiplies the factors of the given intervals with the clip's own gain, then clamps the product.
// An interval without a usable gain counts as 1, so effect-only adjustments leave the level alone.
double PreviewEngine::segmentAudioGain(const Clip& clip, const QList<AudioAdjustmentInterval>& intervals) {
  double gain = 1;
  for (const AudioAdjustmentInterval& interval : intervals) gain *= gainFactor(interval.modifiers).value_or(1.0);
  return clampGain(gain * clipAudioGain(clip));
}

// Lays the part of the clip between start and end, given in timeline seconds, at its own place on
// the timeline. Take a clip at 10 lasting 4 s that plays 8 s of source from 3: the rate is 2, so
// the stretch 11–13 reads 4 s of source from 5 and is then scaled to 2 s. No value means success,
// or a stretch too short to insert.
std::optional<CompositionError> PreviewEngine::insertClipAudio(const CompositionSourceTrack& sourceTrack,
                                                               const Clip& clip, CompositionTrack& into, double start,
                                                               double end) {
  const double length = std::max(end - start, 0.0);
  if (length <= kEmptySpan) return std::nullopt;
  const double rate = speedRatio(clip);
  const double sourceStart = clip.sourceStartTime + rate * std::max(start - clip.startTime, 0.0);
  const double sourceLength = length * rate;
  if (auto error = into.insertTimeRange(range(sourceStart, sourceLength), sourceTrack, MediaTime::fromSeconds(start))) {
    return error;
  }
  if (std::abs(length - sourceLength) > kScalingThreshold) {
    // The insert filled the track at source length, so that is the range to scale; it has to come
    // after the insert.
    into.scaleTimeRange(range(start, sourceLength), MediaTime::fromSeconds(length));
  }
  return std::nullopt;
}

// Sets the level of a clip on a shared track. Where adjustments change the gain, the clip is cut
// at their edges and each piece gets a flat ramp: a factor of 0.5 from 4 to 6 over a clip from 0
// to 10 at gain 1 gives 1, 0.5 and 1. Expects intervals already cut to the clip, as
// overlappingAdjustments returns them.
void PreviewEngine::applyClipVolume(const Clip& clip, const QList<AudioAdjustmentInterval>& intervals,
                                    AudioMixInputParameters& parameters) {
  const double start = clip.startTime;
  const double length = clip.duration;
  const double end = start + length;
  const double gain = clipAudioGain(clip);
  const MediaTimeRange scope = range(start, length);
  const auto ramp = [&](double from, double to, double at, double duration) {
    parameters.setVolumeRamp(static_cast<float>(from), static_cast<float>(to), range(at, duration), scope);
  };

  QList<AudioAdjustmentInterval> gainIntervals;
  for (const AudioAdjustmentInterval& interval : intervals) {
    if (changesGain(interval.modifiers)) gainIntervals.append(interval);
  }
  if (!gainIntervals.isEmpty()) {
    std::set<double> times{start, end};
    for (const AudioAdjustmentInterval& interval : gainIntervals) {
      times.insert(interval.start);
      times.insert(interval.end);
    }
    // The set holds at least the clip's start, so std::next is valid on the first pass.
    for (auto it = times.begin(); std::next(it) != times.end(); ++it) {
      const double from = *it;
      const double to = *std::next(it);
      if (!(to > from + kEmptySpan)) continue;
      const double level = segmentAudioGain(clip, coveringAdjustmentIntervals(gainIntervals, from, to));
      ramp(level, level, from, to - from);
    }
    return;
  }
  if (length > kEmptySpan) ramp(gain, gain, start, length);

  applyClipFades(clip, gain, parameters);
}

// Adds the sound of a media clip from a non-audio track; a file without an audio track adds
// nothing. Audio adjustments don't reach these clips: the tap configuration gets an empty list,
// and the gain is the clip's own.
void PreviewEngine::addVisualClipAudio(const Clip& clip, const QString& mediaPath, const Track& track,
                                       BuildState& state) {
  const QList<CompositionSourceTrack> sources = state.files.tracks(mediaPath, CompositionMediaType::audio);
  if (sources.isEmpty()) return;
  state.laid(clip);

  AudioMixInputParameters* parameters = nullptr;
  CompositionTrack* compositionTrack = nullptr;
  if (auto configuration = AudioEnvironmentTap::tapConfiguration(clip.modifiers, {})) {
    // The tap belongs to the mix parameters of one composition track, so on the shared track it
    // would also process the neighbouring clips.
    compositionTrack = state.composition.addMutableTrack(CompositionMediaType::audio);
    if (!compositionTrack) return;
    parameters = &addParameters(state, compositionTrack->trackID());
    parameters->setAudioTap(std::move(configuration));
  } else {
    parameters = sharedParameters(state);
    if (!parameters) return;
    compositionTrack = state.composition.track(parameters->trackID());
  }

  // A failed insert leaves the clip silent; its ramps are still set, as they harm nothing.
  if (!compositionTrack->insertTimeRange(range(clip.sourceStartTime, clip.sourceDuration), sources.first(),
                                         MediaTime::fromSeconds(clip.startTime))) {
    if (std::abs(clip.duration - clip.sourceDuration) > kScalingThreshold) {
      compositionTrack->scaleTimeRange(range(clip.startTime, clip.sourceDuration),
                                       MediaTime::fromSeconds(clip.duration));
    }
  }

  const double gain = clipAudioGain(clip);
  const MediaTimeRange scope = range(clip.startTime, clip.duration);
  const double rampLength = std::max(clip.duration, clip.sourceDuration);
  if (rampLength > kEmptySpan) {
    parameters->setVolumeRamp(static_cast<float>(gain), static_cast<float>(gain), range(clip.startTime, rampLength),
                              scope);
  }
  // A fade modifier fades the clip's sound with its picture.
  applyClipFades(clip, gain, *parameters);
  applyTransitionVolumeRamps(clip, track, *parameters, gain, scope, state.validJunctionsOf(track));
}

// Lays the clips of the audio tracks in one of three ways: split into segments when an adjustment
// with an effect overlaps, whole on an own track when only a tap for the full clip is needed, or
// on the shared track. A failed insert ends the build here, unlike in addVisualClipAudio.
std::optional<CompositionError> PreviewEngine::addAudioTrackPass(const Timeline& timeline,
                                                                 const AssetURLResolver& resolveAssetURL,
                                                                 BuildState& state) {
  // Gathered from all unmuted audio tracks before any clip is laid. Solo is not tested here, so an
  // adjustment on a track that is not soloed still acts on soloed tracks with a larger index.
  QList<AudioAdjustmentInterval> adjustments;
  for (qsizetype index = 0; index < timeline.tracks.size(); ++index) {
    const Track& track = timeline.tracks[index];
    if (track.type != Track::TrackType::audio || track.isMuted) continue;
    adjustments.append(collectAudioAdjustmentIntervals(track, static_cast<int>(index)));
  }

  for (qsizetype index = 0; index < timeline.tracks.size(); ++index) {
    const Track& track = timeline.tracks[index];
    if (track.type != Track::TrackType::audio || track.isMuted || (state.anySolo && !track.isSolo)) continue;
    if (track.clips.isEmpty()) continue;
    // Forgets the previous timeline track's shared input, so the first plain clip here makes a new
    // one.
    state.sharedAudioInput.reset();

    for (const Clip& clip : track.clips) {
      // Checked for each clip, so a cancelled build stops between clips and reports itself as an
      // error.
      if (state.isCancelled()) return CompositionError{QStringLiteral("the build was cancelled")};
      // A clip's own mute silences it on an audio track as on any other.
      if (!clip.isEnabled || clip.kind == ClipKind::adjustment || clip.audioMuted) continue;
      const auto path = resolveAssetURL ? localPath(resolveAssetURL(clip.assetID)) : std::nullopt;
      if (!path) continue;
      const QList<CompositionSourceTrack> sources = state.files.tracks(*path, CompositionMediaType::audio);
      if (sources.isEmpty()) continue;
      state.audioTrackClipLoaded = true;
      state.laid(clip);
      const CompositionSourceTrack& source = sources.first();

      const double start = clip.startTime;
      const double end = clip.startTime + clip.duration;
      const QList<AudioAdjustmentInterval> overlapping =
          overlappingAdjustments(adjustments, static_cast<int>(index), start, end);
      const std::set<double> boundaries = audioEffectBoundaries(clip, overlapping);

      if (!boundaries.empty()) {
        // Each stretch under a different set of effects gets a track of its own with its own effect.
        for (const AudioSegment& segment : audioSegments(boundaries, start, end)) {
          CompositionTrack* compositionTrack = state.composition.addMutableTrack(CompositionMediaType::audio);
          if (!compositionTrack) continue;
          const QList<AudioAdjustmentInterval> covering =
              coveringAdjustmentIntervals(overlapping, segment.start, segment.end);
          if (auto error = insertClipAudio(source, clip, *compositionTrack, segment.start, segment.end)) return error;
          // Built locally and added to the mix only at the end, so a failed insert leaves no
          // half-filled entry behind.
          AudioMixInputParameters parameters(compositionTrack->trackID());
          parameters.setAudioTap(
              AudioEnvironmentTap::tapConfiguration(clip.modifiers, adjustmentModifierLists(covering)));
          const double gain = segmentAudioGain(clip, covering);
          const MediaTimeRange scope = range(segment.start, segment.end - segment.start);
          if (segment.end - segment.start > kEmptySpan) {
            parameters.setVolumeRamp(static_cast<float>(gain), static_cast<float>(gain), scope, scope);
          }
          // Only the stretch of the fades inside the segment is heard on its track.
          applyClipFades(clip, gain, parameters);
          applyTransitionVolumeRamps(clip, track, parameters, gain, scope, state.validJunctionsOf(track));
          state.audioMixInputs.push_back(std::move(parameters));
        }
        continue;
      }

      // No overlapping adjustment carries an effect at this point; those that remain only change
      // the gain.
      const QList<AudioAdjustmentInterval> covering = coveringAdjustmentIntervals(overlapping, start, end);
      const MediaTimeRange scope = range(start, end - start);
      if (auto configuration =
              AudioEnvironmentTap::tapConfiguration(clip.modifiers, adjustmentModifierLists(covering))) {
        CompositionTrack* compositionTrack = state.composition.addMutableTrack(CompositionMediaType::audio);
        if (!compositionTrack) continue;
        if (auto error = insertClipAudio(source, clip, *compositionTrack, start, end)) return error;
        AudioMixInputParameters parameters(compositionTrack->trackID());
        parameters.setAudioTap(std::move(configuration));
        const double gain = segmentAudioGain(clip, covering);
        if (end - start > kEmptySpan) {
          parameters.setVolumeRamp(static_cast<float>(gain), static_cast<float>(gain), scope, scope);
        }
        applyClipFades(clip, gain, parameters);
        applyTransitionVolumeRamps(clip, track, parameters, gain, scope, state.validJunctionsOf(track));
        state.audioMixInputs.push_back(std::move(parameters));
        continue;
      }

      AudioMixInputParameters* parameters = sharedParameters(state);
      if (!parameters) continue;
      CompositionTrack* compositionTrack = state.composition.track(parameters->trackID());
      if (auto error = insertClipAudio(source, clip, *compositionTrack, start, end)) return error;
      applyClipVolume(clip, overlapping, *parameters);
      applyTransitionVolumeRamps(clip, track, *parameters, clipAudioGain(clip), scope,
                                 state.validJunctionsOf(track));
    }
    // A dissolve between two clips of an audio track overlaps their sound as on a video track:
    // without the handles each side would stop at the cut at half power.
    addTransitionAudio(track, resolveAssetURL, state);
  }
  return std::nullopt;
}

std::variant<CompositionResult, CompositionError> PreviewEngine::buildAudioComposition(
    const Timeline& timeline, const AssetURLResolver& resolveAssetURL) {
  BuildState state;
  // Looks at tracks of every type, so soloing a video track also silences the audio tracks that
  // are not soloed, and the reverse.
  state.anySolo =
      std::any_of(timeline.tracks.begin(), timeline.tracks.end(), [](const Track& track) { return track.isSolo; });

  for (const Track& track : timeline.tracks) {
    if (track.type == Track::TrackType::audio || track.clips.isEmpty()) continue;
    const bool videoEnabled = track.isVisible;
    const bool audioEnabled = !track.isMuted && (!state.anySolo || track.isSolo);
    // A hidden track that can still be heard goes on and adds its sound; only one that is both
    // hidden and silent is skipped.
    if (!videoEnabled && !audioEnabled) continue;
    state.sharedAudioInput.reset();
    for (const Clip& clip : track.clips) {
      if (!clip.isEnabled || clip.kind != ClipKind::media || !audioEnabled || clip.audioMuted) continue;
      const auto path = resolveAssetURL ? localPath(resolveAssetURL(clip.assetID)) : std::nullopt;
      if (path) addVisualClipAudio(clip, *path, track, state);
    }
    if (videoEnabled) addTransitionAudio(track, resolveAssetURL, state);
  }

  // Shares the state filled above, so audio tracks add to the same composition and mix. An error
  // here replaces the whole result, including the sound already laid.
  if (auto error = addAudioTrackPass(timeline, resolveAssetURL, state)) return *error;

  CompositionResult result;
  // The result holds its own constant copy, detached from the build state.
  auto composition = std::make_shared<const Composition>(state.composition);
  // Read before the pointer is moved into the result below, after which composition would be null.
  result.timelineDuration = composition->duration();
  result.contentEnd = state.contentEnd;
  result.composition = std::move(composition);
  auto mix = std::make_shared<AudioMix>();
  mix->inputParameters.assign(state.audioMixInputs.begin(), state.audioMixInputs.end());
  result.audioMix = std::move(mix);
  return result;
}

}  // namespace vorn
