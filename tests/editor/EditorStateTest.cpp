/*
 * Drives an EditorState through opening, editing, saving and closing a project, and compares what
 * it does with the bundle on disk, the stored settings, the recorded events and the log. The usual
 * path is to write a sample bundle, open the editor on it, change the canvas or timeline state,
 * and read the bundle again. Time passes when a test advances the fixture's scheduler, so autosave
 * delays and toast lifetimes are stepped over, not waited for. Tests that look at the editor
 * before or during loading build it from a stub project first and start the load themselves. The
 * fixture owns one editor at a time, and building another replaces it.
 */
#include "editor/EditorInterfaceFlags.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/EditorStateFixture.h"
#include "storage/BundleLock.h"
#include "storage/StorageError.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using EditorStateTest = EditorStateFixture;

TEST_F(EditorStateTest, LoadAppliesTheBundleWithoutRecordingOrSaving) {
  const Project project = sampleProject();
  writeBundle(project);
  // Taken before the editor exists, so the comparison at the end catches a write made by opening
  // itself as well as one that comes later.
  const auto before = bundleBytes();
  EditorState& e = openEditor(project);

  EXPECT_FALSE(e.isLoadingProject());
  EXPECT_FALSE(e.projectLoadErrorMessage());
  // The phase keeps its last value once loading ends: finalizing after a success, readingFile when
  // the document could not be read. It has to be read together with isLoadingProject.
  EXPECT_EQ(e.projectLoadPhase(), EditorState::ProjectLoadPhase::finalizing);
  EXPECT_EQ(e.fullProject().id, project.id);
  ASSERT_EQ(e.canvasState().cards().size(), 1);
  EXPECT_EQ(e.timelineState().timeline().tracks.size(), 1);
  EXPECT_EQ(e.canvasState().viewportOffset(), QPointF(10, 20));
  EXPECT_EQ(e.assetIDsAtLoad(), QSet<QUuid>{uuid(kAssetID)});
  // Loading is not an edit. It must leave no undo step behind, and history must be recording again
  // once the project is in.
  EXPECT_FALSE(e.suppressHistoryRecord());
  EXPECT_EQ(e.historyStore().undoCount(), 0);
  // A timeline with a clip and no remembered workspace opens on the editor, and that choice is stored.
  EXPECT_EQ(e.activeSection(), EditorSection::editor);
  EXPECT_EQ(settings->value(EditorWorkspaceSectionStore{settings}.key(project.id)).toString(),
            QStringLiteral("editor"));

  // Five seconds is well past the autosave's quiet window, which
  // EditsAreSavedOnceAfterTheQuietWindow places between 1400 and 1600 ms, so a save queued by
  // opening would have run by now.
  scheduler->advance(5s);
  EXPECT_EQ(bundleBytes(), before) << "opening alone must not write the bundle";
  EXPECT_TRUE(e.isCanvasHydrating() == false);
}

TEST_F(EditorStateTest, NothingIsRecordedOrSavedWhileTheProjectLoads) {
  const Project project = sampleProject();
  writeBundle(project);
  // The load is not started here, so the editor stays on its stub and counts as loading for the
  // whole test.
  EditorState& e = makeEditor(stubFor(project));
  ASSERT_TRUE(e.isLoadingProject());

  EXPECT_FALSE(e.recordHistory(EditorSection::canvas));
  e.timelineState().addTrack(Track::TrackType::audio);
  EXPECT_TRUE(e.timelineState().timeline().tracks.isEmpty()) << "the placeholder must not be edited";
  // An empty optional means that the save was refused; an accepted save returns a future.
  EXPECT_FALSE(e.saveNow().has_value());
  e.undo();
  EXPECT_EQ(e.historyStore().undoCount(), 0);
}

