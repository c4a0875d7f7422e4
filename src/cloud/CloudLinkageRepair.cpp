// The bundle linkage operations of the cloud projects service and the reconciliation of its repair journal.
#include "backend/VornError.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/PoolTask.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectListingMetadata.h"

#include <QDir>
#include <QFileInfo>

namespace vorn {

namespace {

// For log lines: a UUID such as {0a1b...} is printed as 0A1B..., without braces.
QString upperLinkageID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace

CloudLinkage CloudProjectsService::writeCloudLinkage(QUuid baseRevisionID, QUuid projectID,
                                                     std::optional<QDateTime> lastPushedModifiedAt,
                                                     const QString& bundlePath, std::optional<QString> accountID) {
  // Held until the return, so the document and the listing change under one lock and no other
  // holder sees the new base revision without its link.
  const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  Project project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundlePath), bundlePath);
  project.baseRevisionID = baseRevisionID;
  // The document goes first because saving it also rewrites metadata.json; the link is then set on
  // the listing as that save left it. If the listing write fails, a bundle that had no link still
  // reads as unlinked, and a retry does both steps again.
  ProjectDocumentIO::write(project, bundlePath);
  // A metadata file that does not decode is rebuilt from the document, without the caches it may have held.
  ProjectListingMetadata listing =
      BundleFiles::readListing(bundlePath).value_or(ProjectDocumentIO::listingFor(project));
  // The link keeps the account it names; a new one names the account that wrote it.
  std::optional<QString> owner =
      listing.cloud && listing.cloud->projectID == projectID ? listing.cloud->accountID : std::nullopt;
  // Example: a bundle linked to project P under account A and written again for P by account B
  // keeps A. Linked to project Q instead, or to P with no account noted, it gets B.
  if (!owner) owner = std::move(accountID);
  const CloudLinkage linkage{projectID, baseRevisionID, std::move(lastPushedModifiedAt), owner};
  listing.cloud = linkage;
  BundleFiles::writeListing(bundlePath, listing);
  return linkage;
}

QCoro::Task<void> CloudProjectsService::persistCloudLinkage(QUuid baseRevisionID, QUuid projectID,
                                                            std::optional<QDateTime> lastPushedModifiedAt,
                                                            QString bundlePath, std::optional<QString> accountID) {
  assertMainThread();
  QPointer<CloudProjectsService> self(this);
  std::exception_ptr lastFailure;
  // Waits fall only between attempts, so three attempts would mean two waits. Success leaves
  // through co_return; falling out of the loop means that the last attempt made has failed.
  for (int attempt = 1; attempt <= kLinkageAttempts; ++attempt) {
    try {
      const CloudLinkage linkage =
          writeCloudLinkage(baseRevisionID, projectID, lastPushedModifiedAt, bundlePath, accountID);
      // The service may have gone during an earlier wait. The bundle is written all the same, and
      // only the cached copy of the link is skipped.
      if (self) m_exchanges.updateCachedCloudLinkage(linkage, projectID);
      co_return;
    } catch (...) {
      lastFailure = std::current_exception();
    }
    if (attempt == kLinkageAttempts || !self) break;
    // The bundle lock is never held across the wait.
    // Cut short as the service goes: the next attempt follows at once.
    QCoro::Task<bool> waiting = sleep(kLinkageRetryDelay);
    co_await waiting;
  }
  // Carries the failure of the last attempt; those before it were overwritten.
  throw CloudProjectsServiceError::linkagePersistFailed(lastFailure);
}

std::optional<CloudLinkage> CloudProjectsService::readCloudLinkage(const QString& bundlePath) {
  const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundlePath);
  return listing ? listing->cloud : std::nullopt;
}

// Fills in the account of a link that has none, and returns true only when it wrote. A link to
// another project, or one that already names an account, stays as it is; the test runs under the
// lock so that the link cannot change between check and write.
bool CloudProjectsService::recordCloudLinkageAccount(const QString& bundlePath, const QUuid& projectID,
                                                     const QString& accountID) {
  const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundlePath);
  if (!listing || !listing->cloud || listing->cloud->projectID != projectID || listing->cloud->accountID) return false;
  listing->cloud->accountID = accountID;
  BundleFiles::writeListing(bundlePath, *listing);
  return true;
}

std::optional<QUuid> CloudProjectsService::stripCloudLinkage(const QString& bundlePath) {
  return stripLinkage(bundlePath, std::nullopt);
}

// Returns the project the bundle was linked to, or nothing when it was left alone: no readable
// listing, no link, or a link to a project other than `onlyProject`. The document's base revision
// is cleared before the listing's link, so a failure in between leaves the link in place and a
// second call can finish the job.
std::optional<QUuid> CloudProjectsService::stripLinkage(const QString& bundlePath,
                                                        const std::optional<QUuid>& onlyProject) {
  const std::unique_ptr<BundleLock> lock = BundleLock::acquire(bundlePath, BundleLock::MissingFolder::refuse);
  const std::optional<ProjectListingMetadata> before = BundleFiles::readListing(bundlePath);
  if (!before || !before->cloud) return std::nullopt;
  if (onlyProject && before->cloud->projectID != *onlyProject) return std::nullopt;
  Project project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundlePath), bundlePath);
  // A document without a base revision is not saved again, as on a second call after the listing
  // write failed.
  if (project.baseRevisionID) {
    project.baseRevisionID.reset();
    ProjectDocumentIO::write(project, bundlePath);
  }
  // The save above rewrites metadata.json from the document, keeping its linkage.
  ProjectListingMetadata listing = BundleFiles::readListing(bundlePath).value_or(*before);
  listing.cloud.reset();
  BundleFiles::writeListing(bundlePath, listing);
  return before->cloud->projectID;
}

