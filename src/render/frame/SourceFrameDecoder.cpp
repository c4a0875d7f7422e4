#include "render/frame/SourceFrameDecoder.h"

#include "platform/media/RationalTime.h"
#include "platform/media/VideoFrameReader.h"
#include "render/frame/StillPictureCache.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

// Requests reach the reader, and are kept, to the nanosecond: at 29.97 and 23.976 fps frames start
// between the 1/600 s ticks of the timeline, and a coarser request time would land a frame's start
// in the frame before it. The reader maps the time to a frame in the stream's own time base.
constexpr std::int32_t kTicksPerSecond = 1'000'000'000;

std::int64_t roundedDimension(double value) {
  return std::isfinite(value) ? static_cast<std::int64_t>(std::round(value)) : 0;
}

bool isSet(const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_relaxed); }

// No timeline names more assets than this; past it the memory of their files starts again.
constexpr qsizetype kMostAssetFilesKnown = 4096;

// Through the shared still cache, which holds one decode of the file at this size for every path that draws it.
std::optional<QImage> decodeStill(const QUrl& url, const FileIdentity& file, const QSizeF& natural,
                                  std::optional<QSizeF> maxSize) {
  const StillPictureCache::Key key = StillPictureCache::Key::of(url.toLocalFile(), file, natural, maxSize);
  const std::optional<StillPictureCache::Picture> picture = StillPictureCache::shared().picture(key);
  if (!picture) return std::nullopt;
  return picture->held;
}

}  // namespace

SourceFrameDecoder::SourceFrameDecoder(AssetProbeCache& probes, std::int64_t gateLimit)
    : SourceFrameDecoder(probes, gateLimit, Limits()) {}

SourceFrameDecoder::SourceFrameDecoder(AssetProbeCache& probes, std::int64_t gateLimit, Limits limits)
    : m_probes(probes), m_gate(gateLimit), m_limits(limits) {}

SourceFrameDecoder::~SourceFrameDecoder() = default;

std::optional<QImage> SourceFrameDecoder::frame(const QUuid& assetID, const QUrl& url, double sourceSeconds,
                                                std::optional<QSizeF> maxSize, const std::atomic<bool>* cancelled) {
  FrameRenderWork work;
  work.cancelled = cancelled;
  return frame(assetID, url, sourceSeconds, maxSize, work);
}

std::optional<QImage> SourceFrameDecoder::frame(const QUuid& assetID, const QUrl& url, double sourceSeconds,
                                                std::optional<QSizeF> maxSize, FrameRenderWork& work) {
  const std::optional<AssetProbe> probe = m_probes.probe(assetID, url);
  if (!probe) return std::nullopt;
  // Keyed by the file as it is now: a file replaced under the same path decodes afresh.
  const std::optional<FileIdentity> file = FileIdentity::of(url.toLocalFile());
  if (!file) return std::nullopt;

  const double seconds = std::isfinite(sourceSeconds) ? std::max(sourceSeconds, 0.0) : 0.0;
  FrameKey key;
  key.assetID = assetID;
  key.file = *file;
  const RationalTime requested = RationalTime::fromSeconds(seconds, kTicksPerSecond);
  if (!probe->isStill && !requested.isValid()) return std::nullopt;
  key.sourceTime = probe->isStill ? 0 : requested.value;
  if (maxSize) {
    key.maxWidth = roundedDimension(maxSize->width());
    key.maxHeight = roundedDimension(maxSize->height());
  }

  std::uint64_t generation = 0;
  {
    std::lock_guard lock(m_mutex);
    assetFileIsLocked(assetID, *file);
    if (auto hit = m_frames.constFind(key); hit != m_frames.cend()) {
      const QImage image = *hit;
      m_lru.removeOne(key);
      m_lru.append(key);
      return image;
    }
    generation = m_clearGeneration;
  }

  if (!m_gate.acquire(work.cancelled)) return std::nullopt;
  const GeneratorKey generatorKey{assetID, *file, key.maxWidth, key.maxHeight};
  const bool wasBefore = std::exchange(work.beforeAskedTime, false);
  std::optional<QImage> result = decodeHoldingSlot(*probe, generatorKey, url, seconds, maxSize, work);
  m_gate.release();
  const bool early = std::exchange(work.beforeAskedTime, wasBefore || work.beforeAskedTime);

  // A frame before the asked time is not that time's frame, nor one of a file the asset no longer names its own.
  if (result && !early) {
    std::lock_guard lock(m_mutex);
    if (generation == m_clearGeneration && m_assetFiles.value(assetID) == *file) storeFrame(*result, key);
  }
  return result;
}

