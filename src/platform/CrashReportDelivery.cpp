/*
 * Writes each report to an outbox folder, posts it, and deletes the file once the answer's status
 * settles it. File work goes through a single-thread pool, while counting and network calls stay
 * on the main thread and whenFinished carries results back. deliver() takes new reports;
 * deliverWaiting() picks up files already there, turning crash records into reports first. Both
 * end in post(), which lowers the pending count its callers raised, so each call to post() needs
 * one increment before it.
 */
#include "platform/CrashReportDelivery.h"

#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>
#include <vector>

namespace vorn {
namespace {

constexpr char kEnvelopeSuffix[] = ".envelope";
constexpr char kCrashRecordPrefix[] = "crash-";
constexpr char kCrashRecordSuffix[] = ".record";
// A crash record is a stack of a few dozen lines; anything much larger is not one.
constexpr qint64 kMaximumCrashRecordBytes = 256 * 1024;

// The outbox's one thread: its work is a few small files, in order.
QThreadPool& outboxPool() {
  // With one thread, tasks run in the order they are queued, so this process never trims, writes
  // and removes files at the same time.
  static QThreadPool& pool = workpools::makeProcessPool(1);
  return pool;
}

// Drops the oldest reports past the outbox's bound.
void keepNewest(const QString& outbox) {
  // QDir::Time lists the newest first, so with 53 reports the loop starts at index 50 and removes
  // the three oldest. Crash records don't match the filter and are not counted.
  const QFileInfoList files =
      QDir(outbox).entryInfoList({QStringLiteral("*") + QLatin1String(kEnvelopeSuffix)}, QDir::Files, QDir::Time);
  for (qsizetype i = CrashReportDelivery::kMaximumWaiting; i < files.size(); ++i) QFile::remove(files[i].filePath());
}

// QSaveFile writes to a temporary file and renames it on commit(), so a partly written report
// never appears under its final name. A short write skips the commit, and the temporary file is
// discarded.
bool writeReport(const QString& path, const QByteArray& envelope) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(envelope) == envelope.size() && file.commit();
}

std::optional<QByteArray> readBounded(const QString& path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return std::nullopt;
  return file.readAll();
}

struct Waiting {
  QString path;
  QByteArray bytes;
  bool isCrashRecord = false;
  QDateTime writtenAt;
};

}  // namespace

CrashReportDelivery::CrashReportDelivery(CrashReportDestination destination, QString client, QString outboxFolder,
                                         CrashReportMaker crashReport, QObject* parent)
    : QObject(parent),
      m_destination(std::move(destination)),
      m_client(std::move(client)),
      m_outbox(std::move(outboxFolder)),
      m_crashReport(std::move(crashReport)),
      m_network(new QNetworkAccessManager(this)) {
  assertMainThread();
}

CrashReportDelivery::~CrashReportDelivery() = default;

// The process ID keeps processes that share the outbox apart: process 4321 gets crash-4321.record.
QString CrashReportDelivery::crashRecordPath() const {
  return QDir(m_outbox).filePath(QStringLiteral("%1%2%3")
                                     .arg(QLatin1String(kCrashRecordPrefix))
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QLatin1String(kCrashRecordSuffix)));
}

void CrashReportDelivery::deliver(const QString& eventID, const QByteArray& envelope) {
  assertMainThread();
  // Counted before the write starts, so pending() covers the write as well as the send; post()
  // takes it back when the reply finishes.
  ++m_pending;
  const QString path = QDir(m_outbox).filePath(eventID + QLatin1String(kEnvelopeSuffix));
  const QString outbox = m_outbox;
  const QFuture<bool> written = QtConcurrent::run(&outboxPool(), [outbox, path, envelope] {
    QDir().mkpath(outbox);
    if (!writeReport(path, envelope)) return false;
    keepNewest(outbox);
    return true;
  });
  whenFinished(written, this, [this, path, envelope](const QFuture<bool>& future) {
    if (!future.isValid() || future.isCanceled() || !future.result()) {
      logNonFatal(logRuntime(), QStringLiteral("A crash report could not be kept to send later"), path);
    }
    // Sent all the same: only a later launch's second chance is lost.
    post(path, envelope);
  });
}

