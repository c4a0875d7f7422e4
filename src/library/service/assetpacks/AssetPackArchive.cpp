#include "library/service/assetpacks/AssetPackBackground.h"
#include "library/service/assetpacks/AssetPackService.h"

#include "platform/Logging.h"
#include "platform/Sha256Hasher.h"
#include "storage/LibrarySnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace vorn {
namespace {

std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

[[noreturn]] void throwFileError(const QString& what, const QString& path, std::errc code) {
  throw std::filesystem::filesystem_error(what.toStdString(), fsPath(path), std::make_error_code(code));
}

// What extraction reports when the archive library gives no text, as the platform tool's callers know it.
const QString kUnknownFailure = QStringLiteral("unknown ditto failure");

[[noreturn]] void throwArchiveFailure(archive* reader, int status) {
  const char* text = archive_error_string(reader);
  QString message = text ? QString::fromUtf8(text) : QString();
  if (message.isEmpty()) message = kUnknownFailure;
  throw AssetPackError::extractionFailed(status, message);
}

[[noreturn]] void refuse(const QString& entry, const QString& reason) {
  throw AssetPackError::extractionFailed(ARCHIVE_FATAL, QStringLiteral("Refused entry \"%1\": %2").arg(entry, reason));
}

// An archive path that stays below the extraction folder: relative, without "." or ".." steps; the folder's own
// entry ("./" or "") reads as empty.
std::optional<QString> safeRelativePath(const QString& raw, QString* reason) {
  if (raw.startsWith(QLatin1Char('/')) || raw.startsWith(QLatin1Char('\\'))) {
    *reason = QStringLiteral("absolute path");
    return std::nullopt;
  }
  QStringList kept;
  for (const QString& step : raw.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
    if (step == QLatin1String("..")) {
      *reason = QStringLiteral("parent-folder step");
      return std::nullopt;
    }
    if (step == QLatin1String(".")) continue;
    kept.append(step);
  }
  if (!kept.isEmpty() && kept.first().size() == 2 && kept.first().at(1) == QLatin1Char(':')) {
    *reason = QStringLiteral("absolute path");
    return std::nullopt;
  }
  return kept.join(QLatin1Char('/'));
}

// Whether `path` lies inside `folder` (both clean, absolute).
bool isInside(const QString& path, const QString& folder) {
  return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// Refuses to write through a link: an earlier entry may have made one of the folders on the way a link.
void checkNoLinkOnTheWay(const QString& destination, const QString& relative, const QString& entry) {
  QString walked = destination;
  const QStringList steps = relative.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < steps.size(); ++i) {
    walked += QLatin1Char('/') + steps.at(i);
    std::error_code error;
    if (std::filesystem::is_symlink(fsPath(walked), error)) refuse(entry, QStringLiteral("path through a link"));
  }
}

// Where `path` leads once every link on it is followed, as far as the path exists; the rest is taken as written.
// Lexical cleaning alone is not enough: "S/.." is the folder above S only when S is no link.
QString resolvedPath(const QString& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(fsPath(path), error);
  if (error) return {};
  return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(resolved.string())));
}

// Whether the link at `link` (made, or about to be made, with target `pointed`) leads into `realDestination`.
bool leadsInside(const QString& link, const QString& pointed, const QString& realDestination) {
  if (pointed.isEmpty() || pointed.startsWith(QLatin1Char('/'))) return false;
  const QString resolved = resolvedPath(QFileInfo(link).path() + QLatin1Char('/') + pointed);
  return !resolved.isEmpty() && isInside(resolved, realDestination);
}

// Every link the extraction left, once all of them exist: a link made early may lead elsewhere once a later entry
// turned a folder on its way into a link.
void checkLinksResolveInside(const QString& destination, const QString& realDestination) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(fsPath(destination), error);
  if (error) return;
  for (const std::filesystem::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) throwFileError(QStringLiteral("Cannot list the extracted files"), destination, std::errc::io_error);
    if (!walk->is_symlink(error)) continue;
    const QString link = QFile::decodeName(QByteArray::fromStdString(walk->path().string()));
    const QString pointed =
        QFile::decodeName(QByteArray::fromStdString(std::filesystem::read_symlink(walk->path(), error).string()));
    if (error || !leadsInside(link, pointed, realDestination)) {
      refuse(link.mid(destination.size() + 1), QStringLiteral("link outside the folder"));
    }
  }
}

struct ArchiveReader {
  archive* handle = archive_read_new();
  ~ArchiveReader() { archive_read_free(handle); }
};

// What the entries of one archive have unpacked to so far, against the extraction's limits.
struct ExtractionBudget {
  AssetPackService::ExtractionLimits limits;
  qint64 entries = 0;
  qint64 bytes = 0;

