/*
 * Keeps developed raw pictures under a byte budget and lets callers asking for the same picture at
 * once share one develop. developed looks among the entries, then among the develops under way,
 * and otherwise develops with the lock released. The entries, their order of use and the byte
 * total change together under m_mutex, which the functions ending in Locked expect to be held.
 * m_generation tells a finishing develop whether the cache was emptied meanwhile.
 */
#include "platform/image/RawDevelopCache.h"

#include "platform/ProcessKeeps.h"

#include <sys/stat.h>

#include <algorithm>

namespace vorn {

namespace {

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

RawDevelopCache::Key withDevelop(RawDevelopCache::Key key, RawDevelopCache::Develop develop) {
  key.develop = develop;
  return key;
}

}  // namespace

// Size and times are part of the key, so a file whose size or times change gets a new key and its
// old picture is no longer found. A negative descriptor or a failed fstat gives no key.
std::optional<RawDevelopCache::Key> RawDevelopCache::Key::ofOpenFile(int descriptor, Develop develop) {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return std::nullopt;
  Key key;
  key.device = std::uint64_t(status.st_dev);
  key.inode = std::uint64_t(status.st_ino);
  key.bytes = std::int64_t(status.st_size);
  key.modifiedNanoseconds = nanoseconds(status.st_mtim);
  key.changedNanoseconds = nanoseconds(status.st_ctim);
  key.develop = develop;
  return key;
}

std::size_t qHash(const RawDevelopCache::Key& key, std::size_t seed) {
  return qHashMulti(seed, key.device, key.inode, key.bytes, key.modifiedNanoseconds, key.changedNanoseconds,
                    int(key.develop));
}

RawDevelopCache& RawDevelopCache::shared() { return *sharedPointer(); }

std::shared_ptr<RawDevelopCache> RawDevelopCache::sharedPointer() {
  static const std::shared_ptr<RawDevelopCache> instance = std::make_shared<RawDevelopCache>();
  static const processkeeps::Registration forgettable([] {
    instance->setByteBudget({});
    instance->removeAll();
  });
  return instance;
}

RawDevelopCache::RawDevelopCache(std::function<std::int64_t()> byteBudget) { setByteBudget(std::move(byteBudget)); }

RawDevelopCache::~RawDevelopCache() = default;

void RawDevelopCache::setByteBudget(std::function<std::int64_t()> byteBudget) {
  // Calling an empty function would throw, so the default stands in. Nothing is evicted here; the
  // new budget counts from the next store, trim or applyBudget.
  if (!byteBudget) byteBudget = [] { return kDefaultBudgetBytes; };
  std::lock_guard lock(m_mutex);
  m_byteBudget = std::move(byteBudget);
}

std::int64_t RawDevelopCache::budget() const { return m_byteBudget(); }

QImage RawDevelopCache::heldLocked(const Key& key) {
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return {};
  // Moves the key to the most recently used end; splice keeps the entry's iterator valid.
  m_uses.splice(m_uses.end(), m_uses, found->use);
  return found->picture;
}

QImage RawDevelopCache::developed(const Key& key, const std::function<QImage()>& develop) {
  const Key full = withDevelop(key, Develop::full);
  std::shared_ptr<Flight> flight;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(m_mutex);
    // The full develop serves every ask; a half-size one only its own kind.
    QImage held = heldLocked(full);
    if (held.isNull() && key.develop == Develop::halfSize) held = heldLocked(key);
    if (!held.isNull()) {
      ++m_counters.shared;
      return held;
    }
    std::shared_ptr<Flight> joined = m_flights.value(full);
    if (!joined && key.develop == Develop::halfSize) joined = m_flights.value(key);
    if (joined) {
      ++m_counters.shared;
      // Waiting gives up the lock, and each waiter checks its own flight because notify_all wakes
      // them all. A failed develop hands its null picture to the waiters too.
      m_flightEnded.wait(lock, [&joined] { return joined->done; });
      return joined->result;
    }
    flight = std::make_shared<Flight>();
    m_flights.insert(key, flight);
    generation = m_generation;
    ++(key.develop == Develop::full ? m_counters.fullDevelops : m_counters.halfSizeDevelops);
  }
  QImage picture = develop();
  {
    std::lock_guard lock(m_mutex);
    flight->result = picture;
    flight->done = true;
    if (const auto flying = m_flights.find(key); flying != m_flights.end() && *flying == flight) {
      m_flights.erase(flying);
    }
    // A develop begun before removeAll or trim(0) still reaches its callers but does not refill
    // the emptied cache. A null picture is not stored, so a later ask develops again.
    if (generation == m_generation && !picture.isNull()) storeLocked(key, picture);
  }
  m_flightEnded.notify_all();
  return picture;
}

void RawDevelopCache::storeLocked(const Key& key, const QImage& picture) {
  // A half-size develop that ends after the file's full one is not kept beside it.
  if (key.develop == Develop::halfSize && m_entries.contains(withDevelop(key, Develop::full))) return;
  removeLocked(key);
  // A full develop supersedes the file's half-size one.
  if (key.develop == Develop::full) removeLocked(withDevelop(key, Develop::halfSize));
  m_uses.push_back(key);
  m_entries.insert(key, Entry{picture, std::prev(m_uses.end())});
  m_bytes += picture.sizeInBytes();
  // With a budget of 100, 60 held and 70 added, the 60 goes. The newest entry stays even if it
  // alone exceeds the budget.
  evictLocked(budget());
}

void RawDevelopCache::removeLocked(const Key& key) {
  const auto found = m_entries.find(key);
  if (found == m_entries.end()) return;
  m_bytes -= found->picture.sizeInBytes();
  // key may refer to the element erased here, as when evictLocked passes the front, so it must not
  // be read afterwards.
  m_uses.erase(found->use);
  m_entries.erase(found);
}

void RawDevelopCache::evictLocked(std::int64_t budget) {
  while (m_bytes > budget && m_uses.size() > 1) removeLocked(m_uses.front());
}

void RawDevelopCache::removeAll() {
  std::lock_guard lock(m_mutex);
  ++m_generation;
  m_entries.clear();
  m_uses.clear();
  m_bytes = 0;
  m_counters = {};
}

RawDevelopCache::Counters RawDevelopCache::counters() const {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

int RawDevelopCache::entryCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_entries.size());
}

std::int64_t RawDevelopCache::currentBytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

void RawDevelopCache::applyBudget(std::int64_t) {
  std::lock_guard lock(m_mutex);
  evictLocked(budget());
}

void RawDevelopCache::trim(double toFraction) {
  // Emptied outright, as evictLocked would leave one entry; unlike in removeAll, the counters
  // stay.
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

void RawDevelopCache::tearDown() {
  trim(0);
  leaveRegistry();
}

}  // namespace vorn
