/*
 * Checks how a newer server revision is brought into a local bundle, and when the bundle must be
 * left alone. PullFixture pushes a bundle once to a fake back end and stops the engine; a test
 * then uses serveHead to move the server's head and pull to run a new ProjectPuller to its end.
 * The results are read from the outcome, the raw bytes of project.json and metadata.json, the log,
 * and the list of blobs the fake was asked for. Byte snapshots must be taken after a test has
 * finished preparing the bundle and before it pulls.
 */
#include "CloudPushFixture.h"

#include "cloud/sync/api/ProjectManifest.h"
#include "cloud/sync/pull/ProjectPuller.h"
#include "storage/BundleLock.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTimeZone>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace vorn {
namespace {

using test::CloudPushFixture;
using PullKind = ProjectPuller::Outcome::Kind;

// A file that cannot be opened gives the same empty array as an empty file, so two equal results
// do not prove that the file exists.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches part of a line and is case-sensitive, which matters for the revision ids: the log is
// expected to hold them in upper case.
bool logged(const test::LogCapture& log, const QString& text) {
  for (const auto& line : log.lines()) {
    if (line.text.contains(text)) return true;
  }
  return false;
}

// A watchdog that lets the deadline pass at once.
QCoro::Task<void> deadlineNow(double, CancellationToken cancel) {
  QCoro::Task<> yield = QCoro::sleepFor(std::chrono::milliseconds(0));
  // Even a timer of zero length fires on a later turn of the event loop, so the task suspends once
  // and the request gets a chance to start.
  co_await yield;
  cancel.throwIfCancelled();
}

// A bundle pushed once to the fake back end, so that it is linked to the head with no unpushed edits, and the
// puller over the live head and asset requests aimed at the fake.
struct PullFixture : CloudPushFixture {
  PullFixture() : CloudPushFixture(1) {
    // The edit gives the push something to carry; the flush has to finish before the head is read
    // below.
    edit(QStringLiteral("Harbour 1"));
    // Has to be EXPECT, since ASSERT contains a return statement that a constructor does not
    // accept.
    EXPECT_TRUE(flush());
    // Stopped so that the engine cannot push or write to the bundle while a puller works on it.
    engine->shutDown();
    base = QUuid::fromString(headRevision());
    // Read from disk after the push, so its modifiedAt is the time that pull can pass as having no
    // later edits.
    saved = ProjectDocumentIO::readProject(bundlePath);
  }

