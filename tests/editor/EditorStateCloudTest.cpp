#include "EditorCloudFixture.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorStateFixture.h"
#include "storage/BundleLock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using EditorStateCloudTest = EditorCloudFixture;

// A bundle that holds what was pushed last pushes nothing until the person edits.
TEST_F(EditorStateCloudTest, ABundleAsLastPushedPushesNothingUntilAnEdit) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(e.cloudLink().isCloudLinked());
  ASSERT_NE(e.cloudLink().syncEngine(), nullptr);
  EXPECT_FALSE(e.cloudLink().syncEngine()->isDirty());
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
  ASSERT_TRUE(e.cloudLink().syncEngine());
  EXPECT_TRUE(e.cloudLink().syncEngine()->isDirty());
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
  ASSERT_TRUE(e.cloudLink().syncEngine());
  editInEditor();
  const qsizetype undoSteps = e.historyStore().undoCount();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor([&] { return finalizeCount() == 2; }));
  const QUuid head = QUuid::fromString(cloud.headRevision());
  ASSERT_TRUE(waitFor([&] { return e.fullProject().baseRevisionID == head; }));
  const qint64 handedOff = e.cloudLink().syncEngine()->editGeneration();
  cloud.scheduler.advance(5s);
  EXPECT_EQ(e.historyStore().undoCount(), undoSteps);
  EXPECT_EQ(e.cloudLink().syncEngine()->editGeneration(), handedOff) << "recording the revision must not save";
  EXPECT_FALSE(e.cloudLink().syncEngine()->isDirty());
}

// The cloud copy deleted on another computer: the "deleted" event and a later "sync" with its deletion date detach
// once, with one notice and one log line; the bundle loses its linkage and keeps everything else, and the project
// goes on as a local one.
TEST_F(EditorStateCloudTest, ADeletedCloudCopyDetachesOnceAndKeepsTheProjectEditable) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(e.cloudLink().isCloudLinked());
  LogCapture log;
  QSignalSpy notices(&e.cloudLink(), &EditorCloudLink::cloudDetachNoticeChanged);
  cloud.backend.deleteProjectAsOtherDevice(cloud.projectText());
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().cloudDetachNotice().has_value(); }));
  ProjectEvent later;
  later.kind = ProjectEvent::Kind::sync;
  later.deletedAt = QDateTime::currentDateTimeUtc();
  ASSERT_TRUE(awaitTask(e.cloudLink().handleProjectEvent(later)).finished);

  EXPECT_EQ(notices.count(), 1);
  EXPECT_EQ(*e.cloudLink().cloudDetachNotice(), CloudDetachNotice::removedElsewhere(QStringLiteral("Harbour 1")));
  EXPECT_EQ(log.messages().filter(QStringLiteral("was removed from the cloud elsewhere")).size(), 1);
  EXPECT_FALSE(e.cloudLink().isCloudLinked());
  EXPECT_EQ(e.cloudLink().syncEngine(), nullptr);
  EXPECT_EQ(e.cloudLink().leaseClient(), nullptr);
  EXPECT_EQ(e.cloudLink().projectEventStream(), nullptr);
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
  ASSERT_TRUE(awaitTask(e.cloudLink().detachFromDeletedCloudProject()).finished);
  EXPECT_EQ(log.messages().filter(QStringLiteral("Could not strip cloud linkage from the tombstoned project")).size(),
            1);
  EXPECT_TRUE(e.cloudLink().cloudDetachNotice());
  EXPECT_FALSE(e.cloudLink().isCloudLinked());
  EXPECT_FALSE(e.fullProject().baseRevisionID);
  EXPECT_TRUE(cloud.bundleLinkage());
  held->release();
}

TEST(CloudNotices, DetachAndForkTexts) {
  EXPECT_EQ(
      CloudDetachNotice::removedElsewhere(QStringLiteral("  Trip \n")).detail,
      QStringLiteral("\u201CTrip\u201D was removed from the cloud on another device. Your copy on this computer is "
                     "untouched."));
  EXPECT_EQ(CloudDetachNotice::removedElsewhere(QStringLiteral("  ")).detail,
            QStringLiteral("This project was removed from the cloud on another device. Your copy on this computer is "
                           "untouched."));
  EXPECT_EQ(CloudDetachNotice::removedElsewhere(QStringLiteral("Trip")).title, QStringLiteral("Removed from Cloud"));
  const QUuid id = QUuid::createUuid();
  const CloudForkNotice fork = CloudForkNotice::separateCopy(QStringLiteral(" Trip (conflicted copy) "), id);
  EXPECT_EQ(fork.title, QStringLiteral("Saved as a separate copy"));
  EXPECT_EQ(fork.detail,
            QStringLiteral("Another computer had already changed the cloud copy, so this computer's version is now "
                           "\u201C Trip (conflicted copy) \u201D. This project matches the cloud copy; "
                           "nothing was lost."));
  EXPECT_EQ(fork.forkProjectID, id);
}

