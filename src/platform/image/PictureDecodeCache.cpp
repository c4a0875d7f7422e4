#include "platform/image/PictureDecodeCache.h"

#include "platform/ProcessKeeps.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>

namespace vorn {

namespace {

// No process decodes more files than this before the counts start again.
constexpr qsizetype kMostFilesCounted = 4096;

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

PictureDecodeCache::Key withDevelop(PictureDecodeCache::Key key, PictureDecodeCache::Develop develop) {
  key.develop = develop;
  return key;
}

}  // namespace

std::optional<PictureDecodeCache::Key> PictureDecodeCache::Key::ofOpenFile(int descriptor, Develop develop,
                                                                           bool keepsHdrLight) {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return std::nullopt;
  Key key;
  key.device = std::uint64_t(status.st_dev);
  key.inode = std::uint64_t(status.st_ino);
  key.bytes = std::int64_t(status.st_size);
  key.modifiedNanoseconds = nanoseconds(status.st_mtim);
  key.changedNanoseconds = nanoseconds(status.st_ctim);
  key.develop = develop;
  key.keepsHdrLight = keepsHdrLight;
  return key;
}

std::size_t qHash(const PictureDecodeCache::Key& key, std::size_t seed) {
  return qHashMulti(seed, key.device, key.inode, key.bytes, key.modifiedNanoseconds, key.changedNanoseconds,
                    int(key.develop), key.keepsHdrLight);
}

PictureDecodeCache& PictureDecodeCache::shared() { return *sharedPointer(); }

std::shared_ptr<PictureDecodeCache> PictureDecodeCache::sharedPointer() {
  static const std::shared_ptr<PictureDecodeCache> instance = std::make_shared<PictureDecodeCache>();
  static const processkeeps::Registration forgettable([] {
    instance->setByteBudget({});
    instance->removeAll();
  });
  return instance;
}

PictureDecodeCache::PictureDecodeCache(std::function<std::int64_t()> byteBudget) {
  setByteBudget(std::move(byteBudget));
}

PictureDecodeCache::~PictureDecodeCache() = default;

void PictureDecodeCache::setByteBudget(std::function<std::int64_t()> byteBudget) {
  if (!byteBudget) byteBudget = [] { return kDefaultBudgetBytes; };
  std::lock_guard lock(m_mutex);
  m_byteBudget = std::move(byteBudget);
}

std::int64_t PictureDecodeCache::budget() const { return m_byteBudget(); }

QImage PictureDecodeCache::heldLocked(const Key& key) {
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return {};
  m_uses.splice(m_uses.end(), m_uses, found->use);
  return found->picture;
}

QImage PictureDecodeCache::decoded(const Key& key, const std::function<QImage()>& decode) {
  const Key full = withDevelop(key, Develop::full);
  std::shared_ptr<Flight> flight;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(m_mutex);
    // The whole decode serves every ask; a half-size develop only its own kind.
    QImage held = heldLocked(full);
    if (held.isNull() && key.develop == Develop::halfSize) held = heldLocked(key);
    if (m_fileCounters.size() >= kMostFilesCounted) m_fileCounters.clear();
    Counters& ofFile = m_fileCounters[qMakePair(key.device, key.inode)];
    if (!held.isNull()) {
      ++m_counters.shared;
      ++ofFile.shared;
      return held;
    }
    std::shared_ptr<Flight> joined = m_flights.value(full);
    if (!joined && key.develop == Develop::halfSize) joined = m_flights.value(key);
    if (joined) {
      ++m_counters.shared;
      ++ofFile.shared;
      m_flightEnded.wait(lock, [&joined] { return joined->done; });
      return joined->result;
    }
    flight = std::make_shared<Flight>();
    m_flights.insert(key, flight);
    // A file's full develop supersedes its half-size one, and every ask takes it from now on: the half-size one goes
    // as the develop starts rather than once it ends, so that its memory is not held beside the develop's.
    if (key.develop == Develop::full) removeLocked(withDevelop(key, Develop::halfSize));
    generation = m_generation;
    ++(key.develop == Develop::full ? m_counters.fullDecodes : m_counters.halfSizeDevelops);
    ++(key.develop == Develop::full ? ofFile.fullDecodes : ofFile.halfSizeDevelops);
  }
  QImage picture = decode();
  {
    std::lock_guard lock(m_mutex);
    flight->result = picture;
    flight->done = true;
    if (const auto flying = m_flights.find(key); flying != m_flights.end() && *flying == flight) {
      m_flights.erase(flying);
    }
    if (generation == m_generation && !picture.isNull()) storeLocked(key, picture);
  }
  m_flightEnded.notify_all();
  return picture;
}

void PictureDecodeCache::storeLocked(const Key& key, const QImage& picture) {
  // A half-size develop that ends after the file's full one is not kept beside it.
  if (key.develop == Develop::halfSize && m_entries.contains(withDevelop(key, Develop::full))) return;
  removeLocked(key);
  // A full develop supersedes the file's half-size one.
  if (key.develop == Develop::full) removeLocked(withDevelop(key, Develop::halfSize));
  m_uses.push_back(key);
  m_entries.insert(key, Entry{picture, std::prev(m_uses.end())});
  m_bytes += picture.sizeInBytes();
  evictLocked(budget());
}

void PictureDecodeCache::removeLocked(const Key& key) {
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return;
  m_bytes -= found->picture.sizeInBytes();
  m_uses.erase(found->use);
  m_entries.erase(found);
}

void PictureDecodeCache::evictLocked(std::int64_t budget) {
  while (m_bytes > budget && m_uses.size() > 1) removeLocked(m_uses.front());
}

void PictureDecodeCache::removeAll() {
  std::lock_guard lock(m_mutex);
  ++m_generation;
  m_entries.clear();
  m_uses.clear();
  m_bytes = 0;
  m_counters = {};
  m_fileCounters.clear();
}

PictureDecodeCache::Counters PictureDecodeCache::counters() const {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

PictureDecodeCache::Counters PictureDecodeCache::countersOf(const QString& path) const {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
  std::lock_guard lock(m_mutex);
  return m_fileCounters.value(qMakePair(std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)));
}

int PictureDecodeCache::entryCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_entries.size());
}

std::int64_t PictureDecodeCache::currentBytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

void PictureDecodeCache::applyBudget(std::int64_t) {
  std::lock_guard lock(m_mutex);
  evictLocked(budget());
}

void PictureDecodeCache::trim(double toFraction) {
  if (toFraction <= 0) {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
    return;
  }
  std::lock_guard lock(m_mutex);
  evictLocked(std::int64_t(double(budget()) * std::min(toFraction, 1.0)));
}

void PictureDecodeCache::tearDown() {
  trim(0);
  leaveRegistry();
}

}  // namespace vorn
