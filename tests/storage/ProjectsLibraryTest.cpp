/*
 * Runs ProjectsLibrary on real bundles in a temporary folder: listing, recent projects, creating,
 * editing, deleting and opening. LibraryFixture supplies the settings, folders and scheduler; a
 * second library made from the same fixture plays the next session, since both share the settings
 * and the files on disk. Most tests use the manual scheduler and look at results as soon as a call
 * returns. The tests about an open's first picture that involve a library use QtSaveScheduler
 * instead and run the event loop themselves, because there the order of events is what matters.
 */
#include "storage/ProjectsLibrary.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "platform/FutureHandOff.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectThumbnailCodec.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace vorn {
namespace {

using test::TempDir;

// Holds what a library needs and outlives the libraries made from it. The order of the members
// matters: dir comes first because the settings file and both folders are placed in it, and being
// first it is also destroyed last.
struct LibraryFixture {
  TempDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  QString root = dir.path(QStringLiteral("Projects"));
  QString scratch = dir.path(QStringLiteral("scratch"));
  // Listings asked for through this scheduler are finished when the call returns, which many tests
  // rely on when they read the cached stubs right after.
  std::shared_ptr<test::ManualSaveScheduler> scheduler = std::make_shared<test::ManualSaveScheduler>();

  LibraryFixture() {
    QDir().mkpath(root);
    QDir().mkpath(scratch);
  }
  // Each call makes a new library over the same settings and folders. Destroying one and calling
  // this again is how the tests start a new session.
  std::unique_ptr<ProjectsLibrary> library() {
    return std::make_unique<ProjectsLibrary>(settings, root, scratch, scheduler);
  }
  // Writes a complete bundle and returns its URL. The path is relative to the temporary folder,
  // not to the projects folder, so "Projects/A.vornproj" lies where the scan looks,
  // "elsewhere/..." is reachable only through the recent list, and "scratch/..." counts as
  // temporary.
  QUrl bundle(const QString& relative, const QDateTime& createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC),
              const QString& name = QStringLiteral("P")) {
    Project project = test::sampleProject(name);
    // sampleProject gives the same id each time; bundles in one library need ids of their own.
    project.id = QUuid::createUuid();
    project.createdAt = createdAt;
    ProjectDocumentIO::write(project, dir.path(relative));
    return QUrl::fromLocalFile(dir.path(relative));
  }
};

QStringList names(const QList<ProjectStub>& stubs) {
  QStringList list;
  for (const ProjectStub& stub : stubs) list.append(stub.name);
  return list;
}

TEST(ProjectsLibraryTest, RecentListIsCanonicalUniqueAndBounded) {
  LibraryFixture f;
  auto library = f.library();
  const QUrl a = f.bundle(QStringLiteral("Projects/A.vornproj"));
  QFile::link(f.dir.path(QStringLiteral("Projects")), f.dir.path(QStringLiteral("link")));
  // The same bundle reached through a link. Recording it again below by its real path must move
  // the one entry to the front, not add a second.
  library->recordRecentProject(QUrl::fromLocalFile(f.dir.path(QStringLiteral("link/A.vornproj"))));
  library->recordRecentProject(QUrl::fromLocalFile(f.dir.path(QStringLiteral("other/B.vornproj"))));
  library->recordRecentProject(a);
  // Two entries after three recordings, the last recorded first. B was never created, so a missing
  // bundle can be recorded; it is a listing that drops it.
  EXPECT_EQ(library->recentProjectURLs(),
            (QList<QUrl>{ProjectsLibrary::canonicalLocation(a), ProjectsLibrary::canonicalLocation(QUrl::fromLocalFile(
                                                                    f.dir.path(QStringLiteral("other/B.vornproj"))))}));

  for (int i = 0; i < 60; ++i)
    library->recordRecentProject(QUrl::fromLocalFile(f.dir.path(QStringLiteral("many/%1.vornproj").arg(i))));
  // Of the 60 new entries, 59 down to 10 remain; the oldest ones fall off the end, A and B among
  // them.
  EXPECT_EQ(library->recentProjectURLs().size(), 50);
  EXPECT_TRUE(library->recentProjectURLs().first().toLocalFile().endsWith(QStringLiteral("many/59.vornproj")));

  const QList<QUrl> before = library->recentProjectURLs();
  library->recordRecentProject(QUrl::fromLocalFile(f.scratch + QStringLiteral("/T.vornproj")));
  EXPECT_EQ(library->recentProjectURLs(), before);
  // Put into the settings directly, past recordRecentProject, to show that scratch bundles are
  // filtered when the list is read as well as when it is written.
  f.settings->setValue(QStringLiteral("recentProjectURLs"), QStringList{f.scratch + QStringLiteral("/T.vornproj")});
  EXPECT_TRUE(library->recentProjectURLs().isEmpty());
}

// A bundle moved while it was open takes its old place's spot in the recent list, and its stub in the last listing
// names the new place (its thumbnail too); the other entries stay as they were.
TEST(ProjectsLibraryTest, AMovedBundleIsKnownAtItsNewPlace) {
  LibraryFixture f;
  auto library = f.library();
  const QUrl first = f.bundle(QStringLiteral("elsewhere/First.vornproj"),
                              QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC), QStringLiteral("First"));
  const QUrl moving = f.bundle(QStringLiteral("elsewhere/Moving.vornproj"),
                               QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Moving"));
  f.dir.write(QStringLiteral("elsewhere/Moving.vornproj/thumbnail.jpg"), "jpeg");
  // Both bundles lie outside the projects folder, so the listing finds them only because they are
  // recorded here. Recording First last puts Moving second in the recent list, which is the spot
  // it must keep after the move.
  library->recordRecentProject(moving);
  library->recordRecentProject(first);
  ASSERT_TRUE(library->knownProjectLocations().isFinished());
  ASSERT_EQ(names(library->cachedProjectStubs()), (QStringList{"First", "Moving"}));

  const QUrl moved = QUrl::fromLocalFile(f.dir.path(QStringLiteral("renamed/Moved.vornproj")));
  QDir().mkpath(f.dir.path(QStringLiteral("renamed")));
  // The move has already happened on disk when the library hears of it; followMovedBundle only
  // brings the library's own records up to date.
  ASSERT_TRUE(QDir().rename(moving.toLocalFile(), moved.toLocalFile()));
  int changes = 0;
  QObject::connect(library.get(), &ProjectsLibrary::cachedProjectStubsChanged, [&changes] { ++changes; });
  library->followMovedBundle(ProjectsLibrary::canonicalLocation(moving), moved);

  EXPECT_EQ(library->recentProjectURLs(), (QList<QUrl>{ProjectsLibrary::canonicalLocation(first), moved}));
  // One signal for the whole change, so a view redraws once.
  EXPECT_EQ(changes, 1);
  // Moving was created a day before First, so it is second in the list, newest first, and it stays
  // there because a move does not touch the creation date.
  const ProjectStub stub = library->cachedProjectStubs().at(1);
  EXPECT_EQ(stub.url, moved);
  EXPECT_EQ(stub.libraryID.locationKey, ProjectsLibrary::locationKey(moved));
  EXPECT_EQ(stub.thumbnailURL, QUrl::fromLocalFile(moved.toLocalFile() + QStringLiteral("/thumbnail.jpg")));
  EXPECT_EQ(library->cachedProjectStubs().at(0).url, ProjectsLibrary::canonicalLocation(first));
}

