#pragma once

#include "render/frame/DiskFrameRawImage.h"
#include "render/frame/PersistableRenderFrameKey.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QThreadPool;

namespace vorn {

// Rendered preview frames kept on disk across projects and restarts, one compressed, checksummed
// entry file per frame (see FrameEntryFormat), named by the frame's persistable key. The cache holds
// its disk use under a byte cap, evicting the least recently used entries down to 90 % of it;
// bounds the raw frames waiting to be written; writes one entry at a time in the background
// through a temporary file and an atomic rename; and keeps the order of use across restarts in the
// entry files' modification times. It never reports an error: a frame it cannot store is not
// stored, an entry it cannot read is missing (and a damaged one is deleted).
//
// One cache per process, made by the application core. Safe to call from any thread; reads run on
// the caller's thread and touch the shared state only to record the use.
//
// Layout under the root: PreviewFrames/v<kLayoutVersion>/{tmp, xx/<64 hex>.vfp}. Any other version
// folder is deleted at start-up, so raising kLayoutVersion is how frames drawn by older code are
// kept from being served.
class DiskFrameCache {
 public:
  // Raise on any change to the entry format or to how a frame's pixels are drawn (the renderer,
  // kernels, conform, compositing, text): the next start deletes every frame drawn before.
  // 2: text is drawn by the export's text renderer at the unrounded frame-height scale.
  // 3: pictures and movies are drawn in the working colour space from their profiles and primaries, and 16-bit
  //    grey pictures at their depth.
  static constexpr int kLayoutVersion = 3;

  struct Budget {
    std::int64_t cap = 0;
    std::int64_t used = 0;
    bool enabled = false;
  };

  // `rootDirectory` absent: the user's cache folder (XDG cache home) joined with "RazoVadodo".
  // `capBytes` 0 turns the cache off; `pendingByteBound` (at least 1) bounds queued raw pixels.
  DiskFrameCache(std::optional<QString> rootDirectory, std::int64_t capBytes, std::int64_t pendingByteBound);
  ~DiskFrameCache();

  DiskFrameCache(const DiskFrameCache&) = delete;
  DiskFrameCache& operator=(const DiskFrameCache&) = delete;

  static QString defaultRootDirectory();

  // The picture of an entry, read on the caller's thread; nothing when the cache is off, or the
  // entry is missing, of another size than the key names, or damaged (then it is deleted).
  std::optional<QImage> image(const PersistableRenderFrameKey& key);
  // Queues the raster for the writer and returns at once; ignored when the cache is off or the
  // frame is already stored, queued or being written.
  void enqueueWrite(DiskFrameRawImage raw, const PersistableRenderFrameKey& key, bool isPaused);
  // From the index alone; the disk is not looked at.
  bool contains(const PersistableRenderFrameKey& key) const;
  Budget budget() const;
  void setCapBytes(std::int64_t capBytes);
  void removeAll();
  std::int64_t totalBytes() const;

  QString previewFramesDir() const { return m_previewFramesDir; }
  QString versionDir() const { return m_versionDir; }
  QString tmpDir() const { return m_tmpDir; }
  QString entryPath(const PersistableRenderFrameKey& key) const;

  // Writes the recorded uses into the entry files' modification times; the flusher calls it every
  // 30 s, a read that leaves 64 entries waiting calls it early.
  void flushAccessTimes();

  // For tests: the writer calls the barrier before taking each job; waitForBackgroundWork() returns
  // once the scan, writes, sweeps and early flushes started so far have finished.
  void setWriteBarrierForTesting(std::function<void()> barrier);
  void waitForBackgroundWork();

 private:
  struct Entry {
    std::int64_t byteSize = 0;
    std::uint64_t lastAccess = 0;
  };
  struct PendingWrite {
    QString key;
    DiskFrameRawImage raw;
    bool isPaused = false;
    std::int64_t payloadBytes = 0;
  };
  struct WriteJob {
    QString key;
    DiskFrameRawImage raw;
    QString tmpPath;
    QString shardDir;
    QString finalPath;
  };
  struct ScannedEntry {
    QString name;
    std::int64_t size = 0;
    double modified = 0;
  };

  void startBackgroundTasks();  // under m_mutex
  void trimPendingQueue();      // under m_mutex
  void startWriterIfNeeded();   // under m_mutex
  void runWriter();
  std::optional<WriteJob> takeNextWrite();
  static std::optional<std::int64_t> performWrite(const WriteJob& job);
  void recordAccess(const QString& name, std::int64_t byteSize);  // under m_mutex
  void scheduleSweepIfOverCap();                                  // under m_mutex
  void startSweep();                                              // under m_mutex
  void sweep();
  void forgetEntry(const QString& name);  // under m_mutex
  void scanExistingEntries();
  void adoptScannedEntries(const QList<ScannedEntry>& entries);
  void purgeStaleVersions();
  void runFlusher();
  void flushAccessTimesLocked();  // under m_mutex
  QString pathOf(const QString& name) const;
  bool isStopping() const;

  const QString m_previewFramesDir;
  const QString m_versionDir;
  const QString m_tmpDir;
  const std::int64_t m_pendingByteBound;

  mutable std::mutex m_mutex;
  QHash<QString, Entry> m_index;
  std::int64_t m_totalBytes = 0;
  std::int64_t m_capBytes = 0;
  std::uint64_t m_tick = 0;
  std::uint64_t m_tmpCounter = 0;
  std::deque<PendingWrite> m_pendingQueue;
  std::int64_t m_pendingBytes = 0;
  QSet<QString> m_reservedKeys;
  // Names of the temporary files of the writes taken and not yet finished; the start-up scan spares them.
  QSet<QString> m_writingTmpNames;
  bool m_writerRunning = false;
  bool m_sweepScheduled = false;
  bool m_flushScheduled = false;
  QSet<QString> m_dirtyKeys;
  bool m_isTornDown = false;
  bool m_backgroundStarted = false;
  std::function<void()> m_writeBarrierForTesting;

  std::condition_variable m_flusherWake;
  std::thread m_flusher;
  std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace vorn
