#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorn::test {

// Makes a named pipe at `path`. No writer ever opens it, so an open of it for reading waits for good.
bool makeNamedPipe(const QString& path);

// Watches over a test that must not wait on the pipes at `paths`: once `deadline` has passed without stop(),
// it lets go of whoever waits to open them (it opens each for writing and closes it again, over and over)
// and remembers when it had to, that is when someone held a pipe open for reading. The test then fails
// instead of hanging, even when the wait is on its own thread, and work that is only slow fails nothing.
class NamedPipeWatch {
 public:
  NamedPipeWatch(QStringList paths, std::chrono::seconds deadline);
  ~NamedPipeWatch();
  NamedPipeWatch(const NamedPipeWatch&) = delete;
  NamedPipeWatch& operator=(const NamedPipeWatch&) = delete;

  // Ends the watch; true when it never had to let anyone go.
  bool stop();

 private:
  void watch(std::chrono::seconds deadline);

  QStringList m_paths;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopped = false;
  bool m_released = false;
  std::thread m_thread;
};

// Whether `work` ends before `deadline`, run under a watch of `pipes`.
bool endsWithoutWaitingOn(const QStringList& pipes, const std::function<void()>& work,
                          std::chrono::seconds deadline = std::chrono::seconds(60));

// The bytes of a PCM WAV file whose header says what it is given, followed by `dataBytes` zero bytes: a
// header can say anything of its rate and channels.
QByteArray wavWithHeader(quint32 sampleRate, quint16 channelCount, quint16 bitsPerSample, quint32 dataBytes);

}  // namespace vorn::test
