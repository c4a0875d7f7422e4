/*
 * Keeps encoded preview frames as files, with an index of their sizes and order of use in memory
 * under one mutex. Queued raw frames pass to a single writer task, which encodes each, writes a
 * temporary file, renames it into place and then indexes it; reads run on the calling thread and
 * record the use. A start-up scan adopts the files already there, a sweep evicts the longest
 * unused once the total passes the cap, and a flusher thread stamps uses into file times, from
 * which the next scan rebuilds the order.
 */
#include "render/frame/DiskFrameCache.h"

#include "platform/WorkPools.h"
#include "render/frame/FrameEntryFormat.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr qsizetype kDirtyFlushThreshold = 64;
constexpr auto kFlushInterval = std::chrono::seconds(30);
constexpr qsizetype kEntryNameLength = 64;

bool isLowerHex(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Upper-case digits do not pass, so the scan treats a file named with them as foreign and deletes
// it.
bool isEntryName(QStringView name) {
  return name.size() == kEntryNameLength && std::all_of(name.begin(), name.end(), isLowerHex);
}

bool isShardName(QStringView name) { return name.size() == 2 && isLowerHex(name[0]) && isLowerHex(name[1]); }

QString shardOf(const QString& name) { return name.left(2); }

// Removes a file, a symbolic link (never what it points to) or a whole directory tree that holds no
// links it would follow.
void removeItem(const fs::path& path) {
  std::error_code error;
  // symlink_status() looks at the link itself, so a link to a directory is not taken for a
  // directory and goes to fs::remove(), which deletes only the link.
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) return;
  if (fs::is_directory(status)) {
    fs::remove_all(path, error);  // does not follow links inside the tree
  } else {
    fs::remove(path, error);
  }
}

fs::path toPath(const QString& path) { return fs::path(path.toStdString()); }

}  // namespace

DiskFrameCache::DiskFrameCache(std::optional<QString> rootDirectory, std::int64_t capBytes,
                               std::int64_t pendingByteBound)
    : m_previewFramesDir(
          QDir(rootDirectory.value_or(defaultRootDirectory())).filePath(QStringLiteral("PreviewFrames"))),
      m_versionDir(QDir(m_previewFramesDir).filePath(QStringLiteral("v%1").arg(kLayoutVersion))),
      m_tmpDir(QDir(m_versionDir).filePath(QStringLiteral("tmp"))),
      m_pendingByteBound(std::max<std::int64_t>(pendingByteBound, 1)),
      m_pool(std::make_unique<workpools::OwnPool>()) {
  // At most one writer task runs at a time, so three threads leave room for the scan and a sweep
  // or early flush beside it.
  m_pool->setMaxThreadCount(3);
  m_capBytes = std::max<std::int64_t>(capBytes, 0);
  std::lock_guard lock(m_mutex);
  // With a cap of 0 neither the scan nor the flusher starts until setCapBytes() raises it.
  if (m_capBytes > 0) startBackgroundTasks();
}

DiskFrameCache::~DiskFrameCache() {
  {
    // The flag is set under the lock so the flusher cannot miss it between testing its condition
    // and going to sleep. From then on no new task is started, and frames still queued are
    // dropped; a write already taken runs to its end, which waitForDone() below waits for.
    std::lock_guard lock(m_mutex);
    m_isTornDown = true;
    m_pendingQueue.clear();
    m_pendingBytes = 0;
  }
  m_flusherWake.notify_all();
  if (m_flusher.joinable()) m_flusher.join();
  m_pool->waitForDone();
}

QString DiskFrameCache::defaultRootDirectory() {
  // The temporary directory stands in when there is no cache location or it cannot be created.
  QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (caches.isEmpty() || !QDir().mkpath(caches)) caches = QDir::tempPath();
  return QDir(caches).filePath(QStringLiteral("RazoVadodo"));
}

// The first two digits choose the folder, so a name starting with 3f lies in v3/3f/ and entries
// spread over at most 256 folders. The scan relies on the same rule to tell which files belong
// where.
QString DiskFrameCache::pathOf(const QString& name) const {
  return m_versionDir + QLatin1Char('/') + shardOf(name) + QLatin1Char('/') + name + QStringLiteral(".vfp");
}

QString DiskFrameCache::entryPath(const PersistableRenderFrameKey& key) const { return pathOf(key.fileStem()); }

bool DiskFrameCache::isStopping() const {
  std::lock_guard lock(m_mutex);
  return m_isTornDown;
}

