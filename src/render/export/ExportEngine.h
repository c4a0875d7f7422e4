#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/export/ExportOptions.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace vorn {

// One export: what to draw and mix, how, and where to.
struct ExportRequest {
  ExportOptions options;
  QString outputPath;
  // The timeline's length in seconds.
  double duration = 0;
  // The movie's frame size; frames from `frames` must have it.
  QSize renderSize;
  // Needed for movies and stills.
  ExportFrameSource* frames = nullptr;
  // None for a timeline without sound.
  ExportAudioSource* audio = nullptr;
  // The files the timeline reads: the output may not be one of them.
  QStringList sourcePaths;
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
};

}  // namespace vorn
