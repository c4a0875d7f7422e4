/*
 * Reads, merges and rewrites the library's JSON file, and brings media files into the folder
 * beside it. load and update both pass through loadLocked, which clears leftover temporaries,
 * decodes the file or sets it aside, and adds starter media; update then applies the caller's
 * change and writes before letting go of the lock. The helpers do not take the lock themselves,
 * because a second acquisition on the same thread would wait for the first without end.
 * importMedia touches neither the lock nor library.json, so recording the imported item is a
 * separate step.
 */
#include "storage/LibrarySnapshot.h"

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/image/PictureReader.h"
#include "storage/AtomicFile.h"
#include "storage/BundleFiles.h"
#include "storage/LibraryLock.h"
#include "storage/StorageError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vorn {

namespace {

const QString kFileName = QStringLiteral("library.json");

QString mediaFolder() { return QDir(LibrarySnapshot::rootURL()).filePath(QStringLiteral("media")); }

// Gives the kind a starter file is listed as, none for a file that is no known medium.
// "/x/VornSound/Music/Intro.MP3" is lower-cased and split, one component equals "music", so it is
// music; a folder "Music Loops" does not match and leaves the file audio.
std::optional<LibraryItem::Kind> starterKind(const QFileInfo& file) {
  static const QSet<QString> audio = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                      QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff"),
                                      QStringLiteral("flac")};
  static const QSet<QString> video = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
  const QString extension = file.suffix().toLower();
  if (audio.contains(extension)) {
    const QStringList components = file.absoluteFilePath().toLower().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components.contains(QStringLiteral("music")) ? LibraryItem::Kind::music : LibraryItem::Kind::audio;
  }
  // Every picture the picture reader reads by its name, cameras' raw files, HEIF and AVIF among them.
  if (PictureReader::hasPictureName(file.fileName())) return LibraryItem::Kind::image;
  if (video.contains(extension)) return LibraryItem::Kind::video;
  return std::nullopt;
}

std::mutex& observerMutex() {
  static std::mutex mutex;
  return mutex;
}

LibrarySnapshot::UnreadableFileObserver& unreadableFileObserver() {
  static LibrarySnapshot::UnreadableFileObserver observer;
  return observer;
}

// Copies the observer under the mutex and calls the copy after releasing it, so an observer that
// itself calls setUnreadableFileObserver does not lock the mutex twice.
void tellUnreadable(const QString& keptAt) {
  LibrarySnapshot::UnreadableFileObserver observer;
  {
    std::lock_guard guard(observerMutex());
    observer = unreadableFileObserver();
  }
  if (observer) observer(keptAt);
}

// Every writer of library.json holds the lock, so with it held no temporary of the file is in use: those
// present were left by writes that were killed.
void removeLibraryTemporaries(const QString& root) {
  const QFileInfoList entries =
      QDir(root).entryInfoList({QStringLiteral(".library.json.*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    QString target;
    // The wildcard alone is too loose: a file goes only when its name parses as a temporary whose
    // target is library.json, and links are left alone.
    if (entry.isSymLink() || !BundleFiles::isTemporaryName(entry.fileName(), &target)) continue;
    if (target == kFileName) QFile::remove(entry.absoluteFilePath());
  }
}

// Moves an undecodable library file out of the way so that the next save cannot destroy what the user
// may still recover from it. Gives the path it was moved to, none when it could not be moved.
std::optional<QString> setAside(const QString& path) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  QString target =
      QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("library.unreadable-%1.json").arg(stamp));
  // Files set aside within one second share the stamp S, so the second becomes
  // library.unreadable-S-2.json and the third library.unreadable-S-3.json.
  for (int n = 2; QFileInfo::exists(target); ++n) {
    target = QDir(QFileInfo(path).absolutePath())
                 .filePath(QStringLiteral("library.unreadable-%1-%2.json").arg(stamp).arg(n));
  }
  if (!QFile::rename(path, target)) {
    logNonFatal(logLibrary(), QStringLiteral("Could not set the unreadable library.json aside"), target);
    return std::nullopt;
  }
  return target;
}

