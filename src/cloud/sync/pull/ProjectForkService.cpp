/*
 * Splits diverged work on a cloud project into two projects, and also makes plain local copies.
 * Both paths run through copyIntoLibrary(): it reads the source on the thread pool, lets a
 * callback pick the name, copies the bundle through a hidden staging folder and registers the
 * result with the library. fork() then pushes the copy, and only once that has succeeded lets the
 * pull change the source bundle; saveLocalCopy() stops after registering. The two network steps
 * are injected as Exchanges, whose live versions are the free coroutines at the top. Blocking file
 * work sits in static functions that need no service object, so pool threads can run them.
 */
#include "cloud/sync/pull/ProjectForkService.h"

#include "backend/VornError.h"
#include "cloud/CloudLinkageRepairJournal.h"
#include "cloud/CloudLogText.h"
#include "cloud/PoolTask.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectStub.h"
#include "storage/ProjectsLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

namespace vorn {
namespace {

QString forkLibraryDirectory(ProjectsLibrary& library) {
  if (const std::optional<QUrl> preferred = library.preferredProjectsDirectory()) return preferred->toLocalFile();
  return library.libraryRootURL();
}

// File errors go into `ignored`: this runs while another failure is being reported, and a cleanup
// that fails must not replace that cause.
void removeQuietly(const QString& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

// Pushes the copy by reading it back from disk and filling a stub by hand, so it does not depend
// on the library having listed the bundle yet. The id it answers is the one copyBundle() wrote
// into the copy, so the local copy and its cloud project share it.
QCoro::Task<QUuid> liveCreateAndPush(std::function<std::unique_ptr<CloudProjectsService>()> makeService,
                                     QString bundlePath, QString name) {
  QCoro::Task<Project> reading =
      runOnPool<Project>([bundlePath] { return ProjectForkService::readProject(bundlePath); });
  const Project project = co_await reading;
  const QUrl url = QUrl::fromLocalFile(bundlePath);
  ProjectStub stub;
  stub.id = project.id;
  stub.libraryID = ProjectStub::LibraryID::make(project.id, url);
  stub.name = name;
  stub.shortID = project.shortID;
  stub.lastOpened = QStringLiteral("now");
  stub.createdAt = project.createdAt;
  stub.modifiedAt = project.modifiedAt;
  stub.tone = project.tone;
  stub.resolution = project.resolution;
  stub.url = url;
  // Held in the coroutine's frame, so the service lives until moveToCloud() has finished.
  const std::unique_ptr<CloudProjectsService> service = makeService();
  QCoro::Task<void> moving = service->moveToCloud(stub);
  co_await moving;
  co_return project.id;
}

// Reads linkage and modification time afresh from the source bundle, since it may have been saved
// again while the copy was being pushed. A bundle without a readable linkage answers `unavailable`
// instead of throwing, which fork() then reports as `repointFailed`.
QCoro::Task<ProjectPuller::Outcome> livePull(ProjectForkService::LiveCalls calls, QString bundlePath,
                                             QDateTime copiedModifiedAt) {
  QCoro::Task<std::optional<ProjectForkService::LinkageRead>> reading =
      runOnPool<std::optional<ProjectForkService::LinkageRead>>(
          [bundlePath] { return ProjectForkService::readCloudLinkage(bundlePath); });
  const std::optional<ProjectForkService::LinkageRead> read = co_await reading;
  if (!read) co_return ProjectPuller::Outcome::of(ProjectPuller::Outcome::Kind::unavailable);
  // What the copy holds counts as pushed; the bundle's current state is what the puller compares with it, so an
  // edit saved after the copy was taken answers `diverged` instead of being overwritten by the head.
  CloudLinkage linkage = read->linkage;
  // Say the copy holds the state of 10:00 and the user saves again at 10:05: the linkage now says
  // pushed at 10:00 while read->modifiedAt says 10:05, and that gap is what shows the puller there
  // is work the copy lacks.
  linkage.lastPushedModifiedAt = copiedModifiedAt;
  const ProjectPuller::Exchanges exchanges = calls.pullerExchanges
                                                 ? calls.pullerExchanges(linkage.projectID)
                                                 : ProjectPuller::liveExchanges(linkage.projectID);
  ProjectPuller puller(exchanges, ProjectPuller::kHeadTimeout, calls.pullerSleeper);
  QCoro::Task<ProjectPuller::Outcome> pulling = puller.pull(bundlePath, linkage, read->modifiedAt);
  const ProjectPuller::Outcome outcome = co_await pulling;
  co_return outcome;
}

}  // namespace

// m_what is built from m_text, not from `text`, which has been moved from by then. This relies on
// m_text being declared before m_what, as members are initialised in declaration order. Keeping
// the bytes in a member lets what() return a pointer that stays valid as long as the error does.
ProjectForkError::ProjectForkError(Kind kind, QString text)
    : m_kind(kind), m_text(std::move(text)), m_what(m_text.toUtf8()) {}

ProjectForkService::ProjectForkService(Exchanges exchanges, std::function<QString()> libraryDirectory,
                                       ProjectDownloader::RegisterInLibrary registerInLibrary)
    : m_exchanges(std::move(exchanges)),
      m_libraryDirectory(std::move(libraryDirectory)),
      m_registerInLibrary(std::move(registerInLibrary)) {}

// Only this constructor fills m_listedProjects. With the other one, saveLocalCopy() has no listed
// names to avoid and goes by the bundles in the target folder alone.
ProjectForkService::ProjectForkService(Exchanges exchanges, ProjectsLibrary& library)
    : ProjectForkService(
          std::move(exchanges), [library = &library] { return forkLibraryDirectory(*library); },
          ProjectDownloader::registeringIn(library)) {
  m_listedProjects = [library = QPointer<ProjectsLibrary>(&library)] {
    QList<std::pair<QString, QString>> listed;
    if (!library) return listed;
    // Stubs without a local file are left out, because saveLocalCopy() tests each path on disk.
    for (const ProjectStub& stub : library->cachedProjectStubs()) {
      if (stub.url && stub.url->isLocalFile()) listed.append({stub.name, stub.url->toLocalFile()});
    }
    return listed;
  };
}

ProjectForkService::Exchanges ProjectForkService::liveExchanges(ProjectsLibrary& library) {
  LiveCalls calls;
  calls.makeCloudProjectsService = [library = &library] {
    return std::make_unique<CloudProjectsService>(CloudProjectsService::Exchanges::live(*library),
                                                  CloudLinkageRepairJournal::shared());
  };
  return liveExchanges(std::move(calls));
}

ProjectForkService::Exchanges ProjectForkService::liveExchanges(LiveCalls calls) {
  Exchanges exchanges;
  // A plain lambda that hands its captures on as arguments: the coroutine it calls takes them by
  // value, so they live in that coroutine's frame even if these Exchanges are destroyed while it
  // waits.
  exchanges.createAndPush = [makeService = calls.makeCloudProjectsService](QString bundlePath, QString name) {
    return liveCreateAndPush(makeService, std::move(bundlePath), std::move(name));
  };
  exchanges.pull = [calls](QString bundlePath, QDateTime copiedModifiedAt) {
    return livePull(calls, std::move(bundlePath), std::move(copiedModifiedAt));
  };
  return exchanges;
}

// The day is worked out in `zone` before formatting: 23:30 UTC on the 5th gives the 6th for a zone
// two hours ahead. The fixed English locale keeps month names the same whatever language the
// system uses.
QString ProjectForkService::conflictedCopyName(const QString& projectName, const QString& deviceName,
                                               const QDateTime& date, const QTimeZone& zone) {
  QString name = projectName.trimmed();
  if (name.isEmpty()) name = QStringLiteral("Untitled Project");
  const QString device = deviceName.trimmed();
  static const QLocale posix(QLocale::English, QLocale::UnitedStates);
  const QString day = posix.toString(date.toTimeZone(zone), QStringLiteral("d MMM yyyy"));
  if (device.isEmpty()) return name + QStringLiteral(" (conflicted copy - ") + day + QLatin1Char(')');
  return name + QStringLiteral(" (conflicted copy - ") + device + QStringLiteral(", ") + day + QLatin1Char(')');
}

// The random id keeps copies running at the same time in separate folders, and the ending differs
// from the bundle extension, so a half-made copy does not carry a finished bundle's name.
QString ProjectForkService::stagingFolderName(const QUuid& id) {
  return QStringLiteral(".vorn-fork-") + logUUID(id) + QStringLiteral(".vornproj-partial");
}

// Only looks for a free path and reserves nothing; the path is claimed when copyBundle() renames
// its staging folder onto it.
QString ProjectForkService::freeBundlePath(const QString& name, const QString& folder) {
  const QDir directory(folder);
  const QString base = ProjectDownloader::bundleBaseName(name);
  const QString extension = QLatin1Char('.') + QLatin1String(BundleFiles::kBundleExtension);
  // QFileInfo::exists() follows links and answers false for one whose target is gone, so the link
  // itself is tested as well.
  auto taken = [](const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
  const QString first = directory.filePath(base + extension);
  if (!taken(first)) return first;
  // Numbering starts at 2 because the plain name counts as the first: with "Song.vornproj" and
  // "Song 2.vornproj" present, the answer is "Song 3.vornproj".
  for (int counter = 2; counter <= kLastBundleNumber; ++counter) {
    const QString candidate = directory.filePath(base + QLatin1Char(' ') + QString::number(counter) + extension);
    if (!taken(candidate)) return candidate;
  }
  throw ProjectForkError::copyFailed(QStringLiteral("no free filename for ") + base + extension);
}

Project ProjectForkService::readProject(const QString& bundlePath) {
  return ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundlePath), bundlePath);
}

// The linkage comes from the listing file but the time from the project document itself. A failure
// to read the document becomes "none" too, so livePull() has a single case to handle.
std::optional<ProjectForkService::LinkageRead> ProjectForkService::readCloudLinkage(const QString& bundlePath) {
  const std::optional<ProjectListingMetadata> listing =
      ProjectListingMetadata::readIfValid(BundleFiles::filePath(bundlePath, BundleFiles::kMetadataFileName));
  if (!listing || !listing->cloud) return std::nullopt;
  try {
    return LinkageRead{*listing->cloud, readProject(bundlePath).modifiedAt};
  } catch (...) {
    return std::nullopt;
  }
}

// Everything that makes the copy a project of its own is written inside the staging folder, and
// the rename comes last. The final path therefore never shows a half-copied bundle, or one that
// still bears the source's identity.
ProjectForkService::Copy ProjectForkService::copyBundle(const QString& sourceBundle, const QString& name,
                                                        const QString& folder) {
  if (!QDir().mkpath(folder)) throw ProjectForkError::copyFailed(QStringLiteral("could not create the folder ") + folder);
  const QString destination = freeBundlePath(name, folder);
  // Staging lies in the target folder itself, so the final rename stays within one directory and
  // moves no file contents.
  const QString staging = QDir(folder).filePath(stagingFolderName(QUuid::createUuid()));
  {
    std::error_code error;
    // copy_symlinks keeps links as links instead of copying what they point to. On an error, part
    // of the tree may already be there, hence the removal before throwing.
    std::filesystem::copy(std::filesystem::path(QFile::encodeName(sourceBundle).toStdString()),
                          std::filesystem::path(QFile::encodeName(staging).toStdString()),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (error) {
      removeQuietly(staging);
      throw ProjectForkError::copyFailed(QString::fromStdString(error.message()));
    }
  }
  // The copy is a new bundle: the source's lock file, whoever holds it, is not part of it.
  QFile::remove(QDir(staging).filePath(QLatin1String(BundleLock::kLockFileName)));
  try {
    Project project = readProject(staging);
    // New project and revision ids and no base revision: the copy starts a history of its own.
    // modifiedAt is deliberately absent from these changes, because fork() later passes it to the
    // pull as the time of the source state that was copied.
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.baseRevisionID.reset();
    project.name = name;
    project.shortID = Project::makeShortID(name);
    // The copy keeps the rest of the source's listing; when that cannot be read, one is derived
    // from the project, which already has its new name and ids here.
    ProjectListingMetadata listing =
        ProjectListingMetadata::readIfValid(BundleFiles::filePath(staging, BundleFiles::kMetadataFileName))
            .value_or(ProjectDocumentIO::listingFor(project));
    // With the linkage left in, the copy would still point at the source's cloud project, and two
    // local bundles would claim the same one.
    listing.cloud.reset();
    listing.shaCache.reset();
    BundleFiles::writeListing(staging, listing);
    ProjectDocumentIO::write(project, staging);
    // Renaming onto a folder that has contents fails, so a bundle that appeared at `destination`
    // since freeBundlePath() looked ends in copyFailed and is not overwritten.
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(destination).constData()) != 0)
      throw ProjectForkError::copyFailed(QString::fromLocal8Bit(std::strerror(errno)));
    // The asset locations were resolved against the staging path, which no longer exists after the
    // rename, so they are resolved again for the final one.
    return Copy{destination, ProjectDocumentIO::resolvingAssetURLs(project, destination)};
  } catch (const ProjectForkError&) {
    removeQuietly(staging);
    throw;
  } catch (...) {
    removeQuietly(staging);
    throw ProjectForkError::copyFailed(describeError(std::current_exception()));
  }
}

