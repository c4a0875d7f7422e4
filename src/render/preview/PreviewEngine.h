#pragma once

#include "model/Clip.h"
#include "model/MediaTime.h"
#include "model/SpatialConformMode.h"
#include "model/Timeline.h"
#include "model/TimelineTransition.h"
#include "model/Track.h"
#include "model/TransitionHandleSegment.h"
#include "platform/image/Image.h"
#include "render/export/ClipInterval.h"
#include "render/export/TrackEntry.h"
#include "render/preview/AudioAdjustmentInterval.h"
#include "render/preview/AudioMix.h"
#include "render/preview/Composition.h"
#include "render/preview/CompositionMediaFiles.h"
#include "render/preview/CompositionResult.h"
#include "render/preview/TimelineTransitionRenderInterval.h"
#include "render/preview/TransitionHandlePlan.h"
#include "render/preview/VideoComposition.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <variant>

namespace vorn {

class BlankVideoSource;

// The preview engine: builds what the player and export play. Frame rendering, the render plan
// interpreter and the compositor share its rule for fitting a picture into the render size.
//
// The audio half lays every audible clip into composition audio tracks and describes how loud each
// track is at every moment: clip volume, mute and gain, the gain of audio-adjustment lanes, clip
// fades, and transition crossfades with the handle audio that keeps both sides sounding through a
// dissolve. Clips with an environment or equaliser effect get tracks of their own carrying the
// effect. A build reads only its own copy of the timeline and its resolver, so it runs on any one
// thread; the player runs it off the main thread.
class PreviewEngine {
 public:
  using AssetURLResolver = std::function<std::optional<QUrl>(const QUuid& assetID)>;
  // A junction or transition by the clips it joins: outgoing, then incoming.
  using JunctionKey = std::pair<QUuid, QUuid>;

  // Linear gains are capped at +36 dB.
  static constexpr double kMaximumGain = 63.09573444801933;

  struct AudioSegment {
    double start = 0;
    double end = 0;

    friend bool operator==(const AudioSegment&, const AudioSegment&) = default;
  };

  // The working state of one build that the audio steps share. Parameters live in a deque so the
  // shared track's parameters stay put while later clips append theirs.
  struct BuildState {
    Composition composition;
    std::deque<AudioMixInputParameters> audioMixInputs;
    bool anySolo = false;
    // Set once a clip of an audio track gave a source audio track.
    bool audioTrackClipLoaded = false;
    // The composition audio track that clips without effects share, for the timeline track being
    // visited; cleared at the start of every timeline track.
    std::optional<std::size_t> sharedAudioInput;
    // Every media file the build reads, each opened once.
    CompositionMediaFiles files;
    // Set by the caller to give the build up; it then ends with an error as soon as it looks.
    const std::atomic<bool>* cancelled = nullptr;

    // The keys of each visited track's junctions that still hold, worked out once per track.
    QHash<const Track*, QSet<JunctionKey>> validJunctions;

    // The end of the last clip laid so far, in the timeline's seconds.
    double contentEnd = 0;

    bool isCancelled() const { return cancelled && cancelled->load(std::memory_order_relaxed); }
    void laid(const Clip& clip) { contentEnd = std::max(contentEnd, clip.startTime + clip.duration); }
    const QSet<JunctionKey>& validJunctionsOf(const Track& track);
  };

  // A composition video track that carries handles, and the composition ranges laid on it.
  struct HandleTrackSlot {
    std::int32_t trackID = 0;
    QList<MediaTimeRange> usedRanges;
  };
  using HandleTrackPool = QList<HandleTrackSlot>;

  // Where a handle's video went: its track, none when no track could be added, or the insert error.
  using HandleInsertion = std::variant<std::optional<std::int32_t>, CompositionError>;

  // Scales `image` into (0, 0, renderSize) by `mode` (fit: whole picture visible; fill: frame covered;
  // stretch: both axes to the frame), centred on the image's own extent, and crops to the frame. An
  // image without area comes back clamped to its extent, unscaled.
  static Image conformImage(const Image& image, SpatialConformMode mode, const QSizeF& renderSize);

  // --- Media loading ---

  // The local file of an asset URL; nothing for a missing or non-file URL.
  static std::optional<QString> localPath(const std::optional<QUrl>& url);

  // How far past the end of its media a clip may reach and still hold the media's last frame: a clip's
  // length is kept to the frame, the media's to the sample.
  static constexpr double kMediaEndTolerance = 0.1;
  // The time on the timeline from which the clip has no media: where its file, `mediaSeconds` long, ends
  // before the clip's source range does (a file cut short, or replaced by a shorter one). None for a clip
  // the media covers, and when the media's length is unknown.
  static std::optional<double> mediaRunsOutAt(const Clip& clip, std::optional<double> mediaSeconds);

  // --- Gains and adjustment lanes ---

