#include "render/frame/StillPictureCache.h"

#include "media/HardwareProfile.h"
#include "platform/MediaFileWatch.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "platform/image/SourceImageNode.h"
#include "render/frame/StillPicture.h"

#include <QSet>

#include <algorithm>

namespace vorn {

namespace {

// No timeline names more broken pictures than this; past it the memory of them starts again.
constexpr qsizetype kMostFailuresKept = 4096;
// Past this many paths known, those of which nothing is held are forgotten.
constexpr qsizetype kMostPathsKnown = 4096;

// The half-float layout of a float picture's.
std::optional<QImage::Format> halfFloatFormat(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGBA32FPx4_Premultiplied:
      return QImage::Format_RGBA16FPx4_Premultiplied;
    case QImage::Format_RGBA32FPx4:
      return QImage::Format_RGBA16FPx4;
    case QImage::Format_RGBX32FPx4:
      // Opaque: premultiplied, as the renderer reads it.
      return QImage::Format_RGBA16FPx4_Premultiplied;
    default:
      return std::nullopt;
  }
}

std::optional<StillPictureCache::Picture> decode(const StillPictureCache::Key& key) {
  PictureReader reader(key.path);
  reader.setAutoTransform(true);
  bool narrowed = false;
  // Read at the size it is held at: a JPEG reduced as it decodes, at a fraction of a whole decode's cost, any other
  // picture scaled once from the decode every reader of the file shares. The reader is asked in the picture's stored
  // orientation, and keeps its colour conversion and its turn upright.
  const QSize upright = reader.uprightSize();
  const QSize heldSize = upright.isEmpty() ? upright : StillPicture::fittedSize(upright, key.limit());
  const bool scaledAsRead = heldSize != upright;
  if (scaledAsRead) {
    reader.setScaledSize(
        reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? heldSize.transposed() : heldSize);
  }
  if (key.keepsHdrLight || key.keepsWideColour) {
    reader.setKeepsHdrLight(key.keepsHdrLight, key.hdrOutputPeakNits);
    reader.setKeepsWideColour(key.keepsWideColour);
    // Four floats a pixel take four times the bytes, counted at the size the picture is held at: a picture past the
    // limit so is read as for SDR instead, its colours taken into sRGB's gamut.
    if (!reader.fitsAllocationLimit()) {
      reader.setKeepsHdrLight(false);
      reader.setKeepsWideColour(false);
      narrowed = true;
    }
  }
  const QImage decoded = reader.read();
  if (decoded.isNull()) return std::nullopt;
  StillPictureCache::Picture picture;
  picture.natural = scaledAsRead ? upright : decoded.size();
  picture.narrowed = narrowed;
  picture.held = StillPicture::held(decoded, scaledAsRead && decoded.size() == heldSize ? std::nullopt : key.limit());
  if (picture.held.isNull()) return std::nullopt;
  // For an SDR output its wide colours are held in half floats, within a quarter of a 10-bit code of the floats (an
  // HDR output's light past SDR white keeps the floats' precision): twenty photographs of a slide show took 480 MB.
  if (key.keepsWideColour && !key.keepsHdrLight) {
    if (const std::optional<QImage::Format> half = halfFloatFormat(picture.held.format())) {
      QImage narrowed = picture.held.convertToFormat(*half);
      if (!narrowed.isNull()) picture.held = std::move(narrowed);
    }
  }
  picture.drawn = StillPicture::withNaturalShape(picture.held, QSizeF(picture.natural));
  picture.bytes = picture.held.sizeInBytes();
  // Floats are drawn from a copy of their own, their rows turned over for the renderer (SourceImageNode), which is
  // then all that needs to be kept.
  if (SourceImageNode::depthFor(picture.held.format()) == SourceImageNode::Depth::float32) picture.held = QImage();
  return picture;
}

}  // namespace

StillPictureCache::Key StillPictureCache::Key::of(const QString& path, const FileIdentity& file, const QSizeF& natural,
                                                  const std::optional<QSizeF>& limit) {
  Key key{path, file, 0, 0};
  if (limit && limit->width() > 0 && limit->height() > 0 && StillPicture::fitScale(natural, limit) < 1) {
    key.maxWidth = limit->width();
    key.maxHeight = limit->height();
  }
  return key;
}

std::optional<QSizeF> StillPictureCache::Key::limit() const {
  if (!(maxWidth > 0) || !(maxHeight > 0)) return std::nullopt;
  return QSizeF(maxWidth, maxHeight);
}

