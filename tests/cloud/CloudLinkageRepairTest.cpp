/*
 * Covers the repair journal on three levels: the JSON file that holds its records, the linkage a
 * bundle carries on disk, and the reconciliation pass that settles records against the server's
 * project list. The journal tests work on a bare file in a temporary folder, while the later ones
 * run the service from the shared fixture over a fake back end. A reconciliation test lists
 * projects on the fake, writes journal records, runs one pass, then compares the result, the
 * remaining journal and the number of requests. Records have to be written before the pass, since
 * an empty journal ends it without any request.
 */
#include "cloud/CloudLinkageRepairJournal.h"

#include "CloudProjectsServiceFixture.h"
#include "storage/BundleLock.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::CloudProjectsServiceFixture;
using Response = test::FakeHttpServer::Response;

// Both ids contain letters, so a comparison with the file's text can tell upper case from the
// lower case used here.
const QUuid kA = QUuid::fromString(QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111"));
const QUuid kB = QUuid::fromString(QStringLiteral("bbbbbbbb-2222-4222-8222-222222222222"));

// kA is recorded, then kB, then kA again with another path and name. The journal ends as kB, kA: a
// repeated id replaces its old record and goes to the end, so there is at most one record per
// project.
TEST(CloudLinkageRepairJournal, RecordsUpperCaseIdsSortedAndPrettyAndRecordingTwiceMovesTheRecordLast) {
  test::TempDir dir;
  const CloudLinkageRepairJournal journal(dir.path(QStringLiteral("Data/journal.json")));
  // A file that does not exist yet reads as an empty list, not as an error.
  EXPECT_TRUE(journal.entries().isEmpty());
  journal.record(kA, QUrl::fromLocalFile(QStringLiteral("/p/A b.vornproj")), QStringLiteral("First"));
  journal.record(kB, QUrl::fromLocalFile(QStringLiteral("/p/B.vornproj")), QStringLiteral("Second"));
  journal.record(kA, QUrl::fromLocalFile(QStringLiteral("/p/A2.vornproj")), QStringLiteral("Again"));

  const QList<CloudLinkageRepairEntry> entries = journal.entries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].projectID, kB);
  EXPECT_EQ(entries[1].projectID, kA);
  EXPECT_EQ(entries[1].bundlePath, QStringLiteral("/p/A2.vornproj"));
  EXPECT_EQ(entries[1].name, QStringLiteral("Again"));
  // The recorded time comes back in whole seconds, so it cannot be matched against a clock reading
  // that still has its milliseconds.
  EXPECT_EQ(entries[1].recordedAt.time().msec(), 0);

  const QByteArray text = CloudProjectsServiceFixture::read(journal.filePath());
  // entries() could not show this, because QUuid parses either case. The space after the colon
  // also pins the indented layout, which the compact form would not have.
  EXPECT_TRUE(text.contains("\"projectID\": \"AAAAAAAA-1111-4111-8111-111111111111\"")) << text.toStdString();
  EXPECT_TRUE(text.contains("\"bundlePath\": \"/p/A2.vornproj\""));
  // indexOf finds the first occurrence, so these three lines compare key positions inside the
  // first record: the keys are written in alphabetical order.
  EXPECT_LT(text.indexOf("\"bundlePath\""), text.indexOf("\"name\""));
  EXPECT_LT(text.indexOf("\"name\""), text.indexOf("\"projectID\""));
  EXPECT_LT(text.indexOf("\"projectID\""), text.indexOf("\"recordedAt\""));
}

TEST(CloudLinkageRepairJournal, RemovingAnUnknownIdLeavesTheFileAlone) {
  test::TempDir dir;
  const CloudLinkageRepairJournal journal(dir.path(QStringLiteral("journal.json")));
  journal.record(kA, QUrl::fromLocalFile(QStringLiteral("/p/A.vornproj")), QStringLiteral("A"));
  // The same records in another layout: a rewrite would show.
  const QByteArray compact =
      QJsonDocument(QJsonDocument::fromJson(CloudProjectsServiceFixture::read(journal.filePath())).array())
          .toJson(QJsonDocument::Compact);
  dir.write(QStringLiteral("journal.json"), compact);

  journal.remove(kB);
  EXPECT_EQ(CloudProjectsServiceFixture::read(journal.filePath()), compact);
  journal.remove(kA);
  EXPECT_TRUE(journal.entries().isEmpty());
  // Removing a known id does change the file, which shows that the comparison used for kB is able
  // to notice a write.
  EXPECT_NE(CloudProjectsServiceFixture::read(journal.filePath()), compact);
}

