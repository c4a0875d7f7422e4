#include "CloudPushFixture.h"

#include "cloud/ProjectSyncEngine.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::CloudPushFixture;

QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Moves a file's modification time on by whole seconds, keeping its bytes.
void touchLater(const QString& path, int seconds) {
  struct stat info {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
  timeval times[2] = {{info.st_mtim.tv_sec + seconds, 0}, {info.st_mtim.tv_sec + seconds, 0}};
  ASSERT_EQ(::utimes(path.toLocal8Bit().constData(), times), 0);
}

bool loggedLine(const test::LogCapture& log, const QString& text) {
  for (const auto& line : log.lines()) {
    if (line.text.contains(text)) return true;
  }
  return false;
}

TEST(ProjectSyncEngineOnFakeBackend, PushesAssetsDocumentAndCoverAndBuildsOnItsOwnHead) {
  CloudPushFixture fx;
  const QByteArray cover("\xFF\xD8\xFF\xE0 cover one");
  fx.writeFile(QStringLiteral("thumbnail.jpg"), cover);
  fx.edit(QStringLiteral("Harbour 1"));
  ASSERT_TRUE(fx.flush());
  EXPECT_EQ(fx.engine->state(), SyncState::idle);

  const auto first = fx.finalizations();
  ASSERT_EQ(first.size(), 1);
  EXPECT_TRUE(first[0].second.value(QStringLiteral("parentRevisionId")).isNull());
  const QString head = fx.headRevision();
  EXPECT_EQ(first[0].first, head);
  EXPECT_EQ(fx.engine->lastPushedHead(), QUuid::fromString(head));
  // Both asset files went to the blob store under their digests; the byte counters the quit flow reads followed.
  for (int i = 0; i < 2; ++i) {
    const QByteArray bytes(2000 + i, char('a' + i));
    EXPECT_EQ(fx.backend.blobs().value(sha256Of(bytes)), bytes) << i;
  }
  EXPECT_EQ(fx.engine->totalUploadBytes(), 2000 + 2001);
  EXPECT_EQ(fx.engine->uploadedBytes(), 2000 + 2001);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 0);
  // The document is the bundle's project.json as version 4, with asset paths inside the bundle.
  const QJsonObject document = QJsonDocument::fromJson(fx.revisionDocuments().last()).object();
  EXPECT_EQ(document.value(QStringLiteral("schemaVersion")).toInt(), 4);
  EXPECT_EQ(document.value(QStringLiteral("name")).toString(), QStringLiteral("Harbour 1"));
  const QString url = document.value(QStringLiteral("assets")).toArray().at(0).toObject().value(QStringLiteral("url")).toString();
  EXPECT_EQ(url, QStringLiteral("Media/clip0.bin"));
  EXPECT_EQ(fx.backend.thumbnails().value(fx.projectText()), cover);
  ASSERT_TRUE(fx.bundleLinkage());
  EXPECT_EQ(fx.bundleLinkage()->baseRevisionID, QUuid::fromString(head));
  ASSERT_EQ(fx.recorded.size(), 1);
  // The bundle's document names the head and keeps its assets inside the bundle.
  const Project saved = ProjectDocumentIO::readProject(fx.bundlePath);
  EXPECT_EQ(saved.baseRevisionID, QUuid::fromString(head));
  EXPECT_EQ(saved.assets.at(1).url, QUrl(QStringLiteral("Media/clip1.bin")));

  // The next push names that head in lower case, under a new revision id, uploads nothing and keeps the same cover.
  fx.edit(QStringLiteral("Harbour 2"));
  ASSERT_TRUE(fx.flush());
  const auto second = fx.finalizations();
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(second[1].second.value(QStringLiteral("parentRevisionId")).toString(), head);
  EXPECT_EQ(head, head.toLower());
  EXPECT_NE(second[1].first, second[0].first);
  EXPECT_EQ(fx.requestCount("PUT", QStringLiteral("/blobs/")), 2);
  EXPECT_EQ(fx.engine->totalUploadBytes(), 0);
  EXPECT_EQ(fx.requestCount("PUT", QStringLiteral("/v1/projects/") + fx.projectText() + QStringLiteral("/thumbnail")), 1);

  // A cover written again with the same bytes has a new time, so it goes again.
  touchLater(fx.bundlePath + QStringLiteral("/thumbnail.jpg"), 5);
  fx.edit(QStringLiteral("Harbour 3"));
  ASSERT_TRUE(fx.flush());
  EXPECT_EQ(fx.requestCount("PUT", QStringLiteral("/v1/projects/") + fx.projectText() + QStringLiteral("/thumbnail")), 2);
  EXPECT_EQ(fx.backend.revisions(fx.projectText()).size(), 3);
}