// The body of load, with the lock held. `keptAt` gets where an unreadable file went.
LibrarySnapshot loadLocked(const QString& starterFolder, std::optional<QString>& keptAt) {
  const QString root = LibrarySnapshot::rootURL();
  removeLibraryTemporaries(root);
  const QString path = QDir(root).filePath(kFileName);
  if (!QFileInfo::exists(path)) {
    LibrarySnapshot empty;
    LibrarySnapshot::writeFile(empty);
    return LibrarySnapshot::seedBundledMedia(empty, starterFolder);
  }
  QFile file(path);
  // A file that is there but cannot be opened is an error, not an empty library: update would
  // otherwise go on to write over it.
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileError(FileError::kFileReadUnknown, QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  file.close();
  LibrarySnapshot snapshot;
  try {
    snapshot = decodeJsonText<LibrarySnapshot>(bytes);
  } catch (const JsonCodingError& error) {
    logNonFatal(logLibrary(), QStringLiteral("library.json decode failed; treating as empty"), error.message());
    keptAt = setAside(path);
    return LibrarySnapshot();
  }
  return LibrarySnapshot::seedBundledMedia(std::move(snapshot), starterFolder);
}

// Copies the regular file at `source` to `target`, which must not exist yet; a failure leaves no part of it there
// and is thrown with the system's error number of the step that failed, reading or writing.
void copyFileInto(const QString& source, const QString& target) {
  QFile input(source);
  int openError = 0;
  switch (openRegularFile(input, &openError)) {
    case RegularFileOpen::opened:
      break;
    case RegularFileOpen::absent:
      throw FileError(FileError::kFileReadNoSuchFile, QStringLiteral("no file"), ENOENT);
    case RegularFileOpen::notRegular:
      throw FileError(FileError::kFileReadUnknown, QStringLiteral("not a regular file"));
    case RegularFileOpen::failed:
      throw FileError(FileError::kFileReadUnknown, QStringLiteral("open failed"), openError);
  }
  const QByteArray targetName = QFile::encodeName(target);
  // O_EXCL makes the create fail when the name is taken, so the unlinks below are aimed at a file
  // this call made.
  const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    const int err = errno;
    throw FileError(FileError::kFileWriteUnknown, QStringLiteral("create failed"), err);
  }
  // Always throws, so the loops below never go on after it. The error number comes in as an
  // argument, read from errno before close and unlink can change it.
  const auto fail = [&](int code, int err) {
    ::close(out);
    ::unlink(targetName.constData());
    throw FileError(code, code == FileError::kFileReadUnknown ? QStringLiteral("read failed")
                                                              : QStringLiteral("write failed"),
                    err);
  };
  constexpr qint64 kBlock = 1 << 20;
  std::vector<char> block(kBlock);
  const int in = input.handle();
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(FileError::kFileReadUnknown, errno);
    }
    if (got == 0) break;
    // write may take fewer bytes than asked: of 1048576 read, a first put of 1000000 leaves 48576,
    // and the next call starts at byte 1000000 of the block.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(out, block.data() + written, static_cast<size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR) continue;
        fail(FileError::kFileWriteUnknown, errno);
      }
      written += put;
    }
  }
  // A file system that writes late (over the network) tells of a full disk only at the close.
  if (::close(out) != 0) {
    const int err = errno;
    ::unlink(targetName.constData());
    throw FileError(FileError::kFileWriteUnknown, QStringLiteral("write failed"), err);
  }
}

}  // namespace

// A library of thousands of items is read and written on several threads.
constexpr qsizetype kItemsPerThread = 1000;

LibrarySnapshot LibrarySnapshot::fromJson(const JsonObjectReader& reader) {
  LibrarySnapshot snapshot;
  // A file without this member counts as version 1, and missing items or favourites give empty
  // lists, so an empty object decodes to an empty library.
  snapshot.schemaVersion = reader.getOr<qint64>("schemaVersion", 1);
  if (const std::optional<JsonReader> items = reader.optional("items")) {
    snapshot.items = items->readListSideBySide<LibraryItem>(kItemsPerThread);
  }
  snapshot.favoriteIDs = reader.getOr<QList<QUuid>>("favoriteIDs", {});
  return snapshot;
}

