#include "storage/ProjectDocumentIO.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "model/JsonCoding.h"
#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace vorn {
namespace {

using test::TempDir;

ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(ProjectDocumentIOTest, WriteStoresRelativeLocationsAndVersionFourAndReadsBack) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  const QString clip = dir.write(QStringLiteral("Doc.vornproj/assets/My Clip.mov"), "x");
  Project project = test::sampleProject();
  project.schemaVersion = 2;
  project.assets = {test::assetAt(1, QUrl::fromLocalFile(clip)),
                    test::assetAt(2, QUrl(QStringLiteral("https://cdn.example.com/a/b.png")), Asset::AssetType::image)};
  project.assets[0].thumbnailURL = QUrl::fromLocalFile(bundle + QStringLiteral("/thumbnail.jpg"));
  const Project original = project;

  ProjectDocumentIO::write(project, bundle);
  EXPECT_EQ(project, original);

  const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));
  EXPECT_TRUE(text.contains("\"assets\\/My%20Clip.mov\"")) << text.left(2000).constData();
  EXPECT_TRUE(text.contains("\"https:\\/\\/cdn.example.com\\/a\\/b.png\""));
  EXPECT_TRUE(text.contains("\"schemaVersion\": 4"));

  const Project stored = ProjectDocumentIO::readProject(bundle);
  EXPECT_EQ(stored.schemaVersion, 4);
  EXPECT_EQ(stored.assets[0].url, QUrl(QStringLiteral("assets/My%20Clip.mov")));
  const Project live = ProjectDocumentIO::resolvingAssetURLs(stored, bundle);
  EXPECT_EQ(live.assets[0].url, QUrl::fromLocalFile(clip));
  EXPECT_EQ(live.assets[1].url, original.assets[1].url);

  const ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
  EXPECT_EQ(listing.tone, Project::ProjectTone::grove);
  EXPECT_EQ(listing.modifiedAt, project.modifiedAt);
  EXPECT_FALSE(listing.cloud.has_value());
}

TEST(ProjectDocumentIOTest, UnencodableProjectLeavesThePreviousDocument) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  Project project = test::sampleProject();
  ProjectDocumentIO::write(project, bundle);
  const QByteArray before = test::readFile(bundle + QStringLiteral("/project.json"));

  project.name = QStringLiteral("Changed");
  project.assets = {test::assetAt(1, std::nullopt)};
  project.assets[0].duration = std::nan("");
  EXPECT_THROW(ProjectDocumentIO::write(project, bundle), JsonEncodingError);
  EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), before);
  EXPECT_EQ(BundleFiles::readListing(bundle)->name, QStringLiteral("Sample"));
  EXPECT_TRUE(QDir(bundle).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ProjectDocumentIOTest, ReadingFailures) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Doc.vornproj"));
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVersion\": 5}");
  EXPECT_THROW(ProjectDocumentIO::readProject(bundle), ProjectSchemaError);
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVersion\": 4, \"name\": 3}");
  EXPECT_THROW(ProjectDocumentIO::readProject(bundle), JsonDecodingError);
  dir.write(QStringLiteral("Doc.vornproj/project.json"), "{\"schemaVer");
  EXPECT_THROW(ProjectDocumentIO::readProject(bundle), JsonDecodingError);
}