// Settles the records found at the start against a freshly loaded project list; a record added
// meanwhile waits for the next pass. Example: A is no longer listed, B has a head and an unlinked
// bundle, C has no head and no link. The result is discarded [A], adopted [B], reclaimed [C],
// followed by one more refresh.
QCoro::Task<CloudLinkageReconciliation> CloudProjectsService::reconcileCloudLinkages() {
  assertMainThread();
  // The service can be destroyed during any co_await below, so members are touched again only
  // after this pointer has been checked.
  QPointer<CloudProjectsService> self(this);
  CloudLinkageReconciliation result;
  const QList<CloudLinkageRepairEntry> entries = m_repairJournal.entries();
  if (entries.isEmpty()) co_return result;
  QCoro::Task<bool> refreshing = refresh();
  const bool listed = co_await refreshing;
  if (!self) co_return result;
  if (!listed) {
    // Judged against a list that is stale or was never loaded, records that still need repair would be
    // dropped: every record waits for a pass whose list loads.
    for (const CloudLinkageRepairEntry& entry : entries) result.deferred.append(entry.projectID);
    co_return result;
  }
  // A copy, so that a record can still be removed after an await during which the service went
  // away.
  const CloudLinkageRepairJournal journal = m_repairJournal;
  for (const CloudLinkageRepairEntry& entry : entries) {
    if (!self) co_return result;
    const QUuid id = entry.projectID;
    // A move still in progress has a record too, and before its first revision it looks just like
    // a stranded reservation. Handling it here could delete the project under the running move.
    if (m_moveProgress.contains(id)) {
      result.deferred.append(id);
      continue;
    }
    const auto listedProject = std::find_if(m_remoteProjects.cbegin(), m_remoteProjects.cend(),
                                            [&](const CloudProjectDTO& project) { return project.id == id; });
    if (listedProject == m_remoteProjects.cend()) {
      journal.remove(id);
      result.discarded.append(id);
      continue;
    }
    // Copied out before the next co_await: the list may be replaced while this coroutine is
    // suspended, which would leave `listedProject` dangling.
    const std::optional<QUuid> head = listedProject->headRevisionId;
    const QString bundlePath = QDir::cleanPath(entry.bundlePath);
    const bool bundleExists = QFileInfo::exists(bundlePath);
    // The file is read off the main thread; the lambda owns its copy of the path.
    QCoro::Task<std::optional<CloudLinkage>> reading =
        runOnPool<std::optional<CloudLinkage>>([bundlePath] { return readCloudLinkage(bundlePath); });
    const std::optional<CloudLinkage> linkage = co_await reading;
    if (!self) co_return result;
    // A bundle that already has a link needs no repair, as when a move wrote the link but ended
    // before it removed its record.
    if (linkage) {
      journal.remove(id);
      result.discarded.append(id);
    } else if (head && bundleExists) {
      std::exception_ptr failure;
      try {
        // The server's head becomes the base revision, and the time of the last push is left unset
        // because the record does not hold it. This call makes its own repeated attempts before it
        // throws.
        QCoro::Task<void> adopting = persistCloudLinkage(*head, id, std::nullopt, bundlePath, m_accountID);
        co_await adopting;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        logNonFatal(logSync(),
                    QStringLiteral("Could not adopt orphaned cloud linkage for ") + entry.name +
                        QStringLiteral("; leaving it for a later pass"),
                    describeError(failure));
        // The record stays in the journal, which is what makes the next pass try again.
        result.deferred.append(id);
        continue;
      }
      // Removed only once the link is on disk. If the process ends between the two steps, the next
      // pass finds the link and discards the record.
      journal.remove(id);
      result.adopted.append(id);
      qCInfo(logSync).noquote() << QStringLiteral(
                                       "Adopted an orphaned cloud project into its local bundle: %1 at head %2.")
                                       .arg(upperLinkageID(id), upperLinkageID(*head));
    } else if (!head) {
      // Without a head the cloud project holds no finished revision, so it is deleted whether or
      // not the bundle still exists.
      std::exception_ptr failure;
      try {
        QCoro::Task<void> deleting = m_exchanges.deleteProject(id);
        co_await deleting;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        logNonFatal(logSync(),
                    QStringLiteral("Could not reclaim the stranded cloud reservation for ") + entry.name +
                        QStringLiteral("; leaving it for a later pass"),
                    describeError(failure));
        result.deferred.append(id);
        continue;
      }
      // Removed only after the server call succeeded. If the process ends in between, the next
      // pass no longer finds the project listed and discards the record.
      journal.remove(id);
      result.reclaimed.append(id);
      qCInfo(logSync).noquote()
          << QStringLiteral(
                 "Reclaimed a stranded cloud storage reservation for %1: the move never finalized a "
                 "revision.")
                 .arg(upperLinkageID(id));
    } else {
      // What remains is a project with a head whose bundle is gone from the recorded path. There
      // is nothing to write a link into, and the cloud project is kept because it has a revision.
      journal.remove(id);
      result.discarded.append(id);
    }
  }
  // A pass that only discarded or deferred records changed neither a bundle nor the cloud, so it
  // does without the second fetch.
  if (self && (!result.adopted.isEmpty() || !result.reclaimed.isEmpty())) {
    QCoro::Task<bool> refreshingAgain = refresh();
    co_await refreshingAgain;
  }
  co_return result;
}

}  // namespace vorn