  // One interval per enabled adjustment clip of the track that carries an enabled EQ or environment,
  // or whose first enabled gain changes the level by more than 1e-4 (linear).
  static QList<AudioAdjustmentInterval> collectAudioAdjustmentIntervals(const Track& track, int trackIndex);
  // The intervals of lanes above `trackIndex` (smaller index) that overlap (start, end) by more than
  // 1e-9 s, clipped to it, in input order.
  static QList<AudioAdjustmentInterval> overlappingAdjustments(const QList<AudioAdjustmentInterval>& intervals,
                                                               int trackIndex, double start, double end);
  static QList<QList<Modifier>> adjustmentModifierLists(const QList<AudioAdjustmentInterval>& intervals);
  // The clip's own linear gain: 0 when muted, else volume × gain factor, within 0...+36 dB.
  static double clipAudioGain(const Clip& clip);
  // The edges, inside the clip, of the intervals that carry EQ or environment effects.
  static std::set<double> audioEffectBoundaries(const Clip& clip, const QList<AudioAdjustmentInterval>& intervals);
  // (start, end) cut at the boundaries, dropping pieces of 1e-9 s or less.
  static QList<AudioSegment> audioSegments(const std::set<double>& boundaries, double start, double end);
  // The intervals that hold the midpoint of (start, end), the lowest lane first.
  static QList<AudioAdjustmentInterval> coveringAdjustmentIntervals(const QList<AudioAdjustmentInterval>& intervals,
                                                                    double start, double end);
  // The clip gain times the gain factor of every interval, within 0...+36 dB.
  static double segmentAudioGain(const Clip& clip, const QList<AudioAdjustmentInterval>& intervals);

  // --- Laying audio and setting volumes ---

  // Lays the clip's source audio that plays between start and end on the timeline into `into` at
  // start, at the clip's speed. The insert error comes back unchanged.
  static std::optional<CompositionError> insertClipAudio(const CompositionSourceTrack& sourceTrack, const Clip& clip,
                                                         CompositionTrack& into, double start, double end);
  // The clip's volume on a shared track: piecewise constant under gain lanes, otherwise its gain with
  // its fade-in and fade-out. Every ramp is scoped to the clip.
  static void applyClipVolume(const Clip& clip, const QList<AudioAdjustmentInterval>& intervals,
                              AudioMixInputParameters& parameters);

  // --- Transitions ---

  // The transition's window starting at the cut by its alignment, in at most `count` pieces of whole
  // ticks of `timescale`.
  static QList<MediaTimeRange> transitionRampRanges(const TimelineTransition& transition, int count,
                                                    std::int32_t timescale, double cutTime);
  // 0...1 through the transition's window at `time`, eased when its curve says so; 1 without a window.
  static double transitionProgress(const TimelineTransition& transition, const MediaTime& time, double cutTime);
  // The gain of each side at a progress: equal power for blends, fade-hold-fade for the dips.
  static double outgoingTransitionGain(const TimelineTransition& transition, double progress);
  static double incomingTransitionGain(const TimelineTransition& transition, double progress);
  // Adds the crossfade ramps of every transition of the track that has the clip on one side, scaled
  // by `gain`, scoped to `scope` (the stretch the clip's audio occupies on this composition track).
  static void applyTransitionVolumeRamps(const Clip& clip, const Track& track, AudioMixInputParameters& parameters,
                                         double gain, const MediaTimeRange& scope);
  // The same with the keys of the track's junctions that still hold worked out beforehand (see
  // validJunctionKeys): a build asks for every clip of a track, and working them out per clip costs the
  // square of the track's length.
  static void applyTransitionVolumeRamps(const Clip& clip, const Track& track, AudioMixInputParameters& parameters,
                                         double gain, const MediaTimeRange& scope,
                                         const QSet<JunctionKey>& validJunctions);
  // The keys of the junctions of the track whose clips still meet.
  static QSet<JunctionKey> validJunctionKeys(const Track& track);
  // Lays the handle audio of the plan's incoming and then outgoing segment on new composition audio
  // tracks whose ramps follow the transition, and appends their parameters. Never fails: a side
  // without audio or whose insert fails is left silent.
  static void insertDissolveAudioOverlap(const TimelineTransition& transition, const Clip& outgoingClip,
                                         const Clip& incomingClip, const QString& outgoingPath,
                                         const QString& incomingPath, CompositionMediaFiles& files,
                                         Composition& composition, std::deque<AudioMixInputParameters>& parameters,
                                         const TransitionHandlePlan& plan, double cutTime, double outgoingGain,
                                         double incomingGain);
  // How far each side of a cut can be covered from its clip's own media (`outgoingAssetDuration` in s).
  static TransitionHandleAvailability handleAvailability(const Clip& outgoing, const Clip& incoming,
                                                         double outgoingAssetDuration);
  // Lays a handle's video on the first pooled track free over its composition range, or on a new one.
  static HandleInsertion insertHandleSegment(const TransitionHandleSegment& segment,
                                             const CompositionSourceTrack& sourceTrack, Composition& composition,
                                             HandleTrackPool& pool);
  static QList<TimelineTransitionRenderInterval> intervalsWithHandleTracks(
      const QList<TimelineTransitionRenderInterval>& intervals);