TEST(ProjectDocumentIOTest, NewBundleNeverReplacesAnything) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("sub/New.vornproj"));
  ProjectDocumentIO::writeNewBundle(test::sampleProject(), bundle);
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Sample"));
  EXPECT_EQ(QDir(dir.path(QStringLiteral("sub"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("New.vornproj")});

  QDir().mkpath(dir.path(QStringLiteral("Empty.vornproj")));
  for (const QString& existing : {bundle, dir.path(QStringLiteral("Empty.vornproj"))}) {
    try {
      ProjectDocumentIO::writeNewBundle(test::sampleProject(QStringLiteral("Other")), existing);
      FAIL();
    } catch (const ProjectDocumentIOError& error) {
      EXPECT_EQ(error.description(),
                QStringLiteral("A project already exists at this location. Choose a different name or folder."));
    }
  }
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Sample"));
  EXPECT_TRUE(QDir(dir.path(QStringLiteral("Empty.vornproj"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// An older bundle: absolute file locations, an older schema and a cloud base revision only in the listing.
struct OldBundle {
  TempDir dir;
  QString bundle = dir.path(QStringLiteral("Old.vornproj"));
  QString clip = dir.write(QStringLiteral("Old.vornproj/assets/take.mov"), "x");
  QUuid baseRevision = test::fixedUuid(77);

  OldBundle() {
    Project project = test::sampleProject(QStringLiteral("Old"));
    project.schemaVersion = 2;
    project.assets = {test::assetAt(1, QUrl::fromLocalFile(clip))};
    dir.write(QStringLiteral("Old.vornproj/project.json"), jsonText(encodeJson(project)));
    ProjectListingMetadata listing = ProjectDocumentIO::listingFor(project);
    listing.cloud = CloudLinkage{test::fixedUuid(9), baseRevision, std::nullopt};
    listing.shaCache = QMap<QString, ShaCacheEntry>{{QStringLiteral("assets/take.mov"), {QStringLiteral("ab"), 1, 0.5}}};
    BundleFiles::writeListing(bundle, listing);
  }
};

TEST(ProjectOpeningTest, OlderBundleIsMigratedOnceAndNotAgain) {
  OldBundle old;
  const ProjectDocumentIO::MigrationSnapshot snapshot = ProjectDocumentIO::readMigrationSnapshot(old.bundle);
  EXPECT_TRUE(snapshot.needsPathMigration);
  EXPECT_TRUE(snapshot.needsBaseRevisionRepair);

  const Project opened = ProjectsLibrary::openBundle(old.bundle);
  EXPECT_EQ(opened.baseRevisionID, old.baseRevision);
  EXPECT_EQ(opened.assets[0].url, QUrl::fromLocalFile(old.clip));
  const QByteArray migrated = test::readFile(old.bundle + QStringLiteral("/project.json"));
  EXPECT_TRUE(migrated.contains("\"assets\\/take.mov\""));
  EXPECT_TRUE(migrated.contains("\"schemaVersion\": 4"));
  const ProjectListingMetadata listing = *BundleFiles::readListing(old.bundle);
  ASSERT_TRUE(listing.cloud.has_value());
  EXPECT_EQ(listing.cloud->baseRevisionID, old.baseRevision);
  EXPECT_EQ(listing.shaCache->size(), 1);

  const ino_t afterFirst = inodeOf(old.bundle + QStringLiteral("/project.json"));
  const ProjectDocumentIO::MigrationSnapshot again = ProjectDocumentIO::readMigrationSnapshot(old.bundle);
  EXPECT_FALSE(again.needsPathMigration);
  EXPECT_FALSE(again.needsBaseRevisionRepair);
  // The first open hands over the document as it was read (version 2); the second reads the rewrite.
  Project rewritten = opened;
  rewritten.schemaVersion = 4;
  EXPECT_EQ(ProjectsLibrary::openBundle(old.bundle), rewritten);
  EXPECT_EQ(inodeOf(old.bundle + QStringLiteral("/project.json")), afterFirst);
  EXPECT_EQ(test::readFile(old.bundle + QStringLiteral("/project.json")), migrated);
}

TEST(ProjectOpeningTest, CurrentBundleOpensWithoutLockOrWrite) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Cur.vornproj"));
  ProjectDocumentIO::write(test::sampleProject(), bundle);
  const ino_t before = inodeOf(bundle + QStringLiteral("/project.json"));
  ProjectsLibrary::openBundle(bundle);
  EXPECT_EQ(inodeOf(bundle + QStringLiteral("/project.json")), before);
  EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/.vorn.lock")));
}

TEST(ProjectOpeningTest, LockedOlderBundleOpensRepairedButStaysOnDisk) {
  OldBundle old;
  const QByteArray before = test::readFile(old.bundle + QStringLiteral("/project.json"));
  test::LockHolderProcess holder(old.bundle);
  ASSERT_TRUE(holder.holds());
  const Project opened = ProjectsLibrary::openBundle(old.bundle);
  EXPECT_EQ(opened.baseRevisionID, old.baseRevision);
  EXPECT_EQ(opened.assets[0].url, QUrl::fromLocalFile(old.clip));
  EXPECT_EQ(test::readFile(old.bundle + QStringLiteral("/project.json")), before);
}

TEST(ProjectOpeningTest, StoredLocationOutsideTheBundleIsNotFollowed) {
  TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Evil.vornproj"));
  dir.write(QStringLiteral("outside.mov"), "x");
  Project project = test::sampleProject();
  project.assets = {test::assetAt(1, QUrl(QStringLiteral("../outside.mov")))};
  dir.write(QStringLiteral("Evil.vornproj/project.json"), jsonText(encodeJson(project)));
  const Project opened = ProjectsLibrary::openBundle(bundle);
  EXPECT_FALSE(opened.assets[0].url->isLocalFile());
  // Saving it again keeps the stored text as it was rather than turning it into a real path.
  ProjectDocumentIO::write(opened, bundle);
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).assets[0].url, QUrl(QStringLiteral("../outside.mov")));
}

}  // namespace
}  // namespace vorn
