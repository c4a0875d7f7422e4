/*
 * Makes video stills on pool threads and keeps the posters in a cache limited by bytes. A poster
 * request is answered from the cache, joins an identical extraction under way, or registers a new
 * one and asks for a slot. The decode runs without the lock, gives its slot to the next waiting
 * job, and only then delivers its result; finishPoster stores the poster and answers every waiter.
 * Single frames use the same slots but skip the cache. One mutex guards the cache, the extractions
 * under way, the slot count and the queue, and methods ending in Locked expect it to be held.
 */
#include "canvas/cards/VideoThumbnailExtractor.h"

#include "media/HardwareProfile.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The same text serves as the decoder's path, the watch's path and the path stored in an entry.
// fileChanged compares it literally, so all of them must come from here.
QString videoThumbnailPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

// Turns a null image into no result. The aspect ratio can be ignored when scaling because the
// target from videoPosterSize already carries it, up to the rounding of one side.
std::optional<QImage> fittedVideoImage(QImage image, QSize target) {
  if (image.isNull()) return std::nullopt;
  if (target.isValid() && !target.isEmpty() && image.size() != target) {
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

// The frame on screen at `seconds`, fitted as a poster; one attempt.
std::optional<QImage> readVideoFrameAt(const QString& path, double seconds, QSize maxSize) {
  auto opened = VideoFrameReader::open(path, VideoFrameReader::Options{1, true});
  if (!opened) return std::nullopt;
  const std::unique_ptr<VideoFrameReader> reader = opened.take();
  const QSize target = videoPosterSize(reader->stream().displaySize(), maxSize);
  // The reader is given the target size, and the result is still checked against it afterwards, so
  // a frame of another size is scaled once more.
  auto frame = reader->frame(RationalTime::fromSeconds(seconds), target);
  if (!frame) return std::nullopt;
  return fittedVideoImage(std::move(frame.value().image), target);
}

// Reads the stream in order from the start and keeps the last frame that decoded at or before `seconds`; a
// damaged stretch further on does not spoil what came before it.
std::optional<QImage> readLastVideoFrameBefore(const QString& path, double seconds, QSize maxSize) {
  auto opened = VideoFrameReader::open(path, VideoFrameReader::Options{1, true});
  if (!opened) return std::nullopt;
  const std::unique_ptr<VideoFrameReader> reader = opened.take();
  const QSize target = videoPosterSize(reader->stream().displaySize(), maxSize);
  std::optional<QImage> kept;
  for (;;) {
    auto next = reader->nextFrame(target);
    // A failed read and an empty result both end the loop with whatever has been kept so far.
    if (!next || !next.value()) break;
    VideoFrame& frame = *next.value();
    // With a limit of 1.0 and frames at 0, 0.5 and 1.2, the frame at 0.5 is kept and 1.2 ends the
    // loop. If the very first frame is at 1.4, nothing is kept yet, so it is taken and the second
    // check stops there. Frames without a valid time are kept and never end the loop.
    if (frame.time.isValid() && frame.time.seconds() > seconds && kept) break;
    kept = std::move(frame.image);
    if (frame.time.isValid() && frame.time.seconds() > seconds) break;
  }
  if (!kept) return std::nullopt;
  return fittedVideoImage(std::move(*kept), target);
}

}  // namespace

// A number outside the enum, such as 2, gives nothing instead of a cast to a tier that does not
// exist.
std::optional<VideoThumbnailTier> videoThumbnailTierFromRawValue(int raw) {
  switch (raw) {
    case 0:
      return VideoThumbnailTier::standard;
    case 1:
      return VideoThumbnailTier::full;
    default:
      return std::nullopt;
  }
}

QSize videoThumbnailMaxSize(VideoThumbnailTier tier) {
  return tier == VideoThumbnailTier::full ? QSize(1280, 720) : QSize(854, 480);
}

// The smaller of the two scales decides which side touches the box. For 854 × 480, a 1920 × 1080
// picture has the smaller height scale (0.444), so its width 853.33 becomes 854. A 1920 × 800
// picture is bound by its width, and its height 355.8 becomes 356. The clamp keeps the rounded
// side between 1 and the box.
QSize videoPosterSize(QSize natural, QSize box) {
  if (natural.isEmpty() || !box.isValid() || box.isEmpty()) return natural;
  if (natural.width() <= box.width() && natural.height() <= box.height()) return natural;
  const double widthScale = static_cast<double>(box.width()) / natural.width();
  const double heightScale = static_cast<double>(box.height()) / natural.height();
  // Bits of rounding error must not add a pixel: 1080 × 480 / 1920 is 270 exactly.
  const auto roundUp = [](double value) { return static_cast<int>(std::ceil(value - 1e-6)); };
  if (heightScale < widthScale) {
    return QSize(std::clamp(roundUp(natural.width() * heightScale), 1, box.width()), box.height());
  }
  return QSize(box.width(), std::clamp(roundUp(natural.height() * widthScale), 1, box.height()));
}

// Covers the same three fields as the key's equality. The file state is among them, so posters of
// two states of one file are separate entries.
std::size_t qHash(const VideoThumbnailExtractor::Key& key, std::size_t seed) {
  return qHashMulti(seed, key.assetID, static_cast<int>(key.tier), key.fileChanges);
}

// Gives an extraction slot back however the decode that held it ends.
class VideoThumbnailExtractor::SlotLease {
 public:
  // The owner is held weakly, so a long decode does not keep the extractor alive; if it is gone,
  // there is no slot to give back.
  explicit SlotLease(std::weak_ptr<VideoThumbnailExtractor> owner) : m_owner(std::move(owner)) {}
  ~SlotLease() {
    if (auto owner = m_owner.lock()) owner->releaseSlot();
  }
  // A copy would give the same slot back twice.
  SlotLease(const SlotLease&) = delete;
  SlotLease& operator=(const SlotLease&) = delete;

 private:
  std::weak_ptr<VideoThumbnailExtractor> m_owner;
};

VideoThumbnailExtractor& VideoThumbnailExtractor::shared() { return *sharedPointer(); }

std::shared_ptr<VideoThumbnailExtractor> VideoThumbnailExtractor::sharedPointer() {
  static const std::shared_ptr<VideoThumbnailExtractor> instance = [] {
    Options options;
    options.slotCount = [] { return HardwareProfile::shared().tierIndex() + 1; };
    options.byteBudget = [] {
      // Two twentieths, a tenth, of the machine's cache budget, with a floor of 16 MiB: 400 MiB
      // gives 40, while 100 MiB would give 10 and is raised to 16. Being a function, it is
      // evaluated anew at each budget check.
      const auto share = static_cast<std::int64_t>(HardwareProfile::shared().totalCacheBudgetBytes() * 2 / 20);
      return std::max(share, kMinimumBudgetBytes);
    };
    return create(std::move(options));
  }();
  return instance;
}

// The way to get an extractor: run and thumbnail call weak_from_this, which needs a shared_ptr
// owner. The constructor is private, so make_shared cannot be used.
std::shared_ptr<VideoThumbnailExtractor> VideoThumbnailExtractor::create(Options options) {
  if (!options.slotCount) options.slotCount = [] { return 1; };
  if (!options.byteBudget) options.byteBudget = [] { return kMinimumBudgetBytes; };
  if (!options.posterDecoder) options.posterDecoder = &VideoThumbnailExtractor::extractPoster;
  if (!options.frameDecoder) options.frameDecoder = &VideoThumbnailExtractor::extractFrame;
  std::shared_ptr<VideoThumbnailExtractor> extractor(new VideoThumbnailExtractor(std::move(options)));
  std::weak_ptr<VideoThumbnailExtractor> weak = extractor;
  // The callback holds a weak pointer, so listening for file changes does not prolong the
  // extractor's life.
  extractor->m_hearing = extractor->m_fileWatch.whenChanged([weak](const QString& path, const auto&) {
    if (auto self = weak.lock()) self->fileChanged(path);
  });
  return extractor;
}

// m_fileWatch reads m_options, not the moved-from parameter, and relies on m_options being
// declared before it.
VideoThumbnailExtractor::VideoThumbnailExtractor(Options options)
    : m_options(std::move(options)),
      m_fileWatch(m_options.fileWatch ? *m_options.fileWatch : MediaFileWatch::shared()) {}

// Promises still waiting are destroyed with the members, and Qt then cancels their futures without
// a result. Callers must therefore check for a result before taking one.
VideoThumbnailExtractor::~VideoThumbnailExtractor() = default;

QFuture<std::optional<QImage>> VideoThumbnailExtractor::thumbnail(const QUrl& url, const QUuid& assetID,
                                                                  VideoThumbnailTier tier) {
  auto promise = std::make_shared<Promise>();
  QFuture<std::optional<QImage>> future = promise->future();
  promise->start();
  const QString path = videoThumbnailPath(url);
  const Key key{assetID, tier, m_fileWatch.changesOf(path)};
  std::unique_lock lock(m_mutex);
  // A hit renews the entry's access number, which moves it to the back of the eviction order.
  if (auto hit = m_cache.find(key); hit != m_cache.end()) {
    hit->lastAccess = ++m_accessClock;
    const QImage image = hit->image;
    lock.unlock();
    promise->addResult(std::optional<QImage>(image));
    promise->finish();
    return future;
  }
  // The same asset, tier and file state is already being extracted, so this caller only adds its
  // promise and uses no slot.
  if (auto joined = m_inFlight.find(key); joined != m_inFlight.end()) {
    joined->waiters.push_back(std::move(promise));
    return future;
  }
  const std::uint64_t generation = m_clearGeneration;
  InFlight record;
  record.generation = generation;
  record.waiters.push_back(std::move(promise));
  // Registered under the same lock that requests the slot, so an identical request finds the
  // record and finishPoster cannot run before it exists.
  m_inFlight.insert(key, std::move(record));
  const std::weak_ptr<VideoThumbnailExtractor> weak = weak_from_this();
  const PosterDecoder decoder = m_options.posterDecoder;
  const QSize maxSize = videoThumbnailMaxSize(tier);
  // The state of the file the extraction begins from, which the poster is kept under.
  auto kept = std::make_shared<std::optional<std::uint64_t>>();
  MediaFileWatch* fileWatch = &m_fileWatch;
  // The extraction is not tied to any caller: it runs to its end and its result is stored as usual.
  acquireSlotLocked(Job{[decoder, path, maxSize, kept, fileWatch] {
                          // The file's state is taken before decoding, so a change made during the
                          // decode can be told by the watch call that follows. The shared value is
                          // written here and read in the delivery, which runs later in the same
                          // pool task.
                          const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
                          std::optional<QImage> poster = decoder(path, maxSize);
                          *kept = fileWatch->watch(path, read);
                          return poster;
                        },
                        [weak, key, path, generation, kept](std::optional<QImage> image) {
                          if (auto self = weak.lock()) self->finishPoster(key, path, generation, std::move(image), *kept);
                        }});
  return future;
}

QFuture<std::optional<QImage>> VideoThumbnailExtractor::frame(const QUrl& url, double seconds, QSize maxSize) {
  auto promise = std::make_shared<Promise>();
  QFuture<std::optional<QImage>> future = promise->future();
  promise->start();
  // Refuses NaN and infinities before a slot is taken.
  if (!std::isfinite(seconds)) {
    promise->addResult(std::optional<QImage>());
    promise->finish();
    return future;
  }
  const FrameDecoder decoder = m_options.frameDecoder;
  const QString path = videoThumbnailPath(url);
  std::lock_guard lock(m_mutex);
  // The delivery holds the promise itself and not the extractor, so removeAll does not affect
  // single frames, and a decode already running still answers after the extractor is gone.
  acquireSlotLocked(Job{[decoder, path, seconds, maxSize] { return decoder(path, seconds, maxSize); },
                        [promise](std::optional<QImage> image) {
                          promise->addResult(std::move(image));
                          promise->finish();
                        }});
  return future;
}

void VideoThumbnailExtractor::acquireSlotLocked(Job job) {
  // At least one slot is granted even if the function returns zero or less; otherwise requests
  // would queue with no running decode to release them.
  if (m_activeExtractions < std::max(1, m_options.slotCount())) {
    ++m_activeExtractions;
    run(std::move(job));
    return;
  }
  m_waiters.push_back(std::move(job));
}

void VideoThumbnailExtractor::releaseSlot() {
  std::lock_guard lock(m_mutex);
  if (!m_waiters.empty()) {
    // The slot passes straight to the oldest waiting decode.
    Job next = std::move(m_waiters.front());
    m_waiters.pop_front();
    run(std::move(next));
    return;
  }
  --m_activeExtractions;
}

// Called with the lock held, which is fine because it only queues the work on the pool.
void VideoThumbnailExtractor::run(Job job) {
  std::weak_ptr<VideoThumbnailExtractor> weak = weak_from_this();
  workpools::quickJobs().start([weak = std::move(weak), job = std::move(job)] {
    std::optional<QImage> image;
    {
      // The inner block ends the lease before the delivery, so by the time a caller sees its
      // result the slot has already been passed on or freed.
      const SlotLease lease(weak);
      try {
        image = job.decode();
      } catch (...) {
        image.reset();
      }
      if (image && image->isNull()) image.reset();
    }
    job.deliver(std::move(image));
  });
}

void VideoThumbnailExtractor::finishPoster(const Key& key, const QString& path, std::uint64_t generation,
                                           std::optional<QImage> image, std::optional<std::uint64_t> kept) {
  std::vector<std::shared_ptr<Promise>> waiters;
  bool current = false;
  {
    std::lock_guard lock(m_mutex);
    // The generation check makes sure that the waiters taken belong to this extraction.
    if (auto record = m_inFlight.find(key); record != m_inFlight.end() && record->generation == generation) {
      waiters = std::move(record->waiters);
      m_inFlight.erase(record);
    }
    current = m_clearGeneration == generation;
    // Kept under the state the extraction began from, unless the file has changed since; the waiters have it either
    // way.
    if (current && image && kept) {
      // The record was found under the state at request time, but the poster is stored under the
      // state it was really read from. If the file changed while the job was queued, the two
      // differ.
      Key held = key;
      held.fileChanges = *kept;
      storeLocked(*image, held, path);
    }
  }
  const std::optional<QImage> result = current ? image : std::nullopt;
  // Answered after the lock is released: finishing a future can run a caller's continuation, and
  // one that calls back into the extractor would deadlock on the mutex.
  for (const auto& waiter : waiters) {
    waiter->addResult(result);
    waiter->finish();
  }
}

void VideoThumbnailExtractor::storeLocked(const QImage& image, const Key& key, const QString& path) {
  // An entry being replaced is subtracted first, so that m_totalBytes remains the sum over the
  // cache.
  if (auto old = m_cache.find(key); old != m_cache.end()) {
    m_totalBytes -= old->bytes;
    m_cache.erase(old);
  }
  // Counts the memory of the pixel rows including their padding. A 1280 × 720 picture at four
  // bytes per pixel is 3,686,400 bytes, so the 16 MiB floor holds four of them.
  const std::int64_t bytes = static_cast<std::int64_t>(image.height()) * image.bytesPerLine();
  m_cache.insert(key, Entry{image, bytes, ++m_accessClock, path});
  m_totalBytes += bytes;
  enforceBudgetLocked();
}

// Sorts the entries by access number and drops the oldest until the total fits. With a budget of
// 16 and three entries of 6, one is dropped and 12 remain. The entry just stored goes last, but a
// picture larger than the whole budget is dropped too.
void VideoThumbnailExtractor::enforceBudgetLocked() {
  const std::int64_t budget = m_options.byteBudget();
  if (m_totalBytes <= budget) return;
  std::vector<std::pair<std::uint64_t, Key>> byAge;
  byAge.reserve(static_cast<std::size_t>(m_cache.size()));
  for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) byAge.emplace_back(it->lastAccess, it.key());
  std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [access, key] : byAge) {
    if (m_totalBytes <= budget) break;
    m_totalBytes -= m_cache.value(key).bytes;
    m_cache.remove(key);
  }
}

