#include "storage/ProjectDocumentIO.h"

#include "model/ProjectDocumentCoder.h"
#include "platform/FreedMemory.h"
#include "storage/AssetLocation.h"
#include "storage/AtomicFile.h"
#include "storage/DocumentCoders.h"
#include "storage/DocumentTextMemo.h"
#include "storage/ProjectRepairs.h"
#include "storage/SideBySideJsonParse.h"
#include "storage/TopLevelJsonMembers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn {

namespace {

// Applies `transform` to every present asset location, replacing only what changes.
template <typename Transform>
void transformLocations(Asset& asset, Transform&& transform) {
  for (std::optional<QUrl>* location : {&asset.url, &asset.thumbnailURL}) {
    if (!*location) continue;
    QUrl changed = transform(**location);
    if (changed != **location) *location = std::move(changed);
  }
}

template <typename Transform>
void transformLocations(Project& project, Transform&& transform) {
  for (Asset& asset : project.assets) transformLocations(asset, transform);
}

// A version below the first one was never written by us; taking it as current would rewrite it as 4.
Project decodeProject(const QJsonValue& json, JsonReadRepairs* repairs = nullptr) {
  Project project = decodeJson<Project>(json, repairs);
  if (project.schemaVersion < ProjectDocumentIO::kOldestReadSchemaVersion) {
    throw JsonDecodingError(JsonCodingError::Kind::dataCorrupted,
                            JsonPath{JsonPathElement{QStringLiteral("schemaVersion")}},
                            QStringLiteral("Unsupported schema version %1.").arg(project.schemaVersion));
  }
  return project;
}

// Which file a path names and the state it is in (see ProjectDocumentIO::DocumentFileState).
using FileIdentity = ProjectDocumentIO::DocumentFileState;

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  constexpr qint64 kBillion = 1000000000;
  return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
                      static_cast<qint64>(info.st_size), qint64(info.st_mtim.tv_sec) * kBillion + info.st_mtim.tv_nsec,
                      qint64(info.st_ctim.tv_sec) * kBillion + info.st_ctim.tv_nsec};
}

// The state of `path` read before and after its bytes were read, when it stood still across the read and had last
// changed well before it began: only then does the same state later stand for the same bytes. File systems stamp a
// change with a coarse clock (some with whole seconds), so a change made in the tick of the read could leave the
// state as it was.
std::optional<FileIdentity> settledAcross(const std::optional<FileIdentity>& before, const QString& path,
                                          qint64 readStartNanoseconds) {
  constexpr qint64 kSettledFor = qint64(3) * 1000000000;
  if (!before || identityOf(path) != before) return std::nullopt;
  const qint64 lastChange = std::max(before->modifiedNanoseconds, before->changedNanoseconds);
  if (lastChange > readStartNanoseconds - kSettledFor) return std::nullopt;
  return before;
}

qint64 wallClockNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The project.json files this process wrote, or found not to be of a newer version, as they were then: one that is
// still so holds no newer version, and a save need not read it again to learn whether a newer version of the program
// saved it. Read and written from the threads that read and save projects.
class WrittenDocuments {
 public:
  static WrittenDocuments& shared() {
    // Never destroyed: a reader on a worker thread may still look while the process exits.
    static WrittenDocuments* const documents = new WrittenDocuments;
    return *documents;
  }
  void noteWritten(const QString& documentPath) {
    const std::optional<FileIdentity> identity = identityOf(documentPath);
    std::lock_guard guard(m_mutex);
    if (identity) {
      m_written.insert(documentPath, *identity);
    } else {
      m_written.remove(documentPath);
    }
  }
  // A document found not to be of a newer version by a reading that began when it had `identity`.
  void noteChecked(const QString& documentPath, const std::optional<FileIdentity>& identity) {
    if (!identity || identityOf(documentPath) != identity) return;
    std::lock_guard guard(m_mutex);
    m_written.insert(documentPath, *identity);
  }
  bool isAsWritten(const QString& documentPath) const {
    const std::optional<FileIdentity> identity = identityOf(documentPath);
    std::lock_guard guard(m_mutex);
    const auto found = m_written.constFind(documentPath);
    return identity && found != m_written.constEnd() && *found == *identity;
  }

 private:
  mutable std::mutex m_mutex;
  QHash<QString, FileIdentity> m_written;
};

QString documentPathOf(const QString& bundlePath) {
  return QDir::cleanPath(
      QFileInfo(BundleFiles::filePath(bundlePath, BundleFiles::kProjectFileName)).absoluteFilePath());
}