std::size_t qHash(const StillPictureCache::Key& key, std::size_t seed) {
  return qHashMulti(seed, key.path, key.file, key.maxWidth, key.maxHeight, key.keepsHdrLight, key.hdrOutputPeakNits,
                    key.keepsWideColour);
}

StillPictureCache& StillPictureCache::shared() { return *sharedPointer(); }

std::shared_ptr<StillPictureCache> StillPictureCache::sharedPointer() {
  static const std::shared_ptr<StillPictureCache> instance = std::make_shared<StillPictureCache>([] {
    return std::max(HardwareProfile::shared().cacheBudgetBytes(HardwareProfile::CacheBudgetSlice::videoFrame),
                    kMinimumBudgetBytes);
  });
  static const processkeeps::Registration forgettable([] {
    instance->setByteBudget({});
    instance->removeAll();
  });
  // A file the views follow lets go of its earlier state's pictures as soon as it is found changed.
  static const std::shared_ptr<void> hearing = MediaFileWatch::shared().whenChanged(
      [weak = std::weak_ptr<StillPictureCache>(instance)](const QString& path,
                                                         const std::optional<MediaFileWatch::FileState>& now) {
        const std::shared_ptr<StillPictureCache> cache = weak.lock();
        if (!cache) return;
        std::optional<FileIdentity> identity;
        if (now) identity = FileIdentity{now->device, now->inode, now->bytes, now->modifiedNanoseconds};
        cache->pathNames(path, identity);
      });
  return instance;
}

StillPictureCache::StillPictureCache(std::function<std::int64_t()> byteBudget)
    : m_madeWithBudget(byteBudget ? std::move(byteBudget) : [] { return kMinimumBudgetBytes; }),
      m_byteBudget(m_madeWithBudget) {}

std::int64_t StillPictureCache::byteBudget() const {
  std::lock_guard lock(m_mutex);
  return m_byteBudget();
}

void StillPictureCache::setByteBudget(std::function<std::int64_t()> byteBudget) {
  std::lock_guard lock(m_mutex);
  m_byteBudget = byteBudget ? std::move(byteBudget) : m_madeWithBudget;
  evictLocked(m_byteBudget());
}

StillPictureCache::~StillPictureCache() = default;

std::optional<StillPictureCache::Key> StillPictureCache::ofFileNow(const Key& key) {
  {
    std::lock_guard lock(m_mutex);
    if (const auto known = m_files.constFind(key.path); known != m_files.constEnd() && *known == key.file) return key;
  }
  // Looked at without the lock: a file on a slow disk holds no other frame.
  const std::optional<FileIdentity> onDisk = FileIdentity::of(key.path);
  {
    std::lock_guard lock(m_mutex);
    pathNamesLocked(key.path, onDisk);
  }
  if (!onDisk) return std::nullopt;
  Key now = key;
  now.file = *onDisk;
  return now;
}

void StillPictureCache::pathNames(const QString& path, const std::optional<FileIdentity>& onDisk) {
  std::lock_guard lock(m_mutex);
  pathNamesLocked(path, onDisk);
}

void StillPictureCache::pathNamesLocked(const QString& path, const std::optional<FileIdentity>& onDisk) {
  const auto known = m_files.constFind(path);
  if (!(known != m_files.constEnd() && onDisk && *known == *onDisk)) {
    if (onDisk) {
      m_files.insert(path, *onDisk);
    } else {
      m_files.remove(path);
    }
    const auto earlier = [&](const Key& held) { return held.path == path && (!onDisk || held.file != *onDisk); };
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
      if (!earlier(entry.key())) {
        ++entry;
        continue;
      }
      m_bytes -= entry->bytes;
      m_uses.erase(entry->use);
      entry = m_entries.erase(entry);
    }
    m_failed.removeIf([&](const QHash<Key, bool>::iterator& failed) { return earlier(failed.key()); });
    if (m_files.size() > kMostPathsKnown) {
      QSet<QString> inUse;
      for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) inUse.insert(entry.key().path);
      m_files.removeIf([&](const QHash<QString, FileIdentity>::iterator& named) {
        return named.key() != path && !inUse.contains(named.key());
      });
    }
  }
}

