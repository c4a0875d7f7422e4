#include "editor/VideoFrameCache.h"

#include "media/CacheBudgetCoordinator.h"
#include "media/HardwareProfile.h"
#include "platform/BackgroundPriority.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vorn {

namespace {

// Chunk numbers stay well inside the range where a chunk's start in seconds is an exact double.
constexpr double kLargestFilmstripChunk = 9007199254740992.0 / VideoFrameCache::kChunkSeconds;

// The sample times of a span: half a frame interval in, then one per interval, all before `end`.
std::vector<double> filmstripSampleTimes(double fps, double start, double end) {
  std::vector<double> times;
  const double half = 0.5 / fps;
  for (std::int64_t i = 0;; ++i) {
    const double t = start + half + static_cast<double>(i) / fps;
    if (!(t < end)) break;
    times.push_back(t);
  }
  return times;
}

// Runs on a worker. A slot whose frame fails takes the nearest decoded frame of the same load (the earlier one on
// a tie), so every later frame keeps the time its index stands for.
std::optional<ClipFrames> extractFilmstrip(FilmstripFrameSource& source, const QString& path, double fps, double start,
                                           double end, const WorkStop& stop) {
  const std::vector<double> times = filmstripSampleTimes(fps, start, end);
  ClipFrames result;
  result.localStartTime = start + 0.5 / fps;
  result.fps = fps;
  // The picture reader tells a picture from a movie, as every other path asks it (a camera's raw file is a
  // picture, which FFmpeg would read as a movie of its undeveloped mosaic); its header is read here, off the main
  // thread. A picture's thumbnail shares the reader's develop of the file with the other paths.
  if (PictureReader::isPictureFile(path)) {
    const std::optional<QImage> thumbnail = source.stillThumbnail(path);
    if (!thumbnail) return std::nullopt;
    for (std::size_t i = 0; i < times.size(); ++i) {
      if (stop.stopRequested()) return std::nullopt;
      result.images.append(*thumbnail);
    }
    if (result.images.isEmpty()) return std::nullopt;
    return result;
  }

  const std::unique_ptr<FilmstripFrameSource::Reader> reader = source.openVideo(path);
  if (!reader) return std::nullopt;
  std::vector<std::optional<QImage>> slots;
  slots.reserve(times.size());
  bool anyDecoded = false;
  for (const double t : times) {
    if (stop.stopRequested()) return std::nullopt;
    std::optional<QImage> image = reader->frame(t, stop);
    if (stop.stopRequested()) return std::nullopt;
    anyDecoded = anyDecoded || image.has_value();
    slots.push_back(std::move(image));
  }
  if (!anyDecoded) return std::nullopt;
  const auto count = static_cast<std::ptrdiff_t>(slots.size());
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    if (slots[static_cast<std::size_t>(i)]) {
      result.images.append(*slots[static_cast<std::size_t>(i)]);
      continue;
    }
    for (std::ptrdiff_t distance = 1; distance < count; ++distance) {
      const std::ptrdiff_t before = i - distance;
      const std::ptrdiff_t after = i + distance;
      if (before >= 0 && slots[static_cast<std::size_t>(before)]) {
        result.images.append(*slots[static_cast<std::size_t>(before)]);
        break;
      }
      if (after < count && slots[static_cast<std::size_t>(after)]) {
        result.images.append(*slots[static_cast<std::size_t>(after)]);
        break;
      }
    }
  }
  return result;
}

}  // namespace

size_t qHash(const VideoFrameCache::CacheKey& key, size_t seed) {
  // 0 and -0 are one tier.
  const double fps = key.fps == 0 ? 0.0 : key.fps;
  return qHashMulti(seed, key.url, fps, static_cast<qint64>(key.chunkIndex));
}

std::shared_ptr<VideoFrameCache> VideoFrameCache::create() { return create(Services()); }

std::shared_ptr<VideoFrameCache> VideoFrameCache::create(Services services) {
  CacheBudgetCoordinator* coordinator = services.coordinator;
  std::shared_ptr<VideoFrameCache> cache(new VideoFrameCache(std::move(services)));
  if (coordinator) coordinator->registerCache(cache);
  return cache;
}

VideoFrameCache::VideoFrameCache(Services services)
    : m_profile(HardwareProfile::orShared(services.profile)),
      m_frameSource(services.frameSource ? std::move(services.frameSource) : FilmstripFrameSource::standard()),
      m_budgetBytes(std::move(services.budgetBytes)),
      m_coordinator(services.coordinator),
      m_pool(new workpools::OwnPool),
      m_fileWatch(services.fileWatch ? *services.fileWatch : MediaFileWatch::shared()) {
  assertMainThread();
  QPointer<VideoFrameCache> self(this);
  m_hearing = m_fileWatch.whenChanged([self](const QString& path, const auto&) {
    if (self) self->fileChanged(path);
  });
  // Filmstrips are background work: a couple of decoders that give way to the rest (each job lowers its thread,
  // as thread priorities do nothing on Linux), never the whole machine.
  m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 2));
}

