#include "storage/BundleFiles.h"

#include "storage/StorageError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vorn {

QString BundleFiles::filePath(const QString& bundlePath, const char* name) {
  return QDir(bundlePath).filePath(QString::fromLatin1(name));
}

QString BundleFiles::temporaryName(const QString& fileName) {
  return QStringLiteral(".%1.%2.tmp").arg(fileName, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

bool BundleFiles::isTemporaryName(const QString& entryName, QString* target) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\.(.+)\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"));
  const QRegularExpressionMatch match = pattern.match(entryName);
  if (!match.hasMatch()) return false;
  if (target) *target = match.captured(1);
  return true;
}

QStringList BundleFiles::temporaries(const QString& bundlePath) {
  QStringList found;
  QStringList folders{bundlePath};
  const QFileInfo assets(filePath(bundlePath, kAssetsFolderName));
  // Through a linked assets folder we would reach files that are not the bundle's.
  if (assets.isDir() && !assets.isSymLink()) folders.append(assets.filePath());
  for (const QString& folder : folders) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
      if (entry.isSymLink() || !entry.isFile() || !isTemporaryName(entry.fileName())) continue;
      found.append(entry.filePath());
    }
  }
  return found;
}

namespace {
// Taken when the program starts, before any write of this run.
const QDateTime kBundleFilesProcessStart = QDateTime::currentDateTimeUtc();
}  // namespace

const QDateTime& BundleFiles::processStartedAt() { return kBundleFilesProcessStart; }

void BundleFiles::removeStaleTemporaries(const QString& bundlePath, const QDateTime& now) {
  const QDateTime untouchedSince = now.addSecs(-std::chrono::seconds(kUnlockedTemporaryGrace).count());
  const QString bundleFolder = QFileInfo(bundlePath).canonicalFilePath();
  for (const QString& path : temporaries(bundlePath)) {
    const QFileInfo info(path);
    QString target;
    isTemporaryName(info.fileName(), &target);
    const bool lockedWriter =
        target == QLatin1String(kProjectFileName) && QFileInfo(info.absolutePath()).canonicalFilePath() == bundleFolder;
    // A temporary last written before this run began is no write of this run: one of a run that was killed (a
    // save stopped half-way), which reopening the bundle clears at once instead of after the grace.
    const QDateTime modified = info.lastModified().toUTC();
    if (lockedWriter || modified < untouchedSince || modified < processStartedAt()) QFile::remove(path);
  }
}

void BundleFiles::writeDocument(const QString& bundlePath, const QByteArray& document, ProjectListingMetadata listing,
                                const SaveObserver& observer) {
  writeDocument(bundlePath, QList<QByteArrayView>{QByteArrayView(document)}, std::move(listing), observer);
}

void BundleFiles::writeDocument(const QString& bundlePath, const QList<QByteArrayView>& document,
                                ProjectListingMetadata listing, const SaveObserver& observer) {
  writeDocumentThrough(
      bundlePath,
      [&](const QString& name, const AtomicFile::StepObserver& steps) {
        AtomicFile::write(bundlePath, name, temporaryName(name), document, steps, AtomicFile::FolderSync::byCaller);
      },
      std::move(listing), observer);
}

void BundleFiles::writeDocument(const QString& bundlePath, AtomicFile::PartSource& document,
                                ProjectListingMetadata listing, const SaveObserver& observer) {
  writeDocumentThrough(
      bundlePath,
      [&](const QString& name, const AtomicFile::StepObserver& steps) {
        AtomicFile::write(bundlePath, name, temporaryName(name), document, steps, AtomicFile::FolderSync::byCaller);
      },
      std::move(listing), observer);
}

