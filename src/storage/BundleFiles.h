#pragma once

#include "storage/AtomicFile.h"
#include "storage/ProjectListingMetadata.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vorn {

// The file layer of a project bundle, below the document coding: where each file lives, and the
// crash-safe order in which a save replaces project.json and then metadata.json. ProjectDocumentIO
// builds on it; the tests drive it directly to stop a save half-way.
class BundleFiles {
 public:
  static constexpr const char* kProjectFileName = "project.json";
  static constexpr const char* kMetadataFileName = "metadata.json";
  static constexpr const char* kAssetsFolderName = "assets";
  static constexpr const char* kThumbnailFileName = "thumbnail.jpg";
  static constexpr const char* kBundleExtension = "vornproj";

  // The points a save passes: those of replacing project.json up to its rename, those of replacing the listing,
  // project.json's folder synced (by the listing's sync of the same folder, or on its own when the listing was not
  // replaced), then the listing once written. `documentStep` is the file step of the first three.
  enum class Step { documentStep, listingWritten, listingStep };
  struct SaveProgress {
    Step step = Step::documentStep;
    AtomicFile::Step documentStep = AtomicFile::Step::tempCreated;
  };
  using SaveObserver = std::function<void(const SaveProgress&)>;

  // Whether something other than a folder stands at the bundle's "assets" (a file, a link to nothing), where
  // media would be copied into the project.
  static bool assetsFolderIsBlocked(const QString& bundlePath);

  // "<bundle>/<name>".
  static QString filePath(const QString& bundlePath, const char* name);

  // The old listing, if any, is read first; the bundle and its assets folder are created (the assets folder only
  // where nothing else stands in its place); `document`
  // replaces project.json atomically; then metadata.json is rewritten from `listing` with `cloud` and
  // `shaCache` taken from the old listing (a failure of that last step is ignored); one sync of the folder
  // after both renames makes them durable. Throws FileError when the document could not be written;
  // project.json then keeps its previous content.
  static void writeDocument(const QString& bundlePath, const QByteArray& document, ProjectListingMetadata listing,
                            const SaveObserver& observer = {});
  // The same with the document given as parts written one after the other.
  static void writeDocument(const QString& bundlePath, const QList<QByteArrayView>& document,
                            ProjectListingMetadata listing, const SaveObserver& observer = {});
  // The same with the document's parts written as `document` makes them.
  static void writeDocument(const QString& bundlePath, AtomicFile::PartSource& document, ProjectListingMetadata listing,
                            const SaveObserver& observer = {});

  // The most each of the bundle's own files may hold when read. Documents of several hundred megabytes are real
  // (long timelines, many cards); a listing holds a few fields and a digest per asset; the history keeps its snapshots
  // packed, at most about twice what a document holds; the thumbnail is a picture of at most 1024 pixels on a
  // side. Anything larger is not a file this program wrote, and reading it would hold that much memory.
  static constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;
  static constexpr qint64 kMaxListingBytes = qint64(64) << 20;
  static constexpr qint64 kMaxJournalBytes = qint64(2) << 30;
  static constexpr qint64 kMaxThumbnailBytes = qint64(16) << 20;

  // How reading one of these files ended.
  enum class FileRead {
    read,
    absent,      // nothing there (a folder in its place included: it holds no such file)
    notRegular,  // a named pipe, a socket or a device: opening or reading it could wait or go on for ever
    tooLarge,    // larger than the bound it was read with
    unreadable,  // there, but the system refused the open or the read
  };
  struct ReadFile {
    FileRead outcome = FileRead::absent;
    QByteArray bytes;
    // The system's error number of an unreadable file.
    int error = 0;
  };
  // Every read of a file of a bundle, or of one the project list keeps beside the bundles, goes through these two:
  // only a regular file is opened, the open never waits (a named pipe would hold the thread for good, the quitting
  // main thread included), and no more than `maxBytes` is taken. `file` carries the path; opened, it is positioned
  // at the start, and it is left closed for any other outcome.
  static FileRead openFile(QFile& file, qint64 maxBytes, int* error = nullptr);
  // The whole file, large ones read in a few parts side by side (most of reading a file of tens of megabytes goes
  // into making the pages of its buffer, which several threads make faster than one).
  static ReadFile readFile(const QString& path, qint64 maxBytes);
  // Why a file that was not read was not, in words that end the sentence "The file … couldn’t be opened because";
  // empty for one that was.
  static QString readFailureReason(const QString& path, const ReadFile& read, qint64 maxBytes);

  // The bytes of project.json. Throws FileError: kFileReadNoSuchFile when the bundle is not a readable folder,
  // kFileReadCorruptFile when project.json is missing, not a regular file, larger than kMaxDocumentBytes or cannot be
  // read; the description says which.
  static QByteArray readDocument(const QString& bundlePath);
  // readFile's bytes of the regular file at `path`, read side by side; none when it cannot be read or is larger than
  // kMaxDocumentBytes.
  static std::optional<QByteArray> readSideBySide(const QString& path);

  // Writes metadata.json atomically; throws FileError.
  static void writeListing(const QString& bundlePath, const ProjectListingMetadata& listing);
  static std::optional<ProjectListingMetadata> readListing(const QString& bundlePath);

  // ".<name>.<UUID>.tmp": a fresh name for every save, so a stray file left by a crash never collides.
  static QString temporaryName(const QString& fileName);
  // Whether `entryName` is a temporary of that naming; `target` gets the name it was to replace.
  static bool isTemporaryName(const QString& entryName, QString* target = nullptr);

  // How long a temporary of a file written without the bundle lock (the listing, the history journal,
  // the thumbnail, extracted stills) may go untouched before it counts as left behind by a crash.
  static constexpr std::chrono::minutes kUnlockedTemporaryGrace{10};

  // Paths of the regular files of our temporary naming in the bundle folder and its assets folder (when
  // that is a folder of the bundle, not a link to elsewhere).
  static QStringList temporaries(const QString& bundlePath);
  // When this program started.
  static const QDateTime& processStartedAt();
  // Removes the temporaries that no write can still be using: every one of project.json, whose only
  // writers hold the bundle lock, and those of other files not modified since this program started or
  // for kUnlockedTemporaryGrace before `now`. Call it only while holding the bundle lock. Removal
  // failures are ignored.
  static void removeStaleTemporaries(const QString& bundlePath, const QDateTime& now);

 private:
  // writeDocument, with `write` replacing the named document file and telling the observer its steps.
  static void writeDocumentThrough(
      const QString& bundlePath, const std::function<void(const QString&, const AtomicFile::StepObserver&)>& write,
      ProjectListingMetadata listing, const SaveObserver& observer);
};

}  // namespace vorn
