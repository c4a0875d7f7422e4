#include "LibraryServiceFixture.h"

#include "mediasupport/TestClip.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorn::test {
namespace {

using Kind = LibraryItem::Kind;
using Origin = LibraryItem::Origin;

class LibraryServiceLoading : public LibraryServiceFixture {};
class LibraryServiceSaving : public LibraryServiceFixture {};
class LibraryServiceChanges : public LibraryServiceFixture {};
class LibraryServicePresets : public LibraryServiceFixture {};
class LibraryServiceThumbnailRepair : public LibraryServiceFixture {};

TEST_F(LibraryServiceLoading, CallersBeforeTheFirstLoadShareItAndNoFileLoadsEmpty) {
  scheduler->holdBackground = true;
  make();
  QFuture<void> first = service->ensureLoaded();
  QFuture<void> second = service->ensureLoaded();
  EXPECT_FALSE(first.isFinished());
  EXPECT_FALSE(service->isLoaded());
  scheduler->runBackground();
  EXPECT_TRUE(first.isFinished());
  EXPECT_TRUE(second.isFinished());
  EXPECT_TRUE(service->ensureLoaded().isFinished());
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(service->isLoaded());
  EXPECT_TRUE(service->items().isEmpty());
  EXPECT_TRUE(written.empty());
}

// A file of a later schema that decodes is used as it is; the next write stores version 1. Stored
// favourites keep ids of no item and collapse duplicates.
TEST_F(LibraryServiceLoading, UsesAnyDecodableVersionAndStoredFavouritesAsTheyAre) {
  const LibraryItem photo = item(QStringLiteral("Photo"));
  const QUuid unknown = QUuid::createUuid();
  store({photo}, {unknown, photo.id, photo.id}, 2);
  loaded();
  EXPECT_EQ(service->items(), QList<LibraryItem>{photo});
  EXPECT_EQ(service->favoriteIDs(), (QSet<QUuid>{unknown, photo.id}));

  LibraryItem ghost = item(QStringLiteral("Ghost"));
  ghost.id = unknown;
  service->toggleFavorite(ghost);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(stored().schemaVersion, 1);
  EXPECT_EQ(stored().favoriteIDs, QList<QUuid>{photo.id});
  EXPECT_EQ(stored().items, QList<LibraryItem>{photo});
}

// An unreadable library.json leaves the library empty, is told once, and is moved aside before the
// first write so the user's file survives the next change.
TEST_F(LibraryServiceLoading, AFailedReadIsToldOnceAndTheFileSurvivesALaterChange) {
  const LibraryItem photo = item(QStringLiteral("Photo"));
  store({photo}, {photo.id});
  QFile original(libraryFile());
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  failLoad = true;
  LibraryLogCapture log;
  loaded();
  EXPECT_TRUE(service->isLoaded());
  EXPECT_TRUE(service->items().isEmpty());
  EXPECT_TRUE(service->favoriteIDs().isEmpty());
  EXPECT_EQ(log.count(QStringLiteral("Could not load library manifest — disk said no")), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].name, QStringLiteral("library_persistence_failed"));
  EXPECT_EQ(reports[0].tags.value(QStringLiteral("operation")), QStringLiteral("load_manifest"));
  EXPECT_FALSE(reports[0].tags.contains(QStringLiteral("item_kind")));

  service->toggleFavorite(photo);
  service->toggleFavorite(photo);
  EXPECT_EQ(written.size(), 2u);
  EXPECT_TRUE(stored().favoriteIDs.isEmpty());
  const QStringList kept = QDir(root()).entryList({QStringLiteral("library.unreadable-*.json")});
  ASSERT_EQ(kept.size(), 1);
  QFile keptFile(QDir(root()).filePath(kept.first()));
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), bytes);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(reports.size(), 1u);
}

