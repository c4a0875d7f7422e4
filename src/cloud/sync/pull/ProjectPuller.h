#pragma once

#include "backend/APIClient.h"
#include "backend/records/CloudProjectRecords.h"
#include "cloud/download/ProjectAssetFetcher.h"
#include "cloud/sync/api/Gzip.h"
#include "storage/CloudLinkage.h"
#include "storage/ShaCacheEntry.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// Brings the bundle of a cloud-linked project up to the server's head (a delta pull): it reads the head under a
// deadline, leaves a bundle that is already current alone, refuses to overwrite edits that were never pushed, and
// otherwise fetches only the files the bundle's sha cache cannot vouch for and rewrites project.json and
// metadata.json under the bundle lock. It never throws: every path ends in an Outcome and the caller decides what
// follows. The editor runs it when a cloud project opens; the conflict fork service runs it to re-point the source
// bundle. Main thread; decoding the document runs on the thread pool.
class ProjectPuller {
 public:
  struct Outcome {
    // refused: the back end refused this account the project (another account's, or one it may not reach).
    enum class Kind { pulled, diverged, upToDate, noCloudCopy, tombstoned, unavailable, refused };
    Kind kind = Kind::unavailable;
    // pulled: the head the bundle now holds; diverged: the server's head (others than the puller may leave it out).
    std::optional<QUuid> head;

    static Outcome of(Kind kind) { return Outcome{kind, std::nullopt}; }
    static Outcome pulled(QUuid head) { return Outcome{Kind::pulled, head}; }
    static Outcome diverged(std::optional<QUuid> serverHead) { return Outcome{Kind::diverged, serverHead}; }
    // The case name with its payload, as log lines and the fork's error carry it.
    QString description() const;

    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  struct Exchanges {
    std::function<QCoro::Task<HeadRevisionDTO>()> head;
    ProjectAssetFetcher::Exchanges assets;
  };
  using Sleeper = APIClient::RetrySleeper;

  static constexpr std::chrono::seconds kHeadTimeout{6};

  // `sleeper` times the head's deadline (on the monotonic clock by default).
  explicit ProjectPuller(Exchanges exchanges, std::chrono::milliseconds headTimeout = kHeadTimeout,
                         Sleeper sleeper = &APIClient::retrySleep);

  // The live calls for one cloud project over `api` (the shared session's projects API when null).
  static Exchanges liveExchanges(QUuid projectID, std::shared_ptr<ProjectsAPIProviding> api = nullptr,
                                 LiveProjectsAPI::ClientSource authorizedClient = nullptr);

  // The largest head document taken (Gzip::kMaxDecodedBytes unless a test sets a lower one).
  void setMaxDocumentBytes(qint64 bytes) { m_maxDocumentBytes = bytes; }

  // `localModifiedAt` is the modification time of the project as the caller read it from the bundle.
  QCoro::Task<Outcome> pull(QString bundlePath, CloudLinkage linkage, QDateTime localModifiedAt);

  // Whether the bundle's file for the entry is provably the entry's, from the sha cache and the file's size and
  // modification time alone (nothing is hashed).
  static bool isLocalFileCurrent(const ManifestEntry& entry, const QString& bundlePath,
                                 const QMap<QString, ShaCacheEntry>& shaCache);
  static QString incompletePullMessage(const QUuid& projectID);

 private:
  QCoro::Task<HeadRevisionDTO> readHead();
  // Throws what failed; the lock is released on every path once taken. False, writing nothing, when the bundle's
  // project was saved at another time than `localModifiedAt` meanwhile.
  QCoro::Task<bool> applyHead(HeadRevisionDTO head, QString bundlePath, CloudLinkage linkage,
                              QDateTime localModifiedAt);

  Exchanges m_exchanges;
  std::chrono::milliseconds m_headTimeout;
  Sleeper m_sleeper;
  qint64 m_maxDocumentBytes = Gzip::kMaxDecodedBytes;
};

}  // namespace vorn
