#pragma once

#include "render/frame/AssetFingerprint.h"
#include "render/frame/AssetProbeCache.h"
#include "render/frame/BoundedConcurrencyGate.h"
#include "render/frame/FrameRenderWork.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

class VideoFrameReader;

// Turns "this asset at this source time, no larger than this" into a picture for the frame
// renderer: for a movie the frame whose presentation interval holds the time (exact, never a
// neighbour), for a still the whole image, turned upright and scaled down to fit (decoded once through the shared
// still cache, which every other path that draws it shares). Keeps one open decoder per asset file and size, each
// used by one request at a time, and the latest pictures, both in least-recently-used order, the pictures within a
// count and a size in bytes; at most `gateLimit` decodes run at once. Every failure is simply no picture. Safe to call
// from any thread. An asset's file is the one its path names now: once it is another (touched, written anew in
// place, or another renamed over it), the decoders and pictures of the earlier one go.
class SourceFrameDecoder {
 public:
  // How much is kept; the preview frame service scales them to the machine.
  struct Limits {
    std::int64_t frameCountLimit = 48;
    std::int64_t generatorCountLimit = 12;
    // What the kept pictures may hold together, in bytes (the newest picture stays even past it); 0 bounds them by
    // their count alone. A count of small pictures is a count of large ones too: a 4K frame is 33 MB.
    std::int64_t frameByteLimit = 0;
  };

  struct Counters {
    std::int64_t decodesStarted = 0;
    std::int64_t generatorCancellationsRequested = 0;  // decoders dropped while possibly decoding
    std::int64_t cancelHandlerFirings = 0;             // decodes ended by their caller's cancellation
    std::int64_t leftBeforeDecoding = 0;               // requests whose frame was left before their decode began
  };

  SourceFrameDecoder(AssetProbeCache& probes, std::int64_t gateLimit);
  SourceFrameDecoder(AssetProbeCache& probes, std::int64_t gateLimit, Limits limits);
  ~SourceFrameDecoder();

  SourceFrameDecoder(const SourceFrameDecoder&) = delete;
  SourceFrameDecoder& operator=(const SourceFrameDecoder&) = delete;

  // The picture of `assetID`, read from `url`, at `sourceSeconds` (negative counts as 0) fitted within `maxSize`
  // when given: a movie's frame as RGBA8888, a still as the shared still cache holds it (16 bits a channel for a
  // deeper picture). Setting `cancelled` makes a waiting or running request give
  // up with nothing.
  std::optional<QImage> frame(const QUuid& assetID, const QUrl& url, double sourceSeconds,
                              std::optional<QSizeF> maxSize, const std::atomic<bool>* cancelled = nullptr);
  // The same for a frame's render: cancelled, hurried or left as `work` says. A movie's frame handed out hurried,
  // before the asked time, is said so in `work` and is not kept; a render left before its first decode began gets
  // nothing, and `work` says it was dropped.
  std::optional<QImage> frame(const QUuid& assetID, const QUrl& url, double sourceSeconds,
                              std::optional<QSizeF> maxSize, FrameRenderWork& work);

  // Drops every decoder (stopping their work) and picture; requests running now still return what
  // they get but keep nothing.
  void removeAll();
  // Drops every picture held, keeping the open decoders where they are (a request further on still decodes on
  // from where the last one stopped); requests running now still return what they get but keep nothing. For the
  // end of a scrub, whose steps' pictures nothing asks for again.
  void removePictures();

  Counters counters() const;
  std::int64_t keptFrameCount() const;
  std::int64_t keptFrameBytes() const;
  std::int64_t keptGeneratorCount() const;

 private:
  struct FrameKey {
    QUuid assetID;
    FileIdentity file;
    std::int64_t sourceTime = 0;  // nanoseconds; 0 for a still
    std::int64_t maxWidth = 0;
    std::int64_t maxHeight = 0;
    friend bool operator==(const FrameKey&, const FrameKey&) = default;
  };
  struct GeneratorKey {
    QUuid assetID;
    FileIdentity file;
    std::int64_t maxWidth = 0;
    std::int64_t maxHeight = 0;
    friend bool operator==(const GeneratorKey&, const GeneratorKey&) = default;
  };
  friend std::size_t qHash(const FrameKey& key, std::size_t seed) {
    return qHashMulti(seed, key.assetID, key.file, key.sourceTime, key.maxWidth, key.maxHeight);
  }
  friend std::size_t qHash(const GeneratorKey& key, std::size_t seed) {
    return qHashMulti(seed, key.assetID, key.file, key.maxWidth, key.maxHeight);
  }

  // One open decoder; its mutex keeps it to one request at a time. Dropping it from the maps
  // abandons it: a decode running on it stops early, and none starts on it again.
  struct Generator {
    std::mutex mutex;
    std::unique_ptr<VideoFrameReader> reader;  // under `mutex`
    bool openFailed = false;                   // under `mutex`
    std::atomic<VideoFrameReader*> live{nullptr};
    std::atomic<bool> abandoned{false};

    void abandon();
  };

  std::optional<QImage> decodeHoldingSlot(const AssetProbe& probe, const GeneratorKey& generatorKey, const QUrl& url,
                                          double sourceSeconds, std::optional<QSizeF> maxSize, FrameRenderWork& work);
  std::shared_ptr<Generator> generator(const GeneratorKey& key);
  void storeFrame(const QImage& image, const FrameKey& key);
  // With the lock held: the asset's file is `file` now; what is kept of another goes.
  void assetFileIsLocked(const QUuid& assetID, const FileIdentity& file);

  AssetProbeCache& m_probes;
  BoundedConcurrencyGate m_gate;
  const Limits m_limits;

  mutable std::mutex m_mutex;
  QHash<GeneratorKey, std::shared_ptr<Generator>> m_generators;
  QList<GeneratorKey> m_generatorLRU;
  QHash<FrameKey, QImage> m_frames;
  QList<FrameKey> m_lru;
  // The file each asset was last asked of.
  QHash<QUuid, FileIdentity> m_assetFiles;
  std::int64_t m_frameBytes = 0;
  std::uint64_t m_clearGeneration = 0;
  Counters m_counters;
};

}  // namespace vorn