// The order protects the work: copy, register, push, and only then pull. If the push throws, the
// source bundle has not been touched and the copy stays in the library as a local project.
QCoro::Task<ProjectFork> ProjectForkService::fork(QString bundlePath, QString deviceName, QDateTime now) {
  assertMainThread();
  // The service may go away while it waits: each later step works from copies.
  const Exchanges exchanges = m_exchanges;
  QCoro::Task<Copied> copying = copyIntoLibrary(bundlePath, [deviceName, now](const Project& source, const QString&) {
    return conflictedCopyName(source.name, deviceName, now);
  });
  const Copied copied = co_await copying;
  const Project& source = copied.source;
  const Copy& copy = copied.copy;
  const QString& name = copied.name;
  qCInfo(logSync).noquote() << QStringLiteral("Forked %1 into %2 on disk; the original has not been touched yet.")
                                   .arg(logUUID(source.id), logUUID(copy.project.id));
  QCoro::Task<QUuid> pushing = exchanges.createAndPush(copy.bundlePath, name);
  const QUuid cloudID = co_await pushing;
  // The time comes from the copy, not from copied.source: the source was read once for its name
  // and again when the files were copied, and an edit saved in between is in the copy only.
  QCoro::Task<ProjectPuller::Outcome> pulling = exchanges.pull(bundlePath, copy.project.modifiedAt);
  const ProjectPuller::Outcome outcome = co_await pulling;
  // `upToDate` counts as success, since the source then already matches the head. Any other
  // outcome, such as `diverged` after an edit saved during the fork, ends in repointFailed, with
  // the copy already pushed.
  if (outcome.kind == ProjectPuller::Outcome::Kind::pulled || outcome.kind == ProjectPuller::Outcome::Kind::upToDate) {
    qCInfo(logSync).noquote()
        << QStringLiteral(
               "Divergence resolved by forking: %1 now follows the server head and this Mac's work is project %2.")
               .arg(logUUID(source.id), logUUID(cloudID));
    co_return ProjectFork{cloudID, name, copy.bundlePath};
  }
  qCCritical(logSync).noquote()
      << QStringLiteral(
             "Forked %1 but could not re-point the original at the server head (%2); both bundles are intact and the "
             "work now exists twice.")
             .arg(logUUID(source.id), outcome.description());
  throw ProjectForkError::repointFailed(outcome.description());
}