  // The project as another device changed it, holding clip0 and a new asset the server keeps.
  Project otherDevicesProject() {
    // The saved project holds asset paths relative to the bundle; they are made absolute to match
    // the URL given to the added asset.
    Project other = ProjectDocumentIO::resolvingAssetURLs(saved, bundlePath);
    other.name = QStringLiteral("Harbour from the other desk");
    // One minute later than the saved copy, so a test can tell the pulled time from the one
    // already in the bundle.
    other.modifiedAt = other.modifiedAt.addSecs(60);
    Asset added;
    added.id = QUuid::createUuid();
    added.createdAt = other.createdAt;
    // This only names the file; nothing in this method writes it, so a test supplies its content
    // separately.
    added.url = QUrl::fromLocalFile(bundlePath + QStringLiteral("/Media/new.bin"));
    other.assets.append(added);
    return other;
  }
  // Makes the server's head a revision of `project` with `manifest` and `document` (the project's, unless given).
  QUuid serveHead(const Project& project, const QList<ManifestEntry>& manifest,
                  std::optional<QString> document = std::nullopt) {
    // A new id on each call, while the parent is always the revision pushed by the constructor.
    const QUuid revision = QUuid::createUuid();
    QJsonArray entries;
    for (const ManifestEntry& entry : manifest)
      entries.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                 {QStringLiteral("sha256"), entry.sha256},
                                 {QStringLiteral("size"), entry.size}});
    // Ids go out in lower case without braces. documentFor runs even when a document is given,
    // because value_or evaluates its argument first.
    const QJsonObject head{{QStringLiteral("revisionId"), revision.toString(QUuid::WithoutBraces).toLower()},
                           {QStringLiteral("parentRevisionId"), base.toString(QUuid::WithoutBraces).toLower()},
                           {QStringLiteral("manifest"), entries},
                           {QStringLiteral("documentGzipBase64"), document.value_or(documentFor(project))}};
    backend.setHead(projectText(), QJsonDocument(head).toJson(QJsonDocument::Compact));
    // The project record has to name the same revision as the head answer, or the fake would give
    // two different heads.
    backend.projects()[projectText()].insert(QStringLiteral("headRevisionId"),
                                             revision.toString(QUuid::WithoutBraces).toLower());
    return revision;
  }
  // The entry for the clip the fixture starts with: 2,000 bytes of the letter a. Path, digest and
  // size must match that file, or tests that expect it to be taken from the cache would see a
  // download.
  ManifestEntry clip0() const {
    const QByteArray bytes(2000, 'a');
    return {QStringLiteral("Media/clip0.bin"),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), bytes.size()};
  }
  // With no arguments this is a bundle with nothing unpushed: the linkage is read from the bundle
  // at the time of the call, and the time is that of the saved project. A bundle without a
  // readable linkage needs one passed in.
  ProjectPuller::Outcome pull(std::optional<CloudLinkage> linkage = std::nullopt,
                              std::optional<QDateTime> modifiedAt = std::nullopt,
                              ProjectPuller::Sleeper sleeper = &APIClient::retrySleep) {
    // Each call makes its own puller, so what a second pull knows about the first comes from the
    // bundle and the server.
    ProjectPuller puller(ProjectPuller::liveExchanges(projectID, pushAPI, [this] { return client(); }),
                         ProjectPuller::kHeadTimeout, std::move(sleeper));
    if (maxDocumentBytes) puller.setMaxDocumentBytes(*maxDocumentBytes);
    auto outcome = test::awaitTask(
        puller.pull(bundlePath, linkage.value_or(*bundleLinkage()), modifiedAt.value_or(saved.modifiedAt)));
    // A failed task is recorded here, and the default outcome below lets the test go on to its
    // other checks.
    EXPECT_TRUE(outcome.succeeded());
    return outcome.value.value_or(ProjectPuller::Outcome{});
  }
  QByteArray documentBytes() const { return fileBytes(bundlePath + QStringLiteral("/project.json")); }
  QByteArray listingBytes() const { return fileBytes(bundlePath + QStringLiteral("/metadata.json")); }

  // The head after the fixture's push; serveHead uses it as the parent and does not change it.
  QUuid base;
  // The project as it was after the push; a later pull does not refresh it.
  Project saved;
  // When empty, the puller keeps its own limit.
  std::optional<qint64> maxDocumentBytes;
};

TEST(ProjectPuller, UnpushedEditsAreDecidedByTheExactPushedTime) {
  const QDateTime pushed = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
  const QUuid project = QUuid::createUuid();
  // The outer parentheses keep the preprocessor from splitting the macro's argument at the commas
  // inside the braces.
  EXPECT_FALSE((CloudLinkage{project, std::nullopt, pushed}.hasUnpushedEdits(pushed)));
  // The same instant written with an offset of one hour. QDateTime compares instants, so this is
  // no edit.
  EXPECT_FALSE((CloudLinkage{project, std::nullopt, pushed}.hasUnpushedEdits(pushed.toTimeZone(QTimeZone(3600)))));
  // A single millisecond is enough; there is no tolerance.
  EXPECT_TRUE((CloudLinkage{project, std::nullopt, pushed}.hasUnpushedEdits(pushed.addMSecs(1))));
  // Without a recorded push time nothing shows that the edits were pushed, so they count as
  // unpushed.
  EXPECT_TRUE((CloudLinkage{project, std::nullopt, std::nullopt}.hasUnpushedEdits(pushed)));
}

