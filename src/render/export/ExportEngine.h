#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/export/ExportOptions.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

// A clip of the timeline whose media file is gone or cannot be read. A movie or sound file covers its span as a gap (black,
// silent) and lasts the whole timeline; what would be nothing but that gap is refused instead: a movie
// with no other picture, a sound file with no other sound, a still at a time the clip is drawn.
struct ExportMissingMedia {
  // What the message names: the clip's name as the timeline shows it (its file's when it has none).
  QString name;
  // Its place on the timeline, in seconds.
  double start = 0;
  double end = 0;
  // Whether its picture would be drawn, and its sound mixed.
  bool visible = false;
  bool audible = false;
  // Why its file does not read, where it is there (a drawing nested too deep, a movie whose video another file
  // keeps); empty when it is gone or only runs out before its clip does.
  QString reason = {};
};

// One export: what to draw and mix, how, and where to.
struct ExportRequest {
  ExportOptions options;
  QString outputPath;
  // The timeline's length in seconds, the spans of missing media included.
  double duration = 0;
  // The movie's frame size; frames from `frames` must have it.
  QSize renderSize;
  // Needed for movies and stills.
  ExportFrameSource* frames = nullptr;
  // None for a timeline without sound.
  ExportAudioSource* audio = nullptr;
  // The files the timeline reads: the output may not be one of them.
  QStringList sourcePaths;
  // The clips whose media cannot be found.
  std::vector<ExportMissingMedia> missingMedia;
  // The files of the pictures the export takes into sRGB's gamut and SDR's light, though it holds wider colours or
  // HDR light, each once: too large to keep those in memory at the size it draws them (StillPictureCache).
  QStringList narrowedColours;
  // Progress in 0...1, called on the exporting thread at most once per percent; the last call is 1.
  std::function<void(double)> onProgress;
  // Set from any thread to stop the export; it ends within half a second.
  const std::atomic<bool>* cancelled = nullptr;
};

// Turns the timeline into a file: a movie, a sound file or a still, by the options' output type.
// Blocking: runs on the caller's thread (never the main thread) with its own video and audio threads
// for a movie. The file at the output path is replaced only when the new one is complete; on any
// failure or cancellation it stays as it was and no temporary file remains. Throws ExportError.
class ExportEngine {
 public:
  // Frames the compositor may be ahead of the encoder.
  static constexpr int kRenderAhead = 3;

  static void run(const ExportRequest& request);

  // The frame times of a movie: pass-through frames at k / fps below the duration, or, when the
  // rate is resampled, every k / exportFps up to the duration, each showing the nearest source
  // frame (the later one on a tie). `sourceTimes[k]` is the time the frame source is asked for.
  struct FramePlan {
    int rateNum = 30;
    int rateDen = 1;
    std::vector<double> sourceTimes;
  };
  static FramePlan framePlan(const ExportOptions& options, double duration);

  // The time a still shows: the playhead hint, else a custom range's start, else 0; never past the
  // timeline's last frame.
  static double stillTime(const ExportOptions& options, double duration);

  // The text of the refusal, naming the files, when the request's missing media would leave the export
  // (with its normalised options) showing nothing but a gap: a movie without any other picture, a sound
  // file without any other sound within its span, a still whose frame a missing clip would draw.
  // Nothing when the export can go ahead.
  static std::optional<QString> missingMediaProblem(const ExportOptions& options, const ExportRequest& request);

  // The files of `missing` that leave a gap in what an export of a `duration` seconds long timeline with
  // these (normalised) options writes: a picture or a sound within a movie, a sound within a sound file's
  // span, the picture of a still's frame. Each name once, in the order given.
  static QStringList missingMediaGaps(const ExportOptions& options, double duration,
                                      const std::vector<ExportMissingMedia>& missing);
  // What the person and the agent are told of an export that goes ahead with such gaps.
  static QString missingMediaWarning(const QStringList& names);
  // What they are told of an export that takes the pictures `names` into sRGB's gamut (ExportRequest::narrowedColours);
  // empty for none.
  static QString narrowedColoursWarning(const QStringList& names);

  // The text of the refusal of a movie or sound file `duration` seconds long when that is longer than any timeline
  // (Timeline::kLatestTime): one frame's time for each of its frames would not even fit in memory, and the file would
  // fill any disk. Nothing for a still, or for a duration within the bound.
  static std::optional<QString> tooLongProblem(const ExportOptions& options, double duration);
};

}  // namespace vorn