// The editor's engine knows when this computer's work last reached the cloud from what the bundle recorded, and a
// bundle this computer never pushed (downloaded, say) gives it none.
TEST_F(EditorStateCloudTest, AnOpenedBundleTellsItsEngineWhenThisComputerLastPushed) {
  pushOnce();
  const std::optional<QDateTime> recorded = ProjectSyncEngine::readLastPushFromHere(cloud.bundlePath, cloud.projectID);
  ASSERT_TRUE(recorded);
  EditorState& e = openEditor();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().syncEngine() && e.cloudLink().syncEngine()->lastPushedAt(); }));
  EXPECT_EQ(e.cloudLink().syncEngine()->lastPushedAt(), recorded);
  closeEditor();

  ASSERT_TRUE(QFile::remove(BundleFiles::filePath(cloud.bundlePath, ProjectSyncEngine::kLastPushFileName)));
  EditorState& fresh = openEditor();
  ASSERT_TRUE(leaseSettled());
  EXPECT_FALSE(fresh.cloudLink().syncEngine()->lastPushedAt());
}

// ---- Edit lease -------------------------------------------------------------------------------------------------

// Another computer held the lease when the project opened: the editor stays editable with the holder kept for the
// dialog; "Open Read-Only" makes it read-only under that holder, and "Take Back Editing" then takes the lease.
TEST_F(EditorStateCloudTest, ACollisionAtOpenCanBeOpenedReadOnlyAndTakenBack) {
  pushOnce();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  EditorState& e = openEditor();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().pendingLeaseCollision().has_value(); }));
  EXPECT_EQ(e.cloudLink().pendingLeaseCollision()->deviceId, QStringLiteral("other-device"));
  EXPECT_FALSE(e.editingMode().readOnly);

  const LeaseHolder holder = *e.cloudLink().pendingLeaseCollision();
  e.cloudLink().openReadOnlyAfterCollision();
  EXPECT_FALSE(e.cloudLink().pendingLeaseCollision());
  EXPECT_EQ(e.editingMode(), EditorState::EditingMode::readOnlyHeldBy(holder));
  EXPECT_FALSE(e.recordHistory(EditorSection::editor));

  const auto outcome = awaitTask(e.cloudLink().takeBackEditing());
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(*outcome.value, EditorCloudLink::LeaseOutcome::granted());
  EXPECT_FALSE(e.editingMode().readOnly);
  EXPECT_EQ(cloud.backend.leases().value(cloud.projectText()).deviceId, QString::fromLatin1(kDeviceID));
}

// The collision dialog's take-over: granted and unreachable both close the dialog and edit; a lease held again by
// yet another computer keeps the dialog up naming it.
TEST_F(EditorStateCloudTest, TakingOverAfterACollision) {
  struct Case {
    const char* name;
    std::optional<FakeHttpServer::Response> answer;
    EditorCloudLink::LeaseOutcome::Kind outcome;
    bool collisionStays;
  };
  const LeaseHolder third{QStringLiteral("third-device"), QStringLiteral("Vorn Studio (Third Desk)"),
                          QDateTime::currentDateTimeUtc().addSecs(90)};
  const QByteArray thirdJSON =
      QJsonDocument(QJsonObject{{QStringLiteral("deviceId"), third.deviceId},
                                {QStringLiteral("deviceName"), third.deviceName},
                                {QStringLiteral("expiresAt"), third.expiresAt.toString(Qt::ISODateWithMs)}})
          .toJson(QJsonDocument::Compact);
  const Case cases[] = {
      {"granted", std::nullopt, EditorCloudLink::LeaseOutcome::Kind::granted, false},
      {"unavailable", FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("SERVICE_UNAVAILABLE")),
       EditorCloudLink::LeaseOutcome::Kind::unavailable, false},
      {"held again",
       FakeHttpServer::Response::errorEnvelope(409, QStringLiteral("PROJECT_LEASE_HELD"),
                                               QStringLiteral("Another device edits"), thirdJSON),
       EditorCloudLink::LeaseOutcome::Kind::heldElsewhere, true},
  };
  // The answers to the editor's own requests alone: the "lease-taken" frame of each take below would also come on the
  // project's event stream, and when every core is busy it can come after the take-over's answer, naming the other
  // desk again or taking back the lease just granted.
  withoutProjectEvents = true;
  pushOnce();
  EditorState& e = openEditor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a collision with the other desk found at open.
    e.cloudLink().tearDownLease();
    cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
    e.cloudLink().startLease(cloud.bundleLinkage());
    ASSERT_TRUE(waitFor([&] { return e.cloudLink().pendingLeaseCollision().has_value(); }));
    // Enough answers for the client's own retries on every ask of the take-over.
    if (c.answer)
      cloud.backend.script("POST", cloudLeasePath(), *c.answer,
                           2 * APIClient::kMaxAttempts * EditorCloudLink::kTakeOverAttempts);
    // A back end that does not answer is asked again after a pause on the editor's clock.
    auto outcome = std::make_shared<Awaited<EditorCloudLink::LeaseOutcome>>();
    await_detail::collect<EditorCloudLink::LeaseOutcome>(e.cloudLink().takeOverAfterCollision(), outcome);
    ASSERT_TRUE(waitFor([&] {
      cloud.scheduler.advance(EditorCloudLink::kTakeOverRetryPause);
      return outcome->finished;
    }));
    cloud.backend.unscript("POST", cloudLeasePath());
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->value->kind, c.outcome);
    EXPECT_EQ(e.cloudLink().takesOverWhenReachable(), c.outcome == EditorCloudLink::LeaseOutcome::Kind::unavailable);
    if (c.collisionStays) {
      ASSERT_TRUE(e.cloudLink().pendingLeaseCollision());
      EXPECT_EQ(e.cloudLink().pendingLeaseCollision()->deviceId, third.deviceId);
    } else {
      EXPECT_FALSE(e.cloudLink().pendingLeaseCollision());
      EXPECT_FALSE(e.editingMode().readOnly);
    }
  }
}