// The schemaVersion of the document on disk when it is newer than the one we write.
std::optional<qint64> newerSchemaVersionOnDisk(const QString& bundlePath) {
  // One this process wrote and nothing changed since holds the version it wrote.
  if (WrittenDocuments::shared().isAsWritten(documentPathOf(bundlePath))) return std::nullopt;
  BundleFiles::ReadFile stored = BundleFiles::readFile(BundleFiles::filePath(bundlePath, BundleFiles::kProjectFileName),
                                                       BundleFiles::kMaxDocumentBytes);
  if (stored.outcome != BundleFiles::FileRead::read) return std::nullopt;
  const QByteArray text = std::move(stored.bytes);
  // Skimmed, not decoded: a large document takes far longer to decode than to skim.
  std::optional<std::optional<double>> skimmed = TopLevelJsonMembers::largestNumber(text, "schemaVersion");
  if (!skimmed) {
    const QJsonValue version = QJsonDocument::fromJson(text).object().value(QStringLiteral("schemaVersion"));
    skimmed = version.isDouble() ? std::optional<double>(version.toDouble()) : std::nullopt;
  }
  const std::optional<double> value = *skimmed;
  if (!value || !(*value > ProjectDocumentIO::kWrittenSchemaVersion)) return std::nullopt;
  constexpr double kLargest = 9.0e18;
  return *value < kLargest ? static_cast<qint64>(*value) : static_cast<qint64>(kLargest);
}

// The document's text on its way from the encoder to the file: the encoder's thread hands over its pieces as it
// finishes them, the writing thread takes them in order. Written pieces are read where the encoder keeps them, short
// ones (kept inside their string, which moves) copied; packed ones (runs taken from the memo) are unpacked by the
// writing thread, one at a time into one buffer, so a save neither makes nor holds that text unpacked. When the
// encoder must change text it has already handed over, the pieces handed over no longer stand and the whole text is
// given again once it is made.
class StreamedDocument final : public JsonTextSink::Stream, public AtomicFile::PartSource {
 public:
  // The encoder's side.
  void piece(const JsonTextPiece& piece) override {
    std::lock_guard guard(m_mutex);
    if (m_broken || m_closed) return;
    if (piece.isPacked()) {
      m_queue.push_back(Given{{}, piece.packed()});
    } else {
      std::string_view text = piece.text();
      if (text.size() < kCopiedBelow) {
        m_copies.emplace_back(text);
        text = m_copies.back();
      }
      m_queue.push_back(Given{text, nullptr});
    }
    m_changed.notify_all();
  }
  void reordering() override {
    std::unique_lock lock(m_mutex);
    m_broken = true;
    m_queue.clear();
    m_changed.wait(lock, [this] { return !m_reading; });
  }
  // The whole text, the line break it ends with included; the pieces are kept until the write ends.
  void finish(JsonTextSink::Pieces pieces) {
    std::lock_guard guard(m_mutex);
    m_whole = std::move(pieces);
    m_finished = true;
    m_changed.notify_all();
  }
  // Encoding failed: nothing more is given, and next() throws the failure. Returns once the pieces given are no
  // longer read, so the encoder may then let them go.
  void fail(std::exception_ptr failure) {
    std::unique_lock lock(m_mutex);
    m_failure = std::move(failure);
    m_queue.clear();
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_reading; });
  }

  // The writer's side.
  std::optional<QByteArrayView> next() override {
    std::unique_lock lock(m_mutex);
    m_reading = false;
    m_changed.notify_all();
    if (m_restarted) {
      if (m_nextWhole < m_whole.size()) return view(m_whole[m_nextWhole++].read(m_unpacked));
      return std::nullopt;
    }
    m_changed.wait(lock, [this] { return m_failure || !m_queue.empty() || m_finished; });
    if (m_failure) std::rethrow_exception(m_failure);
    if (m_queue.empty()) return std::nullopt;
    Given given = std::move(m_queue.front());
    m_queue.pop_front();
    m_reading = true;
    if (!given.packed) return view(given.text);
    // Unpacked outside the lock, so the encoder goes on handing over pieces meanwhile; only this thread uses the
    // buffer, and a reordering waits until the writer is done with what it was given.
    lock.unlock();
    const std::size_t length = given.packed->size();
    if (m_unpacked.size() < length) m_unpacked.resize(length);
    given.packed->unpackInto(m_unpacked.data());
    return view(std::string_view(m_unpacked.data(), length));
  }
  bool restarts() override {
    std::lock_guard guard(m_mutex);
    if (!m_broken || m_restarted) return false;
    m_restarted = true;
    return true;
  }
  // The writer stopped: nothing given is read any more, and nothing more is taken.
  void close() {
    std::lock_guard guard(m_mutex);
    m_closed = true;
    m_reading = false;
    m_queue.clear();
    m_changed.notify_all();
  }

 private:
  static constexpr std::size_t kCopiedBelow = 4096;
  struct Given {
    std::string_view text;
    std::shared_ptr<const JsonPackedText> packed;
  };
  static QByteArrayView view(std::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Given> m_queue;
  // Copies of short pieces; a deque keeps each where it is.
  std::deque<std::string> m_copies;
  JsonTextSink::Pieces m_whole;
  std::size_t m_nextWhole = 0;
  // Where the writing thread unpacks packed pieces; it only grows, so it is neither allocated nor cleared again.
  std::string m_unpacked;
  std::exception_ptr m_failure;
  // The writer is writing the piece next() gave last.
  bool m_reading = false;
  bool m_finished = false;
  bool m_broken = false;
  bool m_restarted = false;
  bool m_closed = false;
};

}  // namespace