VideoFrameCache::~VideoFrameCache() {
  removeAll();
  // Running extractions see the cancellation between frames, and stop waiting for a picture's decode they handed on
  // (the pool's end stops its jobs' waits before it waits for them); their posted results die with this object.
  delete m_pool;
}

double VideoFrameCache::tierFor(double pixelsPerSecond) {
  const double z = pixelsPerSecond / 100.0;
  if (z <= 0.25) return 0.25;
  if (z <= 0.5) return 0.5;
  if (z <= 1) return 1;
  if (z <= 2) return 2;
  if (z <= 4) return 4;
  return 8;
}

std::int64_t VideoFrameCache::chunkIndexFor(double time, double duration) {
  const double clampedTime = std::isnan(time) ? 0.0 : std::max(time, 0.0);
  const double chunk = std::floor(clampedTime / kChunkSeconds);
  if (chunk < kLargestFilmstripChunk) return static_cast<std::int64_t>(chunk);
  if (!(duration > 0)) return 0;
  const double last = std::ceil(duration / kChunkSeconds) - 1;
  return static_cast<std::int64_t>(std::clamp(last, 0.0, kLargestFilmstripChunk));
}

std::uint64_t VideoFrameCache::nextAccess() {
  ++m_accessClock;  // unsigned: wraps
  return m_accessClock;
}

void VideoFrameCache::frames(const QUrl& url, double duration, double pixelsPerSecond, double time, QObject* context,
                             Reply reply) {
  assertMainThread();
  const double fps = tierFor(pixelsPerSecond);
  const CacheKey key{url, fps, chunkIndexFor(time, duration)};
  const std::uint64_t fileChanges = m_fileWatch.changesOf(pathOf(key));
  if (const auto held = m_cache.constFind(key); held != m_cache.constEnd()) {
    if (m_entryFileChanges.value(key) == fileChanges) {
      m_lastAccess[key] = nextAccess();
      if (reply) reply(*held);
      return;
    }
    // Of an earlier state of the file.
    removeEntry(key);
    Q_EMIT framesChanged();
  }
  // A load begun before the file changed goes on for those that asked for it then (one asked for before the file
  // was followed keeps nothing of an earlier state either).
  if (const auto loading = m_loadingTasks.constFind(key); loading != m_loadingTasks.constEnd() &&
                                                         (*loading)->fileChanges != 0 &&
                                                         (*loading)->fileChanges != fileChanges) {
    m_loadingTasks.erase(loading);
  }
  if (!m_loadingTasks.contains(key)) {
    const double start = static_cast<double>(key.chunkIndex) * kChunkSeconds;
    const double end = std::min(start + kLoadSeconds, duration);
    if (!(start < end)) {
      if (reply) reply(std::nullopt);
      return;
    }
    startLoad(key, start, end);
  }
  m_loadingTasks[key]->waiters.append(Waiter{context, context != nullptr, std::move(reply)});
}

void VideoFrameCache::startLoad(const CacheKey& key, double start, double end) {
  auto load = std::make_shared<Load>();
  load->generation = m_clearGeneration;
  const QString path = pathOf(key);
  load->fileChanges = m_fileWatch.changesOf(path);
  m_loadingTasks.insert(key, load);

  const std::shared_ptr<FilmstripFrameSource> source = m_frameSource;
  const double fps = key.fps;
  const WorkStop stop = load->stop.token();
  MediaFileWatch* fileWatch = &m_fileWatch;
  m_pool->start([this, source, path, fps, start, end, stop, key, load, fileWatch] {
    // Before the reader opens: the decoder's own threads start from this one and are as nice.
    lowerCurrentThreadToBackground();
    // The state the load begins from, which its frames are kept under.
    const std::optional<MediaFileWatch::FileState> read = MediaFileWatch::FileState::at(path);
    std::optional<ClipFrames> result = extractFilmstrip(*source, path, fps, start, end, stop);
    const std::optional<std::uint64_t> kept = fileWatch->watch(path, read);
    QMetaObject::invokeMethod(
        this,
        [this, key, load, kept, result = std::move(result)]() mutable {
          finishLoad(key, load, std::move(result), kept);
        },
        Qt::QueuedConnection);
  });
}

void VideoFrameCache::finishLoad(const CacheKey& key, const std::shared_ptr<Load>& load,
                                 std::optional<ClipFrames> result, std::optional<std::uint64_t> kept) {
  assertMainThread();
  if (const auto entry = m_loadingTasks.constFind(key); entry != m_loadingTasks.constEnd() && *entry == load) {
    m_loadingTasks.erase(entry);
  }
  const bool current = !load->stop.stopRequested() && load->generation == m_clearGeneration;
  // Kept under the state the load began from, unless the file has changed since (its waiters have the frames as
  // they are); a load of an earlier state than one already kept keeps nothing.
  const bool ofFileNow = kept && *kept == m_fileWatch.changesOf(pathOf(key));
  if (current && result && ofFileNow) store(*result, key, *kept);

  // Every request that waited on this load, in arrival order; each looks at the cache as it is now.
  const QList<Waiter> waiters = std::move(load->waiters);
  load->waiters.clear();
  for (const Waiter& waiter : waiters) {
    if (waiter.hasContext && !waiter.context) continue;
    if (load->generation != m_clearGeneration) {
      if (waiter.reply) waiter.reply(std::nullopt);
      continue;
    }
    if (const auto held = m_cache.constFind(key); held != m_cache.constEnd()) {
      if (waiter.reply) waiter.reply(*held);
      continue;
    }
    if (current && result && !ofFileNow) {
      if (waiter.reply) waiter.reply(*result);
      continue;
    }
    noteFailure(key);
    if (waiter.reply) waiter.reply(std::nullopt);
  }
}