// Any number up to 1, zero and negatives included, means the first copy and shows no number.
QString ProjectForkService::copyName(const QString& projectName, int number) {
  const QString trimmed = projectName.trimmed();
  const QString name = trimmed.isEmpty() ? QStringLiteral("Untitled Project") : trimmed;
  if (number <= 1) return name + QStringLiteral(" (copy)");
  return name + QStringLiteral(" (copy ") + QString::number(number) + QLatin1Char(')');
}

// Two try blocks keep the failures apart: one while reading the source becomes originalUnreadable,
// one while naming or copying becomes copyFailed. `nameOf` is passed by value because it is used
// after the first wait.
QCoro::Task<ProjectForkService::Copied> ProjectForkService::copyIntoLibrary(QString bundlePath, NameOf nameOf) {
  Project source;
  try {
    QCoro::Task<Project> reading = runOnPool<Project>([bundlePath] { return readProject(bundlePath); });
    source = co_await reading;
  } catch (...) {
    throw ProjectForkError::originalUnreadable(describeError(std::current_exception()));
  }
  const QString folder = m_libraryDirectory();
  const ProjectDownloader::RegisterInLibrary registerInLibrary = m_registerInLibrary;
  Copy copy;
  QString name;
  try {
    // Naming and copying share one pool job: saveLocalCopy()'s callback checks the disk for each
    // candidate, which would block the main thread, and the name must be known before the copy is
    // written.
    QCoro::Task<std::pair<QString, Copy>> copying =
        runOnPool<std::pair<QString, Copy>>([bundlePath, source, folder, nameOf] {
          QString chosen = nameOf(source, folder);
          Copy made = copyBundle(bundlePath, chosen, folder);
          return std::pair<QString, Copy>(std::move(chosen), std::move(made));
        });
    std::tie(name, copy) = co_await copying;
  } catch (const ProjectForkError&) {
    throw;
  } catch (...) {
    throw ProjectForkError::copyFailed(describeError(std::current_exception()));
  }
  {
    // Registered only after copyBundle() has returned, when the bundle is complete and at its
    // final path.
    QCoro::Task<void> registering = registerInLibrary(QUrl::fromLocalFile(copy.bundlePath));
    co_await registering;
  }
  co_return Copied{std::move(source), std::move(copy), name};
}

