/*
 * Turns image files into thumbnails on a worker pool and remembers them by asset, version, size
 * and file state. A request is answered from the stored entries, joins a decode already under way
 * for the same key, or starts one, which waits in a queue when the slots are full. A finished
 * decode stores its image, passes its slot on and then answers the callers that joined it. One
 * mutex guards the entries, the recency list, the byte total, the in-flight records and the queue;
 * methods ending in Locked expect the caller to hold it.
 */
#include "canvas/cards/ImageThumbnailCache.h"

#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The size to ask the reader for so the oriented image's longest edge is at most `maxPixels`, never enlarged.
QSize thumbnailReadSize(QSize stored, int maxPixels) {
  const int longest = std::max(stored.width(), stored.height());
  // The second test keeps an empty or invalid size out of the division below.
  if (longest <= maxPixels || longest <= 0) return stored;
  const double factor = static_cast<double>(maxPixels) / longest;
  // 4000 x 3000 at 512 gives the factor 0.128 and so 512 x 384. The floor of 1 matters for very
  // thin pictures: 10000 x 3 would round to a height of 0.
  return QSize(std::max(1, static_cast<int>(std::lround(stored.width() * factor))),
               std::max(1, static_cast<int>(std::lround(stored.height() * factor))));
}

}  // namespace

int imageZoomBucketMaxPixels(ImageZoomBucket bucket) {
  switch (bucket) {
    case ImageZoomBucket::low:
      return 512;
    case ImageZoomBucket::standard:
      return 1024;
    case ImageZoomBucket::full:
      return 2048;
  }
  // Reached just for a value outside the enumerators, which gets the standard size.
  return 1024;
}

std::size_t qHash(const ImageThumbnailCache::Key& key, std::size_t seed) {
  // Hashing has_value() beside the text tells an absent version from an empty one, as the key's
  // equality does.
  return qHashMulti(seed, key.assetID, key.sourceVersion.has_value(), key.sourceVersion.value_or(QString()),
                    key.maxPixels, key.fileChanges);
}

ImageThumbnailCache& ImageThumbnailCache::shared() { return *sharedPointer(); }

std::shared_ptr<ImageThumbnailCache> ImageThumbnailCache::sharedPointer() {
  static const std::shared_ptr<ImageThumbnailCache> instance = [] {
    Options options;
    options.slotLimit = HardwareProfile::shared().tierIndex() + 2;
    options.byteBudget = [] {
      // Two twentieths, so a tenth of the whole cache budget, but at least 16 MiB. This runs again
      // at each eviction, so a changed total takes effect without rebuilding the cache.
      const auto share = static_cast<std::int64_t>(HardwareProfile::shared().totalCacheBudgetBytes() * 2 / 20);
      return std::max(share, kMinimumBudgetBytes);
    };
    return create(std::move(options));
  }();
  return instance;
}

std::shared_ptr<ImageThumbnailCache> ImageThumbnailCache::create(Options options) {
  if (!options.decoder) options.decoder = &ImageThumbnailCache::decodeThumbnail;
  if (!options.byteBudget) options.byteBudget = [] { return kMinimumBudgetBytes; };
  // With no slot at all, startLocked would queue every job and none would ever run to empty the
  // queue.
  options.slotLimit = std::max(1, options.slotLimit);
  std::shared_ptr<ImageThumbnailCache> cache(new ImageThumbnailCache(std::move(options)));
  // The callback is kept for as long as the cache holds m_hearing, so it gets a weak pointer and
  // cannot keep the cache alive itself. It is registered here and not in the constructor because a
  // weak pointer needs the shared owner to exist.
  std::weak_ptr<ImageThumbnailCache> weak = cache;
  cache->m_hearing = cache->m_fileWatch.whenChanged([weak](const QString& path, const auto&) {
    if (auto self = weak.lock()) self->fileChanged(path);
  });
  return cache;
}

ImageThumbnailCache::ImageThumbnailCache(Options options)
    : m_options(std::move(options)),
      m_fileWatch(m_options.fileWatch ? *m_options.fileWatch : MediaFileWatch::shared()) {}

ImageThumbnailCache::~ImageThumbnailCache() = default;

QFuture<std::optional<QImage>> ImageThumbnailCache::thumbnail(const QUrl& url, const QUuid& assetID,
                                                              const std::optional<QString>& sourceVersion,
                                                              int maxPixels) {
  auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
  QFuture<std::optional<QImage>> future = promise->future();
  promise->start();
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // The count of file changes is part of the key, so after a change the next request misses the
  // older entry even if that has not been removed yet.
  const Key key{assetID, sourceVersion, maxPixels, m_fileWatch.changesOf(path)};
  std::unique_lock lock(m_mutex);
  if (const auto hit = m_cache.constFind(key); hit != m_cache.constEnd()) {
    const QImage image = hit->image;
    touchLocked(key);
    // Finishing a promise can run a caller's continuation on this thread. The mutex is not
    // recursive, so a continuation that calls back into the cache would deadlock if it were still
    // held.
    lock.unlock();
    promise->addResult(std::optional<QImage>(image));
    promise->finish();
    return future;
  }
  // This also finds jobs that are still queued, because the record is inserted before startLocked
  // decides whether to run or queue them.
  if (auto joined = m_inFlight.find(key); joined != m_inFlight.end()) {
    joined->waiters.push_back(std::move(promise));
    return future;
  }
  InFlight record;
  record.generation = m_clearGeneration;
  record.waiters.push_back(std::move(promise));
  m_inFlight.insert(key, std::move(record));
  startLocked(Job{key, path});
  return future;
}