// The lease taken by another computer while this one edits: the edit is saved and handed to the engine, the push
// gets at most 10 s, then read-only. The back end holds the push's revision upload unanswered, so the push never
// ends by itself (a refusal would end it, and the editor would rightly go at once).
TEST_F(EditorStateCloudTest, LosingTheLeaseWhileEditingSavesPushesBoundedAndTurnsReadOnly) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(leaseSettled());
  ASSERT_TRUE(e.cloudLink().leaseClient()->holdsLease());
  cloud.backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"), FakeHttpServer::Response::stalled(), 10);
  editInEditor();
  const qsizetype tracks = e.timelineState().timeline().tracks.size();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  ASSERT_TRUE(waitFor([&] { return bundleProject().timeline.tracks.size() == tracks; })) << "saved before anything";
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().syncEngine()->isRunning() || finalizeCount() > 1; }));
  EXPECT_FALSE(e.editingMode().readOnly) << "the push gets its time first";
  cloud.scheduler.advance(9900ms);
  EXPECT_FALSE(e.editingMode().readOnly);
  cloud.scheduler.advance(200ms);
  ASSERT_TRUE(waitFor([&] { return e.editingMode().readOnly; }));
  ASSERT_TRUE(e.editingMode().holder);
  EXPECT_EQ(e.editingMode().holder->deviceId, QStringLiteral("other-device"));
  EXPECT_FALSE(e.cloudLink().pendingLeaseCollision());
}

// Losing the lease with nothing left to push turns read-only at once; without an engine it saves and turns
// read-only at once; while the project still loads nothing is saved; an editor already read-only keeps its holder.
TEST_F(EditorStateCloudTest, LosingTheLeaseWithoutAPendingPushOrWhileLoading) {
  const LeaseHolder other{QStringLiteral("other-device"), QStringLiteral("Other Desk"), QDateTime()};
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_FALSE(e.cloudLink().syncEngine()->isDirty());
  ASSERT_TRUE(awaitTask(e.cloudLink().handleLeaseLost(other)).finished);
  EXPECT_EQ(e.editingMode(), EditorState::EditingMode::readOnlyHeldBy(other));
  const LeaseHolder later{QStringLiteral("late-device"), QStringLiteral("Late Desk"), QDateTime()};
  ASSERT_TRUE(awaitTask(e.cloudLink().handleLeaseLost(later)).finished);
  EXPECT_EQ(e.editingMode(), EditorState::EditingMode::readOnlyHeldBy(other)) << "already read-only keeps its holder";
  closeEditor();

  // No engine: a local editor over the same bundle.
  EditorState::Environment local = environment();
  local.cloud = {};
  ProjectStub stub;
  stub.id = cloud.project.id;
  stub.url = QUrl::fromLocalFile(cloud.bundlePath);
  editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, local);
  const QByteArray before = cloud.read(cloud.bundlePath + QStringLiteral("/project.json"));
  ASSERT_TRUE(awaitTask(editor->cloudLink().handleLeaseLost(other)).finished);
  EXPECT_TRUE(editor->editingMode().readOnly) << "while loading";
  EXPECT_EQ(cloud.read(cloud.bundlePath + QStringLiteral("/project.json")), before) << "the placeholder is never saved";
  closeEditor();
  editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, local);
  editor->startInitialLoad();
  cloud.scheduler.advance(400ms);
  cloud.scheduler.advance(20ms);
  ASSERT_FALSE(editor->isLoadingProject());
  editInEditor();
  ASSERT_TRUE(awaitTask(editor->cloudLink().handleLeaseLost(other)).finished);
  EXPECT_TRUE(editor->editingMode().readOnly);
  EXPECT_EQ(bundleProject().timeline.tracks.size(), editor->timelineState().timeline().tracks.size());
}