TEST_F(EditorStateTest, FailedLoadRefusesSavesAndLeavesTheBundleUnchanged) {
  Project project = sampleProject();
  writeBundle(project);
  QFile json(bundlePath + QStringLiteral("/project.json"));
  // Only the document is damaged. The rest of the bundle stays as written, so the failure comes
  // from parsing and not from a missing bundle.
  ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
  json.write("{ this is not a project");
  json.close();
  // Taken after the damage: the broken bytes themselves must survive. Saving the stub over them
  // would destroy what could still be repaired, as the retry test does.
  const auto before = bundleBytes();

  LogCapture log;
  EditorState& e = openEditor(project);
  // The offset of 3 in the message is reached after the brace, the space and the "t" of "this",
  // which can begin neither a quoted key nor the closing brace.
  ASSERT_TRUE(e.projectLoadErrorMessage().has_value());
  // The reader's own words, not the general sentence that gives no reason.
  EXPECT_EQ(
      *e.projectLoadErrorMessage(),
      QStringLiteral("The file \u201Cproject.json\u201D isn\u2019t valid JSON: unterminated object at offset 3."));
  EXPECT_FALSE(e.isLoadingProject());
  EXPECT_FALSE(e.isCanvasHydrating());
  EXPECT_EQ(e.projectLoadPhase(), EditorState::ProjectLoadPhase::readingFile);
  ASSERT_TRUE(events.contains(QStringLiteral("project_open_failed")));
  EXPECT_EQ(events[QStringLiteral("project_open_failed")][QStringLiteral("file_extension")], QStringLiteral("vorn"));
  EXPECT_TRUE(std::any_of(log.messages().begin(), log.messages().end(), [](const QString& m) {
    return m.startsWith(QStringLiteral("Project load failed for Sample.vorn — "));
  }));

  // Every way to write is refused: the save command, an edit, undo and closing.
  EXPECT_FALSE(e.saveNow().has_value());
  EXPECT_FALSE(e.recordHistory(EditorSection::editor));
  e.timelineState().addTrack(Track::TrackType::video);
  // Asked for directly, because an edit that is refused may not request a save, and the autosave
  // path would then go untested.
  e.scheduleSave();
  e.undo();
  scheduler->advance(5s);
  // Closing is a write path of its own, since it normally flushes a pending autosave. Time is
  // advanced before and after it so that neither a delayed save nor the closing one goes
  // unnoticed.
  e.close();
  scheduler->advance(5s);
  EXPECT_EQ(bundleBytes(), before);
}

