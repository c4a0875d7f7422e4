#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorn::test {

// Makes a named pipe at `path`. No writer ever opens it, so an open of it for reading waits for good.
bool makeNamedPipe(const QString& path);

// Watches over a test that must not wait on the pipes at `paths`: it looks at what every thread of the process is
// doing (/proc/self/task/*/syscall), and once one is seen twice in a row sitting in a blocking open of a pipe's path,
// or in a read or poll of a descriptor of one, it lets that thread go (it opens each pipe for writing and closes it
// again, over and over) and remembers that it had to. So the test fails instead of hanging, even when the wait is on
// its own thread, and a slow machine that takes long over the work is never taken for a wait.
class NamedPipeWatch {
 public:
  explicit NamedPipeWatch(QStringList paths);
  ~NamedPipeWatch();
  NamedPipeWatch(const NamedPipeWatch&) = delete;
  NamedPipeWatch& operator=(const NamedPipeWatch&) = delete;

  // Ends the watch; true when it never had to let anyone go.
  bool stop();

 private:
  void watch();

  QStringList m_paths;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stopped = false;
  bool m_released = false;
  std::thread m_thread;
};

// Whether `work` ends without waiting on any of `pipes`, run on a thread of its own under a watch of them.
bool endsWithoutWaitingOn(const QStringList& pipes, const std::function<void()>& work);

// The bytes of a PCM WAV file whose header says what it is given, followed by `dataBytes` zero bytes: a
// header can say anything of its rate and channels.
QByteArray wavWithHeader(quint32 sampleRate, quint16 channelCount, quint16 bitsPerSample, quint32 dataBytes);

}  // namespace vorn::test
