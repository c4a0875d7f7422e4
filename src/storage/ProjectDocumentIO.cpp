#include "storage/ProjectDocumentIO.h"

#include "storage/AssetLocation.h"
#include "storage/AtomicFile.h"
#include "storage/DocumentCoders.h"
#include "storage/ProjectRepairs.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace vorn {

namespace {

// Applies `transform` to every present asset location, replacing only what changes.
template <typename Transform>
void transformLocations(Project& project, Transform&& transform) {
  for (Asset& asset : project.assets) {
    for (std::optional<QUrl>* location : {&asset.url, &asset.thumbnailURL}) {
      if (!*location) continue;
      QUrl changed = transform(**location);
      if (changed != **location) *location = std::move(changed);
    }
  }
}

}  // namespace

ProjectDocumentIOError::ProjectDocumentIOError(Code code)
    : StorageError(QStringLiteral("A project already exists at this location. Choose a different name or folder.")),
      m_code(code) {}

QByteArray ProjectDocumentIO::projectEncoder(const Project& project) {
  return DocumentCoders::projectEncoder(encodeJson(project));
}

Project ProjectDocumentIO::projectDecoder(const QByteArray& bytes) {
  return decodeJson<Project>(DocumentCoders::projectDecoder(bytes));
}

QByteArray ProjectDocumentIO::metadataEncoder(const ProjectListingMetadata& listing) {
  return ProjectListingMetadata::encode(listing);
}

ProjectListingMetadata ProjectDocumentIO::metadataDecoder(const QByteArray& bytes) {
  return ProjectListingMetadata::decode(bytes);
}

ProjectListingMetadata ProjectDocumentIO::listingFor(const Project& project) {
  ProjectListingMetadata listing;
  listing.id = project.id;
  listing.name = project.name;
  listing.shortID = project.shortID;
  listing.createdAt = project.createdAt;
  listing.modifiedAt = project.modifiedAt;
  listing.tone = project.tone;
  listing.resolution = project.resolution;
  return listing;
}

Project ProjectDocumentIO::readProject(const QString& bundlePath) {
  Project project = projectDecoder(BundleFiles::readDocument(bundlePath));
  resetCardWorldSizes(project);
  migrateLegacyModifiers(project);
  return project;
}

ProjectDocumentIO::MigrationSnapshot ProjectDocumentIO::readMigrationSnapshot(const QString& bundlePath) {
  MigrationSnapshot snapshot{readProject(bundlePath), std::nullopt, false, false};
  if (const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundlePath)) {
    snapshot.cloudLinkage = listing->cloud;
  }
  for (const Asset& asset : snapshot.project.assets) {
    for (const std::optional<QUrl>* location : {&asset.url, &asset.thumbnailURL}) {
      if (*location && AssetLocation::storedForm(**location, bundlePath) != **location) {
        snapshot.needsPathMigration = true;
        break;
      }
    }
    if (snapshot.needsPathMigration) break;
  }
  if (snapshot.cloudLinkage && snapshot.cloudLinkage->baseRevisionID && !snapshot.project.baseRevisionID) {
    snapshot.needsBaseRevisionRepair = true;
    snapshot.project.baseRevisionID = snapshot.cloudLinkage->baseRevisionID;
  }
  return snapshot;
}

void ProjectDocumentIO::write(const Project& project, const QString& bundlePath,
                              const BundleFiles::SaveObserver& observer) {
  Project stored = relativizingAssetURLs(project, bundlePath);
  stored.schemaVersion = kWrittenSchemaVersion;
  // Encoding happens before anything on disk changes, so a value with no JSON form (a non-finite
  // number) fails the save and leaves the bundle as it was.
  const QByteArray document = projectEncoder(stored);
  BundleFiles::writeDocument(bundlePath, document, listingFor(project), observer);
}

void ProjectDocumentIO::writeNewBundle(const Project& project, const QString& bundlePath) {
  const QString destination = QDir::cleanPath(QDir(bundlePath).absolutePath());
  if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
    throw ProjectDocumentIOError(ProjectDocumentIOError::Code::destinationAlreadyExists);
  }
  const QFileInfo info(destination);
  const QString parent = info.absolutePath();
  AtomicFile::createFolders(parent);
  const QString staging = QDir(parent).filePath(
      QStringLiteral(".%1.%2.tmp").arg(info.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
  const auto removeStaging = [&]() { QDir(staging).removeRecursively(); };
  try {
    write(project, staging);
    // RENAME_NOREPLACE: a plain rename would silently replace an empty folder created meanwhile.
    if (::renameat2(AT_FDCWD, QFile::encodeName(staging).constData(), AT_FDCWD,
                    QFile::encodeName(destination).constData(), RENAME_NOREPLACE) != 0) {
      const int err = errno;
      if (err == EEXIST || err == ENOTEMPTY || QFileInfo::exists(destination)) {
        throw ProjectDocumentIOError(ProjectDocumentIOError::Code::destinationAlreadyExists);
      }
      throw FileError(FileError::kFileWriteUnknown,
                      QStringLiteral("Could not move the new project into place: errno %1").arg(err), err);
    }
    AtomicFile::syncFolder(parent);
  } catch (...) {
    removeStaging();
    throw;
  }
  removeStaging();
}

Project ProjectDocumentIO::relativizingAssetURLs(Project project, const QString& bundlePath) {
  transformLocations(project, [&](const QUrl& url) { return AssetLocation::storedForm(url, bundlePath); });
  return project;
}

Project ProjectDocumentIO::resolvingAssetURLs(Project project, const QString& bundlePath) {
  transformLocations(project, [&](const QUrl& url) { return AssetLocation::liveForm(url, bundlePath); });
  return project;
}

void ProjectDocumentIO::removeItemIfExists(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return;
  const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
  if (!removed) {
    throw FileError(FileError::kFileWriteUnknown, QStringLiteral("Could not remove %1").arg(path));
  }
}

}  // namespace vorn
