#pragma once

#include "editor/EditorPlayer.h"
#include "model/Timeline.h"
#include "render/export/ExportOptions.h"

#include <QFuture>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// One export the editor hands to its exporter: the resolved timeline, where to write, how, and the
// channels back to the editor.
struct EditorExportJob {
  Timeline timeline;
  QUrl destination;
  ExportOptions options;
  // Main thread only: read while the export is set up, before its work leaves the main thread.
  AssetURLResolver resolveAssetURL;
  // The fraction done, 0...1. Callable from any thread.
  std::function<void(double)> onProgress;
  // The files whose clips the export leaves as gaps, as the export itself finds them once it has read its media
  // (a picture that reads as one but does not decode is among them, which the check before the export cannot
  // see). Called at most once, from any thread, once the export's pictures are decoded (which reports progress)
  // and before any frame's progress.
  std::function<void(QStringList names)> onMissingMedia;
  // The files of the pictures the export takes into sRGB's colours though it holds wider ones
  // (ExportRequest::narrowedColours), once it has read its media: called at most once, from any thread, with the
  // missing media.
  std::function<void(QStringList names)> onNarrowedColours;
  // Called exactly once, from any thread: the written file, or what stopped the export
  // (ExportError::cancelled after `cancelled` was set).
  std::function<void(std::optional<QUrl> file, std::exception_ptr error)> onFinished;
  // Set by the editor to stop the export; the exporter then ends soon.
  std::shared_ptr<const std::atomic<bool>> cancelled;
};

// Starts an export. Called on the main thread; returns at once and writes the file in the background.
using EditorExporter = std::function<void(EditorExportJob job)>;

// The export engine: the timeline's composition is built at the export's frame size and the file written on a
// worker thread.
EditorExporter timelineEngineExporter();

// The effective source channel count of a timeline's master audio mix. Main thread; throws when the mix
// cannot be built.
using ExportChannelCounter = std::function<int(const Timeline& timeline, const AssetURLResolver& resolveAssetURL)>;

// The export engine's mix of the timeline, built as an audio export would build it.
ExportChannelCounter timelineEngineChannelCounter();

// What the check before an export finds of the timeline's media: the names of the clips it leaves as gaps, and
// whether the sound of any clip reaches the mix (when none does, the file has no sound stream).
struct ExportMediaFindings {
  QStringList gaps;
  bool anySound = false;
};

// Runs an export's check of its media (`check` reads the file of every clip, a photo's whole the first time it is
// judged) off the main thread, and returns its future, which may finish on any thread.
using ExportMediaChecker = std::function<QFuture<ExportMediaFindings>(std::function<ExportMediaFindings()> check)>;

}  // namespace vorn