// A change is answered once library.json holds it, and its write is under way from the change on: nothing waits on a
// timer the end of the process would not wait for. Writes go one at a time: the changes made while one runs go into
// a single write after it, holding the state they leave, and saveNow waits for that one too.
TEST_F(LibraryServiceSaving, EachChangeIsAnsweredOnceWrittenAndThoseMadeDuringAWriteGoInOneAfterIt) {
  const LibraryItem a = item(QStringLiteral("A")), b = item(QStringLiteral("B")), c = item(QStringLiteral("C"));
  store({a, b, c});
  loaded();
  scheduler->holdBackground = true;
  QFuture<void> first = service->toggleFavorite(a);
  EXPECT_FALSE(first.isFinished()) << "answered before it was written";
  EXPECT_EQ(service->favoriteIDs(), QSet<QUuid>{a.id}) << "the change does not show at once";
  QFuture<void> second = service->toggleFavorite(b);
  QFuture<void> third = service->toggleFavorite(c);
  QFuture<void> now = service->saveNow();
  EXPECT_EQ(scheduler->pendingTimers(), 0u);

  ASSERT_TRUE(scheduler->runNextBackground());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].favoriteIDs, QList<QUuid>{a.id});
  EXPECT_TRUE(first.isFinished());
  EXPECT_FALSE(second.isFinished());
  EXPECT_FALSE(now.isFinished());

  ASSERT_TRUE(scheduler->runNextBackground());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(QSet<QUuid>(written[1].favoriteIDs.begin(), written[1].favoriteIDs.end()), (QSet<QUuid>{a.id, b.id, c.id}));
  EXPECT_TRUE(second.isFinished() && third.isFinished() && now.isFinished());
  EXPECT_EQ(scheduler->runBackground(), 0) << "a write more than the changes need";

  // Two toggles of one item while a write runs give back the set they started from, in the one write after it.
  service->toggleFavorite(a);
  service->toggleFavorite(b);
  service->toggleFavorite(b);
  EXPECT_EQ(scheduler->runBackground(), 2);
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(QSet<QUuid>(written[3].favoriteIDs.begin(), written[3].favoriteIDs.end()), (QSet<QUuid>{b.id, c.id}));
  const QList<QUuid> onDisk = stored().favoriteIDs;
  EXPECT_EQ(QSet<QUuid>(onDisk.begin(), onDisk.end()), (QSet<QUuid>{b.id, c.id}));
}

TEST_F(LibraryServiceSaving, AFailedWriteIsLoggedAndReportedWhileSaveNowThrowsIt) {
  loaded();
  failWrites = true;
  LibraryLogCapture log;
  QFuture<void> toggled = service->toggleFavorite(item(QStringLiteral("A")));
  EXPECT_THROW(toggled.waitForFinished(), FileError);
  EXPECT_EQ(log.count(QStringLiteral("Could not save library manifest — disk full")), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tags.value(QStringLiteral("operation")), QStringLiteral("save_manifest"));
  EXPECT_THROW(service->saveNow().waitForFinished(), FileError);
  EXPECT_EQ(reports.size(), 1u);
}

// Another process (a second window of the application, an agent) writes library.json while this one
// holds the library in memory. This one's writes store only what it changed: nothing the other stored is
// lost, what the other removed stays removed, and what the other added comes into view here.
TEST_F(LibraryServiceSaving, WritesKeepWhatAnotherWriterStoredMeanwhile) {
  const LibraryItem kept = item(QStringLiteral("Kept")), gone = item(QStringLiteral("Gone"));
  const LibraryItem mine = item(QStringLiteral("Mine"));
  store({kept, gone, mine}, {kept.id});
  loaded();

  QList<LibraryItem> theirs;
  for (int i = 0; i < 50; ++i) theirs.append(item(QStringLiteral("Theirs %1").arg(i)));
  LibrarySnapshot::update(QString(), [&](LibrarySnapshot& stored) {
    stored.items += theirs;
    stored.items.removeIf([&](const LibraryItem& one) { return one.id == gone.id; });
    stored.favoriteIDs.append(theirs.first().id);
  });

  service->toggleFavorite(mine);
  QFuture<LibraryItem> snippet = service->addTextSnippet(QStringLiteral("Note"), QStringLiteral("Body"));
  ASSERT_EQ(written.size(), 2u);
  const LibrarySnapshot onDisk = stored();
  // The snippet comes after what the favourite's write found stored.
  EXPECT_EQ(names(onDisk.items), (QStringList{"Kept", "Mine"} + names(theirs) + QStringList{"Note"}));
  EXPECT_EQ(QSet<QUuid>(onDisk.favoriteIDs.begin(), onDisk.favoriteIDs.end()),
            (QSet<QUuid>{kept.id, mine.id, theirs.first().id}));
  // What the other process stored shows here too.
  EXPECT_EQ(names(service->items()), names(onDisk.items));
  EXPECT_EQ(service->favoriteIDs(), (QSet<QUuid>{kept.id, mine.id, theirs.first().id}));

  // A deletion here removes only that item from the file.
  service->deleteItem(theirs.at(7));
  EXPECT_EQ(stored().items.size(), 52);
  EXPECT_FALSE(names(stored().items).contains(QStringLiteral("Theirs 7")));
}