void CrashReportDelivery::deliverWaiting() {
  assertMainThread();
  const QString outbox = m_outbox;
  const QString ownRecord = crashRecordPath();
  const QFuture<std::vector<Waiting>> found = QtConcurrent::run(&outboxPool(), [outbox, ownRecord] {
    QDir().mkpath(outbox);
    keepNewest(outbox);
    std::vector<Waiting> waiting;
    const QFileInfoList files = QDir(outbox).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : files) {
      const QString name = info.fileName();
      const bool record = name.startsWith(QLatin1String(kCrashRecordPrefix)) &&
                          name.endsWith(QLatin1String(kCrashRecordSuffix));
      // This process's own record is skipped because its signal handler may still write there. The
      // paths compare as plain text, which works because both are built from the same m_outbox
      // string.
      if (info.filePath() == ownRecord || (!record && !name.endsWith(QLatin1String(kEnvelopeSuffix)))) continue;
      const std::optional<QByteArray> bytes =
          readBounded(info.filePath(), record ? kMaximumCrashRecordBytes : kMaximumEnvelopeBytes);
      if (!bytes) {
        QFile::remove(info.filePath());
        continue;
      }
      waiting.push_back({info.filePath(), *bytes, record, info.lastModified().toUTC()});
    }
    return waiting;
  });
  whenFinished(found, this, [this](const QFuture<std::vector<Waiting>>& future) {
    if (!future.isValid() || future.isCanceled()) return;
    for (const Waiting& item : future.result()) {
      if (!item.isCrashRecord) {
        ++m_pending;
        post(item.path, item.bytes);
        continue;
      }
      const std::optional<CrashReportEvent::Crash> crash = readCrashRecord(item.bytes);
      if (!crash) {
        QFile::remove(item.path);
        continue;
      }
      // The report takes the record's place in the outbox before it is sent.
      ++m_pending;
      const QByteArray envelope = m_crashReport(*crash, item.writtenAt);
      const QString record = item.path;
      // crash-4321.record becomes crash-4321.envelope in the same folder; the changed suffix makes
      // a later launch send it as a finished report instead of converting it again.
      const QString path = QFileInfo(record).dir().filePath(QStringLiteral("%1%2").arg(
          QFileInfo(record).completeBaseName(), QLatin1String(kEnvelopeSuffix)));
      // The record is removed only after the report is on disk, so a process that ends between the
      // two steps leaves at least one of them.
      const QFuture<bool> written = QtConcurrent::run(&outboxPool(), [record, path, envelope] {
        if (!writeReport(path, envelope)) return false;
        QFile::remove(record);
        return true;
      });
      whenFinished(written, this, [this, path, envelope](const QFuture<bool>&) { post(path, envelope); });
    }
  });
}

void CrashReportDelivery::post(const QString& file, const QByteArray& envelope) {
  assertMainThread();
  QNetworkRequest request(m_destination.endpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
  request.setRawHeader("X-Sentry-Auth", m_destination.authHeader(m_client));
  request.setTransferTimeout(kTransferTimeoutMilliseconds);
  // Redirects are not followed, so the auth header goes only to the configured endpoint, and a 302
  // counts as not taken below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = m_network->post(request, envelope);
  // The total runs across readyRead signals, and skipping the bytes as they come keeps the reply's
  // buffer from filling; past 64 KB the reply is aborted.
  auto answered = std::make_shared<qint64>(0);
  // The answer is not read; an answer that will not end is cut off.
  connect(reply, &QNetworkReply::readyRead, reply, [reply, answered] {
    *answered += reply->skip(reply->bytesAvailable());
    if (*answered > kMaximumAnswerBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, file] {
    reply->deleteLater();
    --m_pending;
    // Without an HTTP answer the attribute is empty and reads as 0, so the file stays; 413 would
    // remove it, 429 or 503 keep it.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Taken, or refused for good (a malformed or unwanted report): either way it leaves the outbox. A failed
    // connection, a time-out, a rate limit or the service's own fault leave it for the next launch.
    const bool done = (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
    if (!done) {
      logNonFatal(logNetwork(), QStringLiteral("A crash report was not taken; it is sent again at the next launch"),
                  status > 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString());
      return;
    }
    (void)QtConcurrent::run(&outboxPool(), [file] { QFile::remove(file); });
  });
}

}  // namespace vorn
