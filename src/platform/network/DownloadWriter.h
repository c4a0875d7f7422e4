#pragma once

#include "platform/network/DownloadDigest.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace vorn {

class Sha256Hasher;

// Writes a download's body to its sink (a file) on a few threads kept for it while the main thread goes on reading
// the network: URLSession::download() hands it each chunk it reads, so that the disk and the socket work at the same
// time instead of in turns. A file sink's write-back to disk is started as the file grows, so that a sync at the end
// (QSaveFile's commit) has little left to wait for. Chunks reach the sink in the order they were pushed, one batch at
// a time, and nothing else touches the sink until finished() has resumed. About kQueueBytes wait at most: past that
// hasRoom() is false, the reader leaves the rest in the reply, and the reply's own bounded buffer holds the socket
// back.
// A digesting writer also hashes each chunk on the same pool thread right after the sink has taken it, while the
// bytes are still in the cache, so checking the file costs no second pass over it.
// Main thread; `onChange` is called there when the queue has room again after being full, and when a write fails.
class DownloadWriter {
 public:
  static constexpr qint64 kQueueBytes = 8 * 1024 * 1024;

  enum class Digesting { no, sha256 };

  DownloadWriter(QIODevice& sink, std::function<void()> onChange, Digesting digesting = Digesting::no);
  // Waits for the batch being written: the sink must outlive every write to it.
  ~DownloadWriter();
  DownloadWriter(const DownloadWriter&) = delete;
  DownloadWriter& operator=(const DownloadWriter&) = delete;

  bool hasRoom() const { return m_queuedBytes < kQueueBytes; }
  // Queues `chunk` behind what came before it; dropped once a write has failed.
  void push(QByteArray chunk);
  // The sink's reason for refusing a write, once it has; nothing is written after that.
  const std::optional<QString>& failure() const { return m_failure; }
  // Resumes once everything pushed has been written, or a write has failed.
  QCoro::Task<void> finished();
  // The bytes the sink took and, for a digesting writer, their SHA-256; once finished() has resumed without a
  // failure. The digest can be taken once.
  DownloadDigest digest();

 private:
  void startBatch();
  void batchWritten(qint64 bytes, std::optional<QString> failure);

  QIODevice* m_sink;
  std::function<void()> m_onChange;
  std::deque<QByteArray> m_queue;
  // Queued and being written.
  qint64 m_queuedBytes = 0;
  bool m_writing = false;
  QFuture<void> m_batch;
  // Where the write-back not yet started begins, in a file sink.
  qint64 m_writeBackFrom = 0;
  std::optional<QString> m_failure;
  // Touched only by the batch in flight, like m_writeBackFrom; none when not digesting.
  std::unique_ptr<Sha256Hasher> m_hasher;
  qint64 m_writtenBytes = 0;
  std::coroutine_handle<> m_waiter;
  // Receives the written batches' continuations, which end with the writer.
  std::unique_ptr<QObject> m_context;
};

}  // namespace vorn
