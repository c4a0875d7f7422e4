#pragma once

#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

namespace vorn {

// Why a blank movie could not be written.
struct BlankMovieFailure {
  enum class Stage {
    writerInit,   // no container or H.264 encoder for the file
    writing,      // starting, encoding or finishing the file failed
    pixelBuffer,  // the picture could not be allocated
    cancelled,    // the caller gave up while it was being written
  };
  Stage stage = Stage::writing;
  QString description;
};

// Writes a silent H.264 movie of `frameCount` identical black frames at `framesPerSecond`, frame i
// presented at i / framesPerSecond, to `path` (container from the extension: ".mov" is QuickTime).
// Nothing on success. `cancelled` is looked at before each frame.
std::optional<BlankMovieFailure> writeBlankMovie(const QString& path, QSize size, int frameCount, int framesPerSecond,
                                                 const std::atomic<bool>* cancelled = nullptr);

}  // namespace vorn