void DiskFrameCache::startBackgroundTasks() {
  // The started flag is not reset, so switching the cache off and on again neither scans twice nor
  // assigns to m_flusher while it is joinable, which would end the process.
  if (m_backgroundStarted || m_isTornDown) return;
  m_backgroundStarted = true;
  m_pool->start([this] { scanExistingEntries(); });
  m_flusher = std::thread([this] { runFlusher(); });
}

std::optional<QImage> DiskFrameCache::image(const PersistableRenderFrameKey& key) {
  const QString name = key.fileStem();
  {
    // The lock covers only this check. The file is read and decoded without it, so a slow disk
    // does not hold up other callers.
    std::lock_guard lock(m_mutex);
    if (m_capBytes < 1 || m_isTornDown) return std::nullopt;
  }
  const QString path = pathOf(name);
  const FrameEntryExpectation expected{key.renderWidth, key.renderHeight};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::lock_guard lock(m_mutex);
    // An index entry whose file is gone would make enqueueWrite() refuse the frame, so it is
    // dropped and the frame can be stored again.
    forgetEntry(name);
    return std::nullopt;
  }
  // An entry larger than any intact entry of this size could be is not read into memory at all.
  const std::int64_t limit = frameEntryMaxFileSize(expected, key.colorSpaceToken.toUtf8().size());
  std::optional<QImage> decoded;
  QByteArray bytes;
  if (file.size() <= limit) {
    bytes = file.readAll();
    if (bytes.size() == file.size()) decoded = decodeFrameEntry(bytes, expected);
  }
  file.close();
  // A file that is too large, was read short or did not decode ends here with nothing decoded.
  if (!decoded) {
    QFile::remove(path);
    std::lock_guard lock(m_mutex);
    forgetEntry(name);
    return std::nullopt;
  }
  std::lock_guard lock(m_mutex);
  recordAccess(name, bytes.size());
  return decoded;
}

void DiskFrameCache::enqueueWrite(DiskFrameRawImage raw, const PersistableRenderFrameKey& key, bool isPaused) {
  const QString name = key.fileStem();
  std::lock_guard lock(m_mutex);
  if (m_capBytes <= 0 || m_isTornDown) return;
  // A name stays reserved from queueing until its write has finished or trimming drops it, which
  // covers the time before the index knows the frame.
  if (m_index.contains(name) || m_reservedKeys.contains(name)) return;
  m_reservedKeys.insert(name);
  // Taken before the raster is moved away, and kept with the queued write so that exactly the same
  // amount is subtracted later.
  const std::int64_t payload = raw.pixels.size();
  m_pendingQueue.push_back(PendingWrite{name, std::move(raw), isPaused, payload});
  m_pendingBytes += payload;
  // Trimming comes before the writer starts, so a frame that is dropped at once does not start a
  // writer for an empty queue.
  trimPendingQueue();
  startWriterIfNeeded();
}

bool DiskFrameCache::contains(const PersistableRenderFrameKey& key) const {
  const QString name = key.fileStem();
  std::lock_guard lock(m_mutex);
  return m_capBytes > 0 && !m_isTornDown && m_index.contains(name);
}

DiskFrameCache::Budget DiskFrameCache::budget() const {
  std::lock_guard lock(m_mutex);
  return Budget{m_capBytes, m_totalBytes, m_capBytes > 0 && !m_isTornDown};
}

std::int64_t DiskFrameCache::totalBytes() const {
  std::lock_guard lock(m_mutex);
  return m_totalBytes;
}

// Drops the oldest queued frames that are not marked paused until the rest fits. With a bound of
// 100 and 40 (paused), 50 and 30 queued, the total of 120 loses the 50 and ends at 70. Paused
// frames are kept even if they alone exceed the bound, while an unpaused frame larger than the
// bound goes as soon as it is queued. Releasing the reserved name lets the frame be queued again.
void DiskFrameCache::trimPendingQueue() {
  while (m_pendingBytes > m_pendingByteBound) {
    const auto oldest = std::find_if(m_pendingQueue.begin(), m_pendingQueue.end(),
                                     [](const PendingWrite& write) { return !write.isPaused; });
    if (oldest == m_pendingQueue.end()) return;
    m_pendingBytes -= oldest->payloadBytes;
    m_reservedKeys.remove(oldest->key);
    m_pendingQueue.erase(oldest);
  }
}

void DiskFrameCache::startWriterIfNeeded() {
  if (m_writerRunning || m_isTornDown || m_pendingQueue.empty()) return;
  // Set here rather than in the task, so a second enqueue before the task begins does not start
  // another writer.
  m_writerRunning = true;
  m_pool->start([this] { runWriter(); });
}