// Needs m_mutex held. It either counts the job as active and hands it to the pool, or appends it
// to the queue for a later slot.
void ImageThumbnailCache::startLocked(Job job) {
  if (m_activeDecodes >= m_options.slotLimit) {
    m_queue.push_back(std::move(job));
    return;
  }
  ++m_activeDecodes;
  std::weak_ptr<ImageThumbnailCache> weak = weak_from_this();
  // The decoder is copied into the job so that a decode can finish even when the cache has been
  // destroyed meanwhile; its result is then dropped.
  const Decoder decoder = m_options.decoder;
  // The decode is not tied to any caller: it runs to its end and its result is stored as usual. While it waits on a
  // long call made elsewhere (a large picture's decode, which takes seconds), its slot is the next decode's.
  MediaFileWatch* fileWatch = &m_fileWatch;
  workpools::quickJobs().start([weak, decoder, fileWatch, job = std::move(job)] {
    const workpools::JobPlace slot(
        [weak] {
          if (const auto self = weak.lock()) self->slotGivenBack();
        },
        [weak] {
          if (const auto self = weak.lock()) self->slotTakenBack();
        });
    // The state the decode begins from, which the thumbnail is kept under.
    const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(job.path);
    std::optional<QImage> image = decoder(job.path, job.key.maxPixels);
    if (auto self = weak.lock()) self->finish(job, std::move(image), fileWatch->watch(job.path, read));
  });
}

// Frees the slot before starting the next job, since startLocked takes one itself: with a limit of
// 3 the count goes from 3 to 2 and back to 3.
void ImageThumbnailCache::slotGivenBack() {
  std::lock_guard lock(m_mutex);
  --m_activeDecodes;
  if (m_queue.empty()) return;
  Job next = std::move(m_queue.front());
  m_queue.pop_front();
  startLocked(std::move(next));
}

void ImageThumbnailCache::slotTakenBack() {
  std::lock_guard lock(m_mutex);
  // The count may pass the limit here. With a limit of 3 and a replacement running, it becomes 4,
  // and startLocked then holds back new decodes until it has dropped below 3.
  ++m_activeDecodes;
}

void ImageThumbnailCache::finish(const Job& job, std::optional<QImage> image, std::optional<std::uint64_t> kept) {
  const Key& key = job.key;
  // A null image is treated as no image, so it is neither stored nor handed out as a result.
  if (image && image->isNull()) image.reset();
  std::vector<std::shared_ptr<QPromise<std::optional<QImage>>>> waiters;
  bool current = false;
  {
    std::lock_guard lock(m_mutex);
    if (auto record = m_inFlight.find(key); record != m_inFlight.end()) {
      // removeAll() raises the generation. A record from before that is stale: nothing is stored
      // for it and its waiters receive no image.
      current = record->generation == m_clearGeneration;
      waiters = std::move(record->waiters);
      m_inFlight.erase(record);
    }
    // Kept under the state the decode began from, unless the file has changed since; the waiters have it either way.
    if (current && image && kept) {
      // The request's key holds the change count from when it was asked for, which may be older
      // than the file the decode read, for instance after a wait in the queue. The entry goes
      // under the state actually read.
      Key held = key;
      held.fileChanges = *kept;
      storeLocked(*image, held, job.path);
    }
    // A finishing decode hands its slot straight to the oldest waiting one.
    if (!m_queue.empty()) {
      Job next = std::move(m_queue.front());
      m_queue.pop_front();
      // Given up first, because startLocked would otherwise still count this decode and could put
      // the job back in the queue.
      --m_activeDecodes;
      startLocked(std::move(next));
    } else {
      --m_activeDecodes;
    }
  }
  const std::optional<QImage> result = current ? image : std::nullopt;
  for (const auto& waiter : waiters) {
    waiter->addResult(result);
    waiter->finish();
  }
}

void ImageThumbnailCache::storeLocked(const QImage& image, const Key& key, const QString& path) {
  // Estimated at four bytes a pixel: 1024 x 768 counts as 3 MiB, so the minimum budget holds five
  // of them. The cast comes first so that the product is computed in 64 bits.
  const std::int64_t bytes = static_cast<std::int64_t>(image.width()) * image.height() * 4;
  // Replacing without removing would count the old bytes twice and leave the key in the recency
  // list twice.
  if (m_cache.contains(key)) removeLocked(key);
  m_cache.insert(key, Entry{image, bytes, path});
  m_totalBytes += bytes;
  m_lru.push_back(key);
  // The newest entry goes last, but it goes too if it is larger than the budget by itself.
  evictLocked();
}