void VideoThumbnailExtractor::enforceBudget() {
  std::lock_guard lock(m_mutex);
  enforceBudgetLocked();
}

std::int64_t VideoThumbnailExtractor::byteBudget() const { return m_options.byteBudget(); }

void VideoThumbnailExtractor::removeAllLocked() {
  // Extractions under way compare their generation with this one and then deliver nothing. Their
  // records stay in m_inFlight on purpose, since finishPoster needs them to finish the waiting
  // promises.
  ++m_clearGeneration;
  m_cache.clear();
  m_totalBytes = 0;
  // The clock may restart because no entry with an older number is left to be compared with.
  m_accessClock = 0;
}

void VideoThumbnailExtractor::removeAll() {
  std::lock_guard lock(m_mutex);
  removeAllLocked();
}

// Searches all entries because the caller gives neither path nor file state, and the path needed
// to ask for the state is stored only in the entry.
QHash<VideoThumbnailExtractor::Key, VideoThumbnailExtractor::Entry>::const_iterator
VideoThumbnailExtractor::currentLocked(const QUuid& assetID, VideoThumbnailTier tier) const {
  for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) {
    if (it.key().assetID == assetID && it.key().tier == tier &&
        it.key().fileChanges == m_fileWatch.changesOf(it->path)) {
      return it;
    }
  }
  return m_cache.cend();
}