void LibrarySnapshot::toJson(JsonObjectWriter& writer) const {
  writer.put("schemaVersion", schemaVersion);
  writer.putListSideBySide("items", items, kItemsPerThread);
  writer.put("favoriteIDs", favoriteIDs);
}

QString LibrarySnapshot::rootURL() {
  const QString override = qEnvironmentVariable("VORN_LIBRARY_ROOT_FOR_TESTS");
  if (!override.trimmed().isEmpty()) return QDir(override).filePath(QStringLiteral("Library"));
  const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!support.isEmpty()) {
    const QString folder = QDir(support).filePath(QStringLiteral("Vorn Studio"));
    // Only the parent folder is made here; "Library" itself is left to the callers that need it.
    // If the parent cannot be made, the library falls back to the temporary folder and the log
    // tells of it.
    if (QDir().mkpath(folder)) return QDir(folder).filePath(QStringLiteral("Library"));
  }
  logNonFatal(logLibrary(), QStringLiteral("Could not resolve Application Support URL for Library"),
              QStringLiteral("no writable data folder"));
  return QDir(QDir::tempPath()).filePath(QStringLiteral("Vorn Studio/Library"));
}

QString LibrarySnapshot::thumbnailURL(const QUuid& id, const QString& fileExtension) {
  return QDir(rootURL()).filePath(QStringLiteral("thumbnails/%1.%2").arg(uuidText(id), fileExtension));
}

QString LibrarySnapshot::starterFolder() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/vorn-studio/VornSound"));
}

void LibrarySnapshot::ensureDirectories() {
  const QString root = rootURL();
  AtomicFile::createFolders(root);
  AtomicFile::createFolders(QDir(root).filePath(QStringLiteral("media")));
  AtomicFile::createFolders(QDir(root).filePath(QStringLiteral("thumbnails")));
}

void LibrarySnapshot::writeFile(const LibrarySnapshot& snapshot) {
  const QByteArray bytes = encodeJsonText(snapshot, /*indented=*/true);
  const QString root = rootURL();
  AtomicFile::createFolders(root);
  AtomicFile::write(root, kFileName, BundleFiles::temporaryName(kFileName), bytes);
}

LibrarySnapshot LibrarySnapshot::load() { return load(starterFolder()); }

LibrarySnapshot LibrarySnapshot::load(const QString& starterFolder) {
  ensureDirectories();
  std::optional<QString> keptAt;
  LibrarySnapshot snapshot;
  {
    // The inner scope ends the lock before the observer runs: an observer that loads or saves the
    // library would otherwise wait on the lock its own thread holds.
    const std::unique_ptr<LibraryLock> lock = LibraryLock::acquire(rootURL());
    snapshot = loadLocked(starterFolder, keptAt);
  }
  if (keptAt) tellUnreadable(*keptAt);
  return snapshot;
}

void LibrarySnapshot::save(const LibrarySnapshot& snapshot) {
  ensureDirectories();
  const std::unique_ptr<LibraryLock> lock = LibraryLock::acquire(rootURL());
  writeFile(snapshot);
}

LibrarySnapshot LibrarySnapshot::update(const std::function<void(LibrarySnapshot&)>& change) {
  return update(starterFolder(), change);
}

LibrarySnapshot LibrarySnapshot::update(const QString& starterFolder,
                                        const std::function<void(LibrarySnapshot&)>& change) {
  ensureDirectories();
  std::optional<QString> keptAt;
  LibrarySnapshot snapshot;
  {
    // The lock spans read, change and write. `change` runs inside it and must not call load, save,
    // update or setAsideStoredFile: each opens a descriptor of its own and would wait for this one
    // forever.
    const std::unique_ptr<LibraryLock> lock = LibraryLock::acquire(rootURL());
    snapshot = loadLocked(starterFolder, keptAt);
    // The unreadable file is already set aside, so writing the changed empty library destroys nothing.
    change(snapshot);
    // When `change` throws, this write is skipped, though loadLocked may already have written a
    // first library or newly added starter media.
    writeFile(snapshot);
  }
  if (keptAt) tellUnreadable(*keptAt);
  return snapshot;
}