TEST_F(LibraryServiceChanges, TextSnippetsAreStoredUnchangedAndCountPerceivedCharacters) {
  struct Case {
    QString name;
    QString body;
    qint64 length;
  };
  const Case cases[] = {
      {QString(), QStringLiteral(" \n "), 3},
      {QStringLiteral("Smile"), QStringLiteral("\U0001F600"), 1},
      {QStringLiteral(" Café "), QStringLiteral("Cafe\u0301"), 4},
  };
  loaded();
  for (const Case& c : cases) {
    QFuture<LibraryItem> added = service->addTextSnippet(c.name, c.body);
    ASSERT_TRUE(added.isFinished());
    const LibraryItem snippet = added.result();
    EXPECT_EQ(snippet.name, c.name);
    EXPECT_EQ(snippet.textBody, c.body);
    EXPECT_EQ(snippet.textLength, c.length) << c.body.toStdString();
    EXPECT_EQ(snippet.kind, Kind::text);
    EXPECT_FALSE(snippet.url.has_value());
    EXPECT_EQ(service->items().last(), snippet);
  }
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(names(stored().items), names(service->items()));
}

TEST_F(LibraryServiceChanges, DeletionRefusesPresetsAndRemovesFilesFavouritesAndItems) {
  LibraryItem preset = item(QStringLiteral("Preset"), Kind::audio, Origin::vornPreset);
  preset.url = libraryFileAt(QStringLiteral("media/preset.wav"));
  LibraryItem goneMedia = item(QStringLiteral("Gone"), Kind::video);
  goneMedia.url = QUrl::fromLocalFile(dir.path(QStringLiteral("Library/media/gone.mov")));
  goneMedia.thumbnailURL = libraryFileAt(QStringLiteral("thumbnails/gone.jpg"));
  LibraryItem unlisted = item(QStringLiteral("Unlisted"));
  unlisted.url = libraryFileAt(QStringLiteral("media/unlisted.png"));
  unlisted.thumbnailURL = libraryFileAt(QStringLiteral("thumbnails/unlisted.jpg"));
  const LibraryItem kept = item(QStringLiteral("Kept"));
  store({preset, goneMedia, kept}, {preset.id, goneMedia.id, unlisted.id});
  loaded();
  LibraryLogCapture log;

  service->deleteItem(preset);
  EXPECT_EQ(log.count(QStringLiteral("Refused to delete Vorn preset library item %1").arg(uuidText(preset.id))), 1);
  EXPECT_EQ(names(service->items()), (QStringList{"Preset", "Gone", "Kept"}));
  EXPECT_TRUE(existingFileURL(preset));
  EXPECT_TRUE(written.empty());

  service->deleteItem(goneMedia);
  EXPECT_EQ(names(service->items()), (QStringList{"Preset", "Kept"}));
  EXPECT_FALSE(QFileInfo::exists(goneMedia.thumbnailURL->toLocalFile()));
  EXPECT_EQ(log.count(QStringLiteral("Could not delete library media file")), 0);

  service->deleteItem(unlisted);
  EXPECT_FALSE(QFileInfo::exists(unlisted.url->toLocalFile()));
  EXPECT_FALSE(QFileInfo::exists(unlisted.thumbnailURL->toLocalFile()));
  EXPECT_EQ(service->favoriteIDs(), QSet<QUuid>{preset.id});
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(names(stored().items), (QStringList{"Preset", "Kept"}));
}