void VideoThumbnailExtractor::fileChanged(const QString& path) {
  const std::uint64_t now = m_fileWatch.changesOf(path);
  std::lock_guard lock(m_mutex);
  // Compares with the state now, not just the path, so a poster already stored from the changed
  // file stays. If the state is 4, entries under 3 go and those under 4 remain.
  for (auto it = m_cache.begin(); it != m_cache.end();) {
    if (it->path == path && it.key().fileChanges != now) {
      m_totalBytes -= it->bytes;
      it = m_cache.erase(it);
    } else {
      ++it;
    }
  }
}

// Only looks: it does not renew the access number, so asking has no effect on eviction.
bool VideoThumbnailExtractor::contains(const QUuid& assetID, VideoThumbnailTier tier) const {
  std::lock_guard lock(m_mutex);
  return currentLocked(assetID, tier) != m_cache.cend();
}

int VideoThumbnailExtractor::entryCount() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_cache.size());
}

// Counts slots held, whether by posters or single frames; jobs still queued are counted by
// waitingExtractions.
int VideoThumbnailExtractor::activeExtractions() const {
  std::lock_guard lock(m_mutex);
  return m_activeExtractions;
}

int VideoThumbnailExtractor::waitingExtractions() const {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_waiters.size());
}

std::uint64_t VideoThumbnailExtractor::accessClock() const {
  std::lock_guard lock(m_mutex);
  return m_accessClock;
}

