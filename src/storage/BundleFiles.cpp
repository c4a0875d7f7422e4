#include "storage/BundleFiles.h"

#include "storage/StorageError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace vorn {

QString BundleFiles::filePath(const QString& bundlePath, const char* name) {
  return QDir(bundlePath).filePath(QString::fromLatin1(name));
}

QString BundleFiles::temporaryName(const QString& fileName) {
  return QStringLiteral(".%1.%2.tmp").arg(fileName, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void BundleFiles::writeDocument(const QString& bundlePath, const QByteArray& document, ProjectListingMetadata listing,
                                const SaveObserver& observer) {
  const std::optional<ProjectListingMetadata> oldListing = readListing(bundlePath);
  AtomicFile::createFolders(bundlePath);
  AtomicFile::createFolders(filePath(bundlePath, kAssetsFolderName));

  const QString projectName = QString::fromLatin1(kProjectFileName);
  AtomicFile::write(bundlePath, projectName, temporaryName(projectName), document, [&](AtomicFile::Step step) {
    if (observer) observer(SaveProgress{Step::documentStep, step});
  });

  listing.cloud = oldListing ? oldListing->cloud : std::nullopt;
  listing.shaCache = oldListing ? oldListing->shaCache : std::nullopt;
  try {
    writeListing(bundlePath, listing);
  } catch (const std::exception&) {
    // The document is saved; the listing is rebuilt from it by the next save or by the project list.
  }
  if (observer) observer(SaveProgress{Step::listingWritten, AtomicFile::Step::folderSynced});
}

QByteArray BundleFiles::readDocument(const QString& bundlePath) {
  const QFileInfo bundle(bundlePath);
  if (!bundle.isDir() || !bundle.isReadable()) {
    throw FileError(FileError::kFileReadNoSuchFile,
                    QStringLiteral("The project bundle %1 could not be read.").arg(bundle.fileName()));
  }
  const QString path = filePath(bundlePath, kProjectFileName);
  const QFileInfo info(path);
  QFile file(path);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    throw FileError(FileError::kFileReadCorruptFile,
                    QStringLiteral("The file \u201Cproject.json\u201D couldn\u2019t be opened because it isn\u2019t in "
                                   "the correct format."));
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw FileError(FileError::kFileReadCorruptFile,
                    QStringLiteral("The file \u201Cproject.json\u201D couldn\u2019t be opened because it isn\u2019t in "
                                   "the correct format."));
  }
  return bytes;
}

void BundleFiles::writeListing(const QString& bundlePath, const ProjectListingMetadata& listing) {
  const QString name = QString::fromLatin1(kMetadataFileName);
  AtomicFile::write(bundlePath, name, temporaryName(name), ProjectListingMetadata::encode(listing));
}

std::optional<ProjectListingMetadata> BundleFiles::readListing(const QString& bundlePath) {
  return ProjectListingMetadata::readIfValid(filePath(bundlePath, kMetadataFileName));
}

}  // namespace vorn