// Decoding is all or nothing, so a damaged file reads as empty. Recording into such a file would
// then lose the old bytes, which is why they are first kept under a sibling name.
TEST(CloudLinkageRepairJournal, AnUndecodableFileIsKeptAsideBeforeANewRecordReplacesIt) {
  test::TempDir dir;
  const CloudLinkageRepairJournal journal(dir.path(QStringLiteral("journal.json")));
  // This is valid JSON with a valid id; just the path has the wrong type. The failure therefore
  // comes from decoding the record and not from parsing the text.
  const QByteArray damaged = R"([{"projectID": "AAAAAAAA-1111-4111-8111-111111111111", "bundlePath": 3}])";
  dir.write(QStringLiteral("journal.json"), damaged);
  EXPECT_TRUE(journal.entries().isEmpty()) << "one bad record spoils the file";
  // Capturing starts after the read above, so the messages checked at the end come from record()
  // or later.
  test::LogCapture log;

  journal.record(kB, QUrl::fromLocalFile(QStringLiteral("/p/B.vornproj")), QStringLiteral("B"));
  ASSERT_EQ(journal.entries().size(), 1);
  const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("journal.json.unreadable-*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  // entryList returns bare file names, so the folder has to be put back in front. The kept copy
  // must match the damaged file byte for byte.
  EXPECT_EQ(CloudProjectsServiceFixture::read(dir.path(kept.first())), damaged);
  EXPECT_FALSE(log.texts(QStringLiteral("studio.vorn.editor.sync")).isEmpty());
}

// stripCloudLinkage returns the project id it removed, or nullopt when there was no linkage. In
// the second case neither the metadata nor the project document may change by a single byte.
TEST(CloudLinkageFiles, StripClearsTheLinkageAndBaseRevisionAndLeavesAnUnlinkedBundleUnwritten) {
  CloudProjectsServiceFixture f;
  const QString bundle = f.makeBundle(QStringLiteral("Strip"), kA, 64);
  const QByteArray unlinked = f.metadata(bundle);
  const QByteArray document = f.read(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName));
  EXPECT_EQ(CloudProjectsService::stripCloudLinkage(bundle), std::nullopt);
  EXPECT_EQ(f.metadata(bundle), unlinked);
  EXPECT_EQ(f.read(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName)), document);

  const QUuid head = QUuid::createUuid();
  // One write stores the head in two places that are read back separately: in the linkage and as
  // the bundle's base revision. Stripping has to clear both, or the bundle would stay half linked.
  const CloudLinkage written = CloudProjectsService::writeCloudLinkage(head, kA, std::nullopt, bundle);
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), written);
  EXPECT_EQ(f.baseRevision(bundle), head);

  EXPECT_EQ(CloudProjectsService::stripCloudLinkage(bundle), kA);
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
  EXPECT_EQ(f.baseRevision(bundle), std::nullopt);
  EXPECT_EQ(f.read(QDir(bundle).filePath(QStringLiteral("assets/clip.mov"))).size(), 64) << "no file goes";
}

TEST(CloudLinkageFiles, AHeldLockFailsThreeAttemptsSixtyMillisecondsApart) {
  CloudProjectsServiceFixture f;
  const QString bundle = f.makeBundle(QStringLiteral("Locked"), kA);
  // The lock is held in a local until the test ends, so none of the attempts can get it.
  const auto lock = BundleLock::acquire(bundle);
  const test::Awaited<void> persisted =
      test::awaitTask(f.cloud().persistCloudLinkage(QUuid::createUuid(), kA, std::nullopt, bundle));
  ASSERT_TRUE(persisted.finished);
  const auto error = persisted.errorAs<CloudProjectsServiceError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), CloudProjectsServiceError::Kind::linkagePersistFailed);
  EXPECT_TRUE(error->underlying());
  // Three attempts give two pauses: a pause sits between attempts and none follows the last
  // failure. The fixture notes the requested durations in sleeps.
  EXPECT_EQ(f.sleeps, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(60), std::chrono::milliseconds(60)}));
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
}