void VideoFrameCache::noteFailure(const CacheKey& key) {
  if (m_failedKeys.contains(key)) return;
  m_failedKeys.insert(key);
  qCCritical(logMedia).noquote() << QStringLiteral("VideoFrameCache extraction unavailable url=%1 fps=%2 chunk=%3")
                                        .arg(QFileInfo(key.url.path()).fileName())
                                        .arg(key.fps, 0, 'f', 6)
                                        .arg(key.chunkIndex);
}

std::int64_t VideoFrameCache::chargedBytes(const ClipFrames& frames) {
  std::int64_t bytes = 0;
  for (const QImage& image : frames.images) {
    bytes += static_cast<std::int64_t>(image.height()) * static_cast<std::int64_t>(image.bytesPerLine());
  }
  return bytes;
}

void VideoFrameCache::store(ClipFrames frames, const CacheKey& key, std::uint64_t fileChanges) {
  if (const auto previous = m_entryBytes.constFind(key); previous != m_entryBytes.constEnd()) {
    m_totalBytes -= *previous;
    m_entryBytes.erase(previous);
  }
  const std::int64_t bytes = chargedBytes(frames);
  m_cache.insert(key, std::move(frames));
  m_failedKeys.remove(key);
  m_entryBytes.insert(key, bytes);
  m_entryFileChanges.insert(key, fileChanges);
  m_lastAccess.insert(key, nextAccess());
  m_totalBytes += bytes;
  Q_EMIT framesChanged();
  trimToBudget();
}

std::int64_t VideoFrameCache::budgetBytes() const {
  if (m_budgetBytes) return m_budgetBytes();
  return m_profile.cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::videoFrame);
}

QList<VideoFrameCache::CacheKey> VideoFrameCache::keysByAge() const {
  QList<CacheKey> keys = m_lastAccess.keys();
  std::sort(keys.begin(), keys.end(),
            [this](const CacheKey& a, const CacheKey& b) { return m_lastAccess.value(a) < m_lastAccess.value(b); });
  return keys;
}

void VideoFrameCache::trimToBudget() {
  assertMainThread();
  const std::int64_t budget = budgetBytes();
  if (m_totalBytes <= budget) return;
  bool removed = false;
  for (const CacheKey& key : keysByAge()) {
    removeEntry(key);
    removed = true;
    if (m_totalBytes <= budget) break;
  }
  if (removed) Q_EMIT framesChanged();
}

void VideoFrameCache::removeEntry(const CacheKey& key) {
  m_totalBytes -= m_entryBytes.take(key);
  m_cache.remove(key);
  m_lastAccess.remove(key);
  m_entryFileChanges.remove(key);
}

QString VideoFrameCache::pathOf(const CacheKey& key) {
  return key.url.isLocalFile() ? key.url.toLocalFile() : key.url.toString();
}

void VideoFrameCache::fileChanged(const QString& path) {
  assertMainThread();
  const std::uint64_t now = m_fileWatch.changesOf(path);
  QList<CacheKey> earlier;
  for (auto it = m_entryFileChanges.cbegin(); it != m_entryFileChanges.cend(); ++it) {
    if (it.value() != now && pathOf(it.key()) == path) earlier.append(it.key());
  }
  for (const CacheKey& key : earlier) {
    removeEntry(key);
    m_failedKeys.remove(key);
  }
  if (!earlier.isEmpty()) Q_EMIT framesChanged();
}

void VideoFrameCache::removeAll() {
  assertMainThread();
  ++m_clearGeneration;  // unsigned: wraps
  for (const std::shared_ptr<Load>& load : std::as_const(m_loadingTasks)) load->stop.requestStop();
  m_loadingTasks.clear();
  const bool hadEntries = !m_cache.isEmpty();
  m_cache.clear();
  m_entryBytes.clear();
  m_entryFileChanges.clear();
  m_lastAccess.clear();
  m_failedKeys.clear();
  m_totalBytes = 0;
  if (hadEntries) Q_EMIT framesChanged();
}

std::optional<ClipFrames> VideoFrameCache::heldFrames(const CacheKey& key) const {
  const auto held = m_cache.constFind(key);
  if (held == m_cache.constEnd()) return std::nullopt;
  return *held;
}

void VideoFrameCache::applyBudget(std::int64_t) { trimToBudget(); }

void VideoFrameCache::trim(double toFraction) {
  if (toFraction <= 0) {
    removeAll();
  } else {
    trimToBudget();
  }
}

void VideoFrameCache::tearDown() {
  removeAll();
  if (m_coordinator) m_coordinator->unregisterCache(this);
}

}  // namespace vorn