TEST(ProjectSyncEngineOnFakeBackend, ACoverThatFailsIsLoggedAndSentAfterTheNextPush) {
  CloudPushFixture fx(0);
  const QString thumbnailPath = QStringLiteral("/v1/projects/") + fx.projectText() + QStringLiteral("/thumbnail");
  // No cover yet: nothing is sent.
  fx.edit(QStringLiteral("Harbour 1"));
  ASSERT_TRUE(fx.flush());
  EXPECT_EQ(fx.requestCount("PUT", thumbnailPath), 0);

  fx.writeFile(QStringLiteral("thumbnail.jpg"), "\xFF\xD8 cover");
  fx.backend.script("PUT", QStringLiteral("/v1/projects/{id}/thumbnail"),
                    test::FakeHttpServer::Response::errorEnvelope(400, QStringLiteral("PROJECT_THUMBNAIL_INVALID")));
  test::LogCapture log;
  fx.edit(QStringLiteral("Harbour 2"));
  ASSERT_TRUE(fx.flush());
  EXPECT_EQ(fx.engine->state(), SyncState::idle) << "the push itself succeeded";
  EXPECT_EQ(fx.requestCount("PUT", thumbnailPath), 1);
  EXPECT_TRUE(loggedLine(log, QStringLiteral("Thumbnail push failed (best-effort, non-fatal): ")));
  EXPECT_FALSE(fx.engine->lastPushedThumbnailMtime().has_value());

  fx.edit(QStringLiteral("Harbour 3"));
  ASSERT_TRUE(fx.flush());
  EXPECT_EQ(fx.requestCount("PUT", thumbnailPath), 2);
  EXPECT_EQ(fx.backend.thumbnails().value(fx.projectText()), QByteArray("\xFF\xD8 cover"));
  EXPECT_TRUE(fx.engine->lastPushedThumbnailMtime().has_value());
}

TEST(ProjectSyncEngineOnFakeBackend, AFailedRequestBacksOffAndTheRetryLands) {
  CloudPushFixture fx;
  // The service is down once: the push waits and tries again.
  fx.backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"),
                    test::FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("SERVICE_UNAVAILABLE")));
  fx.edit(QStringLiteral("Harbour 1"));
  fx.engine->flush();
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.engine->state() == SyncState::retrying; }));
  EXPECT_EQ(fx.engine->backoffAttempt(), 1);
  ASSERT_TRUE(fx.engine->nextRetryAt().has_value());
  EXPECT_TRUE(fx.finalizations().isEmpty());
  fx.scheduler.advance(2500ms);  // the first wait is 2 to 2.5 s
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.engine->state() == SyncState::idle; }));
  EXPECT_EQ(fx.backend.revisions(fx.projectText()).size(), 1);
  EXPECT_EQ(fx.engine->backoffAttempt(), 0);
  EXPECT_FALSE(fx.engine->isDirty());
}