// A deletion takes the item out of library.json before it removes the item's files, and is answered once both are
// done: a process that ends in between leaves a file that no item names, never an item whose file is gone. When the
// write fails, the files stay with the item still stored, and the deletion fails.
TEST_F(LibraryServiceChanges, ADeletedItemLeavesTheFileBeforeItsMediaGoes) {
  LibraryItem photo = item(QStringLiteral("Photo"));
  photo.url = libraryFileAt(QStringLiteral("media/photo.png"));
  photo.thumbnailURL = libraryFileAt(QStringLiteral("thumbnails/photo.jpg"));
  LibraryItem other = item(QStringLiteral("Other"));
  other.url = libraryFileAt(QStringLiteral("media/other.png"));
  store({photo, other});
  loaded();
  scheduler->holdBackground = true;

  QFuture<void> deleted = service->deleteItem(photo);
  EXPECT_EQ(names(service->items()), QStringList{"Other"});
  ASSERT_TRUE(scheduler->runNextBackground());
  EXPECT_EQ(names(stored().items), QStringList{"Other"});
  EXPECT_TRUE(QFileInfo::exists(photo.url->toLocalFile())) << "the media went before the item left the file";
  EXPECT_FALSE(deleted.isFinished());
  EXPECT_EQ(scheduler->runBackground(), 1);
  EXPECT_FALSE(QFileInfo::exists(photo.url->toLocalFile()));
  EXPECT_FALSE(QFileInfo::exists(photo.thumbnailURL->toLocalFile()));
  EXPECT_TRUE(deleted.isFinished());

  failWrites = true;
  scheduler->holdBackground = false;
  QFuture<void> refused = service->deleteItem(other);
  EXPECT_THROW(refused.waitForFinished(), FileError);
  EXPECT_TRUE(QFileInfo::exists(other.url->toLocalFile())) << "the media of an item still stored went";
  EXPECT_EQ(names(stored().items), QStringList{"Other"});
}

TEST_F(LibraryServiceChanges, ExistingFileLookupsAnswerOnlyForFilesThatAreThere) {
  LibraryItem present = item(QStringLiteral("Present"));
  present.url = libraryFileAt(QStringLiteral("media/a b%20c.png"));
  present.thumbnailURL = QUrl::fromLocalFile(dir.path(QStringLiteral("Library/thumbnails/none.jpg")));
  EXPECT_EQ(existingFileURL(present), present.url);
  EXPECT_FALSE(existingThumbnailURL(present));
  LibraryItem snippet = item(QStringLiteral("Text"), Kind::text);
  EXPECT_FALSE(existingFileURL(snippet));
  QFile::remove(present.url->toLocalFile());
  EXPECT_FALSE(existingFileURL(present));
}

TEST_F(LibraryServicePresets, AFirstInstallAppendsAfterEverythingAndWritesAtOnce) {
  const LibraryItem user = item(QStringLiteral("Mine"));
  store({user});
  loaded();
  const LibraryItem p1 = item(QStringLiteral("P1"), Kind::audio, Origin::vornPreset);
  const LibraryItem p2 = item(QStringLiteral("P2"), Kind::audio, Origin::vornPreset);
  QFuture<void> installed = service->installPresetItems({p1, p2}, {});
  ASSERT_TRUE(installed.isFinished());
  EXPECT_EQ(names(service->items()), (QStringList{"Mine", "P1", "P2"}));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(names(stored().items), (QStringList{"Mine", "P1", "P2"}));
}