ProjectDocumentIOError::ProjectDocumentIOError(Code code)
    : StorageError(QStringLiteral("A project already exists at this location. Choose a different name or folder.")),
      m_code(code) {}

QByteArray ProjectDocumentIO::projectEncoder(const Project& project) {
  // The same text as DocumentCoders::projectEncoder gives the project's JSON tree, written without the tree.
  return projectDocumentEncoder().encode(project);
}

Project ProjectDocumentIO::projectDecoder(const QByteArray& bytes) {
  return decodeProject(DocumentCoders::projectDecoder(bytes));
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

bool ProjectDocumentIO::listingDescribes(const ProjectListingMetadata& listing, const Project& project) {
  ProjectListingMetadata documentFields = listing;
  documentFields.cloud.reset();
  documentFields.shaCache.reset();
  // Compared as stored: the listing keeps whole seconds.
  return ProjectListingMetadata::encode(documentFields) == ProjectListingMetadata::encode(listingFor(project));
}

namespace {

Project decodeDocument(const QByteArray& bytes, QStringList* repairs);

}  // namespace

Project ProjectDocumentIO::readProject(const QString& bundlePath, QStringList* repairs) {
  return decodeDocument(BundleFiles::readDocument(bundlePath), repairs);
}

namespace {

// Freeing the tree of a large document takes about a quarter of its read: whoever waits for the project need not
// wait for that too, and it is left for the next hand-back of freed memory, once what the read opened is shown.
void freeTree(QJsonDocument&& tree, qsizetype textSize) {
  constexpr qsizetype kFreedAsideFrom = 4 * 1024 * 1024;
  if (textSize < kFreedAsideFrom) return;
  keepUntilReleased(std::make_shared<QJsonDocument>(std::move(tree)));
}

Project decodeDocument(const QByteArray& bytes, QStringList* repairs) {
  // A large document is parsed on several threads; a text that cannot be parsed so is parsed whole, which also
  // words what is wrong with it.
  std::optional<QJsonObject> sideBySide = SideBySideJsonParse::parse(bytes);
  QJsonParseError parseError{};
  QJsonDocument json = sideBySide ? QJsonDocument(std::move(*sideBySide)) : QJsonDocument::fromJson(bytes, &parseError);
  sideBySide.reset();
  if (parseError.error != QJsonParseError::NoError) {
    throw JsonDecodingError(JsonCodingError::Kind::dataCorrupted, JsonPath(),
                            QStringLiteral("The file \u201C%1\u201D isn\u2019t valid JSON: %2 at offset %3.")
                                .arg(QString::fromLatin1(BundleFiles::kProjectFileName), parseError.errorString())
                                .arg(parseError.offset));
  }
  JsonReadRepairs madeByReaders;
  Project project = [&] {
    const QJsonValue root = json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
    return decodeProject(root, &madeByReaders);
  }();
  freeTree(std::move(json), bytes.size());
  if (repairs) *repairs = madeByReaders.sentences();
  resetCardWorldSizes(project);
  migrateLegacyModifiers(project);
  return project;
}

}  // namespace

std::optional<ProjectDocumentIO::DocumentFileState> ProjectDocumentIO::documentFileState(const QString& bundlePath) {
  return identityOf(BundleFiles::filePath(bundlePath, BundleFiles::kProjectFileName));
}

ProjectDocumentIO::MigrationSnapshot ProjectDocumentIO::readMigrationSnapshot(const QString& bundlePath) {
  return readMigrationSnapshot(bundlePath, nullptr);
}

ProjectDocumentIO::MigrationSnapshot ProjectDocumentIO::readMigrationSnapshot(
    const QString& bundlePath, const ReadDocument* opened, ReadDocument* read,
    const std::function<void(const QByteArray&)>& beforeDecoding) {
  MigrationSnapshot snapshot;
  const QString documentPath = BundleFiles::filePath(bundlePath, BundleFiles::kProjectFileName);
  const std::optional<FileIdentity> stateBefore = documentFileState(bundlePath);
  const auto takeOpened = [&] {
    snapshot.project = opened->project;
    snapshot.repairs = opened->repairs;
    snapshot.liveProject = opened->liveProject;
  };
  if (opened && opened->settledState && stateBefore == opened->settledState) {
    // The file is as it was when `opened` read it: its bytes are those, and they are not read again.
    takeOpened();
    if (read) *read = *opened;
  } else {
    const qint64 readStart = wallClockNanoseconds();
    QByteArray bytes = BundleFiles::readDocument(bundlePath);
    if (beforeDecoding) beforeDecoding(bytes);
    const std::optional<FileIdentity> settled = settledAcross(stateBefore, documentPath, readStart);
    // The same bytes decode to the same project: the decoding, most of a large project's read, is not done again.
    if (opened && opened->bytes == bytes) {
      takeOpened();
    } else {
      snapshot.project = decodeDocument(bytes, &snapshot.repairs);
    }
    // Decoded, the document is of no newer version (that throws): while the file stays as read, the first save
    // after opening need not read it again to learn so.
    if (settled) WrittenDocuments::shared().noteChecked(documentPathOf(bundlePath), settled);
    if (read) *read = ReadDocument{std::move(bytes), snapshot.project, snapshot.repairs, settled, snapshot.liveProject};
  }
  const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundlePath);
  if (listing) snapshot.cloudLinkage = listing->cloud;
  for (const Asset& asset : snapshot.project.assets) {
    for (const std::optional<QUrl>* location : {&asset.url, &asset.thumbnailURL}) {
      if (*location && AssetLocation::storedForm(**location, bundlePath) != **location) {
        snapshot.needsPathMigration = true;
        break;
      }
    }
    if (snapshot.needsPathMigration) break;
  }
  snapshot.needsListingRepair = !listing || !listingDescribes(*listing, snapshot.project);
  if (snapshot.cloudLinkage && snapshot.cloudLinkage->baseRevisionID && !snapshot.project.baseRevisionID) {
    snapshot.needsBaseRevisionRepair = true;
    snapshot.project.baseRevisionID = snapshot.cloudLinkage->baseRevisionID;
    snapshot.liveProject.reset();
  }
  return snapshot;
}

