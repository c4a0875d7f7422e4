#include "storage/BundleFiles.h"

#include "platform/ByteCountText.h"
#include "platform/RegularFile.h"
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

bool BundleFiles::assetsFolderIsBlocked(const QString& bundlePath) {
  const QFileInfo assets(filePath(bundlePath, kAssetsFolderName));
  return (assets.exists() || assets.isSymLink()) && !assets.isDir();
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
  // The document needs no assets folder: where a file stands in its place (a sync conflict, an unzip gone wrong),
  // the document is saved all the same, and media go uncopied until the person moves that file away.
  if (!assetsFolderIsBlocked(bundlePath)) AtomicFile::createFolders(filePath(bundlePath, kAssetsFolderName));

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

namespace {

// The whole of the opened regular file `fd` of `size` bytes, read in a few parts side by side. None when a read
// failed or the file's length changed meanwhile.
std::optional<QByteArray> readPartsSideBySide(int fd, qint64 size) {
  // One byte more than the file holds shows whether it grew since.
  const qsizetype capacity = static_cast<qsizetype>(size) + 1;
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
  qsizetype read = 0;
  bool whole = true;
  for (qsizetype part = 0; part < parts && whole; ++part) {
    const qsizetype length = capacity * (part + 1) / parts - capacity * part / parts;
    const qsizetype got = gotten[static_cast<std::size_t>(part)];
    if (got < 0) whole = false;
    read += std::max<qsizetype>(got, 0);
    if (got != length && part + 1 < parts) whole = false;
  }
  if (!whole || read != capacity - 1) return std::nullopt;
  bytes.truncate(read);
  return bytes;
}

}  // namespace

BundleFiles::FileRead BundleFiles::openFile(QFile& file, qint64 maxBytes, int* error) {
  if (error) *error = 0;
  switch (openRegularFile(file, error)) {
    case RegularFileOpen::absent:
      return FileRead::absent;
    case RegularFileOpen::notRegular:
      // A folder holds no such file; a pipe, a socket or a device is something else in its place.
      return QFileInfo(file.fileName()).isDir() ? FileRead::absent : FileRead::notRegular;
    case RegularFileOpen::failed:
      return FileRead::unreadable;
    case RegularFileOpen::opened:
      break;
  }
  if (file.size() > maxBytes) {
    file.close();
    return FileRead::tooLarge;
  }
  return FileRead::read;
}

BundleFiles::ReadFile BundleFiles::readFile(const QString& path, qint64 maxBytes) {
  ReadFile read;
  QFile file(path);
  read.outcome = openFile(file, maxBytes, &read.error);
  if (read.outcome != FileRead::read) return read;
  const qint64 size = file.size();
  if (std::optional<QByteArray> bytes = readPartsSideBySide(file.handle(), size)) {
    read.bytes = std::move(*bytes);
    return read;
  }
  // It changed while it was read in parts: read as a whole again at the length it has now, within the bound (a
  // QFile read is given no more than that, since it makes room for as much as it is asked for).
  const qint64 now = file.size();
  if (now > maxBytes) {
    read.outcome = FileRead::tooLarge;
    return read;
  }
  read.bytes = file.seek(0) ? file.read(now) : QByteArray();
  if (file.error() != QFileDevice::NoError || read.bytes.size() != now) {
    read.outcome = FileRead::unreadable;
    read.error = EIO;
    read.bytes.clear();
  }
  return read;
}

QString BundleFiles::readFailureReason(const QString& path, const ReadFile& read, qint64 maxBytes) {
  switch (read.outcome) {
    case FileRead::read:
      return {};
    case FileRead::absent:
      return QStringLiteral("there is no such file");
    case FileRead::notRegular: {
      struct stat info {};
      const bool known = ::stat(QFile::encodeName(path).constData(), &info) == 0;
      const QString what = !known                   ? QStringLiteral("it isn\u2019t a regular file")
                           : S_ISFIFO(info.st_mode) ? QStringLiteral("it is a named pipe, not a regular file")
                           : S_ISSOCK(info.st_mode) ? QStringLiteral("it is a socket, not a regular file")
                                                    : QStringLiteral("it is a device, not a regular file");
      return what;
    }
    case FileRead::tooLarge:
      return QStringLiteral("it is larger than %1, more than such a file ever holds").arg(byteCountText(maxBytes));
    case FileRead::unreadable:
      return read.error != 0 ? QStringLiteral("it can\u2019t be read (%1)").arg(systemErrorText(read.error))
                             : QStringLiteral("it can\u2019t be read");
  }
  return {};
}

QByteArray BundleFiles::readDocument(const QString& bundlePath) {
  const QFileInfo bundle(bundlePath);
  if (!bundle.isDir() || !bundle.isReadable()) {
    throw FileError(FileError::kFileReadNoSuchFile,
                    QStringLiteral("The project bundle %1 could not be read.").arg(bundle.fileName()));
  }
  const QString path = filePath(bundlePath, kProjectFileName);
  ReadFile read = readFile(path, kMaxDocumentBytes);
  if (read.outcome != FileRead::read) {
    throw FileError(FileError::kFileReadCorruptFile,
                    QStringLiteral("The file \u201Cproject.json\u201D couldn\u2019t be opened because %1.")
                        .arg(readFailureReason(path, read, kMaxDocumentBytes)),
                    read.error);
  }
  return std::move(read.bytes);
}

std::optional<QByteArray> BundleFiles::readSideBySide(const QString& path) {
  ReadFile read = readFile(path, kMaxDocumentBytes);
  if (read.outcome != FileRead::read) return std::nullopt;
  return std::move(read.bytes);
}

void BundleFiles::writeListing(const QString& bundlePath, const ProjectListingMetadata& listing) {
  const QString name = QString::fromLatin1(kMetadataFileName);
  AtomicFile::write(bundlePath, name, temporaryName(name), ProjectListingMetadata::encode(listing));
}

std::optional<ProjectListingMetadata> BundleFiles::readListing(const QString& bundlePath) {
  return ProjectListingMetadata::readIfValid(filePath(bundlePath, kMetadataFileName));
}

}  // namespace vorn