// Presets installed again move behind the user's items in the pack's order with their favourites; a
// preset the new pack dropped loses its item, files and favourite; an unknown stale id is passed over.
TEST_F(LibraryServicePresets, AReinstallReplacesPresetsBehindTheUsersItems) {
  LibraryItem p1 = item(QStringLiteral("P1"), Kind::audio, Origin::vornPreset);
  LibraryItem p2 = item(QStringLiteral("P2"), Kind::audio, Origin::vornPreset);
  LibraryItem dropped = item(QStringLiteral("Dropped"), Kind::video, Origin::vornPreset);
  dropped.url = libraryFileAt(QStringLiteral("media/dropped.mov"));
  dropped.thumbnailURL = libraryFileAt(QStringLiteral("thumbnails/dropped.jpg"));
  const LibraryItem user = item(QStringLiteral("Mine"));
  store({p1, dropped, user, p2}, {p1.id, dropped.id});
  loaded();

  LibraryItem newP1 = p1, newP2 = p2;
  newP1.name = QStringLiteral("P1 v2");
  newP2.name = QStringLiteral("P2 v2");
  QFuture<void> installed =
      service->installPresetItems({newP2, newP1}, {p1.id, p2.id, dropped.id, QUuid::createUuid()});
  ASSERT_TRUE(installed.isFinished());
  installed.waitForFinished();
  EXPECT_EQ(names(service->items()), (QStringList{"Mine", "P2 v2", "P1 v2"}));
  EXPECT_EQ(service->favoriteIDs(), QSet<QUuid>{p1.id});
  EXPECT_FALSE(QFileInfo::exists(dropped.url->toLocalFile()));
  EXPECT_FALSE(QFileInfo::exists(dropped.thumbnailURL->toLocalFile()));
  EXPECT_EQ(written.size(), 1u);
}

// The new presets leave the list again, so the pack's install removes the media it copied for them.
TEST_F(LibraryServicePresets, AFailingWriteIsThrownAndTakesTheNewPresetsBack) {
  loaded();
  failWrites = true;
  LibraryItem preset = item(QStringLiteral("P1"), Kind::image, Origin::vornPreset);
  preset.url = libraryFileAt(QStringLiteral("media/p1.png"));
  QFuture<void> installed = service->installPresetItems({preset}, {});
  EXPECT_THROW(installed.waitForFinished(), FileError);
  EXPECT_TRUE(service->items().isEmpty());
  EXPECT_FALSE(service->refersToFile(*preset.url));
  EXPECT_TRUE(reports.empty());
}

TEST_F(LibraryServiceThumbnailRepair, OnlyVideosWithTheirMediaGetANewThumbnailAndOneSave) {
  TestClipRecipe desc;
  desc.frameCount = 4;
  const QString clip = dir.path(QStringLiteral("Library/media/clip.mov"));
  QDir().mkpath(QFileInfo(clip).absolutePath());
  ASSERT_EQ(writeTestClip(clip, desc), QString());
  LibraryItem video = item(QStringLiteral("Video"), Kind::video);
  video.url = QUrl::fromLocalFile(clip);
  video.thumbnailURL = QUrl::fromLocalFile(dir.path(QStringLiteral("Library/thumbnails/deleted.jpg")));
  LibraryItem missing = item(QStringLiteral("Missing"), Kind::video);
  missing.url = QUrl::fromLocalFile(dir.path(QStringLiteral("Library/media/missing.mov")));
  LibraryItem image = item(QStringLiteral("Image"), Kind::image);
  image.url = libraryFileAt(QStringLiteral("media/image.png"));
  LibraryItem audio = item(QStringLiteral("Audio"), Kind::audio);
  audio.url = libraryFileAt(QStringLiteral("media/audio.wav"));
  store({missing, video, image, audio});
  loaded();

  const QString target = QDir(root()).filePath(QStringLiteral("thumbnails/%1.jpg").arg(uuidText(video.id)));
  EXPECT_EQ(thumbnailSizes, std::vector<int>{640});
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(stored().items[1].thumbnailURL, QUrl::fromLocalFile(target));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_EQ(service->items()[1].thumbnailURL, QUrl::fromLocalFile(target));
  for (int i : {0, 2, 3}) EXPECT_FALSE(service->items()[i].thumbnailURL.has_value()) << i;
}

TEST_F(LibraryServiceThumbnailRepair, NothingToRepairWritesNothingAndFailuresLeaveTheItem) {
  LibraryItem broken = item(QStringLiteral("Broken"), Kind::video);
  broken.url = libraryFileAt(QStringLiteral("media/broken.mov"));
  store({broken});
  LibraryLogCapture log;
  loaded();
  EXPECT_EQ(log.count(QStringLiteral("Could not create library video thumbnail")), 1);
  EXPECT_FALSE(service->items()[0].thumbnailURL.has_value());
  EXPECT_TRUE(written.empty());
  EXPECT_TRUE(service->isLoaded());
}

}  // namespace
}  // namespace vorn::test