// Taking back while the back end cannot be reached leaves the editor read-only under the same holder; tearing the
// lease down leaves read-only mode and the collision, and gives the lease back.
TEST_F(EditorStateCloudTest, TakeBackUnavailableAndTearDown) {
  pushOnce();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  EditorState& e = openEditor();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().pendingLeaseCollision().has_value(); }));
  const LeaseHolder holder = *e.cloudLink().pendingLeaseCollision();
  e.cloudLink().openReadOnlyAfterCollision();
  cloud.backend.script("POST", cloudLeasePath(),
                       FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("SERVICE_UNAVAILABLE")));
  const auto outcome = awaitTask(e.cloudLink().takeBackEditing());
  ASSERT_TRUE(outcome.succeeded());
  EXPECT_EQ(*outcome.value, EditorCloudLink::LeaseOutcome::unavailable());
  EXPECT_EQ(e.editingMode(), EditorState::EditingMode::readOnlyHeldBy(holder));
  // The person hears why nothing changed, for a while.
  ASSERT_TRUE(e.transientMessage());
  EXPECT_EQ(e.transientMessage()->text,
            QStringLiteral("The cloud can't be reached, so editing can't be taken back yet. Try again once this "
                           "computer is online."));
  EXPECT_EQ(e.transientMessage()->kind, EditorState::TransientMessage::Kind::warning);
  cloud.scheduler.advance(EditorCloudLink::kTakeBackUnavailableToastTime + 100ms);
  EXPECT_FALSE(e.transientMessage());

  const auto granted = awaitTask(e.cloudLink().takeBackEditing());
  ASSERT_EQ(*granted.value, EditorCloudLink::LeaseOutcome::granted());
  e.setEditingMode(EditorState::EditingMode::readOnlyHeldBy(holder));
  e.cloudLink().tearDownLease();
  EXPECT_FALSE(e.editingMode().readOnly);
  EXPECT_FALSE(e.cloudLink().pendingLeaseCollision());
  EXPECT_EQ(e.cloudLink().leaseClient(), nullptr);
  ASSERT_TRUE(waitFor([&] { return !cloud.backend.leases().contains(cloud.projectText()); }));
  const auto none = awaitTask(e.cloudLink().takeBackEditing());
  EXPECT_EQ(*none.value, EditorCloudLink::LeaseOutcome::unavailable()) << "no lease client";
}

// The lease request at open cannot be answered: the editor opens editable without a dialog and edits without the
// lease, then asks again once the back end answers, through the project's events (whether the first of them comes
// before or after the failed ask) or, without events, through its next push. Another computer holding the lease
// makes it read-only under that computer, with the edit saved and kept by the engine and nothing more pushed; a free
// lease is granted and the edit goes out.
TEST_F(EditorStateCloudTest, AnEditorThatOpenedWithoutTheLeaseAsksForItAgainOnceTheBackEndAnswers) {
  struct Case {
    const char* name;
    bool events;
    bool heldElsewhere;
  };
  // The free cases first: the other desk's lease, once taken, stays for the rest.
  const Case cases[] = {
      {"events, a free lease", true, false},
      {"a push that lands, a free lease", false, false},
      {"events, held elsewhere", true, true},
      {"a refused push, held elsewhere", false, true},
  };
  pushOnce();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closeEditor();
    withoutProjectEvents = !c.events;
    if (c.heldElsewhere && !cloud.backend.leases().contains(cloud.projectText()))
      cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
    cloud.backend.script("POST", cloudLeasePath(),
                         FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("SERVICE_UNAVAILABLE")));
    const int finalizesBefore = finalizeCount();
    const qsizetype revisionsBefore = cloud.backend.revisions(cloud.projectText()).size();
    EditorState& e = openEditor();
    ASSERT_TRUE(leaseSettled());
    EXPECT_FALSE(e.cloudLink().pendingLeaseCollision()) << "no collision without an answer";
    if (!c.events) {
      EXPECT_TRUE(e.cloudLink().editsWithoutLease());
      EXPECT_FALSE(e.editingMode().readOnly);
      editInEditor();
      cloud.scheduler.advance(1600ms);
      cloud.scheduler.advance(3100ms);
    }
    if (c.heldElsewhere) {
      ASSERT_TRUE(waitFor([&] { return e.editingMode().readOnly; }));
      ASSERT_TRUE(e.editingMode().holder);
      EXPECT_EQ(e.editingMode().holder->deviceId, QStringLiteral("other-device"));
      EXPECT_EQ(e.editingMode().holder->deviceName, QStringLiteral("Vorn Studio (Other Desk)"));
      EXPECT_FALSE(e.cloudLink().editsWithoutLease());
      EXPECT_FALSE(e.cloudLink().leaseClient()->holdsLease());
      if (!c.events) {
        ProjectSyncEngine* engine = e.cloudLink().syncEngine();
        ASSERT_TRUE(waitFor([&] { return !engine->isRunning(); }));
        EXPECT_TRUE(engine->isDirty()) << "the refused edit stays with the engine";
        EXPECT_TRUE(engine->arePushesHeld());
        EXPECT_EQ(bundleProject().timeline.tracks.size(), e.timelineState().timeline().tracks.size());
        EXPECT_EQ(finalizeCount(), finalizesBefore + 1) << "the one refused push";
        EXPECT_EQ(cloud.backend.revisions(cloud.projectText()).size(), revisionsBefore) << "it never landed";
        cloud.scheduler.advance(40s);
        EXPECT_TRUE(waitFor([&] { return !engine->isRunning(); }));
        EXPECT_EQ(finalizeCount(), finalizesBefore + 1) << "nothing goes out while read-only";
      }
    } else {
      ASSERT_TRUE(waitFor([&] { return e.cloudLink().leaseClient()->holdsLease(); }));
      EXPECT_FALSE(e.editingMode().readOnly);
      EXPECT_FALSE(e.cloudLink().editsWithoutLease());
      EXPECT_EQ(cloud.backend.leases().value(cloud.projectText()).deviceId, QString::fromLatin1(kDeviceID));
      if (!c.events) {
        EXPECT_GT(finalizeCount(), finalizesBefore) << "the edit went out";
      }
    }
  }
}

