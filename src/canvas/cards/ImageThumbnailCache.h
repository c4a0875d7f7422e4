#pragma once

#include "editor/ImageZoomBucket.h"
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

// The longest thumbnail edge of a zoom bucket, in pixels: 512, 1024, 2048.
int imageZoomBucketMaxPixels(ImageZoomBucket bucket);

// The one process-wide maker of downsampled image thumbnails: decodes a file once at a requested edge length,
// lets concurrent requests for one thumbnail share that decode, runs at most (hardware tier + 2) decodes at once
// in arrival order (not counting those that wait on a large picture's decode elsewhere), and keeps the results under
// a byte budget with least-recently-used eviction. A thumbnail is of the file as it is now: each is kept under the
// state of its file (MediaFileWatch), and what is kept of a file's earlier state goes once the watch finds it
// changed. Any thread; its state sits behind its own lock, which is never
// held while decoding.
class ImageThumbnailCache final : public VornCache, public std::enable_shared_from_this<ImageThumbnailCache> {
 public:
  // Downsampled image of the file at `path`, its longest edge at most `maxPixels`; nothing when it has none.
  using Decoder = std::function<std::optional<QImage>(const QString& path, int maxPixels)>;

  struct Options {
    int slotLimit = 2;
    std::function<std::int64_t()> byteBudget;
    Decoder decoder;
    // The watch of the files' states; the process's when none.
    MediaFileWatch* fileWatch = nullptr;
  };

  static constexpr std::int64_t kMinimumBudgetBytes = 16LL * 1024 * 1024;

  static ImageThumbnailCache& shared();
  // `given`, or the process's cache when none is given (a view made without an owner that has one).
  static ImageThumbnailCache& orShared(ImageThumbnailCache* given) { return given ? *given : shared(); }
  static std::shared_ptr<ImageThumbnailCache> sharedPointer();
  static std::shared_ptr<ImageThumbnailCache> create(Options options);

  ~ImageThumbnailCache() override;

  // The thumbnail of the asset's image, as its file is now, at most `maxPixels` on its longest edge; finishes on a
  // pool thread. Nothing when the file gives none, or when removeAll() ran while the decode was under way.
  QFuture<std::optional<QImage>> thumbnail(const QUrl& url, const QUuid& assetID,
                                           const std::optional<QString>& sourceVersion, int maxPixels);
  // The file's pixel size after its orientation is applied; neither reads nor fills the cache.
  static QFuture<std::optional<QSize>> naturalSize(const QUrl& url);
  static std::optional<QSize> readNaturalSize(const QString& path);
  // The reader-based decode every request goes through unless a test hands in its own.
  static std::optional<QImage> decodeThumbnail(const QString& path, int maxPixels);

  // Drops the asset's thumbnails of every version and size; decodes under way still store their results.
  void invalidate(const QUuid& assetID);
  // Drops everything and makes the decodes under way stale: their results reach no caller and no entry.
  void removeAll();
  void evictToBudget();
  std::int64_t byteBudget() const;

  bool contains(const QUuid& assetID, const std::optional<QString>& sourceVersion, int maxPixels) const;
  int entryCount() const;
  int activeDecodes() const;
  int queuedDecodes() const;
  int slotLimit() const { return m_options.slotLimit; }

  QString cacheName() const override { return QStringLiteral("ImageThumbnailCache"); }
  double budgetWeight() const override { return 2.0; }
  std::int64_t currentBytes() const override;
  void applyBudget(std::int64_t bytes) override;
  void trim(double toFraction) override;
  void tearDown() override;

 private:
  struct Key {
    QUuid assetID;
    std::optional<QString> sourceVersion;
    int maxPixels = 0;
    // The state of the file (MediaFileWatch::changesOf) the thumbnail was read from.
    std::uint64_t fileChanges = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  friend std::size_t qHash(const Key& key, std::size_t seed);
  struct Entry {
    QImage image;
    std::int64_t bytes = 0;
    QString path;
  };
  struct InFlight {
    std::uint64_t generation = 0;
    std::vector<std::shared_ptr<QPromise<std::optional<QImage>>>> waiters;
  };
  struct Job {
    Key key;
    QString path;
  };

  explicit ImageThumbnailCache(Options options);

  void startLocked(Job job);
  // `kept` is the state of the file the image is of (MediaFileWatch::watch), none when it is of an earlier one.
  void finish(const Job& job, std::optional<QImage> image, std::optional<std::uint64_t> kept);
  // A running decode waits on a long call made elsewhere, and gives its slot to the oldest waiting one meanwhile;
  // then takes it back, however many run by then.
  void slotGivenBack();
  void slotTakenBack();
  void storeLocked(const QImage& image, const Key& key, const QString& path);
  // Lets go of what is kept of the file at `path` that is not of its state now.
  void fileChanged(const QString& path);
  void evictLocked();
  void removeLocked(const Key& key);
  void touchLocked(const Key& key);

  Options m_options;
  MediaFileWatch& m_fileWatch;
  std::shared_ptr<void> m_hearing;
  mutable std::mutex m_mutex;
  QHash<Key, Entry> m_cache;
  std::vector<Key> m_lru;
  std::int64_t m_totalBytes = 0;
  QHash<Key, InFlight> m_inFlight;
  std::uint64_t m_clearGeneration = 0;
  int m_activeDecodes = 0;
  std::deque<Job> m_queue;
};

}  // namespace vorn