void DiskFrameCache::runWriter() {
  for (;;) {
    std::function<void()> barrier;
    {
      std::lock_guard lock(m_mutex);
      // Copied under the lock but called outside it, so a barrier that blocks does not lock out
      // the rest of the cache.
      barrier = m_writeBarrierForTesting;
    }
    if (barrier) barrier();
    const std::optional<WriteJob> job = takeNextWrite();
    if (!job) return;
    const std::optional<std::int64_t> written = performWrite(*job);
    std::lock_guard lock(m_mutex);
    // The reservation ends in the same locked step that indexes the entry, so no enqueue can slip
    // in between. After a failed write only the reservation goes, and the frame may be queued
    // again.
    m_reservedKeys.remove(job->key);
    m_writingTmpNames.remove(QFileInfo(job->tmpPath).fileName());
    if (!written) continue;
    // The rename replaced any earlier file of this name, so its size leaves the total first: 1000
    // in use with an entry going from 300 to 250 gives 950.
    if (const auto old = m_index.constFind(job->key); old != m_index.constEnd()) m_totalBytes -= old->byteSize;
    m_index.insert(job->key, Entry{*written, ++m_tick});
    m_totalBytes += *written;
    m_dirtyKeys.insert(job->key);
    scheduleSweepIfOverCap();
  }
}

std::optional<DiskFrameCache::WriteJob> DiskFrameCache::takeNextWrite() {
  std::lock_guard lock(m_mutex);
  if (m_isTornDown || m_pendingQueue.empty()) {
    // Cleared in the same step that finds the queue empty, so a later enqueue starts a new writer.
    m_writerRunning = false;
    return std::nullopt;
  }
  PendingWrite write = std::move(m_pendingQueue.front());
  m_pendingQueue.pop_front();
  m_pendingBytes -= write.payloadBytes;
  ++m_tmpCounter;
  WriteJob job;
  job.key = write.key;
  job.raw = std::move(write.raw);
  job.finalPath = pathOf(write.key);
  job.shardDir = QFileInfo(job.finalPath).absolutePath();
  const QString tmpName = QStringLiteral("w-%1.tmp").arg(m_tmpCounter);
  job.tmpPath = QDir(m_tmpDir).filePath(tmpName);
  // Registered under the lock before the file exists, so the start-up scan cannot take it for a
  // leftover.
  m_writingTmpNames.insert(tmpName);
  return job;
}

// Works on the job alone and without the lock, so encoding and disk writes do not block readers.
// It gives the size of the finished file, or nothing after removing the temporary one.
std::optional<std::int64_t> DiskFrameCache::performWrite(const WriteJob& job) {
  const std::optional<QByteArray> bytes = encodeFrameEntry(job.raw);
  if (!bytes) return std::nullopt;
  const auto fail = [&]() -> std::optional<std::int64_t> {
    QFile::remove(job.tmpPath);
    return std::nullopt;
  };
  // Both folders are made for each write because removeAll() may have deleted the whole version
  // folder since the last one.
  if (!QDir().mkpath(QFileInfo(job.tmpPath).absolutePath()) || !QDir().mkpath(job.shardDir)) return fail();
  QFile file(job.tmpPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail();
  // A full disk can show up as a short write or only at the flush, so both must succeed before the
  // file may take the entry's name.
  const bool complete = file.write(*bytes) == bytes->size() && file.flush();
  file.close();
  if (!complete) return fail();
  // rename() replaces an existing entry in one step, so a reader sees the old file or the new one.
  std::error_code error;
  fs::rename(toPath(job.tmpPath), toPath(job.finalPath), error);
  if (error) return fail();
  return bytes->size();
}

void DiskFrameCache::recordAccess(const QString& name, std::int64_t byteSize) {
  // The tick is a counter, not a time: a higher value means a later use, whatever the system clock
  // does.
  ++m_tick;
  if (auto entry = m_index.find(name); entry != m_index.end()) {
    entry->lastAccess = m_tick;
  } else {
    // A file the index does not know yet, such as one read before the scan has finished, is
    // adopted here with its size.
    m_index.insert(name, Entry{byteSize, m_tick});
    m_totalBytes += byteSize;
    scheduleSweepIfOverCap();
  }
  m_dirtyKeys.insert(name);
  // The set holds names, so 64 reads of one frame count once. The flag keeps the next reads from
  // queueing a flush each while this one waits.
  if (m_dirtyKeys.size() >= kDirtyFlushThreshold && !m_flushScheduled && !m_isTornDown) {
    m_flushScheduled = true;
    m_pool->start([this] { flushAccessTimes(); });
  }
}

void DiskFrameCache::forgetEntry(const QString& name) {
  if (const auto entry = m_index.constFind(name); entry != m_index.constEnd()) {
    m_totalBytes -= entry->byteSize;
    m_index.erase(entry);
  }
  // A name left here would have the next flush try to stamp a file that is gone.
  m_dirtyKeys.remove(name);
}

void DiskFrameCache::scheduleSweepIfOverCap() {
  if (m_totalBytes <= m_capBytes || m_sweepScheduled || m_isTornDown) return;
  startSweep();
}

void DiskFrameCache::startSweep() {
  m_sweepScheduled = true;
  m_pool->start([this] { sweep(); });
}

void DiskFrameCache::sweep() {
  std::lock_guard lock(m_mutex);
  // Sweeping starts above the cap but stops at nine tenths of it, so the next few writes do not
  // each set off another sweep. With a cap of 1000 the target is 900: a total of 1050 loses its
  // oldest entry of 100, then the next of 80, and stops at 870. A cap of 0 gives a target of 0 and
  // evicts every indexed entry.
  const std::int64_t target = m_capBytes >= 1 ? m_capBytes * 9 / 10 : 0;
  // Checked again because entries may have been removed, or the cap raised, since the sweep was
  // queued.
  if (m_totalBytes > target) {
    QList<QPair<std::uint64_t, QString>> order;
    order.reserve(m_index.size());
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) order.append({it->lastAccess, it.key()});
    // Pairs compare by tick first, which puts the longest unused entry at the front.
    std::sort(order.begin(), order.end());
    for (const auto& [lastAccess, name] : order) {
      if (m_totalBytes <= target) break;
      QFile::remove(pathOf(name));
      m_totalBytes -= m_index.value(name).byteSize;
      m_index.remove(name);
      m_dirtyKeys.remove(name);
    }
  }
  m_sweepScheduled = false;
}