std::optional<StillPictureCache::Picture> StillPictureCache::picture(const Key& asked) {
  // Nothing at the path is nothing to decode.
  const std::optional<Key> now = ofFileNow(asked);
  if (!now) return std::nullopt;
  const Key& key = *now;
  std::shared_ptr<Flight> flight;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (auto found = m_entries.find(key); found != m_entries.end()) {
        m_uses.splice(m_uses.end(), m_uses, found->use);
        ++m_counters.hits;
        return found->picture;
      }
      if (m_failed.contains(key)) return std::nullopt;
      const auto flying = m_flights.constFind(key);
      if (flying == m_flights.constEnd()) break;
      const std::shared_ptr<Flight> joined = *flying;
      if (!joined->done) {
        // Another frame's decode, of seconds for a large picture: this thread is given back to its pool meanwhile,
        // and stops waiting when its own wait is to stop (the end of the work, its pool's owner going). The wait is
        // made and goes without the lock, which its stop takes to wake it.
        lock.unlock();
        {
          const workpools::BlockingWait waiting([this] {
            std::lock_guard woken(m_mutex);
            m_flightEnded.notify_all();
          });
          std::unique_lock waitingLock(m_mutex);
          m_flightEnded.wait(waitingLock, [&] { return joined->done || waiting.stops(); });
        }
        lock.lock();
        if (!joined->done) return std::nullopt;
      }
      // Given up by a frame that stopped waiting for its own decode: this one decodes the picture itself.
      if (joined->givenUp) continue;
      return joined->result;
    }
    flight = std::make_shared<Flight>();
    m_flights.insert(key, flight);
    generation = m_generation;
    ++m_counters.decodes;
  }
  std::optional<Picture> decoded = decode(key);
  // A decode this frame stopped waiting for (the end of the work, its pool's owner going) says nothing of the file.
  const bool givenUp = !decoded && workpools::BlockingWait::stopsHere();
  {
    std::lock_guard lock(m_mutex);
    flight->result = decoded;
    flight->givenUp = givenUp;
    flight->done = true;
    if (auto flying = m_flights.find(key); flying != m_flights.end() && *flying == flight) m_flights.erase(flying);
    // A decode that ended after its path came to name another file read what is no longer there.
    const auto named = m_files.constFind(key.path);
    if (generation == m_generation && named != m_files.constEnd() && *named == key.file) {
      if (decoded) {
        storeLocked(key, *decoded);
      } else if (!givenUp) {
        ++m_counters.failures;
        rememberFailureLocked(key);
      }
    }
  }
  m_flightEnded.notify_all();
  return decoded;
}

void StillPictureCache::storeLocked(const Key& key, const Picture& picture) {
  if (m_entries.contains(key)) return;
  const std::int64_t bytes = picture.bytes;
  m_uses.push_back(key);
  m_entries.insert(key, Entry{picture, bytes, std::prev(m_uses.end())});
  m_bytes += bytes;
  evictLocked(m_byteBudget());
}

void StillPictureCache::evictLocked(std::int64_t budget) {
  // The newest picture stays even past the budget: the frame that asked for it is drawing it.
  while (m_bytes > budget && m_uses.size() > 1) {
    const Key oldest = m_uses.front();
    m_uses.pop_front();
    if (auto found = m_entries.find(oldest); found != m_entries.end()) {
      m_bytes -= found->bytes;
      m_entries.erase(found);
    }
  }
}

void StillPictureCache::rememberFailureLocked(const Key& key) {
  if (m_failed.size() >= kMostFailuresKept) m_failed.clear();
  m_failed.insert(key, true);
}

bool StillPictureCache::isHeld(const Key& key) const {
  std::lock_guard lock(m_mutex);
  return m_entries.contains(key);
}

bool StillPictureCache::hasFailed(const Key& key) const {
  std::lock_guard lock(m_mutex);
  return m_failed.contains(key);
}

void StillPictureCache::letGo(const Key& key) {
  std::lock_guard lock(m_mutex);
  // Held under the key of the file now at its path, which is the asked key's once the file was looked at.
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return;
  m_bytes -= found->bytes;
  m_uses.erase(found->use);
  m_entries.erase(found);
}

void StillPictureCache::removeAll() {
  std::lock_guard lock(m_mutex);
  ++m_generation;
  m_entries.clear();
  m_uses.clear();
  m_failed.clear();
  m_files.clear();
  m_bytes = 0;
  m_counters = {};
}

StillPictureCache::Counters StillPictureCache::counters() const {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

int StillPictureCache::entryCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_entries.size());
}

std::int64_t StillPictureCache::currentBytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

void StillPictureCache::applyBudget(std::int64_t) {
  std::lock_guard lock(m_mutex);
  evictLocked(m_byteBudget());
}

void StillPictureCache::trim(double toFraction) {
  if (toFraction <= 0) {
    removeAll();
    return;
  }
  std::lock_guard lock(m_mutex);
  evictLocked(std::int64_t(double(m_byteBudget()) * std::min(toFraction, 1.0)));
}

void StillPictureCache::tearDown() {
  removeAll();
  leaveRegistry();
}

}  // namespace vorn
