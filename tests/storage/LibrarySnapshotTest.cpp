/*
 * Checks how the media library is seeded, read, saved, repaired and shared between processes,
 * using real files on disk. Each test first builds a LibraryRoot, which redirects the library
 * through an environment variable, and only then calls LibrarySnapshot's static functions. The
 * tests then compare the returned snapshot with what lies in the folder, often after a second
 * load, so that memory and disk are both covered. The variable and the unreadable-file observer
 * are shared by the whole process, so a test that changes them must put them back before it ends.
 */
#include "storage/LibrarySnapshot.h"

#include "StorageTestSupport.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

namespace vorn {
namespace {

using test::TempDir;

// Points the library at a temporary folder for one test.
struct LibraryRoot {
  TempDir dir;
  // Initialised before the constructor body runs, so it holds the value from before the override.
  // The destructor writes it back while dir still exists, since members are destroyed after the
  // destructor body.
  QByteArray previous = qgetenv("VORN_LIBRARY_ROOT_FOR_TESTS");
  LibraryRoot() { qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path().toLocal8Bit()); }
  ~LibraryRoot() { qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", previous); }
  // The variable names the parent folder; the library itself is expected in a "Library" folder
  // below it.
  QString root() const { return dir.path(QStringLiteral("Library")); }
  QString file() const { return dir.path(QStringLiteral("Library/library.json")); }
};

TEST(LibrarySnapshotTest, FirstStartCreatesTheLibraryWithStarterMediaOnce) {
  LibraryRoot library;
  TempDir starter;
  starter.write(QStringLiteral("Music/Theme.m4a"), "m");
  starter.write(QStringLiteral("Effects/Click.wav"), "click");
  // Neither this file, which is no media, nor the dot file below may become an item: four files
  // are written and two items are expected.
  starter.write(QStringLiteral("readme.txt"), "r");
  starter.write(QStringLiteral(".hidden.wav"), "h");

  EXPECT_EQ(LibrarySnapshot::rootURL(), library.root());
  const LibrarySnapshot first = LibrarySnapshot::load(starter.path());
  EXPECT_TRUE(QFileInfo(library.root() + QStringLiteral("/media")).isDir());
  EXPECT_TRUE(QFileInfo(library.root() + QStringLiteral("/thumbnails")).isDir());
  ASSERT_EQ(first.items.size(), 2);
  EXPECT_EQ(first.schemaVersion, 1);
  // Click comes before Theme although it was written second, so the expected order does not follow
  // the order of writing.
  const LibraryItem& click = first.items[0];
  const LibraryItem& theme = first.items[1];
  EXPECT_EQ(click.name, QStringLiteral("Click"));
  EXPECT_EQ(click.kind, LibraryItem::Kind::audio);
  // The five bytes of "click" written above.
  EXPECT_EQ(click.fileSize, 5);
  EXPECT_EQ(theme.name, QStringLiteral("Theme"));
  EXPECT_EQ(theme.kind, LibraryItem::Kind::music);
  EXPECT_EQ(theme.origin, LibraryItem::Origin::vornPreset);

  // The same starter folder is offered again, but the library now exists. Seeding twice would show
  // as more than two items or as a new id for Click.
  const LibrarySnapshot second = LibrarySnapshot::load(starter.path());
  EXPECT_EQ(second.items.size(), 2);
  EXPECT_EQ(second.items[0].id, click.id);
}

// The starter media offer every photo the picture reader reads by its name, as the Library and an import take it:
// cameras' raw files, HEIF and AVIF among them, besides the sounds and movies.
TEST(LibrarySnapshotTest, StarterMediaOfferEveryPictureTheReaderReadsAsAPhoto) {
  LibraryRoot library;
  TempDir starter;
  struct Case {
    const char* file;
    LibraryItem::Kind kind;
  };
  // Base names must stay distinct, because the check below finds items by name alone. The
  // upper-case DNG also covers extensions written in capitals.
  const std::vector<Case> cases = {
      {"Photos/Beach.DNG", LibraryItem::Kind::image},  {"Photos/Canyon.cr3", LibraryItem::Kind::image},
      {"Photos/Dune.nef", LibraryItem::Kind::image},   {"Photos/Fjord.3fr", LibraryItem::Kind::image},
      {"Photos/Glacier.heif", LibraryItem::Kind::image}, {"Photos/Harbour.avif", LibraryItem::Kind::image},
      {"Photos/Island.heic", LibraryItem::Kind::image}, {"Photos/Jetty.png", LibraryItem::Kind::image},
      {"Clips/Kite.mp4", LibraryItem::Kind::video},    {"Music/Lullaby.m4a", LibraryItem::Kind::music},
      {"Effects/Marimba.wav", LibraryItem::Kind::audio},
  };
  for (const Case& one : cases) starter.write(QString::fromLatin1(one.file), "m");
  starter.write(QStringLiteral("readme.txt"), "r");

  const LibrarySnapshot seeded = LibrarySnapshot::load(starter.path());
  QHash<QString, LibraryItem::Kind> offered;
  for (const LibraryItem& item : seeded.items) offered.insert(item.name, item.kind);
  // Eleven cases give eleven names; readme.txt slipping in would make twelve.
  EXPECT_EQ(offered.size(), qsizetype(cases.size()));
  for (const Case& one : cases) {
    const QString name = QFileInfo(QString::fromLatin1(one.file)).completeBaseName();
    // Stops here when a name is missing, since value() would otherwise return a default kind that
    // could match by chance.
    ASSERT_TRUE(offered.contains(name)) << one.file;
    EXPECT_EQ(offered.value(name), one.kind) << one.file;
  }
}

TEST(LibrarySnapshotTest, BlankRootOverrideIsIgnored) {
  LibraryRoot library;
  // Set but only whitespace, so a plain check for an empty value would not catch it. LibraryRoot
  // still restores the earlier value at the end.
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", " \n\t ");
  // Keep the fallback out of the real data folder.
  QStandardPaths::setTestModeEnabled(true);
  EXPECT_TRUE(LibrarySnapshot::rootURL().endsWith(QStringLiteral("Vorn Studio/Library")));
  EXPECT_FALSE(LibrarySnapshot::rootURL().startsWith(library.dir.path()));
  // Test mode applies to the whole process, so leaving it on would move the standard paths for
  // later tests.
  QStandardPaths::setTestModeEnabled(false);
}

TEST(LibrarySnapshotTest, FileIsReadLeniently) {
  LibraryRoot library;
  // The item has no origin and the document no favourites; both must be filled with defaults
  // instead of making the file unreadable.
  library.dir.write(QStringLiteral("Library/library.json"),
                    "{\"schemaVersion\": 7, \"items\": [{\"id\": \"6E1F2A43-1B8C-4D2E-9F00-0A1B2C3D4E5F\", "
                    "\"kind\": \"text\", \"name\": \"Note\", \"addedAt\": \"2025-03-01T09:30:00Z\"}]}");
  LibrarySnapshot snapshot = LibrarySnapshot::load(QString());
  EXPECT_EQ(snapshot.schemaVersion, 7);
  ASSERT_EQ(snapshot.items.size(), 1);
  EXPECT_EQ(snapshot.items[0].origin, LibraryItem::Origin::userImport);
  EXPECT_TRUE(snapshot.favoriteIDs.isEmpty());

  snapshot.favoriteIDs = {snapshot.items[0].id};
  LibrarySnapshot::save(snapshot);
  const QByteArray text = test::readFile(library.file());
  // The version read from the file is written back, not reset to the 1 that a new library gets.
  EXPECT_TRUE(text.contains("\"schemaVersion\": 7"));
  EXPECT_TRUE(text.contains("\"origin\": \"userImport\""));
  EXPECT_EQ(LibrarySnapshot::load(QString()), snapshot);
  // Hidden files are listed too, because the temporaries of library.json have names that start
  // with a dot.
  EXPECT_TRUE(QDir(library.root()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

// A library file that cannot be read is kept for recovery instead of being overwritten by the next save,
// and the observer hears where it went.
TEST(LibrarySnapshotTest, UnreadableFileIsSetAsideBeforeTheNextSave) {
  LibraryRoot library;
  QStringList told;
  LibrarySnapshot::setUnreadableFileObserver([&told](const QString& keptAt) { told.append(keptAt); });
  // The outer brace is never closed, so this is not valid JSON.
  const QByteArray damaged = "{\"items\": [{\"id\": 12}]";
  library.dir.write(QStringLiteral("Library/library.json"), damaged);
  const LibrarySnapshot snapshot = LibrarySnapshot::load(QString());
  EXPECT_TRUE(snapshot.items.isEmpty());
  LibrarySnapshot::save(snapshot);
  // Reads the file just saved, which is valid, so the observer must not be called a second time.
  LibrarySnapshot::load(QString());
  // The observer holds a reference to the local list told, so it must be cleared before this test
  // returns.
  LibrarySnapshot::setUnreadableFileObserver({});

  const QStringList setAside = QDir(library.root()).entryList({QStringLiteral("library.unreadable-*.json")}, QDir::Files);
  ASSERT_EQ(setAside.size(), 1);
  EXPECT_EQ(test::readFile(library.root() + QLatin1Char('/') + setAside.first()), damaged);
  EXPECT_NE(test::readFile(library.file()), damaged);
  EXPECT_EQ(told, QStringList{library.root() + QLatin1Char('/') + setAside.first()});
}

// Two writers each reading, changing and saving the library at the same time, one of them another
// process: every addition of both survives.
TEST(LibrarySnapshotTest, ConcurrentUpdatesKeepEveryChange) {
  LibraryRoot library;
  constexpr int kEach = 100;
  QProcess other;
  // The child inherits this process's environment, so LibraryRoot must already exist for both to
  // open the same library.
  other.start(test::helperPath(), {QStringLiteral("libraryadd"), QString::number(kEach), QStringLiteral("other")});
  ASSERT_TRUE(other.waitForStarted(test::kHangMilliseconds));
  for (int n = 0; n < kEach; ++n) {
    // Reading, changing and saving happen within one call. With a separate load and save, the
    // other process could save in between and its item would be lost.
    LibrarySnapshot::update(QString(), [n](LibrarySnapshot& snapshot) {
      LibraryItem item;
      item.id = QUuid::createUuid();
      item.kind = LibraryItem::Kind::text;
      item.name = QStringLiteral("mine%1").arg(n);
      item.addedAt = QDateTime::currentDateTimeUtc();
      snapshot.items.append(item);
    });
  }
  ASSERT_TRUE(other.waitForFinished(60000));
  ASSERT_EQ(other.exitCode(), 0);
  const LibrarySnapshot result = LibrarySnapshot::load(QString());
  QSet<QString> names;
  for (const LibraryItem& item : result.items) names.insert(item.name);
  // A set drops repeated names, so 200 means mine0 to mine99 and other0 to other99 are all
  // present.
  EXPECT_EQ(names.size(), 2 * kEach);
  EXPECT_TRUE(names.contains(QStringLiteral("mine99")));
  EXPECT_TRUE(names.contains(QStringLiteral("other99")));
}

// Temporaries of library.json that killed writes left are removed once the library is next opened;
// other files of the folder stay.
TEST(LibrarySnapshotTest, LoadRemovesLeftoverTemporaries) {
  LibraryRoot library;
  LibrarySnapshot::save(LibrarySnapshot());
  const QString leftover = library.dir.write(
      QStringLiteral("Library/.library.json.0F0E0D0C-0B0A-4908-8706-050403020100.tmp"), QByteArray(1000, 'x'));
  // Differs from the leftover only in the base name, so removing by the .tmp ending alone would
  // fail here.
  const QString unrelated =
      library.dir.write(QStringLiteral("Library/.notes.0F0E0D0C-0B0A-4908-8706-050403020100.tmp"), "keep");
  LibrarySnapshot::load(QString());
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_TRUE(QFileInfo::exists(unrelated));
}

TEST(LibrarySnapshotTest, ImportedMediaIsNamedByItemId) {
  LibraryRoot library;
  TempDir source;
  const QUuid id = QUuid::fromString(QStringLiteral("6e1f2a43-1b8c-4d2e-9f00-0a1b2c3d4e5f"));
  const QString clip = source.write(QStringLiteral("clip.MOV"), "one");
  const QUrl first = LibrarySnapshot::importMedia(QUrl::fromLocalFile(clip), id, /*copy=*/true);
  // The id is written in capitals though it was parsed from lower case, and the extension keeps
  // the source's spelling.
  EXPECT_EQ(QFileInfo(first.toLocalFile()).fileName(), QStringLiteral("6E1F2A43-1B8C-4D2E-9F00-0A1B2C3D4E5F.MOV"));
  EXPECT_TRUE(QFileInfo::exists(clip));

  source.write(QStringLiteral("clip.MOV"), "two");
  // The same id leads to the same file, so the second import replaces "one" with "two". Without
  // copy, the source is gone afterwards.
  const QUrl second = LibrarySnapshot::importMedia(QUrl::fromLocalFile(clip), id, /*copy=*/false);
  EXPECT_EQ(second, first);
  EXPECT_EQ(test::readFile(second.toLocalFile()), QByteArray("two"));
  EXPECT_FALSE(QFileInfo::exists(clip));

  // Without an extension the name is the bare id, with no trailing dot.
  const QString bare = source.write(QStringLiteral("noext"), "x");
  EXPECT_EQ(QFileInfo(LibrarySnapshot::importMedia(QUrl::fromLocalFile(bare), id, true).toLocalFile()).fileName(),
            QStringLiteral("6E1F2A43-1B8C-4D2E-9F00-0A1B2C3D4E5F"));
}

}  // namespace
}  // namespace vorn