void DiskFrameCache::setCapBytes(std::int64_t capBytes) {
  std::lock_guard lock(m_mutex);
  const std::int64_t old = m_capBytes;
  m_capBytes = std::max<std::int64_t>(capBytes, 0);
  if (old < 1 && m_capBytes > 0) startBackgroundTasks();
  // Compared with the sweep's target, not the cap: lowering the cap to 1000 with 950 stored still
  // sweeps down to 900. A sweep already queued needs no second one, as it reads the cap when it
  // runs.
  const std::int64_t target = m_capBytes >= 1 ? m_capBytes * 9 / 10 : 0;
  if (m_totalBytes <= target || m_sweepScheduled || m_isTornDown) return;
  startSweep();
}

void DiskFrameCache::removeAll() {
  std::lock_guard lock(m_mutex);
  m_pendingQueue.clear();
  m_reservedKeys.clear();
  m_index.clear();
  m_dirtyKeys.clear();
  m_pendingBytes = 0;
  m_totalBytes = 0;
  // Removes the folder as a whole, so files the scan has not indexed yet go too.
  removeItem(toPath(m_versionDir));
}

void DiskFrameCache::purgeStaleVersions() {
  const QString current = QStringLiteral("v%1").arg(kLayoutVersion);
  std::error_code error;
  // With layout version 3, v2 goes while v3 and names not starting with v stay. A missing folder
  // sets the error and the loop does not run.
  for (fs::directory_iterator it(toPath(m_previewFramesDir), error), end; !error && it != end; it.increment(error)) {
    const QString name = QString::fromStdString(it->path().filename().string());
    if (name.startsWith(QLatin1Char('v')) && name != current) removeItem(it->path());
  }
}

