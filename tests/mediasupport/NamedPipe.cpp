#include "mediasupport/NamedPipe.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::test {

bool makeNamedPipe(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

NamedPipeWatch::NamedPipeWatch(QStringList paths, std::chrono::seconds deadline) : m_paths(std::move(paths)) {
  m_thread = std::thread([this, deadline] { watch(deadline); });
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

void NamedPipeWatch::watch(std::chrono::seconds deadline) {
  std::unique_lock lock(m_mutex);
  if (m_changed.wait_for(lock, deadline, [this] { return m_stopped; })) return;
  // A reader waiting in its open is let go by a writer's open; one that reads on then sees the end at once. Such an
  // open succeeds only while someone holds the pipe open for reading, which tells a wait on it from work that is
  // merely slow: only the first counts against the test.
  while (!m_stopped) {
    for (const QString& path : m_paths) {
      const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        m_released = true;
        ::close(fd);
      }
    }
    m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stopped; });
  }
}

bool endsWithoutWaitingOn(const QStringList& pipes, const std::function<void()>& work, std::chrono::seconds deadline) {
  NamedPipeWatch watch(pipes, deadline);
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