TEST(ProjectPuller, HeadEqualToTheBaseLeavesEvenAnEditedBundleAlone) {
  PullFixture fx;
  // Raw bytes are compared, so even a changed layout or field order would show.
  const QByteArray document = fx.documentBytes();
  const QByteArray listing = fx.listingBytes();
  // The local copy was edited after the push; the head has not moved.
  EXPECT_EQ(fx.pull(std::nullopt, fx.saved.modifiedAt.addSecs(30)), ProjectPuller::Outcome::of(PullKind::upToDate));
  EXPECT_EQ(fx.documentBytes(), document);
  EXPECT_EQ(fx.listingBytes(), listing);
}

TEST(ProjectPuller, AMovedHeadWithUnpushedEditsDivergesWithoutTouchingTheBundle) {
  PullFixture fx;
  const QUuid head = fx.serveHead(fx.otherDevicesProject(), {fx.clip0()});
  const QByteArray document = fx.documentBytes();
  const QByteArray listing = fx.listingBytes();
  // The first way to have unpushed edits: no push time is recorded, although the bundle's own time
  // is unchanged. The second, in the loop below, keeps the push time and moves the bundle's time
  // one second past it.
  CloudLinkage neverPushed = *fx.bundleLinkage();
  neverPushed.lastPushedModifiedAt.reset();
  for (const auto& [linkage, modifiedAt] :
       {std::pair{neverPushed, fx.saved.modifiedAt}, std::pair{*fx.bundleLinkage(), fx.saved.modifiedAt.addSecs(1)}}) {
    // A new capture on each turn, so the line logged for the first pair cannot satisfy the check
    // for the second.
    test::LogCapture log;
    EXPECT_EQ(fx.pull(linkage, modifiedAt), ProjectPuller::Outcome::diverged(head));
    EXPECT_TRUE(logged(log, QStringLiteral("found unpushed local edits and a head that moved to ") +
                                head.toString(QUuid::WithoutBraces).toUpper()));
  }
  EXPECT_EQ(fx.documentBytes(), document);
  EXPECT_EQ(fx.listingBytes(), listing);
  // Divergence is settled before any file is fetched.
  EXPECT_TRUE(fx.blobReads().isEmpty());
}

// The caller read the bundle's time before the head came back; a save that landed meanwhile holds edits no push
// carried, so the head is not written over them.
TEST(ProjectPuller, ABundleSavedWhileTheHeadIsReadIsNotWrittenOver) {
  PullFixture fx;
  const QUuid head = fx.serveHead(fx.otherDevicesProject(), {fx.clip0()});
  Project edited = fx.saved;
  edited.name = QStringLiteral("Harbour, edited while the head was read");
  // Five seconds past the pushed time, so the document on disk counts as edited.
  edited.modifiedAt = edited.modifiedAt.addSecs(5);
  ProjectDocumentIO::write(ProjectDocumentIO::resolvingAssetURLs(edited, fx.bundlePath), fx.bundlePath);
  // Taken after the save, because it is the edited bundle that has to survive.
  const QByteArray document = fx.documentBytes();
  const QByteArray listing = fx.listingBytes();
  // The time passed in is the old one, equal to the pushed time, and would allow the pull by
  // itself. Only looking at the bundle again reveals the edit.
  EXPECT_EQ(fx.pull(std::nullopt, fx.saved.modifiedAt), ProjectPuller::Outcome::diverged(head));
  EXPECT_EQ(fx.documentBytes(), document);
  EXPECT_EQ(fx.listingBytes(), listing);
}