// Walks the version folder without holding the lock for the whole walk, deletes what does not
// belong there, and hands the entries over in one step at the end, so reads and writes go on
// meanwhile.
void DiskFrameCache::scanExistingEntries() {
  purgeStaleVersions();
  if (isStopping()) return;
  QList<ScannedEntry> found;
  std::error_code error;
  fs::directory_iterator versionIt(toPath(m_versionDir), error);
  if (error) return;
  for (fs::directory_iterator end; versionIt != end; versionIt.increment(error)) {
    if (error) return;
    // Asked for each item because the destructor waits for this task and should not have to sit
    // through a whole scan.
    if (isStopping()) return;
    const fs::path item = versionIt->path();
    const QString name = QString::fromStdString(item.filename().string());
    if (name == QLatin1String("tmp")) {
      std::error_code tmpError;
      for (fs::directory_iterator tmpIt(item, tmpError), tmpEnd; !tmpError && tmpIt != tmpEnd;
           tmpIt.increment(tmpError)) {
        // Leftovers of earlier runs go; a file this run's writer is filling stays. Deciding and deleting
        // under the lock keeps a write from taking a leftover's name in between.
        std::lock_guard lock(m_mutex);
        if (m_writingTmpNames.contains(QString::fromStdString(tmpIt->path().filename().string()))) continue;
        removeItem(tmpIt->path());
      }
      continue;
    }
    std::error_code statusError;
    const fs::file_status status = versionIt->symlink_status(statusError);
    if (statusError) continue;
    // Only real shard directories hold entries; anything else here is not ours to keep, and a link
    // is never followed out of the cache.
    if (!fs::is_directory(status) || !isShardName(name)) {
      removeItem(item);
      continue;
    }
    std::error_code shardError;
    for (fs::directory_iterator shardIt(item, shardError), shardEnd; !shardError && shardIt != shardEnd;
         shardIt.increment(shardError)) {
      const fs::path file = shardIt->path();
      const QString fileName = QString::fromStdString(file.filename().string());
      // Cuts off the four characters of ".vfp". The minimum keeps the count within a shorter name,
      // whose stem becomes empty and fails isEntryName().
      const QString stem = fileName.chopped(std::min<qsizetype>(4, fileName.size()));
      std::error_code fileError;
      const fs::file_status fileStatus = shardIt->symlink_status(fileError);
      if (fileError) continue;
      // The last test matters because pathOf() looks only in the folder matching the name: an
      // entry starting with a1 but lying in b2 could not be found, yet would take up space.
      if (!fs::is_regular_file(fileStatus) || !fileName.endsWith(QLatin1String(".vfp")) || !isEntryName(stem) ||
          shardOf(stem) != name) {
        removeItem(file);
        continue;
      }
      ScannedEntry entry;
      entry.name = stem;
      const auto size = fs::file_size(file, fileError);
      entry.size = fileError ? 0 : std::int64_t(size);
      fileError.clear();
      const auto modified = fs::last_write_time(file, fileError);
      if (!fileError) {
        // Only the order of the times matters, so the file clock's own epoch serves.
        entry.modified = std::chrono::duration<double>(modified.time_since_epoch()).count();
      }
      found.append(entry);
    }
  }
  // Oldest first, since adoption hands out ticks in this order and so carries the earlier order of
  // use into this run. Entries stamped in one flush can share a time; the stable sort leaves those
  // as they were listed.
  std::stable_sort(found.begin(), found.end(),
                   [](const ScannedEntry& a, const ScannedEntry& b) { return a.modified < b.modified; });
  adoptScannedEntries(found);
}

void DiskFrameCache::adoptScannedEntries(const QList<ScannedEntry>& entries) {
  std::lock_guard lock(m_mutex);
  if (m_isTornDown) return;
  for (const ScannedEntry& entry : entries) {
    // An entry written or read during the scan is already counted; adding it again would count its
    // bytes twice.
    if (m_index.contains(entry.name)) continue;
    m_index.insert(entry.name, Entry{entry.size, ++m_tick});
    m_totalBytes += entry.size;
  }
  if (m_totalBytes > m_capBytes && !m_sweepScheduled) startSweep();
}

void DiskFrameCache::runFlusher() {
  std::unique_lock lock(m_mutex);
  while (!m_isTornDown) {
    // A flush that a suspend delays only makes the recorded order of use a little older.
    m_flusherWake.wait_for(lock, kFlushInterval, [this] { return m_isTornDown; });
    if (m_isTornDown) return;
    flushAccessTimesLocked();
  }
}

void DiskFrameCache::flushAccessTimes() {
  std::lock_guard lock(m_mutex);
  flushAccessTimesLocked();
}

void DiskFrameCache::flushAccessTimesLocked() {
  m_flushScheduled = false;
  if (m_dirtyKeys.isEmpty()) return;
  // Takes the whole set and leaves an empty one, so uses recorded after this flush start a new
  // batch.
  const QSet<QString> names = std::exchange(m_dirtyKeys, {});
  // One time serves the whole batch: after a restart the order between flushes is known, but not
  // the order of uses within one.
  const auto now = fs::file_time_type::clock::now();
  for (const QString& name : names) {
    std::error_code error;
    // A failure, as for a file deleted meanwhile, is ignored so the remaining names are still
    // stamped.
    fs::last_write_time(toPath(pathOf(name)), now, error);
  }
}

void DiskFrameCache::setWriteBarrierForTesting(std::function<void()> barrier) {
  std::lock_guard lock(m_mutex);
  m_writeBarrierForTesting = std::move(barrier);
}

// The writer task ends only once it finds the queue empty, so this covers queued frames as well as
// the one being written. The flusher has its own thread and is not waited for.
void DiskFrameCache::waitForBackgroundWork() { m_pool->waitForDone(); }

}  // namespace vorn
