#pragma once

#include "model/Project.h"
#include "storage/BundleFiles.h"
#include "storage/CloudLinkage.h"
#include "storage/ProjectListingMetadata.h"
#include "storage/StorageError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn {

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

  // What opening a bundle found. The project is repaired and carries the linkage's base revision when
  // `needsBaseRevisionRepair`; its asset locations are still in stored form.
  struct MigrationSnapshot {
    Project project;
    std::optional<CloudLinkage> cloudLinkage;
    bool needsPathMigration = false;
    bool needsBaseRevisionRepair = false;
  };

  // Throws FileError (missing bundle, missing or unreadable project.json), JsonDecodingError or
  // ProjectSchemaError (a document too new for this build).
  static Project readProject(const QString& bundlePath);
  static MigrationSnapshot readMigrationSnapshot(const QString& bundlePath);

  // Saves the project: project.json replaced atomically (schemaVersion 4, locations in stored form),
  // then metadata.json rebuilt with its cloud members kept. A failure leaves the previous document in
  // place and is thrown; the caller's project is never changed.
  static void write(const Project& project, const QString& bundlePath, const BundleFiles::SaveObserver& observer = {});

  // Creates a bundle that must not exist yet, through a staging folder next to it. Throws
  // ProjectDocumentIOError when anything exists at the destination (before or after the staging write).
  static void writeNewBundle(const Project& project, const QString& bundlePath);

  static Project relativizingAssetURLs(Project project, const QString& bundlePath);
  static Project resolvingAssetURLs(Project project, const QString& bundlePath);

  // The shared coders of project.json and metadata.json, also used by the cloud code.
  static QByteArray projectEncoder(const Project& project);
  static Project projectDecoder(const QByteArray& bytes);
  static QByteArray metadataEncoder(const ProjectListingMetadata& listing);
  static ProjectListingMetadata metadataDecoder(const QByteArray& bytes);

  // The listing fields that repeat the document.
  static ProjectListingMetadata listingFor(const Project& project);

  // Removes a file or folder; a missing item is no error. Blocks: call it off the main thread.
  static void removeItemIfExists(const QString& path);
};

}  // namespace vorn