TEST(ProjectsLibraryTest, Containment) {
  const auto inside = [](const char* a, const char* b) {
    return ProjectsLibrary::isStrictlyInside(QUrl::fromLocalFile(QString::fromLatin1(a)),
                                             QUrl::fromLocalFile(QString::fromLatin1(b)));
  };
  EXPECT_TRUE(inside("/a/b", "/a"));
  EXPECT_FALSE(inside("/a", "/a"));
  // A plain comparison of text prefixes would call /ab a part of /a; the match has to end at a
  // path separator.
  EXPECT_FALSE(inside("/ab", "/a"));
  EXPECT_FALSE(inside("/a", "/a/b"));
}

// Settings that once carried an account's id in their key are merged into keys without one. The
// first block has a single account with a folder, whose values are taken over; the second has two
// accounts that disagree.
TEST(ProjectsLibraryTest, AccountScopedSettingsAreMigratedOnce) {
  {
    LibraryFixture f;
    f.settings->setValue(QStringLiteral("recentProjectURLs.acct1"), QStringList{QStringLiteral("/x/One.vornproj")});
    f.settings->setValue(QStringLiteral("preferredProjectsDirectory.acct1"), QStringLiteral("/x/Folder"));
    // One account says no and the other yes: a single yes is enough, so the merged flag is true
    // and the sample is not seeded again.
    f.settings->setValue(QStringLiteral("didSeedSampleProject_v1.acct1"), false);
    f.settings->setValue(QStringLiteral("didSeedSampleProject_v1.acct2"), true);
    auto library = f.library();
    EXPECT_EQ(library->recentProjectURLs(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/x/One.vornproj"))});
    EXPECT_EQ(library->legacyProjectLibraryDirectories(),
              QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/x/Folder"))});
    EXPECT_EQ(library->preferredProjectsDirectory(), QUrl::fromLocalFile(QStringLiteral("/x/Folder")));
    EXPECT_TRUE(f.settings->value(QStringLiteral("didSeedSampleProject_v1")).toBool());
    // This mark is what stops a later library from merging again, as the next step shows.
    EXPECT_EQ(f.settings->value(QStringLiteral("localProjectsAccountMigrationVersion")).toInt(), 1);

    // Already migrated: new account-scoped lists are ignored.
    f.settings->setValue(QStringLiteral("recentProjectURLs.acct3"), QStringList{QStringLiteral("/y/Two.vornproj")});
    auto again = f.library();
    EXPECT_EQ(again->recentProjectURLs().size(), 1);
  }
  {
    LibraryFixture f;
    f.settings->setValue(QStringLiteral("preferredProjectsDirectory.acct1"), QStringLiteral("/x/One"));
    f.settings->setValue(QStringLiteral("preferredProjectsDirectory.acct2"), QStringLiteral("/x/Two"));
    auto library = f.library();
    // With two different folders neither can be preferred over the other, so no preferred folder
    // is set, yet both stay known as places where projects may lie.
    EXPECT_EQ(library->legacyProjectLibraryDirectories().size(), 2);
    EXPECT_FALSE(library->preferredProjectsDirectory().has_value());
  }
}

TEST(ProjectsLibraryTest, ScanFindsBundlesOnceInFolderOrderAndNewestFirst) {
  LibraryFixture f;
  auto library = f.library();
  const QDateTime day1(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime day2 = day1.addDays(1);
  const QUrl top = f.bundle(QStringLiteral("Projects/Top.vornproj"), day1, QStringLiteral("Top"));
  // One folder below the projects folder is still searched. The next bundle lies two folders down
  // and is not found, and hidden folders and hidden bundles are passed over.
  f.bundle(QStringLiteral("Projects/Sub/Nested.vornproj"), day2, QStringLiteral("Nested"));
  f.bundle(QStringLiteral("Projects/Sub/Deeper/TooDeep.vornproj"), day2, QStringLiteral("TooDeep"));
  f.bundle(QStringLiteral("Projects/.hidden/Hidden.vornproj"), day2, QStringLiteral("Hidden"));
  f.bundle(QStringLiteral("Projects/.Secret.vornproj"), day2, QStringLiteral("Secret"));
  f.bundle(QStringLiteral("Projects/Same.vornproj"), day1, QStringLiteral("Same"));
  // Outside the projects folder, so only the recent list leads to it.
  const QUrl elsewhere = f.bundle(QStringLiteral("elsewhere/Recent.vornproj"), day1, QStringLiteral("Recent"));
  // Without a listing: read from the document, and the listing is written back.
  const QUrl bare = f.bundle(QStringLiteral("Projects/Bare.vornproj"), day1, QStringLiteral("Bare"));
  // Without metadata.json the listing has to fall back on project.json.
  QFile::remove(bare.toLocalFile() + QStringLiteral("/metadata.json"));
  // Neither listing nor document: left out.
  f.dir.write(QStringLiteral("Projects/Broken.vornproj/project.json"), "{");
  f.dir.write(QStringLiteral("Projects/Broken.vornproj/metadata.json"), "{");
  // A recent bundle that no longer exists falls out of the recent list.
  library->recordRecentProject(QUrl::fromLocalFile(f.dir.path(QStringLiteral("gone/Gone.vornproj"))));
  library->recordRecentProject(elsewhere);
  // Top is now both a recent project and in the scanned folder, yet may appear only once. Recorded
  // last, it also comes before Recent.
  library->recordRecentProject(top);

  QFuture<QList<ProjectStub>> listing = library->knownProjectLocations();
  ASSERT_TRUE(listing.isFinished());
  // Newest first; equal dates keep the order found (recents first, then folder listing order).
  EXPECT_EQ(names(listing.result()), (QStringList{"Nested", "Top", "Recent", "Bare", "Same"}));
  EXPECT_EQ(names(library->cachedProjectStubs()), names(listing.result()));
  // Listing also tidied the recent list: Gone is no longer in it.
  EXPECT_EQ(library->recentProjectURLs(),
            (QList<QUrl>{ProjectsLibrary::canonicalLocation(top), ProjectsLibrary::canonicalLocation(elsewhere)}));
  EXPECT_TRUE(QFileInfo::exists(bare.toLocalFile() + QStringLiteral("/metadata.json")));

  // Index 1 is Top, by the order checked above.
  const ProjectStub stub = listing.result()[1];
  EXPECT_EQ(stub.url, ProjectsLibrary::canonicalLocation(top));
  EXPECT_EQ(stub.libraryID.locationKey, ProjectsLibrary::locationKey(top));
  EXPECT_EQ(stub.tone, Project::ProjectTone::grove);
  EXPECT_FALSE(stub.thumbnailURL.has_value());
  EXPECT_FALSE(stub.thumbnailFingerprint.has_value());
  // The date text is compared with its own upper case, so the test does not depend on the day it
  // runs.
  EXPECT_EQ(stub.lastOpened, stub.lastOpened.toUpper());
}

// A listing reads again only the bundles that changed on disk; creating a project reads only the new
// one and places it without a rescan.
TEST(ProjectsLibraryTest, ListingRereadsOnlyWhatChanged) {
  LibraryFixture f;
  auto library = f.library();
  const QDateTime day1(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
  const QUrl a = f.bundle(QStringLiteral("Projects/A.vornproj"), day1, QStringLiteral("A"));
  const QUrl b = f.bundle(QStringLiteral("Projects/B.vornproj"), day1.addDays(1), QStringLiteral("B"));
  f.bundle(QStringLiteral("Projects/C.vornproj"), day1.addDays(2), QStringLiteral("C"));
  f.dir.write(QStringLiteral("Projects/Broken.vornproj/project.json"), "{");
  // Counts up over the library's whole life, so the figures below are running totals and the steps
  // between them are what each action cost.
  const auto reads = [&library] { return library->stubCache().bundlesRead(); };

  EXPECT_EQ(names(library->knownProjectLocations().result()), (QStringList{"C", "B", "A"}));
  // Four and not three: the broken bundle is read as well, though it yields no stub.
  EXPECT_EQ(reads(), 4);
  library->knownProjectLocations();
  // Still four, so the failure is remembered too and the broken bundle is not tried again while it
  // stays the same.
  EXPECT_EQ(reads(), 4);

  // Saved by another writer: only that bundle is read again, and the list shows the change.
  Project renamed = ProjectDocumentIO::readProject(b.toLocalFile());
  renamed.name = QStringLiteral("B2");
  ProjectDocumentIO::write(renamed, b.toLocalFile());
  EXPECT_EQ(names(library->knownProjectLocations().result()), (QStringList{"C", "B2", "A"}));
  EXPECT_EQ(reads(), 5);

  // A thumbnail added, and a bundle removed, behind the library's back.
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(f.dir.path(QStringLiteral("Projects/A.vornproj/thumbnail.jpg")), "JPEG");
  // B goes and A gains a thumbnail. Only A costs a read, taking the total from 5 to 6; a bundle
  // that is gone has nothing to read.
  QDir(b.toLocalFile()).removeRecursively();
  const QList<ProjectStub> listed = library->knownProjectLocations().result();
  EXPECT_EQ(names(listed), (QStringList{"C", "A"}));
  EXPECT_TRUE(listed[1].thumbnailURL.has_value());
  EXPECT_EQ(reads(), 6);

  const QUrl created = QUrl::fromLocalFile(f.root + QStringLiteral("/New.vornproj"));
  library->createProject(created, QStringLiteral("New"), Project::ProjectTone::vorn, {1920, 1080}).waitForFinished();
  // The new bundle is read once, here. The listing two lines on finds it known and leaves the
  // total at 7.
  EXPECT_EQ(reads(), 7);
  // New leads because it was created now, after the January 2025 dates of the others.
  EXPECT_EQ(names(library->cachedProjectStubs()), (QStringList{"New", "C", "A"}));
  EXPECT_EQ(names(library->knownProjectLocations().result()), (QStringList{"New", "C", "A"}));
  EXPECT_EQ(reads(), 7);
  EXPECT_EQ(library->cachedProjectStubs().first().libraryID.locationKey, ProjectsLibrary::locationKey(created));
  EXPECT_EQ(ProjectsLibrary::canonicalLocation(a), library->cachedProjectStubs().last().url);
}

// What the listings read is kept between sessions: the first listing of the next session reads only the
// bundles that changed meanwhile and gives the same list, thumbnails and dates included; a damaged kept
// file only costs a full read.
TEST(ProjectsLibraryTest, TheFirstListingOfASessionReadsOnlyWhatChangedSinceTheLast) {
  LibraryFixture f;
  const QDateTime day1(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
  const QUrl a = f.bundle(QStringLiteral("Projects/A.vornproj"), day1, QStringLiteral("A"));
  const QUrl b = f.bundle(QStringLiteral("Projects/B.vornproj"), day1.addDays(1), QStringLiteral("B"));
  f.bundle(QStringLiteral("Projects/C.vornproj"), day1.addDays(2), QStringLiteral("C"));
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  image.save(f.dir.path(QStringLiteral("Projects/A.vornproj/thumbnail.jpg")), "JPEG");
  f.dir.write(QStringLiteral("Projects/Broken.vornproj/project.json"), "{");
  QList<ProjectStub> first;
  {
    auto library = f.library();
    first = library->knownProjectLocations().result();
    // Three good bundles and the broken one.
    EXPECT_EQ(library->stubCache().bundlesRead(), 4);
  }
  EXPECT_TRUE(QFileInfo::exists(f.root + QStringLiteral("/") + QLatin1String(ProjectsLibrary::kListingCacheFileName)));
  {
    auto library = f.library();
    // Compares whole stubs, not just names, so a field that the kept file lost or rounded would
    // show.
    EXPECT_EQ(library->knownProjectLocations().result(), first);
    // Zero reads also means that the broken bundle's failure was kept, or it would be tried again
    // here.
    EXPECT_EQ(library->stubCache().bundlesRead(), 0);
  }

  // Changed while no library is alive, so the next session can learn of it only by comparing the
  // bundle with what was kept.
  Project renamed = ProjectDocumentIO::readProject(b.toLocalFile());
  renamed.name = QStringLiteral("B2");
  ProjectDocumentIO::write(renamed, b.toLocalFile());
  {
    auto library = f.library();
    EXPECT_EQ(names(library->knownProjectLocations().result()), (QStringList{"C", "B2", "A"}));
    EXPECT_EQ(library->stubCache().bundlesRead(), 1);
  }

  // Cut off in the middle, as a write that was interrupted might leave it.
  f.dir.write(QStringLiteral("Projects/") + QLatin1String(ProjectsLibrary::kListingCacheFileName), "{\"version\": ");
  {
    auto library = f.library();
    const QList<ProjectStub> listed = library->knownProjectLocations().result();
    EXPECT_EQ(names(listed), (QStringList{"C", "B2", "A"}));
    EXPECT_TRUE(listed[2].thumbnailURL.has_value());
    EXPECT_EQ(listed[2].url, ProjectsLibrary::canonicalLocation(a));
    // Nothing of the damaged file is used: all four bundles are read again, the broken one
    // included.
    EXPECT_EQ(library->stubCache().bundlesRead(), 4);
  }
}

// Many bundles are looked at on several threads; the list still holds each once, newest first, the
// same on the next listing, which reads none of them again.
TEST(ProjectsLibraryTest, ListingOfManyBundlesKeepsItsOrder) {
  LibraryFixture f;
  auto library = f.library();
  const QDateTime day1(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
  QStringList expected;
  // Large enough to be split among threads.
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    const QString name = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
    // Bundles share dates three at a time.
    f.bundle(QStringLiteral("Projects/%1.vornproj").arg(name), day1.addDays(i / 3), name);
  }
  const QList<ProjectStub> listed = library->knownProjectLocations().result();
  ASSERT_EQ(listed.size(), kCount);
  // Not strictly greater, since bundles share dates.
  for (int i = 1; i < kCount; ++i) EXPECT_GE(listed[i - 1].createdAt, listed[i].createdAt) << i;
  QSet<QString> unique;
  for (const ProjectStub& stub : listed) unique.insert(stub.name);
  // Together with the size checked above, this shows that no bundle is listed twice in another's
  // place.
  EXPECT_EQ(unique.size(), kCount);
  EXPECT_EQ(library->stubCache().bundlesRead(), kCount);
  // Bundles with equal dates must not trade places from one listing to the next, whichever thread
  // finishes first.
  EXPECT_EQ(names(library->knownProjectLocations().result()), names(listed));
  EXPECT_EQ(library->stubCache().bundlesRead(), kCount);
}

// Staging folders that killed creations left next to the bundles go at the first listing of a
// session; a young one may be another process's creation under way and stays.
TEST(ProjectsLibraryTest, FirstListingRemovesStaleStagingFolders) {
  LibraryFixture f;
  const QString uuid = QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100");
  const QString stale = QStringLiteral("Projects/.Old.vornproj.%1.tmp").arg(uuid);
  const QString young = QStringLiteral("Projects/.Young.vornproj.%1.tmp").arg(uuid);
  const QString foreign = QStringLiteral("Projects/.notes.%1.tmp").arg(uuid);
  // The three names test one condition each: old and named after a bundle, recent and named after
  // a bundle, and old but without .vornproj in its name. Only the first may be removed.
  for (const QString& folder : {stale, young, foreign}) f.dir.write(folder + QStringLiteral("/project.json"), "{}");
  const time_t longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600).toSecsSinceEpoch();
  const struct timespec times[2] = {{longAgo, 0}, {longAgo, 0}};
  for (const QString& folder : {stale, foreign}) {
    // Set after the files are written, because creating a file inside a folder renews the folder's
    // modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f.dir.path(folder)).constData(), times, 0), 0);
  }
  auto library = f.library();
  library->knownProjectLocations();
  EXPECT_FALSE(QFileInfo::exists(f.dir.path(stale)));
  EXPECT_TRUE(QFileInfo::exists(f.dir.path(young)));
  EXPECT_TRUE(QFileInfo::exists(f.dir.path(foreign)));
}

TEST(ProjectsLibraryTest, LocatingABundle) {
  LibraryFixture f;
  auto library = f.library();
  const QUrl a = f.bundle(QStringLiteral("Projects/A.vornproj"));
  const QUuid id = ProjectDocumentIO::readProject(a.toLocalFile()).id;
  // Not cached yet: found by a fresh scan, and the cache is left alone.
  EXPECT_EQ(library->locateLocalBundle(id).result().found, ProjectsLibrary::canonicalLocation(a));
  EXPECT_TRUE(library->cachedProjectStubs().isEmpty());
  library->knownProjectLocations();
  QDir(a.toLocalFile()).removeRecursively();
  // Once a listing is cached the answer comes from it, without a look at the disk: the bundle was
  // just deleted and its location is still given.
  EXPECT_EQ(library->locateLocalBundle(id).result().found, ProjectsLibrary::canonicalLocation(a));
  EXPECT_FALSE(library->locateLocalBundle(QUuid::createUuid()).result().found.has_value());
}

TEST(ProjectsLibraryTest, CreatingAProject) {
  LibraryFixture f;
  auto library = f.library();
  const QUrl url = QUrl::fromLocalFile(f.root + QStringLiteral("/New.vornproj"));
  const Project project =
      library->createProject(url, QStringLiteral("My Cool Project"), Project::ProjectTone::ember, {1080, 1920})
          .result();
  // The prefix is made of the initials of My Cool Project. Only that part is compared.
  EXPECT_EQ(project.shortID.left(4), QStringLiteral("MCP-"));
  ASSERT_EQ(project.timeline.tracks.size(), 3);
  // The upper video track comes first in the list, so the tracks run from top to bottom.
  EXPECT_EQ(project.timeline.tracks[0].name, QStringLiteral("VIDEO 2"));
  EXPECT_EQ(project.timeline.tracks[1].name, QStringLiteral("VIDEO 1"));
  EXPECT_EQ(project.timeline.tracks[2].type, Track::TrackType::audio);
  EXPECT_EQ(project.timeline.settings.resolution.height, 1920);
  // Creating a project also records it as recent and adds it to the cached list, with no listing
  // asked for.
  EXPECT_EQ(library->recentProjectURLs().first(), ProjectsLibrary::canonicalLocation(url));
  EXPECT_EQ(names(library->cachedProjectStubs()), QStringList{QStringLiteral("My Cool Project")});

  const QList<QUrl> recents = library->recentProjectURLs();
  QFuture<Project> again = library->createProject(url, QStringLiteral("Other"), Project::ProjectTone::oak, {});
  // A bundle already exists at this place. The error is carried in the future and thrown by
  // result(), and the refused attempt must leave the recent list alone.
  EXPECT_THROW(again.result(), ProjectDocumentIOError);
  EXPECT_EQ(library->recentProjectURLs(), recents);
}

TEST(ProjectsLibraryTest, EditingAProject) {
  LibraryFixture f;
  const QUrl url = f.bundle(QStringLiteral("Projects/E.vornproj"));
  const QString thumbnail = url.toLocalFile() + QStringLiteral("/thumbnail.jpg");
  const Project before = ProjectDocumentIO::readProject(url.toLocalFile());

  // Edits go through a static function, so no library is needed. The account is passed in, and
  // nullopt means that nobody is signed in. Removing a thumbnail that was never there is no error.
  const Project edited = ProjectsLibrary::updateProjectBundle(url, QStringLiteral("Renamed"), {1280, 720},
                                                              ProjectsLibrary::ThumbnailEdit::remove(), std::nullopt);
  EXPECT_EQ(edited.id, before.id);
  EXPECT_EQ(edited.createdAt, before.createdAt);
  EXPECT_EQ(edited.tone, before.tone);
  // An edit gives the project a new revision and a later date while its id, creation date and tone
  // stay.
  EXPECT_NE(edited.revisionID, before.revisionID);
  EXPECT_GT(edited.modifiedAt, before.modifiedAt);
  EXPECT_EQ(edited.timeline.settings.resolution.width, 1280);
  EXPECT_EQ(ProjectDocumentIO::readProject(url.toLocalFile()).name, QStringLiteral("Renamed"));

  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QString picture = f.dir.path(QStringLiteral("pic.png"));
  image.save(picture);
  ProjectsLibrary::updateProjectBundle(url, QStringLiteral("With picture"), {1280, 720},
                                       ProjectsLibrary::ThumbnailEdit::replace(picture), std::nullopt);
  // A PNG goes in and a JPEG of the same size comes out, as 30x20 is below the thumbnail limit.
  EXPECT_EQ(QImage(thumbnail).size(), QSize(30, 20));
  const QByteArray kept = test::readFile(thumbnail);
  ProjectsLibrary::updateProjectBundle(url, QStringLiteral("Kept"), {1280, 720}, ProjectsLibrary::ThumbnailEdit::keep(),
                                       std::nullopt);
  // Keeping must not encode the picture again: the bytes are the same, not just the image.
  EXPECT_EQ(test::readFile(thumbnail), kept);

  // The picture does not exist, so the edit throws, but only after the document was saved: the
  // name read back below is already the new one. A caller that sees this error must not assume
  // that nothing was written.
  EXPECT_THROW(ProjectsLibrary::updateProjectBundle(url, QStringLiteral("Saved first"), {1280, 720},
                                                    ProjectsLibrary::ThumbnailEdit::replace(f.dir.path("none.png")),
                                                    std::nullopt),
               ProjectThumbnailCodec::CodecError);
  EXPECT_EQ(ProjectDocumentIO::readProject(url.toLocalFile()).name, QStringLiteral("Saved first"));

  // The lock was released on that failure; another writer now holds it and the edit is refused.
  auto lock = BundleLock::acquire(url.toLocalFile());
  EXPECT_THROW(ProjectsLibrary::updateProjectBundle(url, QStringLiteral("Blocked"), {1280, 720},
                                                    ProjectsLibrary::ThumbnailEdit::keep(), std::nullopt),
               BundleLock::LockError);
  // A refused lock stops the edit before the document is written, unlike the missing picture.
  EXPECT_EQ(ProjectDocumentIO::readProject(url.toLocalFile()).name, QStringLiteral("Saved first"));
}

TEST(ProjectsLibraryTest, DeletingMovesToTheTrashAndForgetsTheBundle) {
  LibraryFixture f;
  // The Trash lies under XDG_DATA_HOME. Pointing it into the temporary folder keeps the test out
  // of the user's own Trash. It is put back at the end; if it was not set it becomes empty, which
  // the XDG rules treat alike.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", f.dir.path(QStringLiteral("data")).toLocal8Bit());
  auto library = f.library();
  const QUrl keep = f.bundle(QStringLiteral("Projects/Keep.vornproj"),
                             QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Keep"));
  const QUrl doomed = f.bundle(QStringLiteral("Projects/Doomed.vornproj"),
                               QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Doomed"));
  library->recordRecentProject(doomed);
  library->recordRecentProject(keep);
  library->knownProjectLocations();

  // The lock an ended writer left does not go to the Trash with the project.
  BundleLock::acquire(doomed.toLocalFile())->release();
  ASSERT_TRUE(QFileInfo::exists(doomed.toLocalFile() + QStringLiteral("/.vorn.lock")));
  library->deleteProject(doomed).waitForFinished();
  EXPECT_FALSE(QFileInfo::exists(doomed.toLocalFile()));
  EXPECT_TRUE(QFileInfo::exists(f.dir.path(QStringLiteral("data/Trash/files/Doomed.vornproj/project.json"))));
  EXPECT_FALSE(QFileInfo::exists(f.dir.path(QStringLiteral("data/Trash/files/Doomed.vornproj/.vorn.lock"))));
  // The Trash keeps the bundle under files and a note about it under info; desktops need both to
  // offer a restore.
  EXPECT_TRUE(QFileInfo::exists(f.dir.path(QStringLiteral("data/Trash/info/Doomed.vornproj.trashinfo"))));
  EXPECT_EQ(names(library->cachedProjectStubs()), QStringList{QStringLiteral("Keep")});
  // The listing and the recent list both forget the bundle without a new scan.
  EXPECT_EQ(library->recentProjectURLs(), QList<QUrl>{ProjectsLibrary::canonicalLocation(keep)});

  // A failed move changes nothing.
  QFuture<void> missing = library->deleteProject(QUrl::fromLocalFile(f.root + QStringLiteral("/Missing.vornproj")));
  // waitForFinished throws the error stored in the future. The cached list is changed only after
  // the move has worked.
  EXPECT_THROW(missing.waitForFinished(), FileError);
  EXPECT_EQ(names(library->cachedProjectStubs()), QStringList{QStringLiteral("Keep")});
  qputenv("XDG_DATA_HOME", previous);
}

// A bundle linked to one account's cloud project is that account's to change: an edit or a move to the Trash by
// another account signed in is refused, whoever asks for it, and leaves every file of it as it was; the owner, and a
// computer nobody is signed in on, change it as before. A link written before links named their account names none:
// then the account signed in owns it only when its cloud lists the project, and until its cloud has been listed no
// account may change it.
TEST(ProjectsLibraryTest, AnotherAccountNeitherEditsNorTrashesTheOwnersBundle) {
  LibraryFixture f;
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", f.dir.path(QStringLiteral("data")).toLocal8Bit());
  auto library = f.library();
  const QUuid cloudID = QUuid::createUuid();
  const QString owner = QStringLiteral("usr_owner");
  const QString other = QStringLiteral("usr_other");
  // No set at all means that the account's cloud has not been listed yet. An empty set means that
  // it was listed and holds nothing. The two are different answers to whether the account has the
  // project.
  const std::optional<QSet<QUuid>> unlisted;
  const QSet<QUuid> listsIt{cloudID};
  struct Case {
    const char* name;
    std::optional<QString> linkAccount;
    QList<SignedInAccount> refused;
    QList<std::optional<SignedInAccount>> allowed;
  };
  // Where the link names an account, only that name decides: the other account is refused even
  // with the project in its own listing, and the owner is allowed before any listing. Where it
  // names none, the listing decides: an account that has not been listed is refused, even the
  // owner, and one whose listing holds the project is allowed. With nobody signed in, both kinds
  // may be changed.
  const QList<Case> cases{
      {"the link names its owner",
       owner,
       {{other, QSet<QUuid>{}}, {other, unlisted}, {other, listsIt}},
       {SignedInAccount{owner, unlisted}, std::nullopt}},
      {"the link names no account",
       std::nullopt,
       {{other, QSet<QUuid>{}}, {other, unlisted}, {owner, unlisted}},
       {SignedInAccount{owner, listsIt}, std::nullopt}},
  };
  for (const Case& tried : cases) {
    SCOPED_TRACE(tried.name);
    const QUrl url = f.bundle(QStringLiteral("Projects/Owned.vornproj"),
                              QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Owned"));
    const QString path = url.toLocalFile();
    // Dereferenced unchecked, as the bundle was just written with its listing.
    ProjectListingMetadata listing = *BundleFiles::readListing(path);
    listing.cloud = CloudLinkage(cloudID, QUuid::createUuid(), std::nullopt, tried.linkAccount);
    BundleFiles::writeListing(path, listing);
    // Reads all files of the bundle, hidden ones too, into a map by path. Comparing two such maps
    // shows changed bytes as well as files added or left behind, such as a lock.
    const auto files = [&path] {
      QMap<QString, QByteArray> read;
      for (QDirIterator found(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); found.hasNext();) {
        const QString file = found.next();
        read.insert(file, test::readFile(file));
      }
      return read;
    };
    const QMap<QString, QByteArray> before = files();
    // The refusal tells the user which case it is: the bundle belongs to another account, or the
    // signed-in account's cloud does not list it.
    const QString refusal = tried.linkAccount ? ProjectsLibrary::anotherAccountsBundleText(QStringLiteral("Owned"))
                                              : ProjectsLibrary::unlistedBundleText(QStringLiteral("Owned"));

    for (const SignedInAccount& editor : tried.refused) {
      SCOPED_TRACE(editor.id.toStdString() + (editor.listedCloudProjects ? " listed" : " not listed yet"));
      try {
        ProjectsLibrary::updateProjectBundle(url, QStringLiteral("Renamed"), {960, 720},
                                             ProjectsLibrary::ThumbnailEdit::remove(), editor);
        ADD_FAILURE() << "another account's edit was made";
      } catch (const StorageError& refused) {
        EXPECT_EQ(refused.description(), refusal);
      }
      // An edit takes the account as an argument, while a deletion goes by the account the library
      // was told about, so it has to be set before the call.
      library->setSignedInAccount(editor);
      EXPECT_THROW(library->deleteProject(url).waitForFinished(), StorageError);
      EXPECT_EQ(files(), before) << "another account changed the owner's bundle";
      // The bundle must not turn up as a copy in the Trash either.
      EXPECT_FALSE(QFileInfo::exists(f.dir.path(QStringLiteral("data/Trash/files/Owned.vornproj"))));
    }

    // The bundle is edited by everyone allowed, and each edit uses another name, so that a result
    // left over from the one before would be noticed.
    for (const std::optional<SignedInAccount>& editor : tried.allowed) {
      const QString name = editor ? editor->id : QStringLiteral("Nobody's");
      EXPECT_EQ(
          ProjectsLibrary::updateProjectBundle(url, name, {960, 720}, ProjectsLibrary::ThumbnailEdit::keep(), editor)
              .name,
          name);
    }
    // The first one allowed is the signed-in owner, who then moves the bundle to the Trash.
    library->setSignedInAccount(tried.allowed.constFirst());
    library->deleteProject(url).waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The next case uses the same bundle name and checks that it is not in the Trash, so this one
    // must be cleared away first.
    QDir(f.dir.path(QStringLiteral("data/Trash"))).removeRecursively();
  }
  qputenv("XDG_DATA_HOME", previous);
}

TEST(ProjectsLibraryTest, LoadingRecordsTheBundleAsRecentOnlyOnSuccess) {
  LibraryFixture f;
  auto library = f.library();
  const QUrl url = f.bundle(QStringLiteral("elsewhere/L.vornproj"));
  EXPECT_EQ(library->loadProject(url).result().name, QStringLiteral("P"));
  EXPECT_EQ(library->recentProjectURLs(), QList<QUrl>{ProjectsLibrary::canonicalLocation(url)});
  // There is no bundle at this path, so the open fails and must not be recorded.
  EXPECT_THROW(library->loadProject(QUrl::fromLocalFile(f.dir.path(QStringLiteral("nothing")))).result(), FileError);
  EXPECT_EQ(library->recentProjectURLs().size(), 1);
  const QUrl scratch = f.bundle(QStringLiteral("scratch/S.vornproj"));
  // A scratch bundle opens like any other but does not enter the recent list.
  library->loadProject(scratch).waitForFinished();
  EXPECT_EQ(library->recentProjectURLs().size(), 1);
}

// The document an open read is handed over once, to the read of the same bundle that follows: that read takes its
// decoded project only while project.json still holds the bytes it was decoded from, and gives what reading the
// file afresh gives either way.
TEST(ProjectsLibraryTest, TheDocumentAnOpenReadIsTakenOnceAndOnlyWhileTheFileHoldsIt) {
  LibraryFixture f;
  auto library = f.library();
  const QUrl url = f.bundle(QStringLiteral("elsewhere/L.vornproj"));
  const QString path = url.toLocalFile();
  // Before anything was opened there is nothing to hand over.
  EXPECT_FALSE(library->takeOpenedDocument(path).has_value());
  const Project opened = library->loadProject(url).result();

  EXPECT_FALSE(library->takeOpenedDocument(path + QStringLiteral("/other")).has_value());
  // Opened again, so that the checks below hold whether or not the request for another path
  // dropped the document.
  library->loadProject(url).waitForFinished();
  EXPECT_TRUE(library->holdsOpenedDocument());
  std::optional<ProjectDocumentIO::ReadDocument> taken = library->takeOpenedDocument(path);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(library->holdsOpenedDocument());
  EXPECT_TRUE(taken->bytes == test::readFile(path + QStringLiteral("/project.json")));
  // The document is held as it was decoded, before the URLs of its assets were resolved against
  // the bundle; resolving them gives what the open returned.
  EXPECT_EQ(ProjectDocumentIO::resolvingAssetURLs(taken->project, path), opened);
  EXPECT_FALSE(library->takeOpenedDocument(path).has_value());

  struct Case {
    const char* name;
    // Changes the bundle after the open read it; the read after must give what the file then holds.
    std::function<void(const QString& bundle)> change;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const QString&) {}},
      {"saved again with another name",
       [](const QString& bundle) {
         Project project = ProjectDocumentIO::readProject(bundle);
         project.name = QStringLiteral("Renamed");
         ProjectDocumentIO::write(project, bundle);
       }},
      {"rewritten in place to the same length",
       [](const QString& bundle) {
         QByteArray bytes = test::readFile(bundle + QStringLiteral("/project.json"));
         // The project's name in quotes. Replacing its one letter leaves the length of the file as
         // it was.
         const qsizetype at = bytes.indexOf("\"P\"");
         ASSERT_GT(at, 0);
         bytes[at + 1] = 'Q';
         QFile file(bundle + QStringLiteral("/project.json"));
         // ReadWrite does not truncate, so the bytes are replaced within the same file. Neither
         // the file's identity nor its size tells that it changed; comparing the contents does.
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_EQ(file.write(bytes), bytes.size());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QUrl bundle = QUrl::fromLocalFile(f.dir.path(QStringLiteral("cases/%1.vornproj").arg(c.name)));
    Project project = test::sampleProject(QStringLiteral("P"));
    project.id = QUuid::createUuid();
    // One track is needed for the sharing check at the end, because empty lists have no data of
    // their own to tell them apart by.
    project.timeline.tracks.append(Track{});
    ProjectDocumentIO::write(project, bundle.toLocalFile());
    library->loadProject(bundle).waitForFinished();
    const std::optional<ProjectDocumentIO::ReadDocument> read = library->takeOpenedDocument(bundle.toLocalFile());
    ASSERT_TRUE(read.has_value());
    c.change(bundle.toLocalFile());
    const ProjectDocumentIO::MigrationSnapshot afresh = ProjectDocumentIO::readMigrationSnapshot(bundle.toLocalFile());
    ProjectDocumentIO::ReadDocument again;
    // The same read as the one above, but offered the document from the open. Whatever it does
    // with the offer, its result must equal the fresh read, and again must receive the bytes now
    // in the file.
    const ProjectDocumentIO::MigrationSnapshot handed =
        ProjectDocumentIO::readMigrationSnapshot(bundle.toLocalFile(), &*read, &again);
    EXPECT_EQ(handed.project, afresh.project);
    EXPECT_EQ(handed.repairs, afresh.repairs);
    EXPECT_EQ(handed.needsListingRepair, afresh.needsListingRepair);
    EXPECT_TRUE(again.bytes == test::readFile(bundle.toLocalFile() + QStringLiteral("/project.json")));
    // Taken as it was decoded (sharing its data) only when the file was unchanged.
    EXPECT_EQ(handed.project.timeline.tracks.constData() == read->project.timeline.tracks.constData(),
              std::string(c.name) == "unchanged");
  }
}

// An open of a large document hands what draws its first picture, read from the text while the rest is decoded, to
// the first who asks for it, before the open itself answers, or after it when nobody asked before; a later asker, one
// for another bundle and one of a small document get nothing.
TEST(ProjectsLibraryTest, AnOpenHandsItsFirstPictureToTheFirstAskerBeforeItAnswers) {
  LibraryFixture f;
  // Not the fixture's manual scheduler: here the open has to be under way while the test asks for
  // the first picture.
  auto library = std::make_unique<ProjectsLibrary>(f.settings, f.root, f.scratch, std::make_shared<QtSaveScheduler>());
  // Writes a bundle with a single track of one-second clips laid end to end; the number of clips
  // decides how large the document gets.
  const auto write = [&](const QString& name, int clips) {
    const QString path = f.dir.path(QStringLiteral("elsewhere/%1.vornproj").arg(name));
    Project project = test::sampleProject(name);
    project.id = QUuid::createUuid();
    Track track;
    track.id = QUuid::createUuid();
    for (int c = 0; c < clips; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = QUuid::createUuid();
      clip.startTime = c;
      clip.duration = 1;
      clip.sourceDuration = 1;
      // Long names make a document of several megabytes.
      clip.name = QStringLiteral("Shot %1 ").arg(c) + QString(1200, QLatin1Char('x'));
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
    ProjectDocumentIO::writeNewBundle(project, path);
    return path;
  };
  const QString large = write(QStringLiteral("Large"), 4000);
  // Guards the test itself: 4000 names of over 1200 characters make some 4.8 million characters,
  // and if the threshold ever rose above that, no first picture would be read.
  ASSERT_GE(QFileInfo(large + QStringLiteral("/project.json")).size(), OpeningTimeline::kSmallestDocument);
  const QString small = write(QStringLiteral("Small"), 3);
  QObject context;
  // Runs the event loop until the condition holds, as the answers arrive through events on this
  // thread. It returns the condition's last value, so running out of time shows as false.
  const auto waitFor = [](const std::function<bool()>& done) {
    // A bound that only means the open hangs.
    const QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(1);
    }
    return done();
  };

  std::vector<std::string> order;
  // The outer optional tells whether an answer came, the inner one whether it held a picture.
  // Being answered with nothing differs from not being answered.
  std::optional<std::optional<OpeningTimeline>> first, later;
  const QFuture<Project> opened = library->loadProject(QUrl::fromLocalFile(large));
  whenFinished(opened, &context, [&](const QFuture<Project>&) { order.push_back("opened"); });
  library->takeOpeningTimeline(large, [&](std::optional<OpeningTimeline> opening) {
    order.push_back("first picture");
    first = std::move(opening);
  });
  library->takeOpeningTimeline(large, [&](std::optional<OpeningTimeline> opening) { later = std::move(opening); });
  ASSERT_TRUE(waitFor([&] { return order.size() == 2 && later.has_value(); }));
  // The order in which both arrived on this thread is the point of the test: the picture must not
  // wait for the whole document.
  EXPECT_EQ(order, (std::vector<std::string>{"first picture", "opened"}));
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value()) << "the open of a large document read no first picture";
  const Project project = opened.result();
  ASSERT_EQ((*first)->timeline.tracks.size(), 1);
  // What the first picture needs is only the first of the 4000 clips, and it must equal the fully
  // decoded one.
  EXPECT_EQ((*first)->timeline.tracks[0].clips, (QList<Clip>{project.timeline.tracks[0].clips[0]}));
  EXPECT_FALSE(*later) << "a second asker was handed the first picture too";

  // Returns without running the event loop, so the outer optional is filled only if the answer
  // came within the call.
  const auto askedAfterwards = [&](const QString& path) {
    std::optional<std::optional<OpeningTimeline>> answer;
    library->takeOpeningTimeline(path, [&](std::optional<OpeningTimeline> opening) { answer = std::move(opening); });
    return answer;
  };
  // The large bundle's picture was already handed out, and the small bundle was never opened. Both
  // are answered at once with nothing.
  for (const QString& path : {large, small}) {
    SCOPED_TRACE(path.toStdString());
    const std::optional<std::optional<OpeningTimeline>> answer = askedAfterwards(path);
    ASSERT_TRUE(answer.has_value()) << "asked with no open under way, the answer did not come at once";
    EXPECT_FALSE(*answer);
  }
  const QFuture<Project> smallOpened = library->loadProject(QUrl::fromLocalFile(small));
  std::optional<std::optional<OpeningTimeline>> ofSmall, ofOther;
  library->takeOpeningTimeline(small, [&](std::optional<OpeningTimeline> opening) { ofSmall = std::move(opening); });
  library->takeOpeningTimeline(large, [&](std::optional<OpeningTimeline> opening) { ofOther = std::move(opening); });
  // The open under way is for the small bundle, so a question about the large one need not wait
  // for it.
  ASSERT_TRUE(ofOther.has_value());
  EXPECT_FALSE(*ofOther);
  ASSERT_TRUE(waitFor([&] { return smallOpened.isFinished() && ofSmall.has_value(); }));
  EXPECT_FALSE(*ofSmall);

  // An editor that asks only once the open has ended (a document decoded before the editor came up) is handed it,
  // once.
  const QFuture<Project> reopened = library->loadProject(QUrl::fromLocalFile(large));
  ASSERT_TRUE(waitFor([&] { return reopened.isFinished(); }));
  // Lets events still queued when the future finished be handled, so that the question below comes
  // after the open's own wrapping up.
  QCoreApplication::processEvents();
  const std::optional<std::optional<OpeningTimeline>> afterTheOpen = askedAfterwards(large);
  ASSERT_TRUE(afterTheOpen.has_value());
  ASSERT_TRUE(afterTheOpen->has_value()) << "an open that ended before anyone asked kept no first picture";
  // Read anew by the second open, and equal to the picture from the first.
  EXPECT_EQ(**afterTheOpen, **first);
  const std::optional<std::optional<OpeningTimeline>> again = askedAfterwards(large);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(*again) << "the first picture was handed over twice";
}

// The reading of an open hands over what draws a large document's first picture before it decodes the document, on
// its own thread: the decoding waits for that reading rather than run beside it (on a busy machine, beside the
// decoding's threads, the reading took several times as long, and the first picture with it). It is handed over once,
// and a small document's open hands over none, also once.
TEST(ProjectsLibraryTest, AnOpensReadingHandsOverItsFirstPictureBeforeItDecodesTheDocument) {
  LibraryFixture f;
  const auto write = [&](const QString& name, int clips) {
    const QString path = f.dir.path(QStringLiteral("elsewhere/%1.vornproj").arg(name));
    Project project = test::sampleProject(name);
    project.id = QUuid::createUuid();
    Track track;
    track.id = QUuid::createUuid();
    for (int c = 0; c < clips; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = QUuid::createUuid();
      clip.startTime = c;
      clip.duration = 1;
      clip.sourceDuration = 1;
      // Long names make a document of several megabytes.
      clip.name = QStringLiteral("Shot %1 ").arg(c) + QString(1200, QLatin1Char('x'));
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
    ProjectDocumentIO::writeNewBundle(project, path);
    return path;
  };
  const struct {
    const char* name;
    int clips;
    bool large;
  } cases[] = {{"Large", 4000, true}, {"Small", 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = write(QString::fromLatin1(c.name), c.clips);
    // Makes sure that the documents lie on the intended sides of the size limit, or the cases
    // would test nothing.
    ASSERT_EQ(QFileInfo(path + QStringLiteral("/project.json")).size() >= OpeningTimeline::kSmallestDocument, c.large);
    // Keeps the thread of the call beside the picture, as the thread can only be asked for from
    // inside the callback.
    struct Handed {
      std::thread::id thread;
      std::optional<OpeningTimeline> opening;
    };
    std::vector<Handed> handed;
    ProjectDocumentIO::ReadDocument read;
    const Project opened =
        ProjectsLibrary::openBundleShowingFirst(path, &read, [&](std::optional<OpeningTimeline> first) {
          handed.push_back({std::this_thread::get_id(), std::move(first)});
        });
    // Called exactly once, also for the small document, which hands over an empty optional. A
    // waiting caller can therefore count on an answer.
    ASSERT_EQ(handed.size(), 1u);
    // The same thread as the caller's means that the reading was done in line with the open and
    // not beside it.
    EXPECT_EQ(handed[0].thread, std::this_thread::get_id())
        << "the first picture was read on a thread of its own, beside the decoding";
    ASSERT_EQ(handed[0].opening.has_value(), c.large);
    EXPECT_EQ(opened.timeline.tracks[0].clips.size(), c.clips);
    // There is no picture to look into for a small document.
    if (!c.large) continue;
    ASSERT_EQ(handed[0].opening->timeline.tracks.size(), 1);
    EXPECT_EQ(handed[0].opening->timeline.tracks[0].clips, (QList<Clip>{opened.timeline.tracks[0].clips[0]}));
  }
}

// An editor waiting for the first picture of an open is answered, with none, when the library goes before the picture
// came.
TEST(ProjectsLibraryTest, ALibraryThatGoesAnswersWhoeverWaitsForAnOpensFirstPicture) {
  LibraryFixture f;
  // With the Qt scheduler the open is still unfinished when the question is asked, so there is
  // someone left waiting when the library goes.
  auto library = std::make_unique<ProjectsLibrary>(f.settings, f.root, f.scratch, std::make_shared<QtSaveScheduler>());
  const QString path = f.dir.path(QStringLiteral("elsewhere/Waited.vornproj"));
  Project project = test::sampleProject(QStringLiteral("Waited"));
  project.id = QUuid::createUuid();
  // The document is small and would have no picture anyway; what counts is that the answer comes
  // at all.
  ProjectDocumentIO::writeNewBundle(project, path);
  const QFuture<Project> opened = library->loadProject(QUrl::fromLocalFile(path));
  std::optional<std::optional<OpeningTimeline>> answer;
  library->takeOpeningTimeline(path, [&](std::optional<OpeningTimeline> opening) { answer = std::move(opening); });
  ASSERT_FALSE(answer.has_value()) << "answered before the open read anything";
  // No events run between this and the check below, so the answer has to be given by the
  // destructor itself.
  library.reset();
  ASSERT_TRUE(answer.has_value()) << "the library went without answering who waited for the first picture";
  EXPECT_FALSE(*answer);
  // The open itself still ends (a bound that only means it hangs).
  const QDeadlineTimer deadline(60000);
  // The future outlives the library. The work behind it must finish without the library, and the
  // event loop is run in case it needs this thread.
  while (!opened.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  EXPECT_TRUE(opened.isFinished());
}

}  // namespace
}  // namespace vorn