QCoro::Task<ProjectForkService::Copy> ProjectForkService::saveLocalCopy(QString bundlePath) {
  assertMainThread();
  // A second copy of the same project, and a third, are each told apart by name in the list, as they are by folder.
  QList<std::pair<QString, QString>> listed;
  // Taken here on the main thread and captured by value, as the naming callback runs on a pool
  // thread and must not reach into the library.
  if (m_listedProjects) listed = m_listedProjects();
  QCoro::Task<Copied> copying = copyIntoLibrary(bundlePath, [listed](const Project& source, const QString& folder) {
    // The names of the listed projects whose bundles are still there (the list may not have seen one go yet).
    QSet<QString> taken;
    for (const auto& [name, path] : listed) {
      if (QFileInfo::exists(path)) taken.insert(name);
    }
    const QString extension = QLatin1Char('.') + QLatin1String(BundleFiles::kBundleExtension);
    const QDir directory(folder);
    // Name and path are tested separately, as a listed project may lie in another folder and a
    // bundle in this folder may be unlisted. With a listed "Song (copy)" elsewhere and a bundle
    // for "Song (copy 2)" here, the result is "Song (copy 3)".
    for (int number = 1; number < kLastBundleNumber; ++number) {
      const QString name = copyName(source.name, number);
      const QString bundle = directory.filePath(ProjectDownloader::bundleBaseName(name) + extension);
      if (!taken.contains(name) && !QFileInfo::exists(bundle) && !QFileInfo(bundle).isSymLink()) return name;
    }
    // Reached when 1 to 997 are all taken. This last name is not tested; freeBundlePath() still
    // finds a free path for it or throws.
    return copyName(source.name, kLastBundleNumber);
  });
  const Copied copied = co_await copying;
  const Project& source = copied.source;
  const Copy& copy = copied.copy;
  qCInfo(logSync).noquote() << QStringLiteral("Copied %1 into %2 on this computer, linked to no cloud project.")
                                   .arg(logUUID(source.id), logUUID(copy.project.id));
  co_return copy;
}

}  // namespace vorn