// A push refused because another computer took the lease this computer held: the lease is lost through the client
// (the save-and-push path) and the editor ends read-only under the new holder.
TEST_F(EditorStateCloudTest, APushRefusedForTheLeaseLosesAHeldLease) {
  withoutProjectEvents = true;
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(leaseSettled());
  ASSERT_TRUE(e.cloudLink().leaseClient()->holdsLease());
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText(), QStringLiteral("third-device"),
                                       QStringLiteral("Vorn Studio (Third Desk)"));
  editInEditor();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor([&] {
    cloud.scheduler.advance(1s);
    return e.editingMode().readOnly;
  }));
  ASSERT_TRUE(e.editingMode().holder);
  EXPECT_EQ(e.editingMode().holder->deviceId, QStringLiteral("third-device"));
  EXPECT_TRUE(e.cloudLink().leaseClient()->hasReportedLoss());
}

// Every lease change the back end announces renames who the window names: a read-only bystander follows each new
// holder, the collision dialog names whoever holds the lease now, and a loss whose push is still out names the
// computer that holds the lease when the editor turns read-only.
TEST_F(EditorStateCloudTest, EveryAnnouncedLeaseChangeRenamesWhoIsEditing) {
  pushOnce();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  EditorState& e = openEditor();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().pendingLeaseCollision().has_value(); }));
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText(), QStringLiteral("second-device"),
                                       QStringLiteral("Vorn Studio (Second Desk)"));
  ASSERT_TRUE(
      waitFor([&] { return e.cloudLink().pendingLeaseCollision()->deviceId == QStringLiteral("second-device"); }));
  EXPECT_FALSE(e.editingMode().readOnly) << "the dialog still waits for its answer";

  e.cloudLink().openReadOnlyAfterCollision();
  for (const QString& desk : {QStringLiteral("third-device"), QStringLiteral("other-device")}) {
    SCOPED_TRACE(desk.toStdString());
    const FakeBackend::ProjectLease lease =
        cloud.backend.takeLeaseAsOtherDevice(cloud.projectText(), desk, QStringLiteral("Vorn Studio (") + desk + ')');
    ASSERT_TRUE(waitFor([&] { return e.editingMode().holder && e.editingMode().holder->deviceId == desk; }));
    EXPECT_TRUE(e.editingMode().readOnly);
    EXPECT_EQ(e.editingMode().holder->deviceName, lease.deviceName);
  }

  // This computer edits again; the lease goes to the second desk while the push is held up, then to the third.
  ASSERT_EQ(*awaitTask(e.cloudLink().takeBackEditing()).value, EditorCloudLink::LeaseOutcome::granted());
  cloud.backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"),
                       FakeHttpServer::Response::stalled(), 10);
  editInEditor();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText(), QStringLiteral("second-device"),
                                       QStringLiteral("Vorn Studio (Second Desk)"));
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().leaseClient()->hasReportedLoss(); }));
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().syncEngine()->isRunning(); }));
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText(), QStringLiteral("third-device"),
                                       QStringLiteral("Vorn Studio (Third Desk)"));
  ASSERT_TRUE(waitFor([&] {
    return e.cloudLink().leaseClient()->status().holder &&
           e.cloudLink().leaseClient()->status().holder->deviceId == QStringLiteral("third-device");
  }));
  EXPECT_FALSE(e.editingMode().readOnly) << "the push still has its time";
  cloud.scheduler.advance(EditorCloudLink::kReadOnlyPushDeadline + 100ms);
  ASSERT_TRUE(waitFor([&] { return e.editingMode().readOnly; }));
  EXPECT_EQ(e.editingMode().holder->deviceId, QStringLiteral("third-device"));
  // The held-up push is let go: its retry meets the third desk's lease and ends before the editor closes.
  cloud.backend.unscript("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"));
  cloud.backend.answerStalled(FakeHttpServer::Response::dropped());
  EXPECT_TRUE(waitFor([&] {
    // A retry that met a dropped connection again waits out its back-off on the editor's clock.
    cloud.scheduler.advance(30s);
    return !e.cloudLink().syncEngine()->isRunning();
  }));
}