void ProjectDocumentIO::write(const Project& project, const QString& bundlePath,
                              const BundleFiles::SaveObserver& observer) {
  writeWith(project, bundlePath, observer, nullptr);
}

void ProjectDocumentIO::write(const Project& project, const QString& bundlePath, DocumentTextMemo& memo,
                              const BundleFiles::SaveObserver& observer) {
  writeWith(project, bundlePath, observer, &memo);
}

std::shared_ptr<DocumentTextMemo> ProjectDocumentIO::makeDocumentTextMemo() {
  return std::make_shared<DocumentTextMemo>(kProjectDocumentTextStyle);
}

namespace {

// The memo a writing takes its runs from and keeps them in; the encoding then ends it. A fill takes it only when it
// is free (a save under way makes the text anyway); a save waits for a fill under way to end, and writes without it
// beside another save.
class MemoInUse {
 public:
  enum class Taking { forAFillWhenFree, afterAFill };

  MemoInUse(DocumentTextMemo* memo, Taking taking) : m_memo(memo) {
    if (m_memo && !(taking == Taking::afterAFill ? m_memo->beginAfterFill() : m_memo->tryBeginFill())) m_memo = nullptr;
  }
  MemoInUse(const MemoInUse&) = delete;
  MemoInUse& operator=(const MemoInUse&) = delete;
  ~MemoInUse() {
    if (m_memo) m_memo->abandon();
  }
  DocumentTextMemo* get() const { return m_memo; }
  // The encoding went through: what it kept is what the next writing takes from.
  void encoded() {
    if (m_memo) m_memo->finish();
    m_memo = nullptr;
  }