TEST(ProjectPuller, AppliesAMovedHeadFetchingOnlyWhatTheShaCacheCannotVouchFor) {
  PullFixture fx;
  const QByteArray added("a file the other desk added");
  const ManifestEntry fresh = fx.asset(QStringLiteral("Media/new.bin"), added);
  const Project other = fx.otherDevicesProject();
  const QUuid head = fx.serveHead(other, {fx.clip0(), fresh});
  test::LogCapture log;

  EXPECT_EQ(fx.pull(), ProjectPuller::Outcome::pulled(head));
  // Only the new file was downloaded: clip0's cached digest, size and time still match the file.
  EXPECT_EQ(fx.blobReads(), QStringList{fresh.sha256});
  EXPECT_EQ(fileBytes(fx.bundlePath + QStringLiteral("/Media/new.bin")), added);
  const Project pulled = ProjectDocumentIO::readProject(fx.bundlePath);
  EXPECT_EQ(pulled.name, other.name);
  // The new base is kept in two places, the project document and the listing's linkage checked
  // below, and both must name the head.
  EXPECT_EQ(pulled.baseRevisionID, head);
  // The asset had an absolute URL when the head was made; in the bundle it is stored relative
  // again.
  EXPECT_EQ(pulled.assets.last().url, QUrl(QStringLiteral("Media/new.bin")));
  const auto listing = BundleFiles::readListing(fx.bundlePath);
  // Stops the test before the dereferences below if any part is absent.
  ASSERT_TRUE(listing && listing->cloud && listing->shaCache);
  // The push time becomes that of the pulled document, 60 seconds after the saved one, and not the
  // time at which the pull ran.
  EXPECT_EQ(*listing->cloud, (CloudLinkage{fx.projectID, head, other.modifiedAt}));
  // A downloaded file gets its own cache entry, so its digest is on record without hashing the
  // file again.
  EXPECT_EQ(listing->shaCache->value(QStringLiteral("Media/new.bin")).sha256, fresh.sha256);
  EXPECT_EQ(listing->shaCache->value(QStringLiteral("Media/new.bin")).size, added.size());
  EXPECT_TRUE(logged(log, QStringLiteral("Pulled %1 to head %2.")
                              .arg(fx.projectID.toString(QUuid::WithoutBraces).toUpper(),
                                   head.toString(QUuid::WithoutBraces).toUpper())));
  // The bundle now counts as pushed at the pulled document's time: pulling again finds it current.
  EXPECT_EQ(fx.pull(std::nullopt, other.modifiedAt), ProjectPuller::Outcome::of(PullKind::upToDate));
}

TEST(ProjectPuller, AFileTouchedSinceItWasHashedIsNotTrustedFromTheCache) {
  PullFixture fx;
  const QString clip = fx.bundlePath + QStringLiteral("/Media/clip0.bin");
  // Same size, other bytes, a later modification time: the cached digest no longer vouches for it.
  fx.writeFile(QStringLiteral("Media/clip0.bin"), QByteArray(2000, 'z'));
  struct stat info {};
  ASSERT_EQ(::stat(clip.toLocal8Bit().constData(), &info), 0);
  // Five whole seconds past the write, so the time differs from the cached one even if the file
  // was hashed and rewritten within the same second.
  timeval times[2] = {{info.st_mtim.tv_sec + 5, 0}, {info.st_mtim.tv_sec + 5, 0}};
  ASSERT_EQ(::utimes(clip.toLocal8Bit().constData(), times), 0);
  // The manifest lists only the clip, although the project also names Media/new.bin; the pull is
  // still expected to succeed.
  const QUuid head = fx.serveHead(fx.otherDevicesProject(), {fx.clip0()});
  EXPECT_EQ(fx.pull(), ProjectPuller::Outcome::pulled(head));
  // The file is there with the right size, yet it is fetched again because its stamp no longer
  // matches.
  EXPECT_EQ(fx.blobReads(), QStringList{fx.clip0().sha256});
  EXPECT_EQ(fileBytes(clip), QByteArray(2000, 'a'));
  const auto listing = BundleFiles::readListing(fx.bundlePath);
  ASSERT_TRUE(listing && listing->shaCache);
  // The cache must hold the time of the file as just written; keeping the old time would make the
  // next lookup miss.
  EXPECT_EQ(listing->shaCache->value(QStringLiteral("Media/clip0.bin")).mtime,
            ProjectManifest::stampOf(clip).value().mtime);
}