std::optional<QImage> SourceFrameDecoder::decodeHoldingSlot(const AssetProbe& probe, const GeneratorKey& generatorKey,
                                                            const QUrl& url, double sourceSeconds,
                                                            std::optional<QSizeF> maxSize, FrameRenderWork& work) {
  const WorkStop stop = work.stop();
  if (stop.stopRequested()) return std::nullopt;
  if (probe.isStill) return decodeStill(url, generatorKey.file, probe.naturalSize, maxSize);

  const std::shared_ptr<Generator> decoder = generator(generatorKey);
  std::lock_guard decoding(decoder->mutex);
  if (decoder->abandoned) return std::nullopt;
  if (!decoder->reader) {
    // A file that would not open once will not open on the next frame either; the entry stays so
    // the failure is not retried for every frame until it ages out.
    if (decoder->openFailed) return std::nullopt;
    auto opened = VideoFrameReader::open(url.toLocalFile());
    if (!opened) {
      decoder->openFailed = true;
      return std::nullopt;
    }
    decoder->reader = opened.take();
    decoder->live = decoder->reader.get();
    if (decoder->abandoned) return std::nullopt;
  }
  // Past the waits for a decode slot and for this decoder: the last point at which a frame the playhead has left
  // costs nothing.
  if (!work.decodeBegun && isSet(work.left)) {
    work.dropped = true;
    std::lock_guard lock(m_mutex);
    ++m_counters.leftBeforeDecoding;
    return std::nullopt;
  }
  work.decodeBegun = true;
  {
    std::lock_guard lock(m_mutex);
    ++m_counters.decodesStarted;
  }
  const QSize limit =
      maxSize ? QSize(static_cast<int>(generatorKey.maxWidth), static_cast<int>(generatorKey.maxHeight)) : QSize();
  const RationalTime at = RationalTime::fromSeconds(sourceSeconds, kTicksPerSecond);
  auto decoded = work.nearby ? decoder->reader->nearbyFrame(at, limit, stop, work.hurried)
                             : decoder->reader->frame(at, limit, stop, work.hurried);
  if (!decoded) {
    if (stop.stopRequested()) {
      std::lock_guard lock(m_mutex);
      ++m_counters.cancelHandlerFirings;
    }
    return std::nullopt;
  }
  if (decoded.value().beforeAskedTime) work.beforeAskedTime = true;
  return decoded.value().image;
}

std::shared_ptr<SourceFrameDecoder::Generator> SourceFrameDecoder::generator(const GeneratorKey& key) {
  std::lock_guard lock(m_mutex);
  m_generatorLRU.removeOne(key);
  m_generatorLRU.append(key);
  if (auto kept = m_generators.constFind(key); kept != m_generators.cend()) return *kept;
  auto made = std::make_shared<Generator>();
  m_generators.insert(key, made);
  while (m_generatorLRU.size() > m_limits.generatorCountLimit) {
    const GeneratorKey oldest = m_generatorLRU.takeFirst();
    if (const std::shared_ptr<Generator> evicted = m_generators.take(oldest)) {
      // A request may be decoding with it right now; it stops early and gets nothing.
      evicted->abandon();
      ++m_counters.generatorCancellationsRequested;
    }
  }
  return made;
}

void SourceFrameDecoder::Generator::abandon() {
  abandoned = true;
  if (VideoFrameReader* reader = live.load()) reader->abandon();
}

void SourceFrameDecoder::storeFrame(const QImage& image, const FrameKey& key) {
  m_lru.removeOne(key);
  m_lru.append(key);
  if (auto kept = m_frames.constFind(key); kept != m_frames.cend()) m_frameBytes -= kept->sizeInBytes();
  m_frames.insert(key, image);
  m_frameBytes += image.sizeInBytes();
  const auto overLimit = [this] {
    if (m_lru.size() > m_limits.frameCountLimit) return true;
    return m_limits.frameByteLimit > 0 && m_frameBytes > m_limits.frameByteLimit && m_lru.size() > 1;
  };
  while (!m_lru.isEmpty() && overLimit()) m_frameBytes -= m_frames.take(m_lru.takeFirst()).sizeInBytes();
}

void SourceFrameDecoder::assetFileIsLocked(const QUuid& assetID, const FileIdentity& file) {
  const auto known = m_assetFiles.constFind(assetID);
  if (known != m_assetFiles.cend() && *known == file) return;
  if (known != m_assetFiles.cend()) {
    const auto earlier = [&](const auto& key) { return key.assetID == assetID && key.file != file; };
    m_lru.removeIf(earlier);
    for (auto kept = m_frames.begin(); kept != m_frames.end();) {
      if (!earlier(kept.key())) {
        ++kept;
        continue;
      }
      m_frameBytes -= kept->sizeInBytes();
      kept = m_frames.erase(kept);
    }
    m_generatorLRU.removeIf(earlier);
    for (auto open = m_generators.begin(); open != m_generators.end();) {
      if (!earlier(open.key())) {
        ++open;
        continue;
      }
      // A request may be decoding with it right now; it stops early and gets nothing.
      (*open)->abandon();
      open = m_generators.erase(open);
    }
  }
  if (m_assetFiles.size() >= kMostAssetFilesKnown) m_assetFiles.clear();
  m_assetFiles.insert(assetID, file);
}

void SourceFrameDecoder::removeAll() {
  std::lock_guard lock(m_mutex);
  ++m_clearGeneration;
  for (const std::shared_ptr<Generator>& generator : std::as_const(m_generators)) generator->abandon();
  m_generators.clear();
  m_generatorLRU.clear();
  m_frames.clear();
  m_lru.clear();
  m_assetFiles.clear();
  m_frameBytes = 0;
}

void SourceFrameDecoder::removePictures() {
  std::lock_guard lock(m_mutex);
  ++m_clearGeneration;
  m_frames.clear();
  m_lru.clear();
  m_frameBytes = 0;
}

SourceFrameDecoder::Counters SourceFrameDecoder::counters() const {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

std::int64_t SourceFrameDecoder::keptFrameCount() const {
  std::lock_guard lock(m_mutex);
  return m_frames.size();
}

std::int64_t SourceFrameDecoder::keptFrameBytes() const {
  std::lock_guard lock(m_mutex);
  return m_frameBytes;
}

std::int64_t SourceFrameDecoder::keptGeneratorCount() const {
  std::lock_guard lock(m_mutex);
  return m_generators.size();
}

}  // namespace vorn
