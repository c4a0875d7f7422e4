#pragma once

#include "media/AudioWaveformGenerator.h"
#include "media/WaveformEnvelope.h"
#include "media/WaveformSummary.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace vorn {

// Keeps one `.vwave` sidecar per audio file, found by the file's identity (path, size, modification
// time), so that a file is decoded once; reduces a summary to a display envelope of a given width. Used
// by the editor's waveform cache from the main thread.
class WaveformStore {
 public:
  // The file's summary: its sidecar's, or a new one from the generator, which is then kept as the
  // sidecar. The key, the sidecar read, the sidecar write and the logging happen on `context`'s thread
  // (this call is made there); only the generation runs on the generator's worker. Nothing when the
  // file cannot be decoded; the failure is logged.
  static QFuture<std::optional<WaveformSummary>> load(const QString& path,
                                                      std::shared_ptr<AudioWaveformGenerator> generator,
                                                      QObject* context);

  // "f-" and 32 lower-case hexadecimal digits of the SHA-256 of "path|size|mtime": touching, changing
  // or moving the file gives it a new key.
  static std::optional<QString> sidecarKey(const QString& path);
  // The key's sidecar when it exists and decodes; one that does not decode is deleted.
  static std::optional<WaveformSummary> readSidecar(const QString& key);
  // Writes the key's sidecar atomically; failures are logged.
  static void writeSidecar(const WaveformSummary& summary, const QString& key);

  // At most `targetCount` columns (at least 1) from the coarsest level that still has that many
  // buckets, or the finest level when none has.
  static WaveformEnvelope envelope(const WaveformSummary& summary, int targetCount);

  // The seconds of the modification time as the key writes them: shortest round-trip decimal form,
  // whole numbers keeping ".0".
  static QString keyNumber(double value);
};

}  // namespace vorn