  void countEntry(const QString& entry) {
    if (++entries > limits.maxEntries) {
      refuse(entry, QStringLiteral("the archive holds more than %1 entries").arg(limits.maxEntries));
    }
  }
  // `more` bytes on top of what the entries wrote so far (sparse gaps count: the file is that long).
  void countBytes(const QString& entry, qint64 more) {
    if (more > limits.maxTotalBytes - bytes) {
      if (limits.limitedByFreeSpace) {
        refuse(entry, QStringLiteral("the disk has too little free space to unpack the archive (room for %1 bytes "
                                     "while keeping %2 MiB free)")
                          .arg(limits.maxTotalBytes)
                          .arg(AssetPackService::kFreeSpaceReserve / (1024 * 1024)));
      }
      refuse(entry, QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes));
    }
    bytes += more;
  }
};

void writeEntryData(archive* reader, const QString& target, const QString& entry, ExtractionBudget& budget) {
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throwFileError(QStringLiteral("Cannot write %1: %2").arg(entry, file.errorString()), target,
                   std::errc::permission_denied);
  }
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  qint64 extent = 0;
  for (;;) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) throwArchiveFailure(reader, status);
    if (offset < 0 || size > static_cast<size_t>(std::numeric_limits<qint64>::max() - offset)) {
      refuse(entry, QStringLiteral("block beyond any file size"));
    }
    const qint64 blockEnd = offset + static_cast<qint64>(size);
    if (blockEnd > extent) {
      budget.countBytes(entry, blockEnd - extent);
      extent = blockEnd;
    }
    // Sparse entries hand blocks with gaps between them.
    if (file.pos() != offset && !file.seek(offset))
      throwFileError(QStringLiteral("Cannot seek"), target, std::errc::io_error);
    if (file.write(static_cast<const char*>(block), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
      throwFileError(QStringLiteral("Cannot write %1: %2").arg(entry, file.errorString()), target, std::errc::io_error);
    }
  }
  if (!file.flush()) throwFileError(QStringLiteral("Cannot write %1").arg(entry), target, std::errc::io_error);
}

}  // namespace

QString AssetPackService::sha256Hex(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throwFileError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()), path,
                   file.exists() ? std::errc::permission_denied : std::errc::no_such_file_or_directory);
  }
  Sha256Hasher hasher;
  QByteArray chunk(kDigestChunkBytes, Qt::Uninitialized);
  for (;;) {
    const qint64 read = file.read(chunk.data(), chunk.size());
    if (read < 0)
      throwFileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()), path, std::errc::io_error);
    if (read == 0) break;
    hasher.add(chunk.constData(), static_cast<std::size_t>(read));
  }
  return QString::fromLatin1(hasher.finish().toHex());
}

void AssetPackService::unzip(const QString& archivePath, const QString& destinationPath, ExtractionLimits limits) {
  if (!QDir().mkpath(destinationPath)) {
    throwFileError(QStringLiteral("Cannot create the extraction folder"), destinationPath,
                   std::errc::permission_denied);
  }
  const QString destination = QDir::cleanPath(QFileInfo(destinationPath).absoluteFilePath());
  // Links are judged by where they resolve, against the folder's own resolved path.
  const QString realDestination = resolvedPath(destination);
  if (realDestination.isEmpty()) {
    throwFileError(QStringLiteral("Cannot resolve the extraction folder"), destinationPath, std::errc::io_error);
  }
  ExtractionBudget budget{limits};
  ArchiveReader reader;
  archive_read_support_format_zip(reader.handle);
  const QByteArray encoded = QFile::encodeName(archivePath);
  int status = archive_read_open_filename(reader.handle, encoded.constData(), 64 * 1024);
  if (status != ARCHIVE_OK) throwArchiveFailure(reader.handle, status);
  for (;;) {
    archive_entry* entry = nullptr;
    status = archive_read_next_header(reader.handle, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) throwArchiveFailure(reader.handle, status);
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    const QString name = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(raw ? raw : "");
    budget.countEntry(name);
    QString reason;
    const std::optional<QString> relative = safeRelativePath(name, &reason);
    if (!relative) refuse(name, reason);
    if (relative->isEmpty()) continue;
    checkNoLinkOnTheWay(destination, *relative, name);
    const QString target = destination + QLatin1Char('/') + *relative;
    const QString parent = QFileInfo(target).path();
    if (!QDir().mkpath(parent))
      throwFileError(QStringLiteral("Cannot create a folder"), parent, std::errc::permission_denied);

    if (const char* hardlink = archive_entry_hardlink(entry)) {
      const std::optional<QString> linked = safeRelativePath(QString::fromUtf8(hardlink), &reason);
      if (!linked || linked->isEmpty()) refuse(name, QStringLiteral("link outside the folder"));
      checkNoLinkOnTheWay(destination, *linked, name);
      std::error_code error;
      // A hard link to a link is a second link with the same text read from another folder.
      if (std::filesystem::is_symlink(fsPath(destination + QLatin1Char('/') + *linked), error)) {
        refuse(name, QStringLiteral("hard link to a link"));
      }
      std::filesystem::remove(fsPath(target), error);
      std::filesystem::create_hard_link(fsPath(destination + QLatin1Char('/') + *linked), fsPath(target));
      continue;
    }
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        if (!QDir().mkpath(target))
          throwFileError(QStringLiteral("Cannot create a folder"), target, std::errc::permission_denied);
        break;
      case AE_IFREG:
        writeEntryData(reader.handle, target, name, budget);
        break;
      case AE_IFLNK: {
        const char* linkTarget = archive_entry_symlink_utf8(entry);
        const QString pointed = linkTarget ? QString::fromUtf8(linkTarget) : QString();
        if (pointed.isEmpty() || pointed.startsWith(QLatin1Char('/')) ||
            !isInside(QDir::cleanPath(QFileInfo(target).path() + QLatin1Char('/') + pointed), destination) ||
            !leadsInside(target, pointed, realDestination)) {
          refuse(name, QStringLiteral("link outside the folder"));
        }
        std::error_code error;
        std::filesystem::remove(fsPath(target), error);
        std::filesystem::create_symlink(fsPath(pointed), fsPath(target));
        break;
      }
      default:
        // Devices, pipes and sockets have no place in a media pack.
        break;
    }
  }
  checkLinksResolveInside(destination, realDestination);
}