// Merges three versions item by item. Take `before` as A, B, C, `after` as A2, C, D and `stored`
// as A, B, C2, E, where A2 and C2 are altered under the same ids. A2 differs from A and D is new,
// so both come from `after`; C is unchanged, so the stored C2 is used; B is gone from `after`, so
// it is dropped; E is in neither, so it is kept. The result is A2, C2, D, E.
void LibrarySnapshot::applyChange(const LibrarySnapshot& before, const LibrarySnapshot& after,
                                  LibrarySnapshot& stored) {
  QHash<QUuid, const LibraryItem*> earlier;
  for (const LibraryItem& item : before.items) earlier.insert(item.id, &item);
  // The maps point into before.items and stored.items, so `stored` must stay untouched until the
  // merged lists are complete; it is assigned only at the end.
  QHash<QUuid, const LibraryItem*> onDisk;
  for (const LibraryItem& item : stored.items) onDisk.insert(item.id, &item);
  QSet<QUuid> known;
  QList<LibraryItem> items;
  items.reserve(std::max(after.items.size(), stored.items.size()));
  for (const LibraryItem& item : after.items) {
    known.insert(item.id);
    const LibraryItem* was = earlier.value(item.id);
    if (!was || !(*was == item)) {
      items.append(item);
    } else if (const LibraryItem* kept = onDisk.value(item.id)) {
      // The caller did not alter this item, so the stored copy wins; when the stored list no
      // longer has it, another writer removed it and it stays gone.
      items.append(*kept);
    }
  }
  for (const LibraryItem& item : stored.items) {
    if (!known.contains(item.id) && !earlier.contains(item.id)) items.append(item);
  }

  // Favourites start from the stored order. With 1, 2 before, 2, 3 after and 1, 2, 4 stored, the
  // first loop drops 1 and keeps 2 and 4, and the second appends 3, giving 2, 4, 3. `kept` also
  // lets a repeated id through only once.
  const QSet<QUuid> favouritesBefore(before.favoriteIDs.begin(), before.favoriteIDs.end());
  const QSet<QUuid> favouritesAfter(after.favoriteIDs.begin(), after.favoriteIDs.end());
  QList<QUuid> favourites;
  QSet<QUuid> kept;
  for (const QUuid& id : stored.favoriteIDs) {
    if (favouritesBefore.contains(id) && !favouritesAfter.contains(id)) continue;
    if (!kept.contains(id)) favourites.append(id);
    kept.insert(id);
  }
  for (const QUuid& id : after.favoriteIDs) {
    // A favourite held both before and after but missing from the stored list was removed by
    // another writer, so it is not put back.
    if (favouritesBefore.contains(id) || kept.contains(id)) continue;
    favourites.append(id);
    kept.insert(id);
  }

  stored.schemaVersion = after.schemaVersion;
  stored.items = std::move(items);
  stored.favoriteIDs = std::move(favourites);
}

std::optional<QString> LibrarySnapshot::setAsideStoredFile() {
  std::optional<QString> keptAt;
  {
    const std::unique_ptr<LibraryLock> lock = LibraryLock::acquire(rootURL());
    const QString path = QDir(rootURL()).filePath(kFileName);
    if (!QFileInfo::exists(path)) return std::nullopt;
    keptAt = setAside(path);
    if (!keptAt) throw FileError(FileError::kFileWriteUnknown, QStringLiteral("Could not move %1 aside").arg(path));
  }
  tellUnreadable(*keptAt);
  return keptAt;
}

// A load that has already copied the previous observer still calls that one after this returns, so
// what it captures must outlive such a call.
void LibrarySnapshot::setUnreadableFileObserver(UnreadableFileObserver observer) {
  std::lock_guard guard(observerMutex());
  unreadableFileObserver() = std::move(observer);
}