TEST(ProjectPuller, AMissingOrCorruptListingIsRebuiltFromThePulledProject) {
  // The empty text stands for a listing that is absent, the other for JSON that breaks off
  // part-way.
  for (const QByteArray& listingText : {QByteArray(), QByteArray("{\"id\": 7")}) {
    PullFixture fx;
    // Read before the listing is removed, since the linkage is stored there and pull could not
    // look it up afterwards.
    const CloudLinkage linkage = *fx.bundleLinkage();
    const QString path = fx.bundlePath + QStringLiteral("/metadata.json");
    QFile::remove(path);
    if (!listingText.isEmpty()) fx.writeFile(QStringLiteral("metadata.json"), listingText);
    const Project other = fx.otherDevicesProject();
    const ManifestEntry fresh = fx.asset(QStringLiteral("Media/new.bin"), QByteArray("new"));
    const QUuid head = fx.serveHead(other, {fx.clip0(), fresh});

    EXPECT_EQ(fx.pull(linkage), ProjectPuller::Outcome::pulled(head)) << listingText.constData();
    const auto listing = BundleFiles::readListing(fx.bundlePath);
    ASSERT_TRUE(listing && listing->cloud && listing->shaCache);
    EXPECT_EQ(listing->name, other.name);
    EXPECT_EQ(listing->cloud->baseRevisionID, head);
    // The clip is back in the cache although its old entry was lost with the listing. QMap returns
    // its keys sorted, which fixes the order here.
    EXPECT_EQ(listing->shaCache->keys(), (QStringList{QStringLiteral("Media/clip0.bin"), QStringLiteral("Media/new.bin")}));
  }
}

