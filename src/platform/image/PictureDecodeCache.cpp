#include "platform/image/PictureDecodeCache.h"

#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"

#include <QFile>

#include <sys/stat.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

// No process decodes more files than this before the counts start again.
constexpr qsizetype kMostFilesCounted = 4096;
// Past this many paths known, those of which nothing is held or under way are forgotten.
constexpr qsizetype kMostPathsKnown = 4096;

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

PictureDecodeCache::Key withDevelop(PictureDecodeCache::Key key, PictureDecodeCache::Develop develop) {
  key.develop = develop;
  return key;
}

// Whether a picture of `held` size is at least `asked` each way.
bool covers(const QSize& held, const QSize& asked) {
  return held.width() >= asked.width() && held.height() >= asked.height();
}

PictureDecodeCache::Key keyOfStatus(const struct stat& status, PictureDecodeCache::Develop develop, bool keepsHdrLight,
                                    double hdrOutputPeakNits) {
  PictureDecodeCache::Key key;
  key.file.device = std::uint64_t(status.st_dev);
  key.file.inode = std::uint64_t(status.st_ino);
  key.file.bytes = std::int64_t(status.st_size);
  key.file.modifiedNanoseconds = nanoseconds(status.st_mtim);
  key.file.changedNanoseconds = nanoseconds(status.st_ctim);
  key.develop = develop;
  key.keepsHdrLight = keepsHdrLight;
  key.hdrOutputPeakNits = hdrOutputPeakNits;
  return key;
}

// `picture` scaled down to take no more than `bytes`, in its own format; null where nothing that small is left of it.
QImage withinBytes(const QImage& picture, std::int64_t bytes) {
  const double scale = std::sqrt(double(bytes) / double(std::max<qsizetype>(picture.sizeInBytes(), 1)));
  const QSize size(int(std::floor(picture.width() * scale)), int(std::floor(picture.height() * scale)));
  if (size.isEmpty()) return {};
  QImage scaled = PictureReader::smoothlyScaled(picture, size);
  // Qt's smooth scale of most 8-bit layouts gives 32-bit pixels: the readers it serves get the layout they decode.
  if (!scaled.isNull() && scaled.format() != picture.format()) scaled.convertTo(picture.format());
  if (scaled.sizeInBytes() > bytes) return {};
  return scaled;
}

}  // namespace

std::optional<PictureDecodeCache::Key> PictureDecodeCache::Key::ofOpenFile(int descriptor, Develop develop,
                                                                           bool keepsHdrLight,
                                                                           double hdrOutputPeakNits) {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return std::nullopt;
  return keyOfStatus(status, develop, keepsHdrLight, hdrOutputPeakNits);
}