  // --- The audio steps of a composition build ---

  // The sound of a media clip of a video or text track, laid right after its picture: on a track of
  // its own when it carries an effect, else on the timeline track's shared one; faded by its fade
  // modifier as its picture is.
  static void addVisualClipAudio(const Clip& clip, const QString& mediaPath, const Track& track, BuildState& state);
  // The handle audio of the dissolves of a track, once its clips are laid. Clips that are
  // audio-muted, and tracks that are muted or silenced by a solo, give no handle audio. For a visual
  // track this is the sound of preparing its transitions: a build that prepares their pictures as
  // well lays the handle audio there, once per transition, instead of calling this.
  static void addTransitionAudio(const Track& track, const AssetURLResolver& resolveAssetURL, BuildState& state);
  // Every audio track, shaped by the adjustment lanes above it, with the handle audio of its
  // dissolves. Audio-muted clips stay silent. An insert that fails ends the build with its error.
  static std::optional<CompositionError> addAudioTrackPass(const Timeline& timeline,
                                                           const AssetURLResolver& resolveAssetURL, BuildState& state);
  // The sound of a whole timeline as a composition and its audio mix: the clips of the visual tracks
  // with their dissolve handles, then the audio tracks.
  static std::variant<CompositionResult, CompositionError> buildAudioComposition(
      const Timeline& timeline, const AssetURLResolver& resolveAssetURL);

  // --- The whole composition: pictures and sound ---

  using ClipIntervalMap = QHash<QUuid, QList<ClipInterval>>;
  using TransitionIntervalMap = QHash<QUuid, QList<TimelineTransitionRenderInterval>>;

  // The playable composition of a timeline: every visible clip's video on composition tracks (one
  // per timeline track, overlay-only tracks sharing a placeholder), stills and texts as pictures,
  // transitions prepared with their handle media and endpoint stills (decoded when first drawn),
  // the blank filler under picture-only stretches, the audio of every audible clip, the video
  // composition and the compositor's configuration. Any one thread; the result is immutable and
  // shared. Setting `cancelled` ends the build early with an error.
  static std::variant<CompositionResult, CompositionError> buildComposition(
      const Timeline& timeline, const AssetURLResolver& resolveAssetURL, const std::atomic<bool>* cancelled = nullptr);
  // Every transition of a visual track whose clips still meet and whose media can be read, ready to
  // render: window, endpoint stills (deferred), render clip and handle video laid on pooled tracks;
  // with `audioEnabled`, the handle audio too. Skipped transitions are logged and leave no entry.
  static QList<TimelineTransitionRenderInterval> videoTransitionIntervals(const Track& track, BuildState& state,
                                                                          HandleTrackPool& handleTracks,
                                                                          const AssetURLResolver& resolveAssetURL,
                                                                          const QSizeF& renderSize, bool audioEnabled);
  // Instructions cut at every clip and transition edge, each naming the tracks of `videoIntervals`
  // active in it plus the handle tracks of the transitions there, or the fallback track when none.
  static VideoComposition makeVideoComposition(const Composition& composition, const ClipIntervalMap& videoIntervals,
                                               const ClipIntervalMap& boundaryIntervals,
                                               const ClipIntervalMap& moreBoundaryIntervals,
                                               const TransitionIntervalMap& transitionIntervals,
                                               const QList<TrackEntry>& trackEntries,
                                               std::optional<std::int32_t> fallbackTrackID, const QSizeF& renderSize,
                                               double frameRate);
  // Registers the clip as drawn from a still picture file, held to the size the clip shows it at in `renderSize`
  // (its zoom included) when larger; the picture is decoded by the shared still cache when a frame first draws
  // it, so the build reads only the file's header. False for a movie or a file that reads as no picture.
  static bool registerStillImage(const QString& path, const Clip& clip, const QUuid& trackID,
                                 CompositionMediaFiles& files, ClipIntervalMap& intervals,
                                 QHash<QUuid, CompositionStill>& stills, const QSizeF& renderSize);
  // Whether the ranges leave a stretch longer than `tolerance` of (0, duration) uncovered.
  static bool hasCoverageGap(const QList<MediaTimeRange>& ranges, const MediaTime& duration, double tolerance);
  // The filler of a picture-only stretch: the blank movie of `source` laid over `track` (empty until now) from zero
  // to `timelineEnd`. When the movie cannot be had or laid, it logs why and gives the track one empty stretch as long
  // as the timeline instead, so that the pictures drawn over it still have their time to play in. Never fails.
  static void fillWithBlank(CompositionTrack& track, BlankVideoSource& source, CompositionMediaFiles& files,
                            const MediaTime& timelineEnd, double frameRate);
  // Lays the blank movie over `track` from zero to `targetDuration`, one pass covering 30 frames.
  static std::optional<CompositionError> insertBlankFiller(CompositionTrack& track,
                                                           const CompositionSourceTrack& blankTrack,
                                                           const MediaTime& sourceDuration,
                                                           const MediaTime& targetDuration, double frameRate);
};

}  // namespace vorn