 private:
  DocumentTextMemo* m_memo;
};

// The project's document into `sink`, as every save and the memo's fill write it, taking from the memo in use
// and leaving it describing this text.
void writeStoredDocument(const Project& project, const QString& bundlePath, JsonTextSink& sink, MemoInUse& memo) {
  Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundlePath);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  sink.setRunMemo(memo.get());
  writeJsonTextOf(stored, sink, JsonPathNode());
  memo.encoded();
}

}  // namespace

void ProjectDocumentIO::fillDocumentTextMemo(const Project& project, const QString& bundlePath,
                                             DocumentTextMemo& memo) {
  // The look the save makes first is made now as well: the document read while it stays as it was then.
  const QString documentPath = documentPathOf(bundlePath);
  const std::optional<FileIdentity> identity = identityOf(documentPath);
  if (!newerSchemaVersionOnDisk(bundlePath)) WrittenDocuments::shared().noteChecked(documentPath, identity);
  MemoInUse memoInUse(&memo, MemoInUse::Taking::forAFillWhenFree);
  if (!memoInUse.get()) return;
  try {
    JsonTextSink sink(kProjectDocumentTextStyle);
    writeStoredDocument(project, bundlePath, sink, memoInUse);
  } catch (const JsonEncodingError&) {
    // The memo is left as it was; the save reports the failure.
  }
}

void ProjectDocumentIO::writeWith(const Project& project, const QString& bundlePath,
                                  const BundleFiles::SaveObserver& observer, DocumentTextMemo* memo) {
  // A save into a bundle that is already there writes the document while it is being encoded; one that must first
  // create folders encodes it whole first, so a failed encoding leaves nothing behind.
  if (QFileInfo(bundlePath).isDir() &&
      QFileInfo(BundleFiles::filePath(bundlePath, BundleFiles::kAssetsFolderName)).isDir()) {
    writeStreamed(project, bundlePath, observer, memo);
    return;
  }
  // Writers hold the bundle lock, so nothing can replace the document between this look and the rename.
  // The look reads the whole stored document, so it runs beside the encoding, which touches nothing on disk.
  std::future<std::optional<qint64>> newer =
      std::async(std::launch::async, [&bundlePath] { return newerSchemaVersionOnDisk(bundlePath); });
  // Encoding happens before anything on disk changes, so a value with no JSON form (a non-finite
  // number) fails the save and leaves the bundle as it was. A newer document on disk is reported first.
  // The text is written in the pieces it was made in: joining tens of megabytes would only copy them once more.
  JsonTextSink::Pieces document;
  std::exception_ptr encodingFailure;
  try {
    MemoInUse memoInUse(memo, MemoInUse::Taking::afterAFill);
    JsonTextSink sink(kProjectDocumentTextStyle);
    writeStoredDocument(project, bundlePath, sink, memoInUse);
    document = sink.takePieces();
    // The line break an indented document ends with.
    document.emplace_back("\n");
  } catch (...) {
    encodingFailure = std::current_exception();
  }
  if (const std::optional<qint64> newerVersion = newer.get())
    throw ProjectSchemaError(*newerVersion, kWrittenSchemaVersion);
  if (encodingFailure) std::rethrow_exception(encodingFailure);
  // Runs taken from the memo are unpacked here: this path writes the document in one go.
  std::deque<std::string> unpacked;
  QList<QByteArrayView> parts;
  parts.reserve(static_cast<qsizetype>(document.size()));
  for (const JsonTextPiece& piece : document) {
    std::string_view text = piece.text();
    if (piece.isPacked()) {
      unpacked.emplace_back();
      text = piece.read(unpacked.back());
    }
    parts.append(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  }
  BundleFiles::writeDocument(bundlePath, parts, listingFor(project), observer);
  WrittenDocuments::shared().noteWritten(documentPathOf(bundlePath));
}

void ProjectDocumentIO::writeStreamed(const Project& project, const QString& bundlePath,
                                      const BundleFiles::SaveObserver& observer, DocumentTextMemo* memo) {
  StreamedDocument stream;
  // The encoding runs on its own thread and hands its text to this one, which writes it into the temporary file as
  // it comes. A failed encoding removes that file, so it leaves the bundle as it was.
  std::future<void> encoding = std::async(std::launch::async, [&project, &bundlePath, &stream, memo] {
    JsonTextSink sink(kProjectDocumentTextStyle);
    try {
      MemoInUse memoInUse(memo, MemoInUse::Taking::afterAFill);
      sink.setStream(&stream);
      writeStoredDocument(project, bundlePath, sink, memoInUse);
      JsonTextSink::Pieces document = sink.takePieces();
      // The line break an indented document ends with.
      document.emplace_back("\n");
      stream.piece(document.back());
      stream.finish(std::move(document));
    } catch (...) {
      stream.fail(std::current_exception());
    }
  });
  try {
    // Writers hold the bundle lock, so nothing can replace the document between this look and the rename. It comes
    // before anything is written: a document a newer version saved is reported first, and never replaced.
    if (const std::optional<qint64> newerVersion = newerSchemaVersionOnDisk(bundlePath))
      throw ProjectSchemaError(*newerVersion, kWrittenSchemaVersion);
    BundleFiles::writeDocument(bundlePath, stream, listingFor(project), observer);
  } catch (...) {
    stream.close();
    encoding.wait();
    throw;
  }
  stream.close();
  encoding.wait();
  WrittenDocuments::shared().noteWritten(documentPathOf(bundlePath));
}

bool ProjectDocumentIO::recordBaseRevision(const QString& bundlePath, const QUuid& baseRevisionID) {
  const QByteArray text = BundleFiles::readDocument(bundlePath);
  // Another version's document is read and written whole (refused when newer, migrated when older).
  const std::optional<std::optional<double>> version = TopLevelJsonMembers::largestNumber(text, "schemaVersion");
  if (!version || !*version || **version != static_cast<double>(kWrittenSchemaVersion)) return false;
  const QByteArray value =
      encodeJsonText(baseRevisionID, JsonTextStyle{/*indented=*/false, /*escapesSlashes=*/true, /*sortsKeys=*/true});
  const std::optional<QByteArray> changed = TopLevelJsonMembers::withMember(text, "baseRevisionID", value);
  if (!changed) return false;
  if (*changed == text) return true;
  const QString name = QString::fromLatin1(BundleFiles::kProjectFileName);
  AtomicFile::write(bundlePath, name, BundleFiles::temporaryName(name), *changed);
  return true;
}

void ProjectDocumentIO::repairListing(const Project& project, const QString& bundlePath) {
  ProjectListingMetadata listing = listingFor(project);
  if (const std::optional<ProjectListingMetadata> old = BundleFiles::readListing(bundlePath)) {
    listing.cloud = old->cloud;
    listing.shaCache = old->shaCache;
  }
  BundleFiles::writeListing(bundlePath, listing);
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
      throw FileError(
          FileError::kFileWriteUnknown,
          QStringLiteral("Could not move the new project into place: errno %1 (%2)").arg(err).arg(systemErrorText(err)),
          err);
    }
    AtomicFile::syncFolder(parent);
  } catch (...) {
    removeStaging();
    throw;
  }
  removeStaging();
}

