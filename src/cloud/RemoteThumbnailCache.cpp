#include "cloud/RemoteThumbnailCache.h"

#include "backend/PresignedTransfer.h"
#include "backend/VornError.h"
#include "cloud/sync/api/TransferLinkCheck.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vorn {

namespace {

// Replaces `target` by `source` in one step, so a reader never sees a half-written file.
std::optional<QString> replaceThumbnailFile(const QString& source, const QString& target) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(source.toStdString()), std::filesystem::path(target.toStdString()),
                          error);
  if (!error) return std::nullopt;
  QFile::remove(source);
  return QString::fromStdString(error.message());
}

// The thumbnail link is presigned like an asset's: no token, and a transient failure is tried again.
QCoro::Task<void> fetchThumbnail(QUrl source, QString destination, std::function<void(std::optional<QString>)> done) {
  std::exception_ptr failure;
  try {
    // Checked like every other transfer link, before anything is asked of the network.
    requireHTTPTransferLink(source, QStringLiteral("The thumbnail link"));
    QCoro::Task<DownloadDigest> transfer =
        withTransportRetry<DownloadDigest>(QStringLiteral("GET presigned asset download"), [source, destination] {
          return presignedDownload(source, destination, {}, {}, DownloadSync::eachFile,
                                   RemoteThumbnailCache::kMaxFileBytes);
        });
    co_await transfer;
  } catch (...) {
    failure = std::current_exception();
  }
  done(failure ? std::optional<QString>(describeError(failure)) : std::nullopt);
}

}  // namespace

RemoteThumbnailCache& RemoteThumbnailCache::shared() {
  assertMainThread();
  static RemoteThumbnailCache* cache = new RemoteThumbnailCache(std::nullopt, defaultFetch());
  return *cache;
}

QString RemoteThumbnailCache::defaultDirectory() {
  QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (caches.isEmpty()) caches = QDir::tempPath();
  return QDir(caches).filePath(QStringLiteral("RazoVadodo/cloud-thumbnails"));
}

RemoteThumbnailCache::Fetch RemoteThumbnailCache::defaultFetch() {
  return [](const QUrl& source, const QString& destination, std::function<void(std::optional<QString>)> done) {
    fetchThumbnail(source, destination, std::move(done));
  };
}

RemoteThumbnailCache::RemoteThumbnailCache(std::optional<QString> directory, Fetch fetch, QObject* parent)
    : QObject(parent), m_directory(directory.value_or(defaultDirectory())), m_fetch(std::move(fetch)) {}

RemoteThumbnailCache::~RemoteThumbnailCache() = default;

QString RemoteThumbnailCache::key(const QUrl& remote) { return remote.path(QUrl::FullyDecoded); }

QString RemoteThumbnailCache::projectFile(const QUuid& projectID) const {
  return QDir(m_directory).filePath(projectID.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".jpg"));
}

bool RemoteThumbnailCache::isUsable(const QString& file) {
  const QFileInfo info(file);
  return info.isFile() && info.size() >= 1 && info.size() <= kMaxFileBytes;
}

void RemoteThumbnailCache::localFile(const QUrl& remote, const QUuid& projectID, Found found) {
  assertMainThread();
  const QString thumbnailKey = key(remote);
  const QString file = projectFile(projectID);
  const auto cached = m_cachedKeys.constFind(projectID);
  if (cached != m_cachedKeys.constEnd() && *cached == thumbnailKey && isUsable(file)) {
    found(file);
    return;
  }
  if (const auto running = m_inFlight.value(projectID); running && running->key == thumbnailKey) {
    running->waiters.append(std::move(found));
    return;
  }

  // A download for another path keeps running and still delivers to its own callers.
  auto download = std::make_shared<Download>(Download{thumbnailKey, {std::move(found)}});
  m_inFlight.insert(projectID, download);
  // Each download writes its own file beside the project's and renames it into place, so two downloads
  // for one project never interleave their bytes and no reader decodes a half-written image.
  const QString partial =
      file + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
  QPointer<RemoteThumbnailCache> self(this);
  m_fetch(remote, partial, [self, projectID, download, partial, file](std::optional<QString> error) {
    if (error) {
      QFile::remove(partial);
      logNonFatal(logSync(), QStringLiteral("Cloud project thumbnail fetch failed"), *error);
      if (self) {
        self->m_cachedKeys.remove(projectID);
        self->finishDownload(projectID, download, std::nullopt);
      } else {
        for (const Found& waiter : download->waiters) waiter(std::nullopt);
      }
      return;
    }
    if (!self) {
      QFile::remove(partial);
      for (const Found& waiter : download->waiters) waiter(std::nullopt);
      return;
    }
    // An empty or oversized download is no thumbnail; it leaves the file that was there alone.
    if (!isUsable(partial)) {
      QFile::remove(partial);
      self->finishDownload(projectID, download, std::nullopt);
      return;
    }
    if (const auto moveError = replaceThumbnailFile(partial, file)) {
      logNonFatal(logSync(), QStringLiteral("Cloud project thumbnail fetch failed"), *moveError);
      self->m_cachedKeys.remove(projectID);
      self->finishDownload(projectID, download, std::nullopt);
      return;
    }
    self->m_cachedKeys.insert(projectID, download->key);
    self->finishDownload(projectID, download, file);
  });
}

void RemoteThumbnailCache::finishDownload(const QUuid& projectID, const std::shared_ptr<Download>& download,
                                          std::optional<QString> result) {
  if (m_inFlight.value(projectID) == download) m_inFlight.remove(projectID);
  const QList<Found> waiters = std::move(download->waiters);
  download->waiters.clear();
  for (const Found& waiter : waiters) waiter(result);
}

}  // namespace vorn
