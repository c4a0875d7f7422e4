#include "EditorCloudFixture.h"
#include "editor/EditorStateFixture.h"
#include "storage/BundleLock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using EditorStateCloudTest = EditorCloudFixture;

// A bundle that holds what was pushed last pushes nothing until the person edits.
TEST_F(EditorStateCloudTest, ABundleAsLastPushedPushesNothingUntilAnEdit) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(e.isCloudLinked());
  ASSERT_NE(e.syncEngine(), nullptr);
  EXPECT_FALSE(e.syncEngine()->isDirty());
  cloud.scheduler.advance(31s);
  waitFor([] { return false; }, 300);
  EXPECT_EQ(finalizeCount(), 1) << "nothing changed since the last push";

  editInEditor();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor([&] { return finalizeCount() == 2; }));
}

// A bundle saved after its last push goes out once the engine's quiet interval (3 s) has passed.
TEST_F(EditorStateCloudTest, ABundleSavedAfterItsLastPushIsPushedAfterTheQuietInterval) {
  pushOnce();
  cloud.project.name = QStringLiteral("Saved, never pushed");
  cloud.project.modifiedAt = cloud.project.modifiedAt.addSecs(5);
  ProjectDocumentIO::write(cloud.project, cloud.bundlePath);
  EditorState& e = openEditor();
  ASSERT_TRUE(e.syncEngine());
  EXPECT_TRUE(e.syncEngine()->isDirty());
  cloud.scheduler.advance(2900ms);
  waitFor([] { return false; }, 200);
  EXPECT_EQ(finalizeCount(), 1);
  cloud.scheduler.advance(200ms);
  ASSERT_TRUE(waitFor([&] { return finalizeCount() == 2; }));
}

// A push of revision R makes R the project's base without an undo step and without a save of its own; the
// engine's registry row names the project.
TEST_F(EditorStateCloudTest, APushedRevisionBecomesTheBaseWithoutAnUndoStepOrASave) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(e.syncEngine());
  editInEditor();
  const qsizetype undoSteps = e.historyStore().undoCount();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor([&] { return finalizeCount() == 2; }));
  const QUuid head = QUuid::fromString(cloud.headRevision());
  ASSERT_TRUE(waitFor([&] { return e.fullProject().baseRevisionID == head; }));
  const qint64 handedOff = e.syncEngine()->editGeneration();
  cloud.scheduler.advance(5s);
  EXPECT_EQ(e.historyStore().undoCount(), undoSteps);
  EXPECT_EQ(e.syncEngine()->editGeneration(), handedOff) << "recording the revision must not save";
  EXPECT_FALSE(e.syncEngine()->isDirty());
}

// The cloud copy deleted on another computer: the "deleted" event and a later "sync" with its deletion date detach
// once, with one notice and one log line; the bundle loses its linkage and keeps everything else, and the project
// goes on as a local one.
TEST_F(EditorStateCloudTest, ADeletedCloudCopyDetachesOnceAndKeepsTheProjectEditable) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(e.isCloudLinked());
  LogCapture log;
  QSignalSpy notices(&e, &EditorState::cloudDetachNoticeChanged);
  cloud.backend.deleteProjectAsOtherDevice(cloud.projectText());
  ASSERT_TRUE(waitFor([&] { return e.cloudDetachNotice().has_value(); }));
  ProjectEvent later;
  later.kind = ProjectEvent::Kind::sync;
  later.deletedAt = QDateTime::currentDateTimeUtc();
  ASSERT_TRUE(awaitTask(e.handleProjectEvent(later)).finished);

  EXPECT_EQ(notices.count(), 1);
  EXPECT_EQ(*e.cloudDetachNotice(), CloudDetachNotice::removedElsewhere(QStringLiteral("Harbour 1")));
  EXPECT_EQ(log.messages().filter(QStringLiteral("was removed from the cloud elsewhere")).size(), 1);
  EXPECT_FALSE(e.isCloudLinked());
  EXPECT_EQ(e.syncEngine(), nullptr);
  EXPECT_EQ(e.leaseClient(), nullptr);
  EXPECT_EQ(e.projectEventStream(), nullptr);
  EXPECT_FALSE(e.fullProject().baseRevisionID);
  EXPECT_FALSE(cloud.bundleLinkage());

  editInEditor();
  cloud.scheduler.advance(1600ms);
  EXPECT_EQ(bundleProject().timeline.tracks.size(), e.timelineState().timeline().tracks.size());
}

// A bundle another writer holds cannot be rewritten: the error is logged and the editor detaches in memory all the
// same, leaving the old linkage on disk.
TEST_F(EditorStateCloudTest, ADetachWhoseBundleRewriteFailsStillDetachesInMemory) {
  pushOnce();
  EditorState& e = openEditor();
  LogCapture log;
  const std::unique_ptr<BundleLock> held = BundleLock::acquire(cloud.bundlePath);
  ASSERT_TRUE(awaitTask(e.detachFromDeletedCloudProject()).finished);
  EXPECT_EQ(log.messages().filter(QStringLiteral("Could not strip cloud linkage from the tombstoned project")).size(), 1);
  EXPECT_TRUE(e.cloudDetachNotice());
  EXPECT_FALSE(e.isCloudLinked());
  EXPECT_FALSE(e.fullProject().baseRevisionID);
  EXPECT_TRUE(cloud.bundleLinkage());
  held->release();
}

TEST(CloudNotices, DetachAndForkTexts) {
  EXPECT_EQ(CloudDetachNotice::removedElsewhere(QStringLiteral("  Trip \n")).detail,
            QStringLiteral("\u201CTrip\u201D was removed from the cloud on another device. Your copy on this Mac is "
                           "untouched."));
  EXPECT_EQ(CloudDetachNotice::removedElsewhere(QStringLiteral("  ")).detail,
            QStringLiteral("This project was removed from the cloud on another device. Your copy on this Mac is "
                           "untouched."));
  EXPECT_EQ(CloudDetachNotice::removedElsewhere(QStringLiteral("Trip")).title, QStringLiteral("Removed from Cloud"));
  const QUuid id = QUuid::createUuid();
  const CloudForkNotice fork = CloudForkNotice::separateCopy(QStringLiteral(" Trip (conflicted copy) "), id);
  EXPECT_EQ(fork.title, QStringLiteral("Saved as a separate copy"));
  EXPECT_EQ(fork.detail, QStringLiteral("Another Mac had already changed the cloud copy, so this Mac's version is now "
                                        "\u201C Trip (conflicted copy) \u201D. This project matches the cloud copy; "
                                        "nothing was lost."));
  EXPECT_EQ(fork.forkProjectID, id);
}

}  // namespace
}  // namespace vorn::test