std::optional<PictureDecodeCache::FileState> PictureDecodeCache::FileState::at(const QString& path) {
  struct stat status {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return keyOfStatus(status, Develop::full, false, 0).file;
}

std::size_t qHash(const PictureDecodeCache::FileState& state, std::size_t seed) {
  return qHashMulti(seed, state.device, state.inode, state.bytes, state.modifiedNanoseconds, state.changedNanoseconds);
}

std::size_t qHash(const PictureDecodeCache::Key& key, std::size_t seed) {
  return qHashMulti(qHash(key.file, seed), int(key.develop), key.keepsHdrLight, key.hdrOutputPeakNits);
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

void PictureDecodeCache::lookAt(const QString& path, const FileState& asked) {
  {
    std::lock_guard lock(m_mutex);
    if (const auto known = m_pathStates.constFind(path); known != m_pathStates.constEnd() && *known == asked) return;
  }
  // Looked at without the lock: a file on a slow disk holds no other reader of the cache.
  const std::optional<FileState> onDisk = FileState::at(path);
  std::lock_guard lock(m_mutex);
  pathNamesLocked(path, onDisk);
}

void PictureDecodeCache::pathNames(const QString& path, const std::optional<FileState>& onDisk) {
  if (path.isEmpty()) return;
  std::lock_guard lock(m_mutex);
  pathNamesLocked(path, onDisk);
}

void PictureDecodeCache::pathNamesLocked(const QString& path, const std::optional<FileState>& onDisk) {
  const std::optional<FileState> earlier =
      m_pathStates.contains(path) ? std::optional<FileState>(m_pathStates.value(path)) : std::nullopt;
  if (earlier == onDisk) return;
  if (onDisk) {
    m_pathStates.insert(path, *onDisk);
  } else {
    m_pathStates.remove(path);
  }
  // A file is in one state at a time: its others are gone for good.
  if (onDisk) dropLocked([&](const FileState& held) { return held.isSameFile(*onDisk) && held != *onDisk; });
  // The file the path named before, renamed over or removed, is gone unless another path still names it.
  if (earlier && !(onDisk && earlier->isSameFile(*onDisk))) {
    const bool namedElsewhere = std::any_of(m_pathStates.cbegin(), m_pathStates.cend(),
                                            [&](const FileState& named) { return named.isSameFile(*earlier); });
    if (!namedElsewhere) dropLocked([&](const FileState& held) { return held.isSameFile(*earlier); });
  }
  if (m_pathStates.size() > kMostPathsKnown) {
    QSet<FileState> inUse;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) inUse.insert(entry.key().file);
    for (auto flying = m_flights.cbegin(); flying != m_flights.cend(); ++flying) {
      inUse.insert(flying.key().file);
    }
    for (auto named = m_pathStates.begin(); named != m_pathStates.end();) {
      named = named.key() == path || inUse.contains(*named) ? std::next(named) : m_pathStates.erase(named);
    }
  }
}

void PictureDecodeCache::dropLocked(const std::function<bool(const FileState&)>& gone) {
  std::vector<Key> held;
  for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
    if (gone(entry.key().file)) held.push_back(entry.key());
  }
  for (const Key& key : held) removeLocked(key);
}