// The file is named by the item's id and the source's last extension: "Clip One.MOV" becomes the
// id followed by ".MOV", and a source without an extension just the id. The extension keeps its
// case.
QUrl LibrarySnapshot::importMedia(const QUrl& source, const QUuid& id, bool copy) {
  const QString sourcePath = source.toLocalFile();
  // The error keeps the system's number of the step that failed: the person is told why in words (a full or
  // read-only disk), which the text alone would lose.
  const auto failure = [&](const FileError& error) {
    return FileError(error.code(),
                     QStringLiteral("Could not %1 %2 into the library: %3")
                         .arg(copy ? QStringLiteral("copy") : QStringLiteral("move"), sourcePath,
                              error.errnoValue() ? systemErrorText(error.errnoValue()) : error.description()),
                     error.errnoValue(), error.path());
  };
  try {
    ensureDirectories();
  } catch (const FileError& error) {
    throw failure(error);
  }
  const QString extension = QFileInfo(sourcePath).suffix();
  const QString name = extension.isEmpty() ? uuidText(id) : uuidText(id) + QLatin1Char('.') + extension;
  const QString target = QDir(mediaFolder()).filePath(name);
  // copyFileInto refuses an existing target, so an earlier import under the same id and extension
  // is removed first; if the import then fails, that earlier file is already gone.
  if (QFileInfo::exists(target) && ::unlink(QFile::encodeName(target).constData()) != 0) {
    const int err = errno;
    throw failure(FileError(FileError::kFileWriteUnknown, QStringLiteral("Could not replace %1").arg(target), err));
  }
  // Copying a named pipe would wait for its writer, and a device would copy without end.
  if (copy && fileAtPath(sourcePath) == FileAtPath::notRegular) {
    throw FileError(FileError::kFileReadUnknown,
                    QStringLiteral("Could not copy %1 into the library: it is not a regular file").arg(sourcePath));
  }
  try {
    // On one file system a move is a single rename with no data copied, whatever the file's size;
    // EXDEV means that source and target lie on different ones.
    if (copy) {
      copyFileInto(sourcePath, target);
    } else if (::rename(QFile::encodeName(sourcePath).constData(), QFile::encodeName(target).constData()) != 0) {
      const int err = errno;
      // Another disk: the file is copied, and the source goes once its copy is whole.
      if (err != EXDEV) throw FileError(FileError::kFileWriteUnknown, QStringLiteral("rename failed"), err);
      copyFileInto(sourcePath, target);
      ::unlink(QFile::encodeName(sourcePath).constData());
    }
  } catch (const FileError& error) {
    throw failure(error);
  }
  return QUrl::fromLocalFile(target);
}

LibrarySnapshot LibrarySnapshot::seedBundledMedia(LibrarySnapshot snapshot, const QString& starterFolder) {
  if (starterFolder.isEmpty() || !QFileInfo(starterFolder).isDir()) return snapshot;
  QSet<QString> known;
  for (const LibraryItem& item : snapshot.items) {
    // Only preset items count: a user's own item at the same location does not keep the starter
    // item from being added.
    if (item.origin == LibraryItem::Origin::vornPreset && item.url) known.insert(item.url->toString());
  }
  QStringList files;
  QDirIterator it(starterFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(it.next());
  // Walk in a stable order so items land the same way on every machine.
  files.sort();
  bool added = false;
  for (const QString& path : files) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isHidden()) continue;
    const QString relative = QDir(starterFolder).relativeFilePath(path);
    const QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // isHidden above looks at the file's own name; this catches a hidden folder on the way, as in
    // "Loops/.cache/a.mp3". The path is relative to the starter folder, so a dot folder above that
    // one excludes nothing.
    if (std::any_of(components.begin(), components.end(),
                    [](const QString& component) { return component.startsWith(QLatin1Char('.')); })) {
      continue;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (known.contains(url.toString())) continue;
    const std::optional<LibraryItem::Kind> kind = starterKind(info);
    if (!kind) continue;
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.kind = *kind;
    item.name = info.completeBaseName();
    item.url = url;
    item.fileSize = info.size();
    item.addedAt = QDateTime::currentDateTimeUtc();
    item.origin = LibraryItem::Origin::vornPreset;
    snapshot.items.append(item);
    added = true;
  }
  // With nothing new the file is not rewritten, so an ordinary load leaves it as it was. When the
  // write fails, the returned snapshot still has the new items, and update writes them along with
  // its own change.
  if (added) {
    try {
      writeFile(snapshot);
    } catch (const std::exception&) {
      // The starter media are offered again on the next load.
    }
  }
  return snapshot;
}

}  // namespace vorn