// ---- Project events and read-only pulls ---------------------------------------------------------------------------

// Another computer holds the lease and pushes: the read-only project follows it, bundle and live states, without a
// save of its own. While this computer holds the lease, a moved head is only logged.
TEST_F(EditorStateCloudTest, AReadOnlyProjectFollowsHeadsAnotherComputerPushes) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(leaseSettled());
  LogCapture log;
  const QUuid editableHead = pushAsOtherDevice(QStringLiteral("Moved while editable"));
  ASSERT_TRUE(waitFor([&] { return !log.messages().filter(QStringLiteral("Head moved to")).isEmpty(); }));
  EXPECT_EQ(pulls, 1) << "only the open-time pull";
  EXPECT_EQ(e.fullProject().name, QStringLiteral("Harbour 1"));
  Q_UNUSED(editableHead);

  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  ASSERT_TRUE(waitFor([&] { return e.editingMode().readOnly; }));
  const qint64 handedOff = e.cloudLink().syncEngine()->editGeneration();
  const QUuid head = pushAsOtherDevice(QStringLiteral("From the other desk"));
  ASSERT_TRUE(waitFor([&] { return e.fullProject().name == QStringLiteral("From the other desk"); }));
  EXPECT_EQ(e.fullProject().baseRevisionID, head);
  EXPECT_TRUE(e.editingMode().readOnly);
  const Project onDisk = bundleProject();
  EXPECT_EQ(onDisk.name, QStringLiteral("From the other desk"));
  cloud.scheduler.advance(5s);
  EXPECT_EQ(bundleProject().modifiedAt, onDisk.modifiedAt) << "a pulled revision is not saved again";
  EXPECT_EQ(e.cloudLink().syncEngine()->editGeneration(), handedOff) << "nor handed to the engine";
}

// Editing taken back after the read-only project followed the other desk's revision: this computer's next push
// builds on that revision, so it lands as the new head with nothing forked and both desks' work in it.
TEST_F(EditorStateCloudTest, TakingEditingBackAfterFollowingAnotherComputerPushesOnItsRevision) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(leaseSettled());
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  ASSERT_TRUE(waitFor([&] { return e.editingMode().readOnly; }));
  const QUuid otherHead = pushAsOtherDevice(QStringLiteral("From the other desk"));
  ASSERT_TRUE(waitFor([&] { return e.fullProject().baseRevisionID == otherHead; }));

  ASSERT_EQ(*awaitTask(e.cloudLink().takeBackEditing()).value, EditorCloudLink::LeaseOutcome::granted());
  editInEditor();
  const qsizetype tracks = e.timelineState().timeline().tracks.size();
  const int finalizesBefore = finalizeCount();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(
      waitFor([&] { return finalizeCount() > finalizesBefore && !e.cloudLink().syncEngine()->isRunning(); }, 20'000));
  EXPECT_EQ(e.cloudLink().syncEngine()->state(), SyncState::idle);
  EXPECT_FALSE(e.cloudLink().cloudForkNotice().has_value());
  EXPECT_TRUE(registrations.isEmpty()) << "no conflicted copy";
  EXPECT_EQ(cloud.backend.projects().size(), 1);
  const QList<QJsonObject> revisions = cloud.backend.revisions(cloud.projectText());
  ASSERT_FALSE(revisions.isEmpty());
  EXPECT_EQ(revisions.last().value(QStringLiteral("parentRevisionId")).toString(),
            otherHead.toString(QUuid::WithoutBraces));
  const Project head = HeadDocument::decodeProject(cloud.revisionDocuments().last());
  EXPECT_EQ(head.name, QStringLiteral("From the other desk")) << "the other desk's work stays";
  EXPECT_EQ(head.timeline.tracks.size(), tracks) << "this computer's edit is in the head";
}

// Events handed to the editor one by one: a sync with another desk's lease and a head tells the lease client first,
// then pulls; a head the project already stands on, a lease naming this computer and a release change nothing.
TEST_F(EditorStateCloudTest, ProjectEventsOnAReadOnlyEditor) {
  pushOnce();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  EditorState& e = openEditor();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().pendingLeaseCollision().has_value(); }));
  e.cloudLink().openReadOnlyAfterCollision();
  const EditorState::EditingMode readOnly = e.editingMode();
  e.cloudLink().projectEventStream()->stop();  // the test hands the events in itself
  const int pullsBefore = pulls;

  ProjectEvent same;
  same.kind = ProjectEvent::Kind::headMoved;
  same.headRevisionID = e.fullProject().baseRevisionID;
  ASSERT_TRUE(awaitTask(e.cloudLink().handleProjectEvent(same)).finished);
  EXPECT_EQ(pulls, pullsBefore) << "the project already stands on that head";

  ProjectEvent own;
  own.kind = ProjectEvent::Kind::leaseTaken;
  own.lease = LeaseHolder{QString::fromLatin1(kDeviceID), QStringLiteral("This Desk"), QDateTime::currentDateTimeUtc()};
  const ProjectLeaseClient::Status statusBefore = e.cloudLink().leaseClient()->status();
  ASSERT_TRUE(awaitTask(e.cloudLink().handleProjectEvent(own)).finished);
  EXPECT_EQ(e.cloudLink().leaseClient()->status(), statusBefore);

  LogCapture log;
  ProjectEvent released;
  released.kind = ProjectEvent::Kind::leaseReleased;
  ASSERT_TRUE(awaitTask(e.cloudLink().handleProjectEvent(released)).finished);
  EXPECT_EQ(log.messages().filter(QStringLiteral("taking it back is the user's call")).size(), 1);
  EXPECT_EQ(e.editingMode(), readOnly);

  const QUuid head = pushAsOtherDevice(QStringLiteral("Synced"));
  ProjectEvent sync;
  sync.kind = ProjectEvent::Kind::sync;
  sync.headRevisionID = head;
  sync.lease =
      LeaseHolder{QStringLiteral("third-device"), QStringLiteral("Third Desk"), QDateTime::currentDateTimeUtc()};
  ASSERT_TRUE(awaitTask(e.cloudLink().handleProjectEvent(sync)).finished);
  ASSERT_TRUE(e.cloudLink().leaseClient()->status().holder);
  EXPECT_EQ(e.cloudLink().leaseClient()->status().holder->deviceId, QStringLiteral("third-device"));
  EXPECT_EQ(e.fullProject().baseRevisionID, head);
  EXPECT_EQ(e.fullProject().name, QStringLiteral("Synced"));
}