TEST_F(EditorStateTest, RetryAfterAFailedLoadOpensTheRepairedBundle) {
  const Project project = sampleProject();
  writeBundle(project);
  const QString jsonPath = bundlePath + QStringLiteral("/project.json");
  // The bytes are copied before the file is removed, so the repair puts back exactly what was
  // written. The lambda also ends the QFile's life, and with it the open handle, before the
  // removal.
  const QByteArray good = [&] {
    QFile f(jsonPath);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  QFile::remove(jsonPath);
  EditorState& e = openEditor(project);
  ASSERT_TRUE(e.projectLoadErrorMessage());

  dir.write(QStringLiteral("Sample.vorn/project.json"), good);
  // Holding background work stops the retry before the file is read, so the loading state can be
  // seen. Otherwise the checks below might meet an editor that has already finished.
  scheduler->holdBackground = true;
  e.retryProjectLoad();
  EXPECT_TRUE(e.isLoadingProject());
  EXPECT_EQ(e.projectLoadPhase(), EditorState::ProjectLoadPhase::readingFile);
  scheduler->runBackground();
  scheduler->advance(100ms);
  EXPECT_FALSE(e.projectLoadErrorMessage());
  EXPECT_FALSE(e.isLoadingProject());
  EXPECT_EQ(e.canvasState().cards().size(), 1);
  // The refusal to save belongs to the failed load and must end with it, or edits to the repaired
  // project could not be stored.
  EXPECT_TRUE(e.saveNow().has_value());
}

// Quitting with a large project open must not spend its last second re-encoding a document the bundle
// already holds. The stored document is laid out as the writer never would (indented), so any write
// shows; an edit, or a bundle that reading had to repair, is still written.
TEST_F(EditorStateTest, TheLastSaveWritesNothingForAProjectOnlyLookedAtAndWritesAnEditOrARepair) {
  enum class Before { nothing, edit, listingRepair };
  for (const Before before : {Before::nothing, Before::edit, Before::listingRepair}) {
    SCOPED_TRACE(int(before));
    // The last round's editor goes before its bundle is deleted, so it cannot act on the files of
    // the round that follows.
    editor.reset();
    QDir(bundlePath).removeRecursively();
    Project project = sampleProject();
    // A known length: opening measures a missing one, which changes the project.
    project.assets.first().duration = 4;
    writeBundle(project);
    const QString jsonPath = bundlePath + QStringLiteral("/project.json");
    QFile stored(jsonPath);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Parsing and encoding again changes the layout but not the values. The editor therefore loads
    // the same project, while a byte comparison still shows a rewrite of equal content.
    const QByteArray indented = QJsonDocument::fromJson(stored.readAll()).toJson(QJsonDocument::Indented);
    stored.close();
    dir.write(QStringLiteral("Sample.vorn/project.json"), indented);
    // The bundle must still open without this file, as the check for a load error below demands.
    // Making good the loss counts as a change that the next save has to store.
    if (before == Before::listingRepair) QFile::remove(bundlePath + QStringLiteral("/metadata.json"));

    EditorState& e = openEditor(project);
    ASSERT_FALSE(e.projectLoadErrorMessage());
    if (before == Before::edit) e.timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Main"));
    // A future comes back in all three cases. Having nothing to write is a save that finishes, not
    // a refusal, so a caller waiting for the last save needs no special case.
    std::optional<QFuture<void>> last = e.saveNow();
    ASSERT_TRUE(last.has_value());
    scheduler->settle();
    ASSERT_TRUE(last->isFinished());

    QFile after(jsonPath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Equal bytes are wanted in the first case and different ones in the other two, so this one
    // comparison checks both the skipped write and the needed one.
    EXPECT_EQ(after.readAll() == indented, before == Before::nothing);
    const Project saved = savedProject();
    EXPECT_EQ(saved.timeline.tracks.first().name,
              before == Before::edit ? QStringLiteral("Main") : QStringLiteral("VIDEO 1"));
  }
}

TEST_F(EditorStateTest, EditsAreSavedOnceAfterTheQuietWindow) {
  const Project project = sampleProject();
  writeBundle(project);
  EditorState& e = openEditor(project);

  e.canvasState().renameCard(uuid(kCardID), QStringLiteral("First"));
  e.timelineState().renameTrack(uuid(kTrackID), QStringLiteral("Main"));
  scheduler->settle();
  // The first edits fall at 0 ms and the next at 1000 ms. At 2400 ms a window counted from the
  // first edits would have run out, yet the old label is still stored, because only 1400 ms have
  // passed since the last edit. At 2600 ms the write is done. So an edit restarts the window, and
  // its length lies between 1400 and 1600 ms.
  scheduler->advance(1000ms);
  e.canvasState().renameCard(uuid(kCardID), QStringLiteral("Second"));
  scheduler->settle();
  scheduler->advance(1400ms);
  EXPECT_EQ(savedProject().canvas.cards.first().label, QStringLiteral("Card")) << "the later edit postpones the write";
  scheduler->advance(200ms);
  // The write must hold edits from both the canvas and the timeline, with the later of the two
  // labels.
  const Project saved = savedProject();
  EXPECT_EQ(saved.canvas.cards.first().label, QStringLiteral("Second"));
  EXPECT_EQ(saved.timeline.tracks.first().name, QStringLiteral("Main"));
}

TEST_F(EditorStateTest, ClosingWithAPendingAutosaveWritesTheLastState) {
  const Project project = sampleProject();
  writeBundle(project);
  EditorState& e = openEditor(project);

  e.canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
  scheduler->settle();
  scheduler->advance(500ms);
  // Secures the premise: 500 ms into the quiet window nothing is written yet, so the new label
  // found below must come from closing.
  ASSERT_EQ(savedProject().canvas.cards.first().label, QStringLiteral("Card"));

  e.close();
  EXPECT_TRUE(e.isClosed());
  // Read with no clock step after close, so the write has to be complete when close returns.
  EXPECT_EQ(savedProject().canvas.cards.first().label, QStringLiteral("Renamed"));
  // A count and not a flag, so that the second close below can be shown not to tear the player
  // down again.
  EXPECT_EQ(player->tearDowns, 1);
  EXPECT_TRUE(frames->tornDown);

  // After closing, edits neither record history nor reach the bundle.
  const auto afterClose = bundleBytes();
  e.canvasState().renameCard(uuid(kCardID), QStringLiteral("Too late"));
  EXPECT_FALSE(e.recordHistory());
  scheduler->advance(5s);
  EXPECT_EQ(bundleBytes(), afterClose);
  // This covers the rename made before closing too: no undo step is left from either edit.
  EXPECT_EQ(e.historyStore().undoCount(), 0);
  e.close();  // a second close changes nothing
  EXPECT_EQ(player->tearDowns, 1);
}

TEST_F(EditorStateTest, ClosingDuringLoadingNeitherAppliesNorSaves) {
  const Project project = sampleProject();
  writeBundle(project);
  const auto before = bundleBytes();
  // With background work held, the load is still under way when close is called. Releasing it
  // afterwards brings a late result to a closed editor, which must drop it: no cards appear and
  // nothing is written.
  scheduler->holdBackground = true;
  EditorState& e = makeEditor(stubFor(project));
  e.startInitialLoad();
  scheduler->advance(400ms);
  e.close();
  scheduler->runBackground();
  scheduler->advance(5s);
  EXPECT_TRUE(e.canvasState().cards().isEmpty());
  EXPECT_EQ(bundleBytes(), before);
}

TEST_F(EditorStateTest, SaveFailureShowsAToastThatANewerMessageOutlives) {
  const Project project = sampleProject();
  // The second argument asks for a stub without a bundle. The failures are reported by hand, so no
  // save has to fail on disk.
  EditorState& e = makeEditor(stubFor(project, false));
  e.reportSaveFailure({});
  ASSERT_TRUE(e.transientMessage());
  EXPECT_EQ(e.transientMessage()->text,
            QStringLiteral("Couldn't save project to disk — check the system log (journalctl) for details."));
  EXPECT_EQ(e.transientMessage()->kind, EditorState::TransientMessage::Kind::error);
  // The first toast starts at 0 s and the second at 5 s. At 9 s the second, 4 s old, must still
  // show; at 13 s, 8 s old, it must be gone. An expiry belonging to the first may fall due in
  // between, so it has to compare ids before it clears the message.
  scheduler->advance(5s);
  e.reportSaveFailure({});
  const QUuid second = e.transientMessage()->id;
  scheduler->advance(4s);
  ASSERT_TRUE(e.transientMessage()) << "the first toast's expiry must not clear the second";
  EXPECT_EQ(e.transientMessage()->id, second);
  scheduler->advance(4s);
  EXPECT_FALSE(e.transientMessage());
}

// A failed save's toast says why where the failure tells it: a full disk, a read-only folder, a project another
// writer holds locked. A lock really held on the bundle fails the editor's own save with that reason.
TEST_F(EditorStateTest, AFailedSavesToastGivesTheReason) {
  // Wraps an exception the way the autosaver hands over a failure. The pointer may be null, which
  // stands for a failure that names no cause.
  const auto failed = [](std::exception_ptr error) { return Autosaver::SaveFailure{QStringLiteral("failed"), error}; };
  // The error code and text are the same for each file error and only errno varies, so a specific
  // reason in the toast must have been taken from errno.
  const auto fileError = [](int err) {
    return std::make_exception_ptr(FileError(FileError::kFileWriteUnknown, QStringLiteral("write failed"), err));
  };
  const QString lead = QStringLiteral("Couldn't save project to disk \u2014 ");
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString reason;
  };
  // ENOSPC and EDQUOT share a sentence, since either way no more can be written. EIO has no
  // wording of its own and takes the system's text with a full stop added; the expected value
  // calls strerror too, because that text depends on the platform and locale. With errno 0 or no
  // exception, the advice to look in the log is what remains.
  const Case cases[] = {
      {"disk full", fileError(ENOSPC), QStringLiteral("the disk is full.")},
      {"over quota", fileError(EDQUOT), QStringLiteral("the disk is full.")},
      {"read-only disk", fileError(EROFS), QStringLiteral("the disk is read-only.")},
      {"read-only folder", fileError(EACCES), QStringLiteral("the project's folder is read-only.")},
      {"locked", std::make_exception_ptr(BundleLock::LockError(4242)),
       QStringLiteral("another program has the project locked.")},
      {"another errno", fileError(EIO), QString::fromLocal8Bit(std::strerror(EIO)) + QLatin1Char('.')},
      {"no errno", fileError(0), QStringLiteral("check the system log (journalctl) for details.")},
      {"no error", std::exception_ptr(), QStringLiteral("check the system log (journalctl) for details.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EditorState::saveFailureMessage(failed(c.error)), lead + c.reason);
  }

  const Project project = sampleProject();
  writeBundle(project);
  EditorState& e = openEditor(project);
  // Taken after opening, so the load does not meet the lock, and kept in scope until the test
  // ends, so the lock is still held when the write runs.
  const std::unique_ptr<BundleLock> held = BundleLock::acquire(bundlePath);
  e.canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
  // Starting the save succeeds, because the lock is met when the write is carried out. The failure
  // reaches the user through the toast and not through this result.
  ASSERT_TRUE(e.saveNow());
  scheduler->runBackground();
  scheduler->advance(10ms);
  ASSERT_TRUE(e.transientMessage());
  EXPECT_EQ(e.transientMessage()->text, lead + QStringLiteral("another program has the project locked."));
}

// Two cards of a project document with one id: reading keeps both, the second under an id of its own (the same
// one every time the document is read), and the next save writes both.
TEST_F(EditorStateTest, TwoCardsWithOneIdAreBothKeptAndSaved) {
  Project project = sampleProject();
  // The copy keeps the first card's id, which is the conflict under test. Label and position are
  // changed so that the two can be told apart afterwards.
  CanvasCard twin = project.canvas.cards.first();
  twin.label = QStringLiteral("Twin");
  twin.worldPosition = {500, 0};
  project.canvas.cards.append(twin);
  writeBundle(project);
  LogCapture log;
  EditorState& e = openEditor(project);
  ASSERT_EQ(e.canvasState().cards().size(), 2);
  EXPECT_EQ(e.canvasState().cards().at(0).id, uuid(kCardID));
  EXPECT_EQ(e.canvasState().cards().at(0).label, QStringLiteral("Card"));
  // Order decides who keeps the id: the earlier card does, so whatever refers to that id still
  // finds the card it found first.
  const QUuid given = e.canvasState().cards().at(1).id;
  EXPECT_NE(given, uuid(kCardID));
  EXPECT_EQ(e.canvasState().cards().at(1).label, QStringLiteral("Twin"));
  EXPECT_TRUE(std::any_of(log.messages().cbegin(), log.messages().cend(), [](const QString& line) {
    return line.startsWith(QStringLiteral("Project reader gave 1 cards whose id an earlier card had ids of their own"));
  })) << log.messages().join('\n').toStdString();
  // No save has been asked for yet, so this goes back to the document with the duplicate. The
  // reader must arrive at the same id unaided; a random one would differ from the id the open
  // editor is using.
  EXPECT_EQ(ProjectDocumentIO::readProject(bundlePath).canvas.cards.at(1).id, given) << "read again, the same id";

  // Renaming by the id that both cards had must now reach the first card alone, which the twin's
  // unchanged label confirms after the save.
  e.canvasState().renameCard(uuid(kCardID), QStringLiteral("Renamed"));
  ASSERT_TRUE(e.saveNow());
  scheduler->runBackground();
  scheduler->advance(10ms);
  const Project saved = savedProject();
  ASSERT_EQ(saved.canvas.cards.size(), 2);
  EXPECT_EQ(saved.canvas.cards.at(0).label, QStringLiteral("Renamed"));
  EXPECT_EQ(saved.canvas.cards.at(1).id, given);
  EXPECT_EQ(saved.canvas.cards.at(1).label, QStringLiteral("Twin"));
}

TEST_F(EditorStateTest, WorkspaceMemoryChoosesTheFirstSection) {
  const Project project = sampleProject();
  const EditorWorkspaceSectionStore store{settings};
  struct Case {
    std::optional<QString> stored;
    bool withBundle;
    EditorSection section;
    bool resolvesAfterLoad;
  };
  // A remembered editor or canvas settles the section at once. An unknown word such as "timeline"
  // counts as no memory: the canvas comes first and the choice is put off until the project is
  // loaded, when a timeline with a clip leads to the editor. Without a bundle the memory is
  // ignored, so a stored "editor" still gives the canvas, with nothing left to decide.
  const Case cases[] = {
      {QStringLiteral("editor"), true, EditorSection::editor, false},
      {QStringLiteral("canvas"), true, EditorSection::canvas, false},
      {QStringLiteral("timeline"), true, EditorSection::canvas, true},
      {std::nullopt, true, EditorSection::canvas, true},
      {QStringLiteral("editor"), false, EditorSection::canvas, false},
  };
  for (const Case& c : cases) {
    // Each row needs empty settings, or the row with nothing stored would find the value left by
    // the row before it.
    settings->clear();
    if (c.stored) settings->setValue(store.key(project.id), *c.stored);
    // No load is started: both answers must hold as soon as the editor is constructed.
    EditorState& e = makeEditor(stubFor(project, c.withBundle));
    EXPECT_EQ(e.activeSection(), c.section) << c.stored.value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ(e.shouldResolveWorkspaceSectionAfterLoad(), c.resolvesAfterLoad);
  }
}

TEST_F(EditorStateTest, SectionChangeEndsSolosAndIsRememberedOnlyWithABundle) {
  const Project project = sampleProject();
  writeBundle(project);
  EditorState& e = openEditor(project);
  // Makes the starting section explicit, so that the later step to the canvas is a real change and
  // not a repeated value.
  e.setActiveSection(EditorSection::editor);
  e.playback().soloProgramClip(uuid(kClipID));
  e.setFullscreenPreviewCardID(uuid(kCardID));
  e.setActiveSection(EditorSection::canvas);
  EXPECT_FALSE(e.playback().programSoloClipID());
  EXPECT_FALSE(e.fullscreenPreviewCardID());
  EXPECT_EQ(settings->value(EditorWorkspaceSectionStore{settings}.key(project.id)).toString(),
            QStringLiteral("canvas"));

  settings->clear();
  // This replaces the fixture's editor, so the earlier reference e must not be used from here on.
  // The settings were cleared first, so a key found below could come only from the project without
  // a bundle.
  EditorState& local = makeEditor(stubFor(project, false));
  local.setActiveSection(EditorSection::editor);
  EXPECT_TRUE(settings->allKeys().isEmpty());
}

TEST_F(EditorStateTest, AssetLookupFollowsEveryChangeOfTheAssets) {
  const Project project = sampleProject();
  writeBundle(project);
  EditorState& e = openEditor(project);
  // Asking before the change matters: it gives any index behind the lookup the chance to be
  // filled, so that a stale one would show up in the second answer.
  EXPECT_EQ(e.assetURL(uuid(kAssetID)), QUrl::fromLocalFile(mediaPath));
  EXPECT_FALSE(e.assetURL(uuid(999)));

  // An asset whose file moved keeps the number of assets; the lookup must still answer the new place.
  Project moved = e.fullProject();
  moved.assets.first().url = QUrl::fromLocalFile(dir.path(QStringLiteral("elsewhere.mov")));
  e.applyRestoredProject(moved);
  EXPECT_EQ(e.assetURL(uuid(kAssetID)), QUrl::fromLocalFile(dir.path(QStringLiteral("elsewhere.mov"))));
}

TEST_F(EditorStateTest, AssetIntegrityCountsOnlyMissingMediaAndPrunesOrphans) {
  Project project = sampleProject();
  const QString thumbnailPath = dir.write(QStringLiteral("media/thumb.jpg"), "jpg");
  project.assets.first().thumbnailURL = QUrl::fromLocalFile(thumbnailPath);
  // Three assets are set up. The first has its media and loses only its thumbnail, this one has no
  // media but is used by a card, and the orphan below has neither media nor a card. One is to be
  // reported as missing and one dropped.
  Asset missing = project.assets.first();
  missing.id = uuid(41);
  missing.url = QUrl::fromLocalFile(dir.path(QStringLiteral("media/gone.mov")));
  missing.thumbnailURL.reset();
  project.assets.append(missing);
  CanvasCard second = project.canvas.cards.first();
  second.id = uuid(11);
  // The card is what keeps this asset in the record. Without it the asset would be unused, like
  // the orphan, and would be pruned instead of reported.
  second.assetID = missing.id;
  project.canvas.cards.append(second);
  Asset orphan = missing;
  orphan.id = uuid(42);
  orphan.url = QUrl::fromLocalFile(dir.path(QStringLiteral("media/orphan.mov")));
  project.assets.append(orphan);
  writeBundle(project);
  // Removed after the bundle is written, so the stored project still points at a thumbnail that is
  // gone.
  QFile::remove(thumbnailPath);

  EditorState& e = openEditor(project);
  scheduler->advance(1s);

  // The deleted thumbnail does not make the first asset missing; the deleted media does.
  EXPECT_EQ(e.missingAssetIDs(), QSet<QUuid>{missing.id});
  ASSERT_TRUE(events.contains(QStringLiteral("project_asset_integrity_failed")));
  EXPECT_EQ(events[QStringLiteral("project_asset_integrity_failed")][QStringLiteral("missing_count")],
            QStringLiteral("1"));
  EXPECT_FALSE(e.isAssetAvailable(e.fullProject().asset(missing.id)));
  EXPECT_TRUE(e.isAssetAvailable(e.fullProject().asset(uuid(kAssetID))));
  // The unused asset whose file is gone leaves the record; the referenced missing one stays.
  EXPECT_EQ(e.fullProject().assets.size(), 2);
  EXPECT_EQ(e.fullProject().asset(orphan.id), nullptr);
  // Dropping the orphan changes the project and is saved like an edit; two seconds outlast the
  // quiet window.
  scheduler->advance(2s);
  EXPECT_EQ(savedProject().assets.size(), 2);
}

TEST_F(EditorStateTest, MissingDurationsAreMeasuredAfterOpeningWithoutTouchingTheBundle) {
  Project project = sampleProject();
  Asset audio = project.assets.first();
  audio.id = uuid(43);
  audio.type = Asset::AssetType::audio;
  project.assets.append(audio);
  Asset image = audio;
  image.id = uuid(44);
  image.type = Asset::AssetType::image;
  project.assets.append(image);
  // Set after the copies were made, so the audio and image assets still have no duration. The
  // first asset is then skipped because its length is known and the image because of its type,
  // which leaves the audio.
  project.assets.first().duration = 4;
  writeBundle(project);
  const auto before = bundleBytes();
  QList<Asset::AssetType> measured;
  EditorState::Environment env = environment();
  // Records the type of each asset it is asked about and answers 12.5 for it, so the test sees
  // both which assets were measured and that the result was stored.
  env.measureMediaDuration = [&](const QUrl&, Asset::AssetType type) -> std::optional<double> {
    measured.append(type);
    return 12.5;
  };
  editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
  editor->startInitialLoad();
  scheduler->advance(2s);

  EXPECT_EQ(measured, QList<Asset::AssetType>{Asset::AssetType::audio}) << "only video and audio without a duration";
  EXPECT_EQ(editor->fullProject().asset(audio.id)->duration, 12.5);
  EXPECT_EQ(editor->historyStore().undoCount(), 0);
  // The measured length stays in the open project and waits for a save made for another reason.
  // That is why the test of the last save gives its asset a known length first.
  EXPECT_EQ(bundleBytes(), before);
}

TEST_F(EditorStateTest, OpeningFramesTheContentOrClampsTheSavedZoom) {
  struct Case {
    std::optional<SavedViewport> saved;
    double zoom;
    QPointF offset;
  };
  // In the first row the height decides the zoom: 700 / 448 is about 1.56, while the same margin
  // across would allow (1192 - 192) / 400 = 2.5. The offset is the middle of the 1192 x 892
  // screen. In the other rows a saved zoom of 5 comes down to 2 and one of 0.05 goes up to 0.15,
  // while the saved offset is kept as it is.
  const Case cases[] = {
      // The video card opens 400 x 448: (892 - 192) / 448 fits, centred on the card.
      {std::nullopt, 700.0 / 448.0, QPointF(596, 446)},
      {SavedViewport{5, 6, 5}, 2, QPointF(5, 6)},
      {SavedViewport{5, 6, 0.05}, 0.15, QPointF(5, 6)},
  };
  for (const Case& c : cases) {
    Project project = sampleProject();
    project.canvas.savedViewport = c.saved;
    QDir(bundlePath).removeRecursively();
    writeBundle(project);
    makeEditor(stubFor(project));
    // Set before the load starts, so the size is known when the content is framed. The next test
    // covers the other order.
    editor->canvasState().setCanvasScreenSize(QSizeF(1192, 892));
    editor->startInitialLoad();
    scheduler->advance(400ms);
    EXPECT_DOUBLE_EQ(editor->canvasState().viewportZoom(), c.zoom);
    EXPECT_EQ(editor->canvasState().viewportOffset(), c.offset);
    // Closed within its round, so that no delayed work of this editor reaches the bundle the next
    // round writes at the same path.
    editor->close();
  }
}

// The canvas may be laid out only after the project is in: it has no size yet, or the size a widget has before its
// layout. The content is framed once it is laid out, unless the camera was moved meanwhile.
TEST_F(EditorStateTest, AProjectOpenedBeforeTheCanvasIsLaidOutIsFramedOnceItIs) {
  struct Case {
    const char* what;
    QSizeF atOpening;
    std::optional<QPointF> movedTo;
    double zoom;
    QPointF offset;
  };
  // A height of 30 is less than the 192 kept free around the content, so a fit to 100 x 30 would
  // come out negative. Such a size has to be treated like no size at all.
  const Case cases[] = {
      {"no size yet", QSizeF(0, 0), std::nullopt, 700.0 / 448.0, QPointF(596, 446)},
      {"the size before the layout", QSizeF(100, 30), std::nullopt, 700.0 / 448.0, QPointF(596, 446)},
      {"a camera moved meanwhile is kept", QSizeF(0, 0), QPointF(40, 30), 1, QPointF(40, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project project = sampleProject();
    project.canvas.savedViewport = std::nullopt;
    QDir(bundlePath).removeRecursively();
    writeBundle(project);
    makeEditor(stubFor(project));
    CanvasState& canvas = editor->canvasState();
    canvas.setCanvasScreenSize(c.atOpening);
    editor->startInitialLoad();
    scheduler->advance(400ms);
    ASSERT_FALSE(editor->isLoadingProject());
    EXPECT_EQ(canvas.viewportZoom(), 1) << "nothing to fit to yet";
    // Moving the camera cancels the waiting fit. The real size arrives next, and the zoom must
    // stay at 1 with the offset just set.
    if (c.movedTo) canvas.setViewportOffset(*c.movedTo);
    canvas.setCanvasScreenSize(QSizeF(1192, 892));
    EXPECT_DOUBLE_EQ(canvas.viewportZoom(), c.zoom);
    EXPECT_EQ(canvas.viewportOffset(), c.offset);
    // Resizing later keeps the camera: the fit is made once.
    canvas.setCanvasScreenSize(QSizeF(800, 600));
    EXPECT_DOUBLE_EQ(canvas.viewportZoom(), c.zoom);
    EXPECT_EQ(canvas.viewportOffset(), c.offset);
    editor->close();
  }
}

TEST_F(EditorStateTest, InterfaceFlagsNotifyOnlyOnChange) {
  EditorState& e = makeEditor(stubFor(sampleProject(), false));
  int notifications = 0;
  QObject::connect(&e.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, [&] { ++notifications; });
  // The inspector is shown from the start, so setting true again is no change and must stay
  // silent.
  e.interfaceFlags().setShowInspector(true);
  EXPECT_EQ(notifications, 0);
  e.interfaceFlags().setShowInspector(false);
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(e.interfaceFlags().isCanvasPreviewShowingTimeline());
  e.interfaceFlags().setCanvasPreviewSource(EditorInterfaceFlags::CanvasPreviewSource::selection);
  EXPECT_FALSE(e.interfaceFlags().isCanvasPreviewShowingTimeline());
  EXPECT_EQ(notifications, 2);
}

TEST_F(EditorStateTest, RailDragNotifiesWhenKindIntentOrEitherCoordinateChanges) {
  EditorState& e = makeEditor(stubFor(sampleProject(), false));
  using Drag = EditorInterfaceFlags::RailDrag;
  EXPECT_EQ(e.interfaceFlags().railDrag(), std::nullopt);
  int notifications = 0;
  int flagNotifications = 0;
  QObject::connect(&e.interfaceFlags(), &EditorInterfaceFlags::railDragChanged, [&] { ++notifications; });
  QObject::connect(&e.interfaceFlags(), &EditorInterfaceFlags::interfaceFlagsChanged, [&] { ++flagNotifications; });
  const Drag start{CardKind::audio, Drag::Intent::create, QPointF(10, 20)};
  // The expected value is a running total, so a step that must not notify repeats the number
  // before it: 1, 1 for the same drag twice and 6, 6 for clearing a drag that is already cleared.
  const struct {
    std::optional<Drag> value;
    int expected;
  } steps[] = {
      {start, 1},
      {start, 1},                                                       // the same drag again
      {Drag{CardKind::audio, Drag::Intent::create, QPointF(10, 21)}, 2},  // only y moved
      {Drag{CardKind::audio, Drag::Intent::create, QPointF(11, 21)}, 3},  // only x moved
      {Drag{CardKind::audio, Drag::Intent::record, QPointF(11, 21)}, 4},  // the record tile shares the kind
      {Drag{CardKind::music, Drag::Intent::record, QPointF(11, 21)}, 5},
      {std::nullopt, 6},
      {std::nullopt, 6},
  };
  for (const auto& step : steps) {
    e.interfaceFlags().setRailDrag(step.value);
    EXPECT_EQ(e.interfaceFlags().railDrag(), step.value);
    EXPECT_EQ(notifications, step.expected);
  }
  EXPECT_EQ(flagNotifications, 0) << "pointer moves do not refresh every interface flag";
}

TEST_F(EditorStateTest, ProjectThumbnailIsScaledIntoTheBundleAndRenewsTheToken) {
  const Project project = sampleProject();
  writeBundle(project);
  EditorState& e = openEditor(project);
  const QUuid token = e.thumbnailToken();
  QImage wide(3000, 1500, QImage::Format_RGB32);
  wide.fill(Qt::red);
  // Optional, so that a callback that was never called differs from one that reported false. It is
  // checked straight after the call, so the callback must have run by then.
  std::optional<bool> written;
  e.writeProjectThumbnail(wide, [&](bool ok) { written = ok; });
  ASSERT_EQ(written, true);
  const QString path = bundlePath + QStringLiteral("/thumbnail.jpg");
  EXPECT_EQ(e.projectThumbnailURL(), QUrl::fromLocalFile(path));
  // The longer side is brought to 1024 and the shape is kept: 1500 x 1024 / 3000 = 512.
  EXPECT_EQ(QImage(path).size(), QSize(1024, 512));
  // A rewritten thumbnail keeps its path, so the token is what tells a new picture from the old
  // one.
  EXPECT_NE(e.thumbnailToken(), token);

  const QUuid afterWrite = e.thumbnailToken();
  // An empty image cannot be written. The value was true before, so the false below must come from
  // this call.
  e.writeProjectThumbnail(QImage(), [&](bool ok) { written = ok; });
  EXPECT_EQ(written, false);
  EXPECT_EQ(e.thumbnailToken(), afterWrite) << "a failed write changes nothing";

  e.removeProjectThumbnail();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(e.projectThumbnailURL());
}

}  // namespace
}  // namespace vorn::test