void ProjectDocumentIO::removeStaleStagingFolders(const QString& folder, const QDateTime& now) {
  const QDateTime untouchedSince = now.addSecs(-std::chrono::seconds(BundleFiles::kUnlockedTemporaryGrace).count());
  const QFileInfoList entries =
      QDir(folder).entryInfoList({QStringLiteral(".*.tmp")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    QString destination;
    if (entry.isSymLink() || !entry.isDir() || !BundleFiles::isTemporaryName(entry.fileName(), &destination)) continue;
    if (!destination.endsWith(QLatin1Char('.') + QLatin1String(BundleFiles::kBundleExtension))) continue;
    if (entry.lastModified() >= untouchedSince) continue;
    QDir(entry.absoluteFilePath()).removeRecursively();
  }
}

Project ProjectDocumentIO::relativizingAssetURLs(Project project, const QString& bundlePath) {
  transformLocations(project, [&](const QUrl& url) { return AssetLocation::storedForm(url, bundlePath); });
  return project;
}

Project ProjectDocumentIO::resolvingAssetURLs(Project project, const QString& bundlePath) {
  // The bundle's folder is followed once for every location, not once for each.
  const AssetLocation::Bundle bundle(bundlePath);
  // Each location is looked up on disk, its links followed: the assets of a large project are made live on a few
  // threads, the helpers that side-by-side reads share.
  constexpr qsizetype kAssetsPerThread = 256;
  Asset* assets = project.assets.data();
  json_detail::readPartsSideBySide(
      JsonPathNode(), project.assets.size(), kAssetsPerThread, [&](const JsonPathNode&, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
          transformLocations(assets[i], [&](const QUrl& url) { return AssetLocation::liveForm(url, bundle); });
        }
      });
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