// Adds the steps the reconciliation tests repeat: write a record, run one pass to its end, and
// read back which ids the journal still holds, in journal order.
struct ReconcileFixture : CloudProjectsServiceFixture {
  QString head = QStringLiteral("cccccccc-0000-4000-8000-000000000001");
  CloudLinkageReconciliation reconcile() {
    test::Awaited<CloudLinkageReconciliation> outcome = test::awaitTask(cloud().reconcileCloudLinkages());
    EXPECT_TRUE(outcome.succeeded());
    // A pass that failed has no value. The empty result lets the test go on to its own checks
    // after the failure above is reported, instead of reading an empty optional.
    return outcome.value.value_or(CloudLinkageReconciliation{});
  }
  void record(const QUuid& id, const QString& bundle) {
    journal.record(id, QUrl::fromLocalFile(bundle), QStringLiteral("Record ") + lower(id).left(4));
  }
  QList<QUuid> journalIDs() const {
    QList<QUuid> ids;
    for (const CloudLinkageRepairEntry& entry : journal.entries()) ids.append(entry.projectID);
    return ids;
  }
};

// The journal is read before the server is asked for anything, so a pass with no records costs no
// request.
TEST(CloudLinkageReconciliation, EmptyJournalReturnsAtOnceWithoutTheServer) {
  ReconcileFixture f;
  EXPECT_EQ(f.reconcile(), CloudLinkageReconciliation{});
  EXPECT_EQ(f.projectRequests(), 0);
}

// The decision table for a record whose project is listed and not being moved, row by row, plus a project the
// list no longer holds.
TEST(CloudLinkageReconciliation, EachRecordIsSettledByTheDecisionTable) {
  // Deferral is not among the outcomes, since the rows describe passes in which the server answers
  // and the bundle can be written.
  enum class Outcome { adopted, reclaimed, discarded };
  struct Row {
    const char* name;
    bool listed;
    bool linked;
    bool withHead;
    bool bundleExists;
    Outcome outcome;
  };
  // An existing linkage settles the matter first, whatever the server holds. Without a linkage, a
  // listed project with no head is deleted whether or not the bundle exists, as no revision was
  // committed to it. A head is adopted if the bundle is there. If the bundle is gone, just the
  // record is dropped and the project stays on the server, because it holds a committed revision.
  const Row rows[] = {
      {"linked bundle", true, true, true, true, Outcome::discarded},
      {"linked bundle without head", true, true, false, true, Outcome::discarded},
      {"head and bundle", true, false, true, true, Outcome::adopted},
      {"no head, bundle", true, false, false, true, Outcome::reclaimed},
      {"no head, no bundle", true, false, false, false, Outcome::reclaimed},
      {"head, no bundle", true, false, true, false, Outcome::discarded},
      {"not listed", false, false, true, true, Outcome::discarded},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReconcileFixture f;
    const QUuid id = QUuid::createUuid();
    if (row.listed) f.listProject(id, 10, row.withHead ? std::optional<QString>(f.head) : std::nullopt);
    // This path is not created, so it stands for a bundle that was moved or deleted after the
    // record was written.
    QString bundle = f.dir.path(QStringLiteral("Elsewhere/Gone.vornproj"));
    if (row.bundleExists) bundle = f.makeBundle(QStringLiteral("Row"), id);
    const QUuid otherHead = QUuid::createUuid();
    // The linkage names another project than the record does. Even so the record is discarded: a
    // bundle that is already linked is not relinked.
    if (row.linked) CloudProjectsService::writeCloudLinkage(otherHead, QUuid::createUuid(), std::nullopt, bundle);
    // Read after the linkage is written, so the later comparison also shows that an existing
    // linkage survives the pass.
    const QByteArray metadataBefore = row.bundleExists ? f.metadata(bundle) : QByteArray();
    f.record(id, bundle);
    test::LogCapture log;

    const CloudLinkageReconciliation result = f.reconcile();
    EXPECT_TRUE(f.journal.entries().isEmpty()) << "every settled record goes";
    EXPECT_TRUE(result.deferred.isEmpty());
    const int deletes = f.requestsTo("DELETE", QStringLiteral("/v1/projects/") + f.lower(id));
    // One list request supplies the facts for the decisions. A second one is the refresh, expected
    // just when the pass changed something by adopting or reclaiming.
    const int lists = f.requestsTo("GET", QStringLiteral("/v1/projects"));
    switch (row.outcome) {
      case Outcome::adopted: {
        EXPECT_EQ(result.adopted, QList<QUuid>{id});
        const std::optional<CloudLinkage> linkage = CloudProjectsService::readCloudLinkage(bundle);
        ASSERT_TRUE(linkage);
        EXPECT_EQ(linkage->projectID, id);
        EXPECT_EQ(linkage->baseRevisionID, QUuid::fromString(f.head));
        // Adoption takes the head from the server's list but pushes nothing itself, so the time of
        // the last push stays unset.
        EXPECT_EQ(linkage->lastPushedModifiedAt, std::nullopt);
        EXPECT_EQ(f.baseRevision(bundle), QUuid::fromString(f.head));
        EXPECT_EQ(deletes, 0);
        EXPECT_EQ(lists, 2) << "a refresh follows an adoption";
        // Request paths carry the id in lower case while the log message has it in upper case,
        // hence the conversions.
        EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                        .contains(QStringLiteral("Adopted an orphaned cloud project into its local bundle: %1 at head "
                                                 "%2.")
                                      .arg(f.lower(id).toUpper(), f.head.toUpper())));
        break;
      }
      case Outcome::reclaimed:
        EXPECT_EQ(result.reclaimed, QList<QUuid>{id});
        EXPECT_EQ(deletes, 1);
        EXPECT_EQ(lists, 2) << "a refresh follows a reclaim";
        // Without a bundle there is nothing to read a linkage from.
        if (row.bundleExists) {
          EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle), std::nullopt);
        }
        EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                        .contains(QStringLiteral("Reclaimed a stranded cloud storage reservation for %1: the move "
                                                 "never finalized a revision.")
                                      .arg(f.lower(id).toUpper())));
        break;
      case Outcome::discarded:
        EXPECT_EQ(result.discarded, QList<QUuid>{id});
        EXPECT_EQ(deletes, 0);
        EXPECT_EQ(lists, 1) << "no refresh after only discards";
        if (row.bundleExists) {
          EXPECT_EQ(f.metadata(bundle), metadataBefore) << "the bundle is not touched";
        }
        break;
    }
  }
}

