#pragma once

#include "model/Project.h"
#include "storage/BundleFiles.h"
#include "storage/CloudLinkage.h"
#include "storage/ProjectListingMetadata.h"
#include "storage/StorageError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class DocumentTextMemo;

// Creating a bundle where something already exists.
class ProjectDocumentIOError : public StorageError {
 public:
  enum class Code { destinationAlreadyExists };
  explicit ProjectDocumentIOError(Code code);
  Code code() const { return m_code; }
  friend bool operator==(const ProjectDocumentIOError& a, const ProjectDocumentIOError& b) {
    return a.m_code == b.m_code;
  }

 private:
  Code m_code;
};

// The stateless operations on a project bundle: reading the document (repaired), telling an opener
// whether the bundle is due for a migration rewrite, writing it crash-safely, creating new bundles, and
// converting asset locations between their stored and live forms. All of them block and take no lock:
// callers run them off the main thread, and writers hold the bundle lock around `write`.
class ProjectDocumentIO {
 public:
  static constexpr const char* bundleContentType = "studio.vorn.project";
  static constexpr qint64 kWrittenSchemaVersion = Project::currentSchemaVersion;
  // The first document version there was (a document without a version is one); anything below it was
  // never written by any version of the program.
  static constexpr qint64 kOldestReadSchemaVersion = 1;

  // What opening a bundle found. The project is repaired and carries the linkage's base revision when
  // `needsBaseRevisionRepair`; its asset locations are still in stored form. `needsListingRepair`: the
  // listing is missing or describes another state of the document (a save stopped between replacing
  // project.json and the listing), so the project list would show stale values.
  struct MigrationSnapshot {
    Project project;
    std::optional<CloudLinkage> cloudLinkage;
    bool needsPathMigration = false;
    bool needsBaseRevisionRepair = false;
    bool needsListingRepair = false;
    // What reading changed in the document so it could be used, in sentences for the person opening it.
    QStringList repairs;
    // The project with its asset locations made live for this bundle, when the document it came from had them made
    // so already (see ReadDocument::liveProject); the same as resolvingAssetURLs(project, bundlePath) gives.
    std::optional<Project> liveProject;
  };

  // Throws FileError (missing bundle, missing or unreadable project.json), JsonDecodingError (naming the
  // file when it is not JSON at all; a schemaVersion below kOldestReadSchemaVersion) or
  // ProjectSchemaError (a document too new for this build).
  // `repairs`, when given, receives the sentences that say what reading changed in the document.
  static Project readProject(const QString& bundlePath, QStringList* repairs = nullptr);
  static MigrationSnapshot readMigrationSnapshot(const QString& bundlePath);

  // Which file a bundle's project.json is and the state it is in, as the file system tells it: a replacement (a new
  // file renamed over it) or any change in place gives another state, the change time being one no program can set
  // back.
  struct DocumentFileState {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;
    friend bool operator==(const DocumentFileState&, const DocumentFileState&) = default;
  };
  // The state of the bundle's project.json now; none when there is no such regular file.
  static std::optional<DocumentFileState> documentFileState(const QString& bundlePath);
  // A bundle's document as one read found it: its bytes, the project they decode to and the repairs reading made.
  struct ReadDocument {
    QByteArray bytes;
    Project project;
    QStringList repairs;
    // The file's state while these bytes were read, when it had last changed well before the read (a change in the
    // same tick of the file system's clock could otherwise leave the same state): while project.json is still in
    // this state it holds these bytes.
    std::optional<DocumentFileState> settledState;
    // `project` with its asset locations made live for the bundle, when the reader made them so (the projects
    // library does, to open the project): a later reader of the same document need not make them again.
    std::optional<Project> liveProject;
  };
  // The migration snapshot, from the document `opened` when the bundle's project.json still holds its bytes (a
  // read made just before, when the project was opened: known from the file's settled state without reading it
  // again, else by reading it and comparing), else from reading it; the listing is read either way. `read`, when
  // given, receives the document the snapshot comes from. Throws as readMigrationSnapshot.
  // `beforeDecoding`, when given, is handed the document's bytes when they are read, before they are decoded (on
  // the reading thread): the projects library reads from them what draws the first picture meanwhile.
  static MigrationSnapshot readMigrationSnapshot(const QString& bundlePath, const ReadDocument* opened,
                                                 ReadDocument* read = nullptr,
                                                 const std::function<void(const QByteArray&)>& beforeDecoding = {});

