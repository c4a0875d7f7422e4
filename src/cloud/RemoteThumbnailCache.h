#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Turns the remote thumbnail of a cloud-only project into a local file and reuses it for as long as the
// process runs and the thumbnail's path is unchanged. One file per project; concurrent requests for one
// project and path share a single download. Files only: decoding belongs to the image thumbnail cache.
// Main thread only.
class RemoteThumbnailCache : public QObject {
  Q_OBJECT

 public:
  // A usable file holds 1 byte to 4 MiB.
  static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

  // Copies `source` into the file `destination`, replacing it; calls `done` once on the main thread with
  // the error's description, or nothing on success.
  using Fetch = std::function<void(const QUrl& source, const QString& destination,
                                   std::function<void(std::optional<QString> error)> done)>;
  using Found = std::function<void(std::optional<QString> file)>;

  static RemoteThumbnailCache& shared();
  // "RazoVadodo/cloud-thumbnails" in the user's cache folder (the temporary folder without one).
  static QString defaultDirectory();
  // A presigned download into the destination (its folder made when missing), tried again on transient transport
  // failures; any status outside 200-299 fails.
  static Fetch defaultFetch();

  // `directory` absent: the default folder.
  RemoteThumbnailCache(std::optional<QString> directory, Fetch fetch, QObject* parent = nullptr);
  ~RemoteThumbnailCache() override;

  // The project's local file when a usable copy of this thumbnail is there or was just fetched; nothing
  // otherwise (failures are logged once per download).
  void localFile(const QUrl& remote, const QUuid& projectID, Found found);

  // The percent-decoded path of the remote URL: a new signature in the query is the same thumbnail.
  static QString key(const QUrl& remote);
  QString projectFile(const QUuid& projectID) const;
  static bool isUsable(const QString& file);

 private:
  struct Download {
    QString key;
    QList<Found> waiters;
  };

  void finishDownload(const QUuid& projectID, const std::shared_ptr<Download>& download, std::optional<QString> result);

  QString m_directory;
  Fetch m_fetch;
  QHash<QUuid, QString> m_cachedKeys;
  QHash<QUuid, std::shared_ptr<Download>> m_inFlight;
};

}  // namespace vorn