void ImageThumbnailCache::removeLocked(const Key& key) {
  const auto entry = m_cache.find(key);
  if (entry == m_cache.end()) return;
  m_totalBytes -= entry->bytes;
  m_cache.erase(entry);
  m_lru.erase(std::remove(m_lru.begin(), m_lru.end(), key), m_lru.end());
}

void ImageThumbnailCache::touchLocked(const Key& key) {
  const auto found = std::find(m_lru.begin(), m_lru.end(), key);
  if (found == m_lru.end()) return;
  m_lru.erase(found);
  m_lru.push_back(key);
}

void ImageThumbnailCache::evictLocked() {
  const std::int64_t budget = m_options.byteBudget();
  while (m_totalBytes > budget && !m_lru.empty()) {
    // Copied because removeLocked erases from m_lru while still using the key; a reference to the
    // front element would change under it.
    const Key oldest = m_lru.front();
    removeLocked(oldest);
  }
}

void ImageThumbnailCache::evictToBudget() {
  std::lock_guard lock(m_mutex);
  evictLocked();
}

std::int64_t ImageThumbnailCache::byteBudget() const { return m_options.byteBudget(); }

void ImageThumbnailCache::invalidate(const QUuid& assetID) {
  std::lock_guard lock(m_mutex);
  // Gathered first, since removing an entry while iterating over the hash would invalidate the
  // iterator. The keys are copies for the same reason.
  QList<Key> matching;
  for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) {
    if (it.key().assetID == assetID) matching.append(it.key());
  }
  for (const Key& key : matching) removeLocked(key);
}

void ImageThumbnailCache::fileChanged(const QString& path) {
  const std::uint64_t now = m_fileWatch.changesOf(path);
  std::lock_guard lock(m_mutex);
  QList<Key> earlier;
  for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) {
    // An entry already read from the file's present state stays, so a late notice does not throw
    // away a fresh thumbnail.
    if (it->path == path && it.key().fileChanges != now) earlier.append(it.key());
  }
  for (const Key& key : earlier) removeLocked(key);
}

void ImageThumbnailCache::removeAll() {
  std::lock_guard lock(m_mutex);
  // The in-flight records, the queue and the slot count are left alone: running and queued jobs
  // still need them to answer their waiters, and the new generation marks their results as stale.
  ++m_clearGeneration;
  m_cache.clear();
  m_lru.clear();
  m_totalBytes = 0;
}

bool ImageThumbnailCache::contains(const QUuid& assetID, const std::optional<QString>& sourceVersion,
                                   int maxPixels) const {
  std::lock_guard lock(m_mutex);
  // Scans the entries because the file's state is looked up by path, which the caller does not
  // give. The recency order is not touched.
  for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) {
    const Key& key = it.key();
    if (key.assetID == assetID && key.sourceVersion == sourceVersion && key.maxPixels == maxPixels &&
        key.fileChanges == m_fileWatch.changesOf(it->path)) {
      return true;
    }
  }
  return false;
}

int ImageThumbnailCache::entryCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_cache.size());
}

int ImageThumbnailCache::activeDecodes() const {
  std::lock_guard lock(m_mutex);
  return m_activeDecodes;
}

int ImageThumbnailCache::queuedDecodes() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_queue.size());
}

std::int64_t ImageThumbnailCache::currentBytes() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytes;
}

// The amount passed in is ignored; eviction asks byteBudget for the figure.
void ImageThumbnailCache::applyBudget(std::int64_t) { evictToBudget(); }

void ImageThumbnailCache::trim(double toFraction) {
  // Any fraction above zero, 0.1 as well as 0.9, just evicts down to the usual budget and removes
  // nothing when the cache is already within it.
  if (toFraction <= 0) {
    removeAll();
  } else {
    evictToBudget();
  }
}

void ImageThumbnailCache::tearDown() {
  removeAll();
  leaveRegistry();
}

std::optional<QImage> ImageThumbnailCache::decodeThumbnail(const QString& path, int maxPixels) {
  // Decodes larger than the reader's limit give no thumbnail rather than exhausting memory.
  PictureReader reader(path);
  reader.setAutoTransform(true);
  // A thumbnail needs no more of a raw file than its half-size develop gives when it is that small.
  reader.setAllowsHalfSizeDevelop(true);
  const QSize stored = reader.size();
  // When the size cannot be told in advance, the picture is read unscaled and reduced after the
  // read.
  if (stored.isValid() && maxPixels > 0) reader.setScaledSize(thumbnailReadSize(stored, maxPixels));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Readers that ignore the scaled size hand back the full picture; bring it down here.
  if (maxPixels > 0 && std::max(image.width(), image.height()) > maxPixels) {
    image = image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

std::optional<QSize> ImageThumbnailCache::readNaturalSize(const QString& path) {
  PictureReader reader(path);
  const QSize size = reader.uprightSize();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return size;
}

QFuture<std::optional<QSize>> ImageThumbnailCache::naturalSize(const QUrl& url) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // Uses the same pool as the decodes but takes none of their slots, so it does not wait in their
  // queue.
  return QtConcurrent::run(&workpools::quickJobs(), [path] { return readNaturalSize(path); });
}

}  // namespace vorn