// After each conflict, every revision the fake held is still there and the head is the one the row names.
TEST(ProjectSyncEngineOnFakeBackend, ConflictsNeverReplaceAnotherDevicesHead) {
  struct Case {
    const char* name;
    // What happens on the server, and in the bundle, before the engine pushes "Harbour 2".
    enum { ownLostFinalize, otherDevice, leaseHeld } setup;
    enum { none, forks, throws } fork;
    bool saved;
    SyncState::Kind state;
  };
  const QList<Case> cases = {
      {"own finalise landed, answer lost", Case::ownLostFinalize, Case::forks, true, SyncState::Kind::idle},
      {"other device, fork", Case::otherDevice, Case::forks, true, SyncState::Kind::failed},
      {"other device, no fork path", Case::otherDevice, Case::none, true, SyncState::Kind::failed},
      {"other device, fork throws", Case::otherDevice, Case::throws, true, SyncState::Kind::failed},
      {"other device after a failed autosave", Case::otherDevice, Case::forks, false, SyncState::Kind::failed},
      {"lease held", Case::leaseHeld, Case::forks, true, SyncState::Kind::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudPushFixture fx(1);
    fx.edit(QStringLiteral("Harbour 1"));
    ASSERT_TRUE(fx.flush());
    const QString ours = fx.headRevision();
    int forks = 0;
    const ProjectFork made{QUuid::createUuid(), QStringLiteral("Harbour (conflicted copy)"), QString()};
    if (c.fork != Case::none) {
      const bool throws = c.fork == Case::throws;
      fx.engine->forkOnDivergence = [&forks, made, throws](QString) -> QCoro::Task<ProjectFork> {
        ++forks;
        if (throws) throw std::runtime_error("disk full");
        co_return made;
      };
    }
    QString theirs;
    if (c.setup == Case::otherDevice) {
      Project other = fx.project;
      other.name = QStringLiteral("Renamed on the other computer");
      theirs = fx.backend.pushFromElsewhere(fx.projectText(), fx.documentFor(other));
    } else if (c.setup == Case::ownLostFinalize) {
      fx.backend.answerCommittedFinalizesWith(test::FakeHttpServer::Response::dropped());
    } else {
      fx.backend.script("POST", QStringLiteral("/v1/projects/{id}/push/prepare"),
                        test::FakeHttpServer::Response::errorEnvelope(
                            409, QStringLiteral("PROJECT_LEASE_HELD"), QStringLiteral("Held"),
                            R"({"deviceId":"mac-2","deviceName":"Studio","expiresAt":"2026-05-04T10:05:00Z"})"));
    }
    const qsizetype revisionsBefore = fx.backend.revisions(fx.projectText()).size();
    fx.edit(QStringLiteral("Harbour 2"), c.saved);
    fx.engine->flush();
    // A lost answer is a transport failure: the run backs off, and its retry meets the head it made itself.
    ASSERT_TRUE(CloudPushFixture::waitFor([&] {
      fx.scheduler.advance(500ms);
      return !fx.engine->isRunning();
    }));
    EXPECT_EQ(fx.engine->state().kind(), c.state);
    const QList<QByteArray> documents = fx.revisionDocuments();
    switch (c.setup) {
      case Case::ownLostFinalize:
        EXPECT_EQ(documents.size(), revisionsBefore + 1) << "pushed once, not again over its own head";
        EXPECT_TRUE(documents.last().contains("Harbour 2"));
        EXPECT_EQ(fx.engine->lastPushedHead(), QUuid::fromString(fx.headRevision()));
        EXPECT_EQ(fx.bundleLinkage()->baseRevisionID, QUuid::fromString(fx.headRevision()));
        EXPECT_EQ(forks, 0);
        EXPECT_FALSE(fx.engine->isDirty());
        break;
      case Case::otherDevice:
        EXPECT_EQ(fx.headRevision(), theirs);
        EXPECT_EQ(documents.size(), revisionsBefore);
        EXPECT_EQ(forks, c.fork == Case::none ? 0 : 1);
        if (c.fork == Case::forks) {
          EXPECT_EQ(fx.engine->state(), SyncState::failed(SyncFailure::conflictForked(made.projectID, made.name)));
        } else {
          EXPECT_EQ(fx.engine->state(), SyncState::failed(SyncFailure::diverged()));
          EXPECT_TRUE(fx.engine->isDirty()) << "the local edit stays to be pushed";
        }
        break;
      case Case::leaseHeld:
        EXPECT_EQ(fx.engine->state(), SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_LEASE_HELD"))));
        EXPECT_EQ(fx.finalizations().size(), 1) << "nothing pushed";
        EXPECT_EQ(fx.headRevision(), ours);
        break;
    }
    // Every revision ever made is still on the server.
    ASSERT_GE(documents.size(), revisionsBefore);
    EXPECT_TRUE(documents.first().contains("Harbour 1"));
  }
}

// The program ends after a finalise landed but before its answer came, and the project is opened again and edited at
// once: the next push meets that revision as the head. The new engine knows it as this computer's own from the
// bundle's record of the id it was sent under, so the newer project goes out on top of it instead of being forked as
// another computer's.
TEST(ProjectSyncEngineOnFakeBackend, AnEditAfterAFinalizeWhoseAnswerNeverCameGoesOutOnTheRevisionThatLanded) {
  using Response = test::FakeHttpServer::Response;
  CloudPushFixture fx(1);
  fx.edit(QStringLiteral("Harbour 1"));
  ASSERT_TRUE(fx.flush());
  int forks = 0;
  const auto countForks = [&forks](QString) -> QCoro::Task<ProjectFork> {
    ++forks;
    co_return ProjectFork{QUuid::createUuid(), QStringLiteral("copy"), QString()};
  };
  fx.backend.answerCommittedFinalizesWith(Response::stalled());
  fx.edit(QStringLiteral("Harbour 2"));
  fx.engine->flush();
  ASSERT_TRUE(CloudPushFixture::waitFor([&] { return fx.backend.stalledCount() > 0; }));
  fx.engine.reset();
  fx.backend.dropStalled();
  ASSERT_TRUE(QFileInfo::exists(BundleFiles::filePath(fx.bundlePath, ProjectSyncEngine::kUnansweredRevisionsFileName)));
  const QString landed = fx.headRevision();
  ASSERT_EQ(fx.backend.revisions(fx.projectText()).size(), 2) << "the second revision landed";

  // Opened again: the bundle's linkage still names the first head, under content saved after it.
  fx.engine = fx.makeEngine();
  fx.engine->forkOnDivergence = countForks;
  fx.engine->projectDidChange(
      ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(fx.bundlePath), fx.bundlePath));
  fx.edit(QStringLiteral("Harbour 3"));
  fx.engine->flush();
  ASSERT_TRUE(CloudPushFixture::waitFor([&] {
    fx.scheduler.advance(500ms);
    return !fx.engine->isRunning() && !fx.engine->isDirty();
  }));
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  EXPECT_EQ(forks, 0) << "its own revision is built on, not copied";
  const QList<QJsonObject> revisions = fx.backend.revisions(fx.projectText());
  ASSERT_EQ(revisions.size(), 3);
  EXPECT_EQ(revisions[2].value(QStringLiteral("parentRevisionId")).toString(), landed);
  EXPECT_TRUE(fx.revisionDocuments().last().contains("Harbour 3"));
  EXPECT_EQ(fx.bundleLinkage()->baseRevisionID, QUuid::fromString(fx.headRevision()));
  EXPECT_EQ(fx.bundleLinkage()->lastPushedModifiedAt, fx.project.modifiedAt);
  EXPECT_FALSE(QFileInfo::exists(BundleFiles::filePath(fx.bundlePath, ProjectSyncEngine::kUnansweredRevisionsFileName)))
      << "settled once a push was answered";
}

// Another computer's revision is never taken for this computer's own: the record of unanswered finalises names only
// ids this bundle's engines sent.
TEST(ProjectSyncEngineOnFakeBackend, TheUnansweredRevisionsRecordKeepsTheNewestFewAndReadsGarbageAsNone) {
  CloudPushFixture fx(1);
  const QString path = BundleFiles::filePath(fx.bundlePath, ProjectSyncEngine::kUnansweredRevisionsFileName);
  QList<QUuid> sent;
  for (int i = 0; i < ProjectSyncEngine::kUnansweredRevisionsKept + 3; ++i) {
    sent.append(QUuid::createUuid());
    ProjectSyncEngine::recordUnansweredRevision(fx.bundlePath,
                                                ProjectSyncEngine::UnansweredRevision{sent.last(), fx.project.modifiedAt});
  }
  const QList<ProjectSyncEngine::UnansweredRevision> kept = ProjectSyncEngine::readUnansweredRevisions(fx.bundlePath);
  ASSERT_EQ(kept.size(), ProjectSyncEngine::kUnansweredRevisionsKept);
  EXPECT_EQ(kept.first().revisionID, sent[3]);
  EXPECT_EQ(kept.last().revisionID, sent.last());
  EXPECT_EQ(kept.last().modifiedAt, fx.project.modifiedAt);
  for (const QByteArray& garbage : {QByteArray("{"), QByteArray(R"({"revisions":[{"revisionID":"nope"}]})"),
                                    QByteArray(70 * 1024, ' ')}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(garbage);
    file.close();
    EXPECT_TRUE(ProjectSyncEngine::readUnansweredRevisions(fx.bundlePath).isEmpty()) << garbage.left(40).toStdString();
  }
  ProjectSyncEngine::recordUnansweredRevision(fx.bundlePath, std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(path));
}

// Each push records in the bundle when this computer's work reached the cloud, and an engine started later on the
// bundle (the next launch) is told it; a record naming another cloud project, a broken one, an oversized one or none
// reads as none, and an engine that pushed keeps its own time.
TEST(ProjectSyncEngineOnFakeBackend, APushRecordsWhenThisComputersWorkLastReachedTheCloud) {
  CloudPushFixture fx(1);
  EXPECT_FALSE(fx.engine->lastPushedAt()) << "never pushed";
  EXPECT_FALSE(ProjectSyncEngine::readLastPushFromHere(fx.bundlePath, fx.projectID));
  fx.edit(QStringLiteral("Harbour 1"));
  ASSERT_TRUE(fx.flush());
  const std::optional<QDateTime> pushedAt = fx.engine->lastPushedAt();
  ASSERT_TRUE(pushedAt);
  const std::optional<QDateTime> recorded = ProjectSyncEngine::readLastPushFromHere(fx.bundlePath, fx.projectID);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->toSecsSinceEpoch(), pushedAt->toSecsSinceEpoch());
  EXPECT_FALSE(ProjectSyncEngine::readLastPushFromHere(fx.bundlePath, QUuid::createUuid())) << "another cloud project";

  // The next launch's engine has pushed nothing yet: it takes the recorded time, and its own push replaces it.
  fx.engine->shutDown();
  std::unique_ptr<ProjectSyncEngine> later = fx.makeEngine();
  later->noteEarlierPushFromHere(*recorded);
  EXPECT_EQ(later->lastPushedAt(), recorded);
  const QDateTime older = recorded->addDays(-3);
  fx.engine->noteEarlierPushFromHere(older);
  EXPECT_EQ(fx.engine->lastPushedAt(), pushedAt) << "its own push wins";

  const QString path = BundleFiles::filePath(fx.bundlePath, ProjectSyncEngine::kLastPushFileName);
  for (const QByteArray& garbage :
       {QByteArray("{"), QByteArray(R"({"projectID":"nope","pushedAt":"2026-05-01T08:00:00Z"})"),
        QByteArray(R"({"projectID":")") + fx.projectID.toString(QUuid::WithoutBraces).toUpper().toLatin1() +
            QByteArray(R"(","pushedAt":"yesterday"})"),
        QByteArray(8 * 1024, ' ')}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(garbage);
    file.close();
    EXPECT_FALSE(ProjectSyncEngine::readLastPushFromHere(fx.bundlePath, fx.projectID))
        << garbage.left(60).toStdString();
  }
  // A pipe in its place reads as none at once, never waiting for a writer.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
  EXPECT_FALSE(ProjectSyncEngine::readLastPushFromHere(fx.bundlePath, fx.projectID));
}

TEST(ProjectSyncEngineOnFakeBackend, ABundleBasedOnAHeadTheServerNoLongerHasPushesAsTheFirstRevision) {
  CloudPushFixture fx(1);
  test::LogCapture log;
  // The bundle was last pushed to a head this cloud project does not have (it was made again on the server).
  fx.project.baseRevisionID = QUuid::createUuid();
  fx.edit(QStringLiteral("Harbour 1"));
  ASSERT_TRUE(fx.flush());
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  const auto sent = fx.finalizations();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].second.value(QStringLiteral("parentRevisionId")).toString(),
            fx.project.baseRevisionID->toString(QUuid::WithoutBraces));
  EXPECT_TRUE(sent[1].second.value(QStringLiteral("parentRevisionId")).isNull());
  EXPECT_TRUE(loggedLine(log, QStringLiteral("Recovering from PROJECT_HEAD_CONFLICT automatically (1/2)")));
  EXPECT_EQ(fx.backend.revisions(fx.projectText()).size(), 1);
}

}  // namespace
}  // namespace vorn