std::uint64_t VideoThumbnailExtractor::clearGeneration() const {
  std::lock_guard lock(m_mutex);
  return m_clearGeneration;
}

// Reports the number without renewing it. Nothing is returned when the only poster held is of an
// earlier state of the file.
std::optional<std::uint64_t> VideoThumbnailExtractor::lastAccess(const QUuid& assetID, VideoThumbnailTier tier) const {
  std::lock_guard lock(m_mutex);
  const auto found = currentLocked(assetID, tier);
  if (found == m_cache.cend()) return std::nullopt;
  return found->lastAccess;
}

std::int64_t VideoThumbnailExtractor::currentBytes() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytes;
}

void VideoThumbnailExtractor::applyBudget(std::int64_t) { enforceBudget(); }

// Both branches take the lock themselves, so this must not be called with it held. A fraction of
// 0.5 drops nothing while the total is within the budget.
void VideoThumbnailExtractor::trim(double toFraction) {
  if (toFraction <= 0) {
    removeAll();
  } else {
    enforceBudget();
  }
}

void VideoThumbnailExtractor::tearDown() {
  removeAll();
  leaveRegistry();
}

// The fallback opens the file afresh and reads from its start, so it costs more than the exact
// read and runs only when that gave nothing.
std::optional<QImage> VideoThumbnailExtractor::extractPoster(const QString& path, QSize maxSize) {
  if (std::optional<QImage> exact = readVideoFrameAt(path, kPosterSeconds, maxSize)) return exact;
  return readLastVideoFrameBefore(path, kPosterSeconds, maxSize);
}

// Checks the time again because it can be called directly, without passing through frame. Unlike
// the poster, it has no second attempt.
std::optional<QImage> VideoThumbnailExtractor::extractFrame(const QString& path, double seconds, QSize maxSize) {
  if (!std::isfinite(seconds)) return std::nullopt;
  return readVideoFrameAt(path, seconds, maxSize);
}

}  // namespace vorn