// The two records fail in different ways. kA has a head and a bundle, so it is due for adoption,
// which the held lock prevents. kB has no head, so it is due for deletion, which the server
// answers with 500. Both records must stay for a later pass.
TEST(CloudLinkageReconciliation, FailedAdoptionsAndReclaimsAreDeferredAndKept) {
  ReconcileFixture f;
  f.listProject(kA, 10, f.head);
  f.listProject(kB, 10);
  const QString adoptee = f.makeBundle(QStringLiteral("Held"), kA);
  const auto lock = BundleLock::acquire(adoptee);
  f.record(kA, adoptee);
  f.record(kB, f.dir.path(QStringLiteral("B.vornproj")));
  f.backend.script("DELETE", QStringLiteral("/v1/projects/{id}"), Response::errorEnvelope(500, QStringLiteral("BOOM")));

  const CloudLinkageReconciliation result = f.reconcile();
  // The deferred ids come in the order in which they were recorded.
  EXPECT_EQ(result.deferred, (QList<QUuid>{kA, kB}));
  EXPECT_EQ(f.journalIDs(), (QList<QUuid>{kA, kB}));
  // Nothing was adopted or reclaimed, so the one list request is not followed by a refresh.
  EXPECT_EQ(f.requestsTo("GET", QStringLiteral("/v1/projects")), 1);
}

// Without a list, a project that is gone cannot be told from one that is still there. Treating the
// records as not listed would discard them and lose the means to repair the bundles.
TEST(CloudLinkageReconciliation, AFailedListDefersEveryRecordWithoutAServerCall) {
  ReconcileFixture f;
  f.record(kA, f.makeBundle(QStringLiteral("A"), kA));
  f.record(kB, f.dir.path(QStringLiteral("B.vornproj")));
  f.backend.script("GET", QStringLiteral("/v1/projects"), Response::errorEnvelope(500, QStringLiteral("BOOM")), 3);

  const CloudLinkageReconciliation result = f.reconcile();
  EXPECT_EQ(result.deferred, (QList<QUuid>{kA, kB}));
  EXPECT_TRUE(result.discarded.isEmpty());
  EXPECT_EQ(f.journalIDs(), (QList<QUuid>{kA, kB}));
  // The two counts are compared with each other and not with a number, so repeated list requests
  // are allowed, but a delete or another project request would break the equality.
  EXPECT_EQ(f.projectRequests(), f.requestsTo("GET", QStringLiteral("/v1/projects")));
}

}  // namespace
}  // namespace vorn