void BundleFiles::writeDocumentThrough(
    const QString& bundlePath, const std::function<void(const QString&, const AtomicFile::StepObserver&)>& write,
    ProjectListingMetadata listing, const SaveObserver& observer) {
  const std::optional<ProjectListingMetadata> oldListing = readListing(bundlePath);
  AtomicFile::createFolders(bundlePath);
  AtomicFile::createFolders(filePath(bundlePath, kAssetsFolderName));

  // Both files are in the bundle's folder: the listing's folder sync makes the document's rename durable too, so the
  // folder is synced once, after both renames. A power cut before that sync can keep the old document with either
  // listing, which reading repairs as it repairs a save stopped between the two.
  write(QString::fromLatin1(kProjectFileName), [&](AtomicFile::Step step) {
    if (observer) observer(SaveProgress{Step::documentStep, step});
  });

  listing.cloud = oldListing ? oldListing->cloud : std::nullopt;
  listing.shaCache = oldListing ? oldListing->shaCache : std::nullopt;
  bool folderSynced = false;
  try {
    const QString listingName = QString::fromLatin1(kMetadataFileName);
    AtomicFile::write(bundlePath, listingName, temporaryName(listingName), ProjectListingMetadata::encode(listing),
                      [&](AtomicFile::Step step) {
                        if (step == AtomicFile::Step::folderSynced) folderSynced = true;
                        if (observer) observer(SaveProgress{Step::listingStep, step});
                      });
  } catch (const std::exception&) {
    // The document is saved; the listing is rebuilt from it by the next save or by the project list.
  }
  if (!folderSynced) AtomicFile::syncFolder(bundlePath);
  if (observer) observer(SaveProgress{Step::documentStep, AtomicFile::Step::folderSynced});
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
  if (!info.isFile()) {
    // Absent, or something other than a file in its place: either way the bundle has no document.
    throw FileError(FileError::kFileReadCorruptFile,
                    QStringLiteral("The file \u201Cproject.json\u201D couldn\u2019t be opened because there is no "
                                   "such file."));
  }
  // Read as a whole again when it changed while it was read in parts.
  if (std::optional<QByteArray> bytes = readSideBySide(path)) return std::move(*bytes);
  if (!file.open(QIODevice::ReadOnly)) {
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

std::optional<QByteArray> BundleFiles::readSideBySide(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<QByteArray> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One byte more than the file holds shows whether it grew since.
    const qsizetype capacity = static_cast<qsizetype>(info.st_size) + 1;
    QByteArray bytes(capacity, Qt::Uninitialized);
    constexpr qsizetype kPartMinimum = 4 * 1024 * 1024;
    const qsizetype parts = std::clamp<qsizetype>(capacity / kPartMinimum, 1, 4);
    // How many bytes each part read, or -1 when its read failed.
    std::vector<qsizetype> gotten(static_cast<std::size_t>(parts), 0);
    const auto readPart = [&](qsizetype part) {
      const qsizetype from = capacity * part / parts;
      const qsizetype to = capacity * (part + 1) / parts;
      qsizetype at = from;
      while (at < to) {
        const ssize_t n = ::pread(fd, bytes.data() + at, static_cast<std::size_t>(to - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          gotten[static_cast<std::size_t>(part)] = -1;
          return;
        }
        if (n == 0) break;
        at += n;
      }
      gotten[static_cast<std::size_t>(part)] = at - from;
    };
    {
      std::vector<std::future<void>> others;
      for (qsizetype part = 1; part < parts; ++part) {
        // A part whose thread cannot be started is read on this one.
        try {
          others.push_back(std::async(std::launch::async, readPart, part));
        } catch (const std::system_error&) {
          readPart(part);
        }
      }
      readPart(0);
    }
    // The file as it was: every part whole up to the end of the file, and nothing after it.
    qsizetype size = 0;
    bool whole = true;
    for (qsizetype part = 0; part < parts && whole; ++part) {
      const qsizetype length = capacity * (part + 1) / parts - capacity * part / parts;
      const qsizetype got = gotten[static_cast<std::size_t>(part)];
      if (got < 0) whole = false;
      size += std::max<qsizetype>(got, 0);
      if (got != length && part + 1 < parts) whole = false;
    }
    if (whole && size == capacity - 1) {
      bytes.truncate(size);
      text = std::move(bytes);
    }
  }
  ::close(fd);
  return text;
}

void BundleFiles::writeListing(const QString& bundlePath, const ProjectListingMetadata& listing) {
  const QString name = QString::fromLatin1(kMetadataFileName);
  AtomicFile::write(bundlePath, name, temporaryName(name), ProjectListingMetadata::encode(listing));
}

std::optional<ProjectListingMetadata> BundleFiles::readListing(const QString& bundlePath) {
  return ProjectListingMetadata::readIfValid(filePath(bundlePath, kMetadataFileName));
}

}  // namespace vorn