QImage PictureDecodeCache::decoded(const Key& key, const std::function<QImage()>& decode, const QSize& reducedSize,
                                   const QString& path, const QSize& drawnAt) {
  const Key full = withDevelop(key, Develop::full);
  const Key reducedKey = withDevelop(key, Develop::reducedRead);
  const bool reduced = key.develop == Develop::reducedRead;
  // A whole decode asked for by a reader that draws it smaller is served by a reduced one as large.
  const bool servedReduced = key.develop == Develop::full && drawnAt.isValid() && !drawnAt.isEmpty();
  if (!path.isEmpty()) lookAt(path, key.file);
  std::shared_ptr<Flight> flight;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      // The whole decode serves every ask; a half-size develop only its own kind, a reduced read every ask no larger.
      QImage held = heldLocked(full);
      if (held.isNull() && key.develop == Develop::halfSize) held = heldLocked(key);
      if (held.isNull() && (reduced || servedReduced)) {
        if (const auto found = m_entries.find(reducedKey);
            found != m_entries.end() && covers(found->picture.size(), reduced ? reducedSize : drawnAt)) {
          held = heldLocked(reducedKey);
        }
      }
      if (m_fileCounters.size() >= kMostFilesCounted) m_fileCounters.clear();
      Counters& ofFile = m_fileCounters[qMakePair(key.file.device, key.file.inode)];
      if (!held.isNull()) {
        ++m_counters.shared;
        ++ofFile.shared;
        return held;
      }
      std::shared_ptr<Flight> joined = m_flights.value(full);
      const std::shared_ptr<Flight> ofItsKind = key.develop == Develop::full ? nullptr : m_flights.value(key);
      if (!joined && ofItsKind && (!reduced || covers(ofItsKind->reducedSize, reducedSize))) joined = ofItsKind;
      if (!joined) break;
      ++m_counters.shared;
      ++ofFile.shared;
      // Another reader's decode, of seconds for a large picture: this thread is given back to its pool meanwhile, and
      // stops waiting when its own wait is to stop (the end of the work, its pool's owner going).
      if (!waitForFlight(lock, *joined)) return {};
      // Given up by a reader that stopped waiting for its own decode: this one decodes the file itself.
      if (joined->givenUp) continue;
      return joined->result;
    }
    flight = std::make_shared<Flight>();
    flight->reducedSize = reducedSize;
    const std::shared_ptr<Flight> ofItsKind = key.develop == Develop::full ? nullptr : m_flights.value(key);
    // A smaller reduced read under way keeps its place for the asks it serves; this larger one runs on its own.
    if (!ofItsKind) m_flights.insert(key, flight);
    // A file's full decode supersedes its half-size develop and its reduced read, and every ask takes it from now
    // on: they go as the decode starts rather than once it ends, so that their memory is not held beside its own.
    if (key.develop == Develop::full) {
      removeLocked(withDevelop(key, Develop::halfSize));
      removeLocked(withDevelop(key, Develop::reducedRead));
    }
    generation = m_generation;
    Counters& ofFile = m_fileCounters[qMakePair(key.file.device, key.file.inode)];
    std::int64_t Counters::*started = key.develop == Develop::full       ? &Counters::fullDecodes
                                      : key.develop == Develop::halfSize ? &Counters::halfSizeDevelops
                                                                         : &Counters::reducedReads;
    ++(m_counters.*started);
    ++(ofFile.*started);
  }
  QImage picture = decode();
  // Past the whole budget the decode is not kept: a copy of it scaled to a quarter of the budget is, made before the
  // lock is taken, as the file's reduced read.
  std::int64_t room = 0;
  {
    std::lock_guard lock(m_mutex);
    room = budget();
  }
  QImage kept = picture;
  Key keptKey = key;
  if (key.develop == Develop::full && !picture.isNull() && picture.sizeInBytes() > room) {
    keptKey = reducedKey;
    kept = withinBytes(picture, room / 4);
  }
  // A decode this reader stopped waiting for (the call it handed on runs by itself) says nothing of the file: the
  // readers waiting on it decode the file themselves, unless they stop too.
  const bool givenUp = picture.isNull() && workpools::BlockingWait::stopsHere();
  {
    std::lock_guard lock(m_mutex);
    flight->result = picture;
    flight->givenUp = givenUp;
    flight->done = true;
    if (const auto flying = m_flights.find(key); flying != m_flights.end() && *flying == flight) {
      m_flights.erase(flying);
    }
    // A reader that opened the file before it changed, or a decode that ended after the change, read what is no
    // longer the file's: it was for them alone.
    const auto named = path.isEmpty() ? m_pathStates.cend() : m_pathStates.constFind(path);
    const bool current = path.isEmpty() || (named != m_pathStates.cend() && *named == key.file);
    if (generation == m_generation && current && !kept.isNull()) storeLocked(keptKey, kept);
  }
  m_flightEnded.notify_all();
  return picture;
}

bool PictureDecodeCache::waitForFlight(std::unique_lock<std::mutex>& lock, const Flight& flight) {
  if (flight.done) return true;
  // The wait is made and goes without the lock, which its stop takes to wake it.
  lock.unlock();
  bool ended = false;
  {
    const workpools::BlockingWait waiting([this] {
      std::lock_guard woken(m_mutex);
      m_flightEnded.notify_all();
    });
    std::unique_lock waitingLock(m_mutex);
    m_flightEnded.wait(waitingLock, [&] { return flight.done || waiting.stops(); });
    ended = flight.done;
  }
  lock.lock();
  return ended || flight.done;
}

void PictureDecodeCache::storeLocked(const Key& key, const QImage& picture) {
  // A half-size develop or a reduced read that ends after the file's full decode is not kept beside it, nor a
  // reduced read beside one as large.
  if (key.develop != Develop::full && m_entries.contains(withDevelop(key, Develop::full))) return;
  if (key.develop == Develop::reducedRead) {
    if (const auto held = m_entries.find(key);
        held != m_entries.end() && covers(held->picture.size(), picture.size())) {
      return;
    }
  }
  removeLocked(key);
  // A full decode supersedes the file's half-size develop and its reduced read.
  if (key.develop == Develop::full) {
    removeLocked(withDevelop(key, Develop::halfSize));
    removeLocked(withDevelop(key, Develop::reducedRead));
  }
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
  m_pathStates.clear();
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
    m_pathStates.clear();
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