// ---- Forks --------------------------------------------------------------------------------------------------------

// The other desk pushed while this computer edited: this computer's push is refused and forked into a conflicted
// copy (a new bundle in the projects folder and a new cloud project), and the open project follows the server's head.
TEST_F(EditorStateCloudTest, ADivergedPushIsForkedAndTheEditorFollowsTheServerHead) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(leaseSettled());
  const qsizetype tracksAtServer = e.timelineState().timeline().tracks.size();
  const QUuid otherHead = pushAsOtherDevice(QStringLiteral("From the other desk"));
  editInEditor();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().cloudForkNotice().has_value(); }, 20'000));

  EXPECT_EQ(cloud.backend.projects().size(), 2);
  ASSERT_EQ(registrations.size(), 1);
  const Project copy = ProjectDocumentIO::readProject(registrations.first());
  EXPECT_TRUE(copy.name.startsWith(QStringLiteral("Harbour 1 (conflicted copy - Studio, ")));
  EXPECT_EQ(copy.timeline.tracks.size(), tracksAtServer + 1) << "this computer's edit lives on in the copy";
  EXPECT_TRUE(
      cloud.backend.projects().contains(e.cloudLink().cloudForkNotice()->forkProjectID.toString(QUuid::WithoutBraces)));
  EXPECT_EQ(bundleProject().name, QStringLiteral("From the other desk"));
  EXPECT_EQ(e.fullProject().name, QStringLiteral("From the other desk"));
  EXPECT_EQ(e.timelineState().timeline().tracks.size(), tracksAtServer);
  EXPECT_EQ(QUuid::fromString(cloud.headRevision()), otherHead) << "the other desk's head is never replaced";
}

// An edit made while the copy is still uploading is not in the copy: it stays in the open project and in its bundle,
// on the revision it was made on, so its own push forks again instead of replacing the server's head.
TEST_F(EditorStateCloudTest, AnEditMadeWhileTheCopyUploadsSurvivesTheFork) {
  pushOnce();
  EditorState& e = openEditor();
  ASSERT_TRUE(leaseSettled());
  const QUuid otherHead = pushAsOtherDevice(QStringLiteral("From the other desk"));
  const AwaitLatch upload;
  copyUploadGate = upload;
  editInEditor();
  cloud.scheduler.advance(1600ms);
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor(
      [&] { return e.cloudLink().syncEngine()->state() != SyncState::idle && !registrations.isEmpty(); }, 20'000));
  editInEditor();
  const qsizetype tracks = e.timelineState().timeline().tracks.size();
  upload.open();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().cloudForkNotice().has_value(); }, 20'000));
  ASSERT_TRUE(waitFor([&] { return bundleProject().timeline.tracks.size() == tracks; }));
  EXPECT_EQ(e.timelineState().timeline().tracks.size(), tracks);
  EXPECT_EQ(e.fullProject().baseRevisionID, firstHead);
  EXPECT_EQ(bundleProject().baseRevisionID, firstHead);
  EXPECT_EQ(QUuid::fromString(cloud.headRevision()), otherHead);
}

