#include "platform/network/DownloadWriter.h"

#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "platform/Sha256Hasher.h"
#include "platform/SuspendInto.h"
#include "platform/WorkPools.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QIODevice>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace vorn {
namespace {

// Downloads write on threads of their own: a global pool kept busy with long work (an export) must not hold a
// download's bytes back until its idle time-out fires.
QThreadPool& writerPool() {
  static QThreadPool& pool = workpools::makeProcessPool(4);
  return pool;
}

// How much a file sink gathers before its write-back is started.
constexpr qint64 kWriteBackStepBytes = 8 * 1024 * 1024;

// The sink's error text for the first chunk it does not take whole. Each chunk taken is hashed into `hasher`, if
// any, straight after its write.
std::optional<QString> writeInOrder(QIODevice* sink, const std::vector<QByteArray>& batch, Sha256Hasher* hasher) {
  for (const QByteArray& chunk : batch) {
    if (sink->write(chunk) != chunk.size()) return sink->errorString();
    if (hasher) hasher->add(chunk.constData(), static_cast<std::size_t>(chunk.size()));
  }
  return std::nullopt;
}

// Starts the disk's write-back of a file sink's bytes from `*from` on, once enough have gathered, without waiting
// for it: a sync at the end (QSaveFile's commit) then finds most of the file on disk already, instead of holding the
// whole body's write-back until after the last byte has arrived. A sink that is no file is left alone.
std::optional<QString> startWriteBack(QIODevice* sink, qint64* from) {
  auto* file = qobject_cast<QFileDevice*>(sink);
  if (!file || file->handle() < 0 || file->pos() - *from < kWriteBackStepBytes) return std::nullopt;
  if (!file->flush()) return file->errorString();
#ifdef Q_OS_LINUX
  // Advice only: a failure here leaves the write-back to the final sync.
  ::sync_file_range(file->handle(), *from, file->pos() - *from, SYNC_FILE_RANGE_WRITE);
#endif
  *from = file->pos();
  return std::nullopt;
}

}  // namespace

DownloadWriter::DownloadWriter(QIODevice& sink, std::function<void()> onChange, Digesting digesting)
    : m_sink(&sink),
      m_onChange(std::move(onChange)),
      m_hasher(digesting == Digesting::sha256 ? std::make_unique<Sha256Hasher>() : nullptr),
      m_context(std::make_unique<QObject>()) {}

DownloadWriter::~DownloadWriter() {
  // Its continuation goes with the context; the write itself has to end before the sink can.
  m_batch.waitForFinished();
}

void DownloadWriter::push(QByteArray chunk) {
  assertMainThread();
  if (m_failure || chunk.isEmpty()) return;
  m_queuedBytes += chunk.size();
  m_queue.push_back(std::move(chunk));
  if (!m_writing) startBatch();
}

void DownloadWriter::startBatch() {
  // Everything queued so far goes out as one batch: while it is written, the next one gathers.
  std::vector<QByteArray> batch(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
  m_queue.clear();
  qint64 bytes = 0;
  for (const QByteArray& chunk : batch) bytes += chunk.size();
  m_writing = true;
  // m_writeBackFrom and the hasher are touched only by the batch in flight; batches run one after another. The
  // outcome comes back through the event loop: the context outlives the task, since the destructor waits for it.
  m_batch = QtConcurrent::run(&writerPool(), [this, bytes, sink = m_sink, batch = std::move(batch),
                                              context = m_context.get(), hasher = m_hasher.get()] {
    std::optional<QString> failure = writeInOrder(sink, batch, hasher);
    if (!failure) failure = startWriteBack(sink, &m_writeBackFrom);
    QMetaObject::invokeMethod(
        context, [this, bytes, failure = std::move(failure)] { batchWritten(bytes, failure); }, Qt::QueuedConnection);
  });
}

void DownloadWriter::batchWritten(qint64 bytes, std::optional<QString> failure) {
  const bool wasFull = !hasRoom();
  m_writing = false;
  m_queuedBytes -= bytes;
  if (failure) {
    m_failure = std::move(failure);
    m_queue.clear();
    m_queuedBytes = 0;
  } else {
    m_writtenBytes += bytes;
    if (!m_queue.empty()) startBatch();
  }
  if (!m_writing && m_waiter) {
    // Resumed from the event loop: the waiter may end the writer, which must not happen inside this call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context = QPointer<QObject>(m_context.get()), this] {
          if (!context) return;
          if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {})) waiter.resume();
        },
        Qt::QueuedConnection);
  }
  // Last: the reader it calls must not find the writer in the middle of a change.
  if (m_onChange && ((wasFull && hasRoom()) || m_failure)) m_onChange();
}

DownloadDigest DownloadWriter::digest() {
  assertMainThread();
  Q_ASSERT(!m_writing && !m_failure);
  DownloadDigest made;
  made.size = m_writtenBytes;
  if (m_hasher) {
    made.sha256 = m_hasher->finish();
    m_hasher.reset();
  }
  return made;
}

QCoro::Task<void> DownloadWriter::finished() {
  assertMainThread();
  while (m_writing) {
    SuspendInto wait{m_waiter};
    co_await wait;
  }
}

}  // namespace vorn
