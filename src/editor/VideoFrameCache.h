#pragma once

#include "editor/ClipFrames.h"
#include "editor/FilmstripFrameSource.h"
#include "platform/VornCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace vorn {

class CacheBudgetCoordinator;
class HardwareProfile;
class MediaFileWatch;

// The small decoded frames the timeline draws as filmstrips inside video clips, one cache per open project. A
// request names a file, the timeline zoom and a time; the answer is a run of frames over a 20-second span around
// that time, taken at a frame rate that follows the zoom. The first request for a span extracts it on a worker
// thread and every request for it made meanwhile shares that load; later requests are served from memory. Memory
// is held to the hardware profile's video-frame slice with least-recently-used eviction, and the cache takes part
// in the application's cache budget. The frames are of the file as it is now: each span is kept under the state of
// its file (MediaFileWatch), and what is kept of a file's earlier state goes once the watch finds it changed. The
// editor state owns it; the timeline's track lanes call it. Main thread.
class VideoFrameCache final : public QObject, public VornCache {
  Q_OBJECT

 public:
  struct CacheKey {
    QUrl url;
    double fps = 0;
    std::int64_t chunkIndex = 0;

    friend bool operator==(const CacheKey&, const CacheKey&) = default;
  };

  struct Services {
    // The machine's profile; the shared one when none.
    HardwareProfile* profile = nullptr;
    // FFmpeg and the image readers when none.
    std::shared_ptr<FilmstripFrameSource> frameSource;
    // The byte budget, read at every trim; the profile's video-frame slice when empty.
    std::function<std::int64_t()> budgetBytes;
    // The budget registry to join at creation; none joins nothing.
    CacheBudgetCoordinator* coordinator = nullptr;
    // The watch of the files' states; the process's when none.
    MediaFileWatch* fileWatch = nullptr;
  };

  using Reply = std::function<void(std::optional<ClipFrames>)>;

  static constexpr double kChunkSeconds = 10.0;
  static constexpr double kLoadSeconds = 20.0;
  static constexpr double kBudgetWeight = 4.0;

  // Made and, with a coordinator, registered with it (which keeps it until its tear-down).
  static std::shared_ptr<VideoFrameCache> create(Services services);
  static std::shared_ptr<VideoFrameCache> create();
  ~VideoFrameCache() override;

  // The frame-rate tier of a zoom in pixels per second: 0.25, 0.5, 1, 2, 4 or 8; not-a-number gives 8.
  static double tierFor(double pixelsPerSecond);
  // The 10-second chunk holding `time` (negative and not-a-number count as 0). A time too large for a chunk
  // number, infinity included, takes the last chunk that starts before `duration`.
  static std::int64_t chunkIndexFor(double time, double duration);

  // The frames around `time` of the file: at once from memory, else when the span's load ends. `reply` runs on
  // the main thread exactly once unless `context` is destroyed first; it gets nothing for a span at or past
  // `duration` (at once, nothing loaded), a span without decodable frames, or a clear before the load ended.
  void frames(const QUrl& url, double duration, double pixelsPerSecond, double time, QObject* context, Reply reply);

  // What is held for a key, without touching its age.
  std::optional<ClipFrames> heldFrames(const CacheKey& key) const;
  bool isLoading(const CacheKey& key) const { return m_loadingTasks.contains(key); }
  int heldCount() const { return static_cast<int>(m_cache.size()); }
  std::int64_t totalBytes() const { return m_totalBytes; }
  // Keys of the held entries, least recently used first.
  QList<CacheKey> keysByAge() const;

  // Drops everything and cancels every load; loads already running finish without storing.
  void removeAll();
  // Evicts least-recently-used entries until the held bytes fit the budget.
  void trimToBudget();
  std::int64_t budgetBytes() const;

  // VornCache
  QString cacheName() const override { return QStringLiteral("VideoFrameCache"); }
  double budgetWeight() const override { return kBudgetWeight; }
  std::int64_t currentBytes() const override { return m_totalBytes; }
  void applyBudget(std::int64_t bytes) override;
  void trim(double toFraction) override;
  void tearDown() override;

  // The bytes an entry is charged: height times bytes per row of every slot.
  static std::int64_t chargedBytes(const ClipFrames& frames);

 Q_SIGNALS:
  // An entry was stored or removed.
  void framesChanged();

 private:
  struct Waiter {
    QPointer<QObject> context;
    bool hasContext = false;
    Reply reply;
  };
  struct Load {
    std::uint64_t generation = 0;
    // The state of the file (MediaFileWatch::changesOf) when the load was asked for.
    std::uint64_t fileChanges = 0;
    // Its own cancel; its extraction stops as well as the work of the process ends.
    WorkStopSource stop;
    QList<Waiter> waiters;
  };

  explicit VideoFrameCache(Services services);

  void startLoad(const CacheKey& key, double start, double end);
  // `kept` is the state of the file the frames are of (MediaFileWatch::watch), none when it is of an earlier one.
  void finishLoad(const CacheKey& key, const std::shared_ptr<Load>& load, std::optional<ClipFrames> result,
                  std::optional<std::uint64_t> kept);
  void store(ClipFrames frames, const CacheKey& key, std::uint64_t fileChanges);
  void removeEntry(const CacheKey& key);
  // Lets go of what is kept of the file at `path` that is not of its state now.
  void fileChanged(const QString& path);
  static QString pathOf(const CacheKey& key);
  void noteFailure(const CacheKey& key);
  std::uint64_t nextAccess();

  HardwareProfile& m_profile;
  std::shared_ptr<FilmstripFrameSource> m_frameSource;
  std::function<std::int64_t()> m_budgetBytes;
  QPointer<CacheBudgetCoordinator> m_coordinator;
  QThreadPool* m_pool;
  MediaFileWatch& m_fileWatch;
  std::shared_ptr<void> m_hearing;

  QHash<CacheKey, ClipFrames> m_cache;
  QHash<CacheKey, std::shared_ptr<Load>> m_loadingTasks;
  std::uint64_t m_clearGeneration = 0;
  QHash<CacheKey, std::int64_t> m_entryBytes;
  QHash<CacheKey, std::uint64_t> m_entryFileChanges;
  QHash<CacheKey, std::uint64_t> m_lastAccess;
  QSet<CacheKey> m_failedKeys;
  std::int64_t m_totalBytes = 0;
  std::uint64_t m_accessClock = 0;
};

size_t qHash(const VideoFrameCache::CacheKey& key, size_t seed = 0);

}  // namespace vorn