qint64 AssetPackService::extractedBytesLimit(qint64 zipBytes, std::optional<qint64> freeBytes) {
  // Twice the archive and a little more: media barely shrink in a zip, so a pack that unpacks to more is no pack.
  qint64 limit = zipBytes <= 0 || zipBytes > kMaxExtractedBytes / 2
                     ? kMaxExtractedBytes
                     : std::min(kMaxExtractedBytes, zipBytes * 2 + 64 * 1024 * 1024);
  // Nor more than the disk holds: a pack that would fill it stops first, with room left for everything else.
  if (freeBytes) limit = std::min(limit, std::max<qint64>(*freeBytes - kFreeSpaceReserve, 0));
  return limit;
}

QCoro::Task<void> AssetPackService::unzipInBackground(QString archive, QString destination, ExtractionLimits limits) {
  QFuture<void> work =
      asset_pack_detail::inBackground<void>([archive, destination, limits] { unzip(archive, destination, limits); });
  co_await work;
}

QCoro::Task<QList<LibraryItem>> AssetPackService::makeLibraryItems(AssetPackManifest manifest, QString extractedAt,
                                                                   std::shared_ptr<QList<LibraryItem>> copied) {
  const QString folder = QDir::cleanPath(QFileInfo(extractedAt).absoluteFilePath());
  const QString realFolder = QFileInfo(folder).canonicalFilePath();
  QList<LibraryItem> items;
  for (const AssetPackManifest::Asset& asset : manifest.assets) {
    std::optional<LibraryItem::Kind> kind;
    if (asset.type == QLatin1String("sfx") || asset.type == QLatin1String("voice")) {
      kind = LibraryItem::Kind::audio;
    } else if (asset.type == QLatin1String("music")) {
      kind = LibraryItem::Kind::music;
    } else if (asset.type == QLatin1String("video")) {
      kind = LibraryItem::Kind::video;
    }
    if (!kind) {
      qCDebug(logLibrary).noquote() << QStringLiteral("Skipping unsupported asset type %1").arg(asset.type);
      continue;
    }
    const QUuid id = QUuid::fromString(asset.id);
    const bool isNil = asset.id == QLatin1String("00000000-0000-0000-0000-000000000000");
    if (asset.id.size() != 36 || (id.isNull() && !isNil)) {
      qCCritical(logLibrary).noquote() << QStringLiteral("Asset id is not a UUID: %1").arg(asset.id);
      continue;
    }
    // A path that leaves the folder, lexically or through a link, counts as missing.
    const QString source = QDir::cleanPath(folder + QLatin1Char('/') + asset.file);
    const QString realSource = QFileInfo(source).canonicalFilePath();
    if (!isInside(source, folder) || realSource.isEmpty() || realFolder.isEmpty() ||
        !isInside(realSource, realFolder)) {
      qCCritical(logLibrary).noquote() << QStringLiteral("Manifest asset file missing in zip: %1").arg(asset.file);
      continue;
    }
    QFuture<QUrl> copying = asset_pack_detail::inBackground<QUrl>(
        [realSource, id] { return LibrarySnapshot::importMedia(QUrl::fromLocalFile(realSource), id, true); });
    const QUrl copy = co_await copying;
    LibraryItem item;
    item.id = id;
    item.kind = *kind;
    item.name = asset.name;
    item.url = copy;
    if (asset.metadata) {
      item.duration = asset.metadata->durationSec;
      item.width = asset.metadata->width;
      item.height = asset.metadata->height;
    }
    item.fileSize = asset.sizeBytes;
    item.addedAt = QDateTime::currentDateTimeUtc();
    item.origin = LibraryItem::Origin::vornPreset;
    item.category = asset.category;
    if (copied) copied->append(item);
    items.append(item);
  }
  if (items.isEmpty()) throw AssetPackError::noSupportedAssets();
  co_return items;
}

}  // namespace vorn
