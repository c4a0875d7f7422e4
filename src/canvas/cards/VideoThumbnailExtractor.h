#pragma once

#include "platform/VornCache.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

template <typename T>
class QPromise;

namespace vorn {

class MediaFileWatch;

// The two poster sizes: standard fits 854 × 480, full fits 1280 × 720.
enum class VideoThumbnailTier { standard = 0, full = 1 };
std::optional<VideoThumbnailTier> videoThumbnailTierFromRawValue(int raw);
QSize videoThumbnailMaxSize(VideoThumbnailTier tier);
// `natural` scaled down to fit `box` keeping its aspect (never enlarged); the side that does not touch the box is
// rounded up, so a 16:9 picture fills 854 × 480 exactly. An empty box keeps the natural size.
QSize videoPosterSize(QSize natural, QSize box);

// The one process-wide maker of video stills: the poster of an asset (the frame at 1.0 s) in two tiers, kept
// under a byte budget with least-recently-used eviction, identical requests sharing one extraction; and single
// uncached frames. A poster is of the file as it is now: each is kept under the state of its file (MediaFileWatch),
// and what is kept of a file's earlier state goes once the watch finds it changed. At most (hardware tier + 1) extractions decode at once, waiting ones served in arrival order.
// Any thread; the state sits behind a lock that is never held while decoding.
class VideoThumbnailExtractor final : public VornCache, public std::enable_shared_from_this<VideoThumbnailExtractor> {
 public:
  // The poster of the file at `path` fitted to `maxSize`; nothing when the file gives none.
  using PosterDecoder = std::function<std::optional<QImage>(const QString& path, QSize maxSize)>;
  // The frame shown at `seconds`, fitted to `maxSize` (empty: natural size); nothing on failure.
  using FrameDecoder = std::function<std::optional<QImage>(const QString& path, double seconds, QSize maxSize)>;

  struct Options {
    // Read at every slot request, so it follows the machine's tier.
    std::function<int()> slotCount;
    std::function<std::int64_t()> byteBudget;
    PosterDecoder posterDecoder;
    FrameDecoder frameDecoder;
    // The watch of the files' states; the process's when none.
    MediaFileWatch* fileWatch = nullptr;
  };

  static constexpr double kPosterSeconds = 1.0;
  static constexpr std::int64_t kMinimumBudgetBytes = 16LL * 1024 * 1024;

  static VideoThumbnailExtractor& shared();
  static std::shared_ptr<VideoThumbnailExtractor> sharedPointer();
  static std::shared_ptr<VideoThumbnailExtractor> create(Options options);

  ~VideoThumbnailExtractor() override;

  // The asset's poster in `tier`; finishes on a pool thread. The URL is not part of the key: one asset and tier
  // name one poster. Nothing when both attempts fail, or when removeAll() ran while the extraction was under way.
  QFuture<std::optional<QImage>> thumbnail(const QUrl& url, const QUuid& assetID, VideoThumbnailTier tier);
  // One uncached frame through an extraction slot; a zero `maxSize` keeps the natural size. Nothing for a time
  // that is not finite.
  QFuture<std::optional<QImage>> frame(const QUrl& url, double seconds, QSize maxSize);

  // Drops every poster and makes the extractions under way stale: their results reach no caller and no entry.
  void removeAll();
  void enforceBudget();
  std::int64_t byteBudget() const;

  // The FFmpeg reads every request goes through unless a test hands in its own: the exact frame at 1.0 s, and when
  // that fails a second read that keeps the last frame decoded at or before 1.0 s (a shorter clip gives its last).
  static std::optional<QImage> extractPoster(const QString& path, QSize maxSize);
  static std::optional<QImage> extractFrame(const QString& path, double seconds, QSize maxSize);

  bool contains(const QUuid& assetID, VideoThumbnailTier tier) const;
  int entryCount() const;
  int activeExtractions() const;
  int waitingExtractions() const;
  std::uint64_t accessClock() const;
  std::uint64_t clearGeneration() const;
  std::optional<std::uint64_t> lastAccess(const QUuid& assetID, VideoThumbnailTier tier) const;

  QString cacheName() const override { return QStringLiteral("VideoThumbnailExtractor"); }
  double budgetWeight() const override { return 2.0; }
  std::int64_t currentBytes() const override;
  // The offered byte count is not used: the extractor keeps to its own budget.
  void applyBudget(std::int64_t bytes) override;
  // Zero or less empties it; any positive fraction evicts down to the full budget.
  void trim(double toFraction) override;
  void tearDown() override;

 private:
  struct Key {
    QUuid assetID;
    VideoThumbnailTier tier = VideoThumbnailTier::standard;
    // The state of the file (MediaFileWatch::changesOf) the poster was read from.
    std::uint64_t fileChanges = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  friend std::size_t qHash(const Key& key, std::size_t seed);
  struct Entry {
    QImage image;
    std::int64_t bytes = 0;
    std::uint64_t lastAccess = 0;
    QString path;
  };
  using Promise = QPromise<std::optional<QImage>>;
  struct InFlight {
    std::uint64_t generation = 0;
    std::vector<std::shared_ptr<Promise>> waiters;
  };
  // A decode waiting for, or holding, an extraction slot; its result is delivered once the slot is given back.
  struct Job {
    std::function<std::optional<QImage>()> decode;
    std::function<void(std::optional<QImage>)> deliver;
  };
  class SlotLease;

  explicit VideoThumbnailExtractor(Options options);

  void acquireSlotLocked(Job job);
  void releaseSlot();
  void run(Job job);
  // `kept` is the state of the file the poster is of (MediaFileWatch::watch), none when it is of an earlier one.
  void finishPoster(const Key& key, const QString& path, std::uint64_t generation, std::optional<QImage> image,
                    std::optional<std::uint64_t> kept);
  void storeLocked(const QImage& image, const Key& key, const QString& path);
  // The held poster of the asset and tier that is of the state its file is in now.
  QHash<Key, Entry>::const_iterator currentLocked(const QUuid& assetID, VideoThumbnailTier tier) const;
  // Lets go of what is kept of the file at `path` that is not of its state now.
  void fileChanged(const QString& path);
  void enforceBudgetLocked();
  void removeAllLocked();

  Options m_options;
  MediaFileWatch& m_fileWatch;
  std::shared_ptr<void> m_hearing;
  mutable std::mutex m_mutex;
  QHash<Key, Entry> m_cache;
  QHash<Key, InFlight> m_inFlight;
  std::uint64_t m_clearGeneration = 0;
  std::int64_t m_totalBytes = 0;
  std::uint64_t m_accessClock = 0;
  int m_activeExtractions = 0;
  std::deque<Job> m_waiters;
};

}  // namespace vorn
