#pragma once

#include "storage/AtomicFile.h"
#include "storage/ProjectListingMetadata.h"

#include <QByteArray>
#include <QString>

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

  // The points a save passes: those of replacing project.json, then the listing once written.
  enum class Step { documentStep, listingWritten };
  struct SaveProgress {
    Step step = Step::documentStep;
    AtomicFile::Step documentStep = AtomicFile::Step::tempCreated;
  };
  using SaveObserver = std::function<void(const SaveProgress&)>;

  // "<bundle>/<name>".
  static QString filePath(const QString& bundlePath, const char* name);

  // The old listing, if any, is read first; the bundle and its assets folder are created; `document`
  // replaces project.json atomically; then metadata.json is rewritten from `listing` with `cloud` and
  // `shaCache` taken from the old listing (a failure of that last step is ignored). Throws FileError
  // when the document could not be written; project.json then keeps its previous content.
  static void writeDocument(const QString& bundlePath, const QByteArray& document, ProjectListingMetadata listing,
                            const SaveObserver& observer = {});

  // The bytes of project.json. Throws FileError: kFileReadNoSuchFile when the bundle is not a
  // readable folder, kFileReadCorruptFile when project.json is missing or not a readable regular file.
  static QByteArray readDocument(const QString& bundlePath);

  // Writes metadata.json atomically; throws FileError.
  static void writeListing(const QString& bundlePath, const ProjectListingMetadata& listing);
  static std::optional<ProjectListingMetadata> readListing(const QString& bundlePath);

  // ".<name>.<UUID>.tmp": a fresh name for every save, so a stray file left by a crash never collides.
  static QString temporaryName(const QString& fileName);
};

}  // namespace vorn