// Every way the pull cannot complete leaves the bundle as it was.
TEST(ProjectPuller, FailuresLeaveTheBundleUntouched) {
  // One failure each: arrange sets it up and returns the expected outcome, logLine is part of an
  // expected message or null for no check, and deadline swaps in the watchdog that fires at once.
  struct Case {
    const char* name;
    // Prepares the server (and the bundle); answers what the pull must give.
    std::function<ProjectPuller::Outcome(PullFixture&)> arrange;
    const char* logLine;
    bool deadline = false;
  };
  const QString upper = QStringLiteral("Media/clip0.bin");
  const std::vector<Case> cases = {
      {"no head revision",
       [](PullFixture& fx) {
         fx.backend.setHead(fx.projectText(), QByteArray());
         // The error code matters as well as the status: a project without a head gives
         // noCloudCopy, while the deleted project in the next case gives tombstoned.
         fx.backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"),
                           test::FakeHttpServer::Response::errorEnvelope(404, QStringLiteral("PROJECT_HEAD_NOT_FOUND")));
         return ProjectPuller::Outcome::of(PullKind::noCloudCopy);
       },
       nullptr},
      {"project deleted",
       [](PullFixture& fx) {
         fx.backend.deleteProjectAsOtherDevice(fx.projectText());
         return ProjectPuller::Outcome::of(PullKind::tombstoned);
       },
       "no longer exists; the local bundle should be detached rather than opened as a cloud copy."},
      {"head past its deadline",
       [](PullFixture& fx) {
         // The request gets no answer until answerStalled is called, so it cannot finish before
         // the deadline does.
         fx.backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"),
                           test::FakeHttpServer::Response::stalled());
         return ProjectPuller::Outcome::of(PullKind::unavailable);
       },
       "Reading the server head passed its deadline; abandoning the request.", true},
      {"document not Base64",
       [](PullFixture& fx) {
         // Spaces and exclamation marks are not in the Base64 alphabet, so decoding fails before
         // there is any document to read.
         fx.serveHead(fx.otherDevicesProject(), {fx.clip0()}, QStringLiteral("not base64!"));
         return ProjectPuller::Outcome::of(PullKind::unavailable);
       },
       "head document is not valid base64"},
      {"a document larger than the puller takes",
       [](PullFixture& fx) {
         fx.serveHead(fx.otherDevicesProject(), {fx.clip0()});
         // The head itself is well formed, so only the limit can refuse it; pull hands the value
         // on to the puller.
         fx.maxDocumentBytes = 64;
         return ProjectPuller::Outcome::of(PullKind::unavailable);
       },
       "did not complete"},
      {"a path that climbs out",
       [](PullFixture& fx) {
         // Media/.. leads back to the bundle and the second .. to its parent, so the file would
         // land beside the bundle.
         const ManifestEntry escaping = fx.asset(QStringLiteral("Media/../../escape.bin"), QByteArray("x"));
         fx.serveHead(fx.otherDevicesProject(), {escaping});
         return ProjectPuller::Outcome::of(PullKind::unavailable);
       },
       "did not complete"},
      {"an upper-case hash",
       [](PullFixture& fx) {
         ManifestEntry shouting = fx.asset(QStringLiteral("Media/new.bin"), QByteArray("y"));
         // The digest has the right value and differs only in case, so the refusal rests on its
         // form.
         shouting.sha256 = shouting.sha256.toUpper();
         fx.serveHead(fx.otherDevicesProject(), {shouting});
         return ProjectPuller::Outcome::of(PullKind::unavailable);
       },
       "did not complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps scripted answers and a changed limit from reaching the
    // next one.
    PullFixture fx;
    // Runs before the snapshots and the log capture, so that what it changes or logs is not taken
    // for the work of the pull.
    const ProjectPuller::Outcome expected = c.arrange(fx);
    const QByteArray document = fx.documentBytes();
    const QByteArray listing = fx.listingBytes();
    test::LogCapture log;
    const ProjectPuller::Outcome outcome =
        c.deadline ? fx.pull(std::nullopt, std::nullopt, &deadlineNow) : fx.pull();
    EXPECT_EQ(outcome, expected);
    if (c.logLine) {
      EXPECT_TRUE(logged(log, QString::fromUtf8(c.logLine)));
    }
    if (c.deadline) {
      // Passing the deadline logs twice: the abandoned request, checked above, and the decision to
      // open the local copy.
      EXPECT_TRUE(logged(log, QStringLiteral("could not read the server head; opening the local copy unchanged.")));
    }
    EXPECT_EQ(fx.documentBytes(), document);
    EXPECT_EQ(fx.listingBytes(), listing);
    // In each case the refusal comes before the first download, including those whose manifest is
    // at fault.
    EXPECT_TRUE(fx.blobReads().isEmpty());
    if (c.deadline) {
      // The abandoned request ends before the fake does.
      fx.backend.answerStalled(test::FakeHttpServer::Response::errorEnvelope(404, QStringLiteral("PROJECT_NOT_FOUND")));
      // The condition is never true, so this simply runs the event loop for 100 milliseconds and
      // lets the late answer be handled while the fixture still exists.
      CloudPushFixture::waitFor([] { return false; }, 100);
    }
  }
}

TEST(ProjectPuller, ABundleAnotherWriterHoldsIsNotPulled) {
  PullFixture fx;
  const ManifestEntry fresh = fx.asset(QStringLiteral("Media/new.bin"), QByteArray("new"));
  // This head could be pulled, as the bundle has no unpushed edits, so the lock is the only
  // obstacle.
  fx.serveHead(fx.otherDevicesProject(), {fx.clip0(), fresh});
  const QByteArray document = fx.documentBytes();
  // Held until the test ends. It is taken in this same process, so the lock has to exclude a
  // second holder there too, not just in another program.
  const std::unique_ptr<BundleLock> writer = BundleLock::acquire(fx.bundlePath);
  EXPECT_EQ(fx.pull(), ProjectPuller::Outcome::of(PullKind::unavailable));
  // Nothing is downloaded for a bundle that cannot be written.
  EXPECT_TRUE(fx.blobReads().isEmpty());
  EXPECT_EQ(fx.documentBytes(), document);
}

}  // namespace
}  // namespace vorn