  // Saves the project: project.json replaced atomically (schemaVersion 4, locations in stored form),
  // then metadata.json rebuilt with its cloud members kept. A failure leaves the previous document in
  // place and is thrown; the caller's project is never changed. A document on disk that a newer version
  // of the program saved is never replaced: that throws ProjectSchemaError before anything is written.
  static void write(const Project& project, const QString& bundlePath, const BundleFiles::SaveObserver& observer = {});
  // The same for one saver that writes a project again and again (the autosaver): `memo` keeps the text of the
  // clips written, so the next save writes again only the runs of clips that changed since; the bytes are those
  // the write above gives. A memo another save is using at the time is left out of this one.
  static void write(const Project& project, const QString& bundlePath, DocumentTextMemo& memo,
                    const BundleFiles::SaveObserver& observer = {});
  // A memo for the saves of project.json.
  static std::shared_ptr<DocumentTextMemo> makeDocumentTextMemo();
  // Fills `memo` with the text a save of `project` into `bundlePath` writes, writing nothing, and reads the stored
  // document's version as a save does first: the first save after a project is opened then writes again only what
  // changed since, without reading the document while it stays as it was. The memo is left alone when another
  // writing uses it or the project has no JSON form (its save fails as it would).
  static void fillDocumentTextMemo(const Project& project, const QString& bundlePath, DocumentTextMemo& memo);

  // Records `baseRevisionID` in the stored document and changes nothing else in it: the member is edited in the
  // text, which is neither decoded nor written again from a project. False, with nothing written, when the stored
  // document is not of the version this build writes or not laid out as it writes it: the caller then reads the
  // document and writes it whole. Throws FileError when the document cannot be read or replaced. Writers hold the
  // bundle lock around it, as around `write`.
  static bool recordBaseRevision(const QString& bundlePath, const QUuid& baseRevisionID);

  // Rewrites metadata.json from the document's values, keeping its cloud members. Throws FileError.
  // Writers hold the bundle lock around it, as around `write`.
  static void repairListing(const Project& project, const QString& bundlePath);

  // Creates a bundle that must not exist yet, through a staging folder next to it. Throws
  // ProjectDocumentIOError when anything exists at the destination (before or after the staging write).
  static void writeNewBundle(const Project& project, const QString& bundlePath);
  // Removes from `folder` the staging folders of new bundles that a creation killed half-way left
  // behind: those of our naming, for a ".vornproj" destination, untouched for
  // BundleFiles::kUnlockedTemporaryGrace before `now` (a younger one may be another process's creation
  // under way). Failures are ignored.
  static void removeStaleStagingFolders(const QString& folder, const QDateTime& now);

  static Project relativizingAssetURLs(Project project, const QString& bundlePath);
  static Project resolvingAssetURLs(Project project, const QString& bundlePath);

  // The shared coders of project.json and metadata.json, also used by the cloud code.
  static QByteArray projectEncoder(const Project& project);
  static Project projectDecoder(const QByteArray& bytes);
  static QByteArray metadataEncoder(const ProjectListingMetadata& listing);
  static ProjectListingMetadata metadataDecoder(const QByteArray& bytes);

  // The listing fields that repeat the document.
  static ProjectListingMetadata listingFor(const Project& project);
  // Whether the listing's document fields are those of the project.
  static bool listingDescribes(const ProjectListingMetadata& listing, const Project& project);

  // Removes a file or folder; a missing item is no error. Blocks: call it off the main thread.
  static void removeItemIfExists(const QString& path);

 private:
  // `write` into a bundle whose folders are there: the document is written while it is encoded.
  static void writeStreamed(const Project& project, const QString& bundlePath, const BundleFiles::SaveObserver& observer,
                            DocumentTextMemo* memo);
  static void writeWith(const Project& project, const QString& bundlePath, const BundleFiles::SaveObserver& observer,
                        DocumentTextMemo* memo);
};

}  // namespace vorn
