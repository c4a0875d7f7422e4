#include "mediasupport/NamedPipe.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vorn::test {

bool makeNamedPipe(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

namespace {

// A file by its device and inode: a thread may name the pipe by another path (a link to it), or by a descriptor.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> identityOf(const struct stat& status) {
  if (!S_ISFIFO(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> identityOfDescriptor(long fd) {
  if (fd < 0 || fd > std::numeric_limits<int>::max()) return std::nullopt;
  // A descriptor opened without O_NONBLOCK is the only kind whose read or poll can wait for a writer for good.
  const int flags = ::fcntl(static_cast<int>(fd), F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return std::nullopt;
  struct stat status {};
  if (::fstat(static_cast<int>(fd), &status) != 0) return std::nullopt;
  return identityOf(status);
}

// Bytes of this process's own memory at `address`, read so that an address no longer mapped fails rather than
// faults: the thread that owns it may return from its call and free it at any moment.
bool readOwnMemory(unsigned long address, void* into, std::size_t size) {
  struct iovec local {into, size};
  struct iovec remote {reinterpret_cast<void*>(address), size};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

std::optional<QByteArray> readOwnString(unsigned long address) {
  QByteArray text;
  char chunk[256];
  while (text.size() < PATH_MAX) {
    if (!readOwnMemory(address + static_cast<unsigned long>(text.size()), chunk, sizeof chunk)) {
      // The last chunk may run past the end of a mapping; read it byte by byte.
      for (std::size_t i = 0; i < sizeof chunk; ++i) {
        char byte = 0;
        if (!readOwnMemory(address + static_cast<unsigned long>(text.size()), &byte, 1)) return std::nullopt;
        if (byte == '\0') return text;
        text.append(byte);
      }
      continue;
    }
    const void* nul = std::memchr(chunk, '\0', sizeof chunk);
    if (nul) return text + QByteArray(chunk, static_cast<const char*>(nul) - chunk);
    text.append(chunk, sizeof chunk);
  }
  return std::nullopt;
}

// The pipe a blocking open names: `directory` is the descriptor a relative path starts from (AT_FDCWD for the
// working directory).
std::optional<FileIdentity> identityOfOpen(long directory, unsigned long pathAddress, unsigned long flags) {
  if (flags & O_NONBLOCK) return std::nullopt;
  const std::optional<QByteArray> path = readOwnString(pathAddress);
  if (!path || path->isEmpty()) return std::nullopt;
  struct stat status {};
  if (::fstatat(static_cast<int>(directory), path->constData(), &status, 0) != 0) return std::nullopt;
  return identityOf(status);
}

// What the thread `task` waits on, as its call and arguments, when it sits in a blocking call on a pipe; the numbers
// of /proc/self/task/<task>/syscall ("running" for a thread that runs, -1 for one outside any call).
std::optional<std::pair<FileIdentity, QByteArray>> pipeWaitOf(const QString& task) {
  QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = file.readAll().trimmed();
  const QList<QByteArray> fields = line.split(' ');
  if (fields.size() < 7) return std::nullopt;
  bool ok = false;
  const long call = fields[0].toLong(&ok);
  if (!ok) return std::nullopt;
  unsigned long arguments[6] = {};
  for (int i = 0; i < 6; ++i) {
    arguments[i] = fields[i + 1].toULong(&ok, 16);
    if (!ok) return std::nullopt;
  }
  std::optional<FileIdentity> identity;
  switch (call) {
#ifdef SYS_open
    case SYS_open:
      identity = identityOfOpen(AT_FDCWD, arguments[0], arguments[1]);
      break;
#endif
    case SYS_openat:
      identity = identityOfOpen(static_cast<int>(arguments[0]), arguments[1], arguments[2]);
      break;
    case SYS_read:
    case SYS_readv:
    case SYS_pread64:
    case SYS_preadv:
#ifdef SYS_preadv2
    case SYS_preadv2:
#endif
      identity = identityOfDescriptor(static_cast<long>(arguments[0]));
      break;
#ifdef SYS_poll
    case SYS_poll:
#endif
    case SYS_ppoll: {
      // A poll of many descriptors is read in full up to a bound no waiting reader comes near.
      const std::size_t count = std::min<unsigned long>(arguments[1], 4096);
      std::vector<struct pollfd> polled(count);
      if (count == 0 || !readOwnMemory(arguments[0], polled.data(), count * sizeof(struct pollfd))) break;
      for (const struct pollfd& entry : polled) {
        if ((identity = identityOfDescriptor(entry.fd))) break;
      }
      break;
    }
    default:
      break;
  }
  if (!identity) return std::nullopt;
  return std::make_pair(*identity, line);
}

}  // namespace

NamedPipeWatch::NamedPipeWatch(QStringList paths) : m_paths(std::move(paths)) {
  m_thread = std::thread([this] { watch(); });
}

NamedPipeWatch::~NamedPipeWatch() { stop(); }

bool NamedPipeWatch::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_mutex);
  return !m_released;
}

void NamedPipeWatch::watch() {
  std::vector<FileIdentity> pipes;
  for (const QString& path : std::as_const(m_paths)) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) continue;
    if (const std::optional<FileIdentity> identity = identityOf(status)) pipes.push_back(*identity);
  }
  const QString self = QString::number(::gettid());
  // What each thread sat in at the last look: a call seen twice in a row, with the same arguments, is a wait, and
  // not a passing call that a look happened to catch.
  QHash<QString, QByteArray> seen;
  std::unique_lock lock(m_mutex);
  while (!m_stopped && !m_released) {
    lock.unlock();
    QHash<QString, QByteArray> now;
    bool waits = false;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (task == self) continue;
      const auto wait = pipeWaitOf(task);
      if (!wait || std::find(pipes.cbegin(), pipes.cend(), wait->first) == pipes.cend()) continue;
      now.insert(task, wait->second);
      if (seen.value(task) == wait->second) waits = true;
    }
    seen = std::move(now);
    lock.lock();
    if (waits) m_released = true;
    if (!m_released) m_changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stopped; });
  }
  // A reader waiting in its open is let go by a writer's open; one that reads on then sees the end at once.
  while (!m_stopped) {
    for (const QString& path : std::as_const(m_paths)) {
      const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; });
  }
}

bool endsWithoutWaitingOn(const QStringList& pipes, const std::function<void()>& work) {
  NamedPipeWatch watch(pipes);
  std::thread worker(work);
  worker.join();
  return watch.stop();
}

QByteArray wavWithHeader(quint32 sampleRate, quint16 channelCount, quint16 bitsPerSample, quint32 dataBytes) {
  const auto le32 = [](quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
  };
  const auto le16 = [](quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
  };
  const quint16 blockAlign = static_cast<quint16>(channelCount * bitsPerSample / 8);
  QByteArray wav = "RIFF" + le32(36 + dataBytes) + "WAVE";
  wav += "fmt " + le32(16) + le16(1) + le16(channelCount) + le32(sampleRate) + le32(sampleRate * blockAlign) +
         le16(blockAlign) + le16(bitsPerSample);
  wav += "data" + le32(dataBytes) + QByteArray(static_cast<qsizetype>(dataBytes), '\0');
  return wav;
}

}  // namespace vorn::test
