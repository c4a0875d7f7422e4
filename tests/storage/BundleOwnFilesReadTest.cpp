#include "mediasupport/NamedPipe.h"
#include "mediasupport/PlantedFile.h"
#include "storage/BundleFiles.h"
#include "storage/HistoryJournal.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectStubCache.h"
#include "storage/StorageError.h"
#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vorn {
namespace {

using test::PlantedFile;
using test::TempDir;

// A bundle with a readable document and listing, for the files planted beside them.
QString makeBundle(const TempDir& dir) {
  Project project;
  project.id = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
  project.revisionID = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-666666666666"));
  project.name = QStringLiteral("Planted");
  project.shortID = QStringLiteral("PL-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt;
  const QString bundle = dir.path(QStringLiteral("Planted.vornproj"));
  ProjectDocumentIO::write(project, bundle);
  return bundle;
}

// The document's reason for each: said in words, and never that a pipe or a device is missing.
QString documentRefusal(PlantedFile planted) {
  const QString because = QStringLiteral("The file \u201Cproject.json\u201D couldn\u2019t be opened because %1.");
  switch (planted) {
    case PlantedFile::namedPipe:
      return because.arg(QStringLiteral("it is a named pipe, not a regular file"));
    case PlantedFile::endlessDevice:
      return because.arg(QStringLiteral("it is a device, not a regular file"));
    case PlantedFile::oversized:
      return because.arg(QStringLiteral("it is larger than 1.07 GB, more than such a file ever holds"));
    case PlantedFile::folder:
      return because.arg(QStringLiteral("there is no such file"));
  }
  return {};
}

// Every file of a bundle the application reads, and the file the project list keeps beside the bundles, with each
// thing planted in its place: the read ends at once (a wait on a pipe would hold the thread that reads, the quitting
// main thread included; a device or an oversized file would be taken into memory whole), and ends as the file being
// absent or unreadable does. The document says which it found.
TEST(BundleOwnFilesRead, WhatIsNoFileThisProgramWroteIsRefusedAtOnce) {
  struct Reader {
    const char* file;
    qint64 bound;
    // Plants nothing: reads the file at `path` of the bundle and checks what came of it.
    std::function<void(const QString& bundle, const QString& path, PlantedFile planted)> readAndCheck;
  };
  const Reader readers[] = {
      {BundleFiles::kProjectFileName, BundleFiles::kMaxDocumentBytes,
       [](const QString& bundle, const QString&, PlantedFile planted) {
         for (const auto& read : std::initializer_list<std::function<void()>>{
                  [&] { BundleFiles::readDocument(bundle); }, [&] { ProjectDocumentIO::readProject(bundle); },
                  [&] { ProjectDocumentIO::readMigrationSnapshot(bundle); }}) {
           try {
             read();
             ADD_FAILURE() << "read";
           } catch (const FileError& error) {
             EXPECT_EQ(error.code(), FileError::kFileReadCorruptFile);
             EXPECT_EQ(error.description(), documentRefusal(planted));
           }
         }
         EXPECT_EQ(BundleFiles::readSideBySide(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName)),
                   std::nullopt);
         EXPECT_TRUE(HistoryJournal::readUsable(bundle, 100).undo.isEmpty());
       }},
      {BundleFiles::kMetadataFileName, BundleFiles::kMaxListingBytes,
       [](const QString& bundle, const QString& path, PlantedFile) {
         EXPECT_EQ(BundleFiles::readListing(bundle), std::nullopt);
         EXPECT_EQ(ProjectListingMetadata::readIfValid(path), std::nullopt);
         // The document opens without its listing.
         EXPECT_EQ(ProjectDocumentIO::readMigrationSnapshot(bundle).project.name, QStringLiteral("Planted"));
       }},
      {HistoryJournal::kFileName, BundleFiles::kMaxJournalBytes,
       [](const QString& bundle, const QString&, PlantedFile) {
         const HistoryJournal journal = HistoryJournal::read(bundle);
         EXPECT_TRUE(journal.undo.isEmpty());
         EXPECT_TRUE(journal.redo.isEmpty());
         EXPECT_TRUE(HistoryJournal::readUsable(bundle, 100).undo.isEmpty());
       }},
      {".listing-cache.json", BundleFiles::kMaxListingBytes,
       [](const QString& bundle, const QString& path, PlantedFile) {
         ProjectStubCache cache;
         cache.loadOnce(path);
         const std::optional<ProjectStubCache::Fingerprint> fingerprint = ProjectStubCache::fingerprint(bundle);
         ASSERT_TRUE(fingerprint);
         EXPECT_EQ(cache.find(bundle, *fingerprint), std::nullopt);
       }},
  };
  for (const Reader& reader : readers) {
    for (const PlantedFile planted : test::kAllPlantedFiles) {
      SCOPED_TRACE(std::string(reader.file) + " is " + test::plantedFileName(planted));
      TempDir dir;
      const QString bundle = makeBundle(dir);
      // The listing cache lies in the folder of the bundles it lists.
      const QString path = QString::fromLatin1(reader.file).startsWith(QLatin1Char('.'))
                               ? dir.path(QString::fromLatin1(reader.file))
                               : BundleFiles::filePath(bundle, reader.file);
      QFile::remove(path);
      ASSERT_TRUE(test::plantFile(planted, path, reader.bound));
      EXPECT_TRUE(test::endsWithoutWaitingOn({path}, [&] { reader.readAndCheck(bundle, path, planted); }));
    }
  }
}

// The shared read takes a regular file within its bound whole, and names why it took nothing: a file one byte over
// the bound is refused before anything is read.
TEST(BundleOwnFilesRead, AFileIsReadWholeUpToItsBoundAndNoFurther) {
  TempDir dir;
  const QString path = dir.write(QStringLiteral("a.json"), QByteArray(4096, 'a'));
  const BundleFiles::ReadFile whole = BundleFiles::readFile(path, 4096);
  EXPECT_EQ(whole.outcome, BundleFiles::FileRead::read);
  EXPECT_EQ(whole.bytes, QByteArray(4096, 'a'));
  const BundleFiles::ReadFile over = BundleFiles::readFile(path, 4095);
  EXPECT_EQ(over.outcome, BundleFiles::FileRead::tooLarge);
  EXPECT_TRUE(over.bytes.isEmpty());
  EXPECT_EQ(BundleFiles::readFailureReason(path, over, 4095),
            QStringLiteral("it is larger than 4 KB, more than such a file ever holds"));
  EXPECT_EQ(BundleFiles::readFile(dir.path(QStringLiteral("none.json")), 4096).outcome, BundleFiles::FileRead::absent);

  // A file this user may not read says so in the system's words (not when the tests run as the superuser, who may).
  if (::geteuid() != 0) {
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const BundleFiles::ReadFile refused = BundleFiles::readFile(path, 4096);
    EXPECT_EQ(refused.outcome, BundleFiles::FileRead::unreadable);
    EXPECT_EQ(BundleFiles::readFailureReason(path, refused, 4096),
              QStringLiteral("it can\u2019t be read (Permission denied)"));
  }
}

}  // namespace
}  // namespace vorn