// ---- Never overwrite ----------------------------------------------------------------------------------------------

// Editing taken back while a read-only pull waits, then edited: when the pull lands, the bundle briefly holds the
// other desk's revision, but the edits are saved back on their own revision. After a restart the other desk's head is
// still the server's, and this computer's edit goes out as a conflicted copy.
TEST_F(EditorStateCloudTest, ATakeBackDuringAReadOnlyPullNeverOverwritesTheOtherDesk) {
  pushOnce();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  EditorState* e = &openEditor();
  ASSERT_TRUE(waitFor([&] { return e->cloudLink().pendingLeaseCollision().has_value(); }));
  e->cloudLink().openReadOnlyAfterCollision();
  const AwaitLatch pull;
  pullGate = pull;
  const int pullsBefore = pulls;
  const QUuid otherHead = pushAsOtherDevice(QStringLiteral("From the other desk"));
  ASSERT_TRUE(waitFor([&] { return pulls == pullsBefore + 1; }));
  ASSERT_EQ(*awaitTask(e->cloudLink().takeBackEditing()).value, EditorCloudLink::LeaseOutcome::granted());
  editInEditor();
  const qsizetype tracks = e->timelineState().timeline().tracks.size();
  cloud.scheduler.advance(1600ms);
  pull.open();
  ASSERT_TRUE(waitFor([&] { return pullOutcomes.size() == pullsBefore + 1; }));
  EXPECT_EQ(pullOutcomes.last().kind, ProjectPuller::Outcome::Kind::diverged) << "the saved edit is not written over";
  waitFor([] { return false; }, 100);
  EXPECT_EQ(bundleProject().timeline.tracks.size(), tracks);
  EXPECT_EQ(cloud.bundleLinkage()->baseRevisionID, firstHead);
  EXPECT_EQ(e->timelineState().timeline().tracks.size(), tracks);
  EXPECT_EQ(e->fullProject().baseRevisionID, firstHead);

  // Restart: the editor closes (its last push is refused and forked or cut off) and the project opens again.
  closeEditor();
  pullGate.reset();
  e = &openEditor();
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor([&] { return registrations.size() >= 1; }, 20'000));
  EXPECT_EQ(QUuid::fromString(cloud.headRevision()), otherHead) << "the other desk's head still stands";
  bool editSaved = false;
  for (const QString& copy : registrations)
    editSaved |= ProjectDocumentIO::readProject(copy).timeline.tracks.size() == tracks;
  EXPECT_TRUE(editSaved) << "this computer's edit lives on in a conflicted copy";
}

// The same race with the edit not saved yet when the pull lands: the pull writes the other desk's revision into the
// bundle, and the editor saves its edit back over it on the revision the edit was made on, linkage included.
TEST_F(EditorStateCloudTest, AnUnsavedEditOutlivesAPullThatLandsAfterTakingBack) {
  pushOnce();
  cloud.backend.takeLeaseAsOtherDevice(cloud.projectText());
  EditorState& e = openEditor();
  ASSERT_TRUE(waitFor([&] { return e.cloudLink().pendingLeaseCollision().has_value(); }));
  e.cloudLink().openReadOnlyAfterCollision();
  const AwaitLatch pull;
  pullGate = pull;
  const qsizetype outcomesBefore = pullOutcomes.size();
  const int pullsBefore = pulls;
  pushAsOtherDevice(QStringLiteral("From the other desk"));
  ASSERT_TRUE(waitFor([&] { return pulls == pullsBefore + 1; }));
  ASSERT_EQ(*awaitTask(e.cloudLink().takeBackEditing()).value, EditorCloudLink::LeaseOutcome::granted());
  editInEditor();
  const qsizetype tracks = e.timelineState().timeline().tracks.size();
  pull.open();
  ASSERT_TRUE(waitFor([&] { return pullOutcomes.size() == outcomesBefore + 1; }));
  EXPECT_EQ(pullOutcomes.last().kind, ProjectPuller::Outcome::Kind::pulled);
  ASSERT_TRUE(waitFor([&] { return bundleProject().timeline.tracks.size() == tracks; }));
  EXPECT_EQ(bundleProject().baseRevisionID, firstHead);
  EXPECT_EQ(cloud.bundleLinkage()->baseRevisionID, firstHead);
  EXPECT_EQ(e.timelineState().timeline().tracks.size(), tracks);
  EXPECT_EQ(e.fullProject().baseRevisionID, firstHead);
  EXPECT_EQ(e.fullProject().name, QStringLiteral("Harbour 1"));
}

}  // namespace
}  // namespace vorn::test
