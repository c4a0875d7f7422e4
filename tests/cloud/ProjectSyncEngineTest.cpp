/*
 * Runs a real ProjectSyncEngine on a temporary bundle, with its network calls, clocks and
 * connectivity replaced by lambdas that a test can steer. An edit reaches the engine through
 * projectDidChange, then a timer or a flush starts a push that passes through prepare, uploads,
 * finalise, the write of the new head into the bundle and the cover. With the manual scheduler and
 * fakes that answer at once, such a push is over when flush() returns, so most tests check results
 * on the next line. Steering must therefore be set before the flush: hooks, failures and prepared
 * answers are read during it. The last tests drive the registry that tracks engines and leases and
 * passes a return of connectivity on to them.
 */
#include "cloud/ProjectSyncEngine.h"

#include "backend/ErrorResponseBody.h"
#include "backend/VornError.h"
#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "model/CanvasCard.h"
#include "platform/SuspendInto.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "support/LogCapture.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <functional>
#include <optional>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Taking the error by value with its own type matters: make_exception_ptr stores the static type
// it is given, so the engine's handlers can still catch a ProjectsAPIError or a VornError as such.
std::exception_ptr ptr(auto error) { return std::make_exception_ptr(error); }

}  // namespace

// GoogleTest finds this printer by argument-dependent lookup, which does not look into an unnamed
// namespace. That is why the unnamed namespace is closed before it and opened again after it.
void PrintTo(const SyncState& state, std::ostream* out) {
  *out << "state " << int(state.kind());
  // Two failed states can differ by their failure alone, so kind and code are printed to make a
  // failed comparison readable. States without a failure print just their kind.
  if (state.failure()) *out << " failure " << int(state.failure()->kind()) << " " << state.failure()->code().toStdString();
}

namespace {

// The id of the project in the cloud, not the random id the fixture gives the local project. The
// bundle's linkage and the engine's constructor must both carry it, since an engine whose bundle
// has lost its linkage retires itself.
const QUuid kProjectID = QUuid::fromString(QStringLiteral("6f1c2b9e-58a4-4c6e-9d1e-1b2c3d4e5f60"));

// A call the fake network was asked to make, and what it answers.
struct FakeNetwork {
  // Counted on entry, before the hook and the failure, so an attempt that throws counts too.
  int prepares = 0;
  // Counted before onFinalize runs, so the hook can tell from this number which finalise it is in.
  int finalizes = 0;
  QList<std::optional<QUuid>> parents;
  // Filled when an upload starts, so a held upload is already listed here.
  QList<QString> uploadedFiles;
  // Given to every prepare until a test changes it. The default names no file to upload, so a push
  // goes straight from prepare to finalise.
  PreparePushResponse prepareAnswer;
  // Thrown by the next prepare, once.
  std::exception_ptr prepareFailure;
  // Each finalise that succeeds answers with this same id, so two pushes in one fixture end on an
  // equal head unless the test changes it.
  QUuid nextHead = QUuid::createUuid();
  QByteArray lastDocument;
  // Unlike onPrepare this stays set and runs in every finalise, also in one that then throws. A
  // hook meant for one push has to check the count itself.
  std::function<void()> onFinalize;
  // Uploads wait until the test resumes their gate, in start order.
  bool holdUploads = false;
  // Each gate is shared by the list and the waiting upload, so the handle stays at one address
  // while the list grows. Index 0 is the upload that started first.
  QList<std::shared_ptr<std::coroutine_handle<>>> heldUploads;
  // One callback per started upload, at the same index as its path in uploadedFiles. While all
  // uploads are held, the gates share that index too.
  QList<std::function<void(qint64)>> progress;
  // Thrown by the next finalizes, in order.
  QList<std::exception_ptr> finalizeFailures;
  // The server's head as a head request answers it; none answers PROJECT_HEAD_NOT_FOUND.
  std::optional<HeadRevisionDTO> head;
  int headReads = 0;
  // Run by the next prepare, once.
  std::function<void()> onPrepare;
  QList<QByteArray> thumbnails;
};

// A linked bundle on disk, the matching project in memory, and an engine wired to the fakes. The
// lambdas below capture this, so a fixture must stay where it was built.
struct EngineFixture {
  explicit EngineFixture(bool withAssets = false, bool realScheduler = false, int assetCount = 2) {
    QDir().mkpath(bundle.path(QStringLiteral("Media")));
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("Harbour");
    // edit() leaves this time as it is, so two edits differ by name alone, and the time recorded
    // after a push can be compared with this value.
    project.modifiedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    project.createdAt = project.modifiedAt;
    project.shortID = QStringLiteral("HAR-0001");
    if (withAssets) {
      // Each file gets its own length and letter, so no two share a digest: clip0 is 1000 times
      // 'a', clip1 is 1001 times 'b'. Six files add up to 6015 bytes.
      for (int i = 0; i < assetCount; ++i) {
        const QString relative = QStringLiteral("Media/clip%1.bin").arg(i);
        bundle.write(relative, QByteArray(1000 + i, char('a' + i)));
        Asset asset;
        asset.id = QUuid::createUuid();
        asset.createdAt = project.createdAt;
        // The project in memory holds absolute file URLs, as an editor's would. Code here that
        // lays a document into a bundle or a head runs relativizingAssetURLs over it first.
        asset.url = QUrl::fromLocalFile(bundle.path(relative));
        project.assets.append(asset);
        CanvasCard card;
        card.id = QUuid::createUuid();
        card.assetID = asset.id;
        project.canvas.cards.append(card);
      }
    }
    // A saved bundle linked to the cloud project, as the editor opens it.
    ProjectDocumentIO::write(project, bundle.path());
    ProjectListingMetadata listing = ProjectDocumentIO::listingFor(project);
    // Linked, but with no base revision and no time of a last push: the state before a first push.
    // A listing with no linkage at all means something else, as
    // ADetachedBundleIsLeftAloneAndRetiresTheEngine shows.
    listing.cloud = CloudLinkage{kProjectID, std::nullopt, std::nullopt};
    BundleFiles::writeListing(bundle.path(), listing);
    ProjectSyncEngine::Exchanges exchanges;
    // The order inside is part of the fixture's contract: record the call, run the hook, throw,
    // answer. Because the hook comes before the throw, one call can both shut the engine down and
    // fail.
    exchanges.preparePush = [this](std::optional<QUuid> parent,
                                   QList<ManifestEntry> manifest) -> QCoro::Task<PreparePushResponse> {
      ++net.prepares;
      net.parents.append(parent);
      // Tests need the digests to script an answer, and they learn them here: a first push fills
      // this, then the answer for the second push is built from it.
      lastManifest = manifest;
      // The member is emptied before the hook runs, so the next prepare in the same flush, such as
      // a retry, does not run it again.
      if (auto hook = std::exchange(net.onPrepare, nullptr)) hook();
      // Cleared while being thrown, so the following attempt succeeds without the test doing
      // anything. Thrown inside a coroutine, the exception reaches the engine when it awaits the
      // task.
      if (net.prepareFailure) std::rethrow_exception(std::exchange(net.prepareFailure, nullptr));
      PreparePushResponse answer = net.prepareAnswer;  // a copy: the task takes its result
      co_return answer;
    };
    exchanges.uploadAsset = [this](QString file, QUrl, std::function<void(qint64)> progress,
                                   CancellationToken) -> QCoro::Task<void> {
      net.uploadedFiles.append(file);
      net.progress.append(progress);
      // A held upload reports no progress by itself; the test calls the stored callback and later
      // resumes the gate.
      if (net.holdUploads) {
        auto gate = std::make_shared<std::coroutine_handle<>>();
        net.heldUploads.append(gate);
        // Suspending puts this coroutine's handle into the gate. The test resumes it through
        // heldUploads, once for each gate, since the coroutine has finished after that.
        SuspendInto suspend{*gate};
        co_await suspend;
        co_return;
      }
      // Far fewer bytes than any asset has, so an uploadedBytes() equal to the file's size shows
      // that a finished upload counts by its manifest size and not by the last progress report.
      if (progress) progress(10);
      co_return;
    };
    // The revision id and the parent are ignored, and the answer is nextHead, whatever id the
    // engine sent.
    exchanges.finalize = [this](QUuid, std::optional<QUuid>, QList<ManifestEntry>,
                                QByteArray document) -> QCoro::Task<QUuid> {
      ++net.finalizes;
      net.lastDocument = document;
      // This runs in the middle of the push, after the document was encoded and before the engine
      // writes the new head into the bundle. An edit made here therefore meets a run still under
      // way.
      if (net.onFinalize) net.onFinalize();
      if (!net.finalizeFailures.isEmpty()) std::rethrow_exception(net.finalizeFailures.takeFirst());
      co_return net.nextHead;
    };
    exchanges.head = [this]() -> QCoro::Task<HeadRevisionDTO> {
      ++net.headReads;
      // An unset head stands for a cloud project without any revision, which is what a conflict
      // that names no head should find.
      if (!net.head) throw ProjectsAPIError::simple(ProjectsAPIError::Kind::headNotFound);
      HeadRevisionDTO answer = *net.head;
      co_return answer;
    };
    exchanges.putThumbnail = [this](QByteArray jpeg) -> QCoro::Task<void> {
      net.thumbnails.append(jpeg);
      co_return;
    };
    ProjectSyncEngine::Environment environment;
    // With realScheduler the engine gets no scheduler from the test, so its work leaves the main
    // thread and the test has to pump the event loop until the run ends.
    environment.scheduler = realScheduler ? nullptr : &scheduler;
    // Both clocks are read from the manual scheduler, so one advance() moves timers, the progress
    // throttle, link expiry and retry times together. At 2.5 s both stand at 2500 ms.
    environment.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(
                                   qint64(scheduler.seconds() * 1000))); };
    environment.wallNow = [this] {
      return QDateTime::fromMSecsSinceEpoch(qint64(scheduler.seconds() * 1000), Qt::UTC);
    };
    // Read again on each call, so a test can go offline after the engine was built.
    environment.connectivity = [this] { return connectivity; };
    environment.linkageRecorded = [this](const CloudLinkage& linkage) { recorded.append(linkage); };
    // May be called from a worker thread, hence the atomic members. Once a call has come from the
    // main thread, probeSawMain stays true, so a later good call cannot hide it.
    environment.offMainActorProbe = [this](bool onMain) {
      probeSawMain = probeSawMain || onMain;
      ++probeCalls;
    };
    // The false says that the bundle is already linked. An engine that makes the first linkage is
    // built with true, as in AFirstUploadWritesTheFirstLinkage.
    engine = std::make_unique<ProjectSyncEngine>(kProjectID, bundle.path(), exchanges, false, environment);
  }

  // An edit: the name changes so every report is new content.
  void edit() {
    ++edits;
    project.name = QStringLiteral("Harbour %1").arg(edits);
    // This arms the engine's timers and starts no push by itself. A test goes on with advance() to
    // let them fire, or with flush() to push at once.
    engine->projectDidChange(project);
  }
  // Firing the timers can post work to Qt's event loop, so the posted events are run before the
  // test looks at the result.
  void advance(std::chrono::milliseconds by) {
    scheduler.advance(by);
    QCoreApplication::processEvents();
  }

  test::TempDir bundle;
  test::ManualScheduler scheduler;
  FakeNetwork net;
  QList<ManifestEntry> lastManifest;
  NetworkConnectivityStatus connectivity = NetworkConnectivityStatus::online;
  std::atomic<bool> probeSawMain = false;
  std::atomic<int> probeCalls = 0;
  int edits = 0;
  // The linkages the engine reported as written. It stays empty when the bundle could not be
  // written or was no longer linked, even though the push itself succeeded.
  QList<CloudLinkage> recorded;
  Project project;
  // Declared last so that it is destroyed first: the engine's lambdas use the network, the
  // scheduler and the flags above, which must outlive it.
  std::unique_ptr<ProjectSyncEngine> engine;
};

// The edits fall at 0 to 9 s and the loop ends at 10 s, one second after the last of them. Another
// 1999 ms makes 2.999 s of quiet, and the final millisecond completes the three seconds.
TEST(ProjectSyncEngineDebounce, TenEditsOneSecondApartStartOneRunThreeSecondsAfterTheLast) {
  EngineFixture fx;
  for (int i = 0; i < 10; ++i) {
    fx.edit();
    fx.advance(1s);
  }
  EXPECT_EQ(fx.net.prepares, 0);
  fx.advance(1999ms);
  EXPECT_EQ(fx.net.prepares, 0);
  fx.advance(1ms);
  EXPECT_EQ(fx.net.prepares, 1);
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  EXPECT_FALSE(fx.engine->isDirty());
  // Each edit is covered by two timers, the three-second quiet period and the thirty-second limit.
  // A limit left armed would start a second, needless run.
  EXPECT_EQ(fx.scheduler.pendingTimers(), 0u) << "a firing clears both timers";
}

// Edits two seconds apart never leave three quiet seconds, so only the thirty-second limit can
// fire. The loop covers 80 s, which is why a third run, due at 90 s, is not in the list.
TEST(ProjectSyncEngineDebounce, SteadyEditsEveryTwoSecondsRunThirtySecondsApart) {
  EngineFixture fx;
  QList<int> runTimes;
  int elapsed = 0;
  for (int i = 0; i < 40; ++i) {
    fx.edit();
    // Read after the edit and before the clock moves, so a change can only come from a timer that
    // fired in this step.
    const int before = fx.net.prepares;
    fx.advance(2s);
    elapsed += 2;
    if (fx.net.prepares != before) runTimes.append(elapsed);
  }
  // The first window opens at 0 s; the next opens with the first edit after that firing (at 30 s).
  EXPECT_EQ(runTimes, (QList<int>{30, 60}));
}

TEST(ProjectSyncEngineDebounce, PausedEditsArmTimersButStartNothingUntilResume) {
  EngineFixture fx;
  fx.engine->setState(SyncState::pausedByUser);
  fx.edit();
  // Long enough for both the quiet period and the thirty-second limit to pass, so it is the pause
  // that holds the push back.
  fx.advance(31s);
  EXPECT_EQ(fx.net.prepares, 0);
  EXPECT_EQ(fx.engine->state(), SyncState::pausedByUser);
  // No new edit is made: resuming has to remember that one is waiting and push it at once.
  fx.engine->resume();
  EXPECT_EQ(fx.net.prepares, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
}

TEST(ProjectSyncEngineDebounce, ShutDownEngineIgnoresEditsAndTwiceIsHarmless) {
  EngineFixture fx;
  fx.engine->shutDown();
  fx.engine->shutDown();
  fx.edit();
  // An edit after the shutdown is dropped whole. Keeping the project or arming a timer would leave
  // work for an engine that must not push again.
  EXPECT_FALSE(fx.engine->latestProject().has_value());
  EXPECT_EQ(fx.scheduler.pendingTimers(), 0u);
}

TEST(ProjectSyncEngineRun, ManifestAndEncodingRunOffTheMainThread) {
  EngineFixture fx(true, true);
  // The cover is read on a worker as well, and it needs a file here for its bytes to arrive at the
  // fake.
  fx.bundle.write(QStringLiteral("thumbnail.jpg"), "\xFF\xD8 cover");
  fx.edit();
  bool done = false;
  fx.engine->flush([&] { done = true; });
  // The run hops between threads, so the loop pumps events until the callback comes. The deadline
  // of ten seconds turns a hang into a failed assertion.
  QDeadlineTimer deadline(10000);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(done);
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_FALSE(fx.probeSawMain);
  EXPECT_EQ(fx.probeCalls, 5)
      << "the manifest, the document, the note of the revision being finalised, the bundle write and the cover";
  EXPECT_EQ(fx.net.thumbnails, QList<QByteArray>{QByteArray("\xFF\xD8 cover")});
}

TEST(ProjectSyncEngineRun, TheNewHeadIsRecordedInTheBundle) {
  EngineFixture fx;
  fx.edit();
  fx.engine->flush();
  // The head is kept in two places, the listing's linkage and the document's base revision, and
  // both are checked because the next launch reads them from disk.
  const auto listing = BundleFiles::readListing(fx.bundle.path());
  ASSERT_TRUE(listing && listing->cloud);
  EXPECT_EQ(listing->cloud->baseRevisionID, fx.net.nextHead);
  EXPECT_EQ(listing->cloud->lastPushedModifiedAt, fx.project.modifiedAt);
  EXPECT_TRUE(listing->shaCache.has_value());
  EXPECT_EQ(ProjectDocumentIO::readProject(fx.bundle.path()).baseRevisionID, fx.net.nextHead);
  ASSERT_EQ(fx.recorded.size(), 1);
  EXPECT_FALSE(fx.engine->isShutDown());
}

// The autosaver may have replaced the document while the push was under way, with a newer save or one another
// writer laid out: the head goes into that document, whose content is kept.
TEST(ProjectSyncEngineRun, TheNewHeadGoesIntoWhateverDocumentTheBundleHoldsThen) {
  struct Case {
    const char* what;
    // Gets the bytes the encoder wrote for the newer save and returns what is put in the bundle in
    // their place.
    std::function<QByteArray(QByteArray written)> text;
  };
  const std::vector<Case> cases{
      {"a newer save", [](QByteArray written) { return written; }},
      {"another base revision",
       [](QByteArray written) {
         // A base that is already there, and wrong, has to be replaced by the new head and not
         // kept.
         QJsonObject document = QJsonDocument::fromJson(written).object();
         document.insert(QStringLiteral("baseRevisionID"),
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
         return jsonText(document);
       }},
      {"compact text",
       [](QByteArray written) { return jsonText(QJsonDocument::fromJson(written).object(), /*indented=*/false); }},
      {"an older version",
       [](QByteArray written) {
         // The replacement matches the encoder's exact spacing and number. If either changed,
         // nothing would be replaced and this case would silently repeat the first one.
         written.replace("\"schemaVersion\": 4", "\"schemaVersion\": 3");
         return written;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture fx(true);
    Project savedMeanwhile = fx.project;
    savedMeanwhile.name = QStringLiteral("Saved meanwhile");
    const QString path = fx.bundle.path();
    // Written after the document for this push was encoded and before the new head is recorded,
    // which is the moment at which an autosave could slip in.
    fx.net.onFinalize = [&] {
      fx.bundle.write(
          QStringLiteral("project.json"),
          c.text(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(savedMeanwhile, path))));
    };
    fx.edit();
    fx.engine->flush();
    ASSERT_EQ(fx.net.finalizes, 1);
    const Project stored = ProjectDocumentIO::readProject(path);
    EXPECT_EQ(stored.baseRevisionID, fx.net.nextHead);
    // The push carried "Harbour 1". Finding that name here would mean that the engine had written
    // its own copy over the newer save.
    EXPECT_EQ(stored.name, QStringLiteral("Saved meanwhile"));
    EXPECT_EQ(stored.assets.size(), 2);
    // An older document is brought up to the written version when the head goes in.
    EXPECT_EQ(stored.schemaVersion, ProjectDocumentIO::kWrittenSchemaVersion);
    const auto listing = BundleFiles::readListing(path);
    ASSERT_TRUE(listing && listing->cloud && listing->shaCache);
    EXPECT_EQ(listing->cloud->baseRevisionID, fx.net.nextHead);
    EXPECT_EQ(listing->shaCache->size(), 2);
  }
}

// Digests that did not change are not written again; a changed file's are.
TEST(ProjectSyncEngineRun, TheListingIsWrittenForTheDigestsOnlyWhenTheyChange) {
  EngineFixture fx(true);
  fx.edit();
  fx.engine->flush();
  ASSERT_EQ(fx.engine->state(), SyncState::idle);
  // The same listing laid out as no writer of it lays it out: a write before the prepare would undo the layout.
  const auto listingText = [&] {
    QFile file(fx.bundle.path(QStringLiteral("metadata.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto relayListing = [&] {
    fx.bundle.write(QStringLiteral("metadata.json"),
                    jsonText(QJsonDocument::fromJson(listingText()).object(), /*indented=*/true));
  };
  // Stays empty if no prepare ran, and an empty value equals neither true nor false, so both
  // checks below also prove that the hook was reached.
  std::optional<bool> writtenBeforePrepare;
  const auto watchPrepare = [&] {
    fx.net.onPrepare = [&] { writtenBeforePrepare = !listingText().startsWith("{\n"); };
  };
  // Needed before each watched push, because recording the new head rewrites the listing and with
  // it the layout.
  relayListing();
  watchPrepare();
  fx.edit();
  fx.engine->flush();
  EXPECT_EQ(writtenBeforePrepare, false);

  // 4000 bytes where there were 1000, so the stored digest no longer fits the file and the listing
  // has to be written before the prepare.
  fx.bundle.write(QStringLiteral("Media/clip0.bin"), QByteArray(4000, 'z'));
  relayListing();
  watchPrepare();
  fx.edit();
  fx.engine->flush();
  EXPECT_EQ(writtenBeforePrepare, true);
  const auto listing = BundleFiles::readListing(fx.bundle.path());
  ASSERT_TRUE(listing && listing->shaCache);
  EXPECT_EQ(listing->shaCache->value(QStringLiteral("Media/clip0.bin")).size, 4000);
}

TEST(ProjectSyncEngineRun, ADetachedBundleIsLeftAloneAndRetiresTheEngine) {
  EngineFixture fx;
  ProjectListingMetadata listing = *BundleFiles::readListing(fx.bundle.path());
  // The linkage is removed while the engine still holds the cloud project's id, as when the bundle
  // is unlinked behind an open editor.
  listing.cloud.reset();
  BundleFiles::writeListing(fx.bundle.path(), listing);
  test::LogCapture log;
  fx.edit();
  fx.engine->flush();
  // The push still reaches the server, because the engine notices the lost linkage only when it
  // records the head. It then writes nothing and shuts itself down, so the bundle stays unlinked.
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_TRUE(fx.engine->isShutDown());
  EXPECT_FALSE(BundleFiles::readListing(fx.bundle.path())->cloud.has_value());
  EXPECT_FALSE(ProjectDocumentIO::readProject(fx.bundle.path()).baseRevisionID.has_value());
  EXPECT_TRUE(fx.recorded.isEmpty());
}

TEST(ProjectSyncEngineRun, AFirstUploadWritesTheFirstLinkage) {
  EngineFixture fx;
  ProjectListingMetadata listing = *BundleFiles::readListing(fx.bundle.path());
  listing.cloud.reset();
  BundleFiles::writeListing(fx.bundle.path(), listing);
  ProjectSyncEngine::Environment environment;
  environment.scheduler = &fx.scheduler;
  environment.linkageRecorded = [&](const CloudLinkage& linkage) { fx.recorded.append(linkage); };
  environment.connectivity = [] { return NetworkConnectivityStatus::online; };
  // The fixture's engine is dropped first, so that a single engine works on the bundle.
  fx.engine.reset();
  ProjectSyncEngine::Exchanges exchanges;
  // Just prepare and finalise are supplied: the project has no assets to upload, no conflict asks
  // for a head, and the bundle has no cover.
  exchanges.preparePush = [](std::optional<QUuid>, QList<ManifestEntry>) -> QCoro::Task<PreparePushResponse> {
    co_return PreparePushResponse{};
  };
  const QUuid head = QUuid::createUuid();
  exchanges.finalize = [head](QUuid, std::optional<QUuid>, QList<ManifestEntry>, QByteArray) -> QCoro::Task<QUuid> {
    co_return head;
  };
  // Passing true allows the engine to write a linkage where there is none. With false the same
  // bundle would count as detached.
  ProjectSyncEngine engine(kProjectID, fx.bundle.path(), exchanges, true, environment);
  engine.projectDidChange(fx.project);
  engine.flush();
  EXPECT_EQ(engine.state(), SyncState::idle);
  // The permission ends with the first linkage written.
  EXPECT_FALSE(engine.establishesInitialLinkage());
  ASSERT_TRUE(BundleFiles::readListing(fx.bundle.path())->cloud.has_value());
  EXPECT_EQ(BundleFiles::readListing(fx.bundle.path())->cloud->baseRevisionID, head);
}

TEST(ProjectSyncEngineRun, ALockedBundleIsTriedThreeTimesAndThePushStillCounts) {
  EngineFixture fx;
  fx.edit();
  // Held from the manifest's cache write to the end: the cache is skipped, the revision write fails.
  const auto lock = BundleLock::acquire(fx.bundle.path());
  test::LogCapture log;
  fx.engine->flush();
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  // The engine takes the new head in memory although the bundle could not be written, and the
  // failure shows only in the log. Treating it as a failed push would send the same content again.
  EXPECT_EQ(fx.engine->lastPushedHead(), fx.net.nextHead);
  EXPECT_TRUE(fx.recorded.isEmpty());
  // Seven calls: the five of an ordinary push, plus two more runs of the bundle write.
  EXPECT_EQ(fx.probeCalls, 2 + 1 + 3 + 1) << "the note of the revision, three runs of the bundle write, then the cover";
  int failures = 0;
  for (const auto& line : log.lines()) {
    if (line.text.startsWith(QStringLiteral("Failed to persist finalized revision"))) {
      ++failures;
      EXPECT_TRUE(line.text.contains(fx.net.nextHead.toString(QUuid::WithoutBraces)));
      EXPECT_TRUE(line.text.contains(QStringLiteral("after 3 attempts")));
    }
  }
  EXPECT_EQ(failures, 1);
}

TEST(ProjectSyncEngineRun, UnchangedContentPushesNothing) {
  EngineFixture fx;
  // Tells the engine that this content is already on the server, so only a difference from it
  // counts as work.
  fx.engine->setBaseline(fx.project, QUuid::createUuid());
  Project touched = fx.project;
  // Five seconds later and otherwise equal. A save that changed nothing else must not cost a
  // request.
  touched.modifiedAt = touched.modifiedAt.addSecs(5);
  fx.engine->projectDidChange(touched);
  fx.engine->flush();
  EXPECT_EQ(fx.net.prepares, 0);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  EXPECT_FALSE(fx.engine->isDirty());
}

TEST(ProjectSyncEngineRun, EditDuringPushPushesAgainAtOnce) {
  EngineFixture fx;
  fx.net.onFinalize = [&] {
    // The hook runs in every finalise, so without this check each push would make another edit and
    // the run would never end.
    if (fx.net.finalizes == 1) fx.edit();
  };
  fx.edit();
  fx.engine->flush();
  // The second push starts without the clock being moved, so an edit made during a push does not
  // wait for the quiet period.
  EXPECT_EQ(fx.net.finalizes, 2);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  EXPECT_FALSE(fx.engine->isRunning());
}

TEST(ProjectSyncEngineRun, UploadsOnlyFilesWithALinkAndFeedsTheByteCounters) {
  EngineFixture fx(true);
  fx.edit();
  fx.engine->flush();  // learns the manifest
  const auto manifest = fx.lastManifest;
  // The first file has a link and the second has none. Only the first is sent, and the total is
  // its 1000 bytes, not the 2001 of both.
  fx.net.prepareAnswer.missing = {
      PrepareMissingDTO{manifest[0].sha256, QUrl(QStringLiteral("https://uploads.example/a")), false},
      PrepareMissingDTO{manifest[1].sha256, std::nullopt, false},
  };
  fx.edit();
  fx.engine->flush();
  ASSERT_EQ(fx.net.uploadedFiles.size(), 1);
  EXPECT_TRUE(fx.net.uploadedFiles[0].endsWith(QStringLiteral("Media/clip0.bin")));
  EXPECT_EQ(fx.engine->totalUploadBytes(), manifest[0].size);
  EXPECT_EQ(fx.engine->uploadedBytes(), manifest[0].size);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 0);
  EXPECT_EQ(fx.engine->uploadFraction(), 1.0);
}

TEST(ProjectSyncEngineRun, SixUploadsStartFourThenSlideAndThrottleProgress) {
  EngineFixture fx(true, false, 6);
  fx.edit();
  fx.engine->flush();
  const auto manifest = fx.lastManifest;
  ASSERT_EQ(manifest.size(), 6);
  for (const ManifestEntry& entry : manifest)
    fx.net.prepareAnswer.missing.append(PrepareMissingDTO{entry.sha256, QUrl(QStringLiteral("https://u.example/x")), false});
  // Copied and link-less entries are neither sent nor counted.
  fx.net.prepareAnswer.missing.append(PrepareMissingDTO{manifest[0].sha256, std::nullopt, false});
  // The last value marks an entry as copied. It is skipped even though it has a link, so the eight
  // entries lead to six uploads.
  fx.net.prepareAnswer.missing.append(PrepareMissingDTO{manifest[1].sha256, QUrl(QStringLiteral("https://u.example/c")), true});
  fx.net.holdUploads = true;
  fx.edit();
  bool done = false;
  fx.engine->flush([&] { done = true; });
  std::int64_t total = 0;
  for (const ManifestEntry& entry : manifest) total += entry.size;
  // Four uploads run at once; the other two wait for a free place. The total covers all six from
  // the start, so the fraction does not fall when a later one begins.
  EXPECT_EQ(fx.net.heldUploads.size(), 4);
  EXPECT_EQ(fx.engine->totalUploadBytes(), total);
  EXPECT_EQ(fx.engine->state(), SyncState::syncing);

  // Progress: a later report of fewer bytes is ignored; any report within 0.1 s of the last applied one is dropped.
  fx.net.progress[0](500);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 500);
  fx.advance(50ms);
  // Only 50 ms after the last applied report, so it is dropped although it belongs to another
  // file: the throttle is shared by all uploads.
  fx.net.progress[1](300);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 500);
  fx.advance(60ms);
  // Now 110 ms have passed, so the throttle lets it through, but 400 is less than the 500 already
  // known for this file.
  fx.net.progress[0](400);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 500);
  // Accepted at the same instant, because the ignored report did not restart the 0.1 s. The sum is
  // now 500 + 300 = 800.
  fx.net.progress[1](300);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 800);

  // Finishing the second upload starts the fifth; its manifest size counts, whatever progress said.
  (*fx.net.heldUploads[1]).resume();
  EXPECT_EQ(fx.net.heldUploads.size(), 5);
  EXPECT_EQ(fx.engine->uploadedBytes(), manifest[1].size);
  // The finished file's 300 reported bytes leave this sum as its 1001 manifest bytes enter
  // uploadedBytes(). Leaving them in both would count them twice.
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 500);
  EXPECT_FALSE(fx.engine->inFlightAssetBytes().contains(manifest[1].sha256));
  (*fx.net.heldUploads[0]).resume();
  EXPECT_EQ(fx.net.heldUploads.size(), 6);
  // All six have started by now, so these four only finish. The run goes on to finalise when the
  // last one ends.
  for (int i = 2; i < 6; ++i) (*fx.net.heldUploads[i]).resume();
  EXPECT_TRUE(done);
  EXPECT_EQ(fx.engine->uploadedBytes(), total);
  EXPECT_EQ(fx.engine->inFlightUploadBytes(), 0);
  // One finalise from the push that learned the digests and one from this push.
  EXPECT_EQ(fx.net.finalizes, 2);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
}

// A head holding the given project's document, as a finalise of it would have left it.
HeadRevisionDTO headHolding(const Project& project, const QString& bundle) {
  HeadRevisionDTO head;
  head.revisionId = QUuid::createUuid();
  // Relative asset paths, the same encoder and the head's packed form, so the engine compares this
  // document with its own on equal terms.
  head.documentGzipBase64 =
      HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(project, bundle)));
  return head;
}

TEST(ProjectSyncEngineConflicts, WithoutAServerHeadThePushIsRetriedTwiceThenStops) {
  EngineFixture fx;
  test::LogCapture log;
  // A conflict that names no head, while the head request finds none either. The first try and two
  // recoveries use up all three failures, and the engine then gives up as diverged.
  for (int i = 0; i < 3; ++i) fx.net.finalizeFailures.append(ptr(ProjectsAPIError::headConflict(std::nullopt)));
  fx.edit();
  fx.engine->flush();
  EXPECT_EQ(fx.net.finalizes, 3);
  EXPECT_EQ(fx.engine->state(), SyncState::failed(SyncFailure::diverged()));
  bool gaveUp = false;
  for (const auto& line : log.lines()) gaveUp = gaveUp || line.text.contains(QStringLiteral("(2/2 attempts used)"));
  EXPECT_TRUE(gaveUp);

  // A fresh edit gets a fresh budget, and succeeds once the server answers.
  fx.edit();
  // The count of recoveries belongs to a run and does not carry over: the fourth finalise meets no
  // failure and lands.
  fx.engine->flush();
  EXPECT_EQ(fx.net.finalizes, 4);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
}

TEST(ProjectSyncEngineConflicts, AHeadAppearingDuringRecoveryIsNotPushedOver) {
  EngineFixture fx;
  // The conflict names no head, but one with other content is there by the time the engine asks.
  // Pushing again as the first revision would go over another device's work.
  fx.net.finalizeFailures = {ptr(ProjectsAPIError::headConflict(std::nullopt))};
  Project other = fx.project;
  other.name = QStringLiteral("Elsewhere");
  fx.net.head = headHolding(other, fx.bundle.path());
  fx.edit();
  fx.engine->flush();
  // The single finalise is the one that was refused; no second one followed.
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::failed(SyncFailure::diverged()));
}

// Sets a file's modification time, keeping its size.
void touch(const QString& path, int secondsLater) {
  struct stat info {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
  // Sets both the access and the modification time to whole seconds after the old one. utimes
  // writes the two together, so one cannot be left out.
  timeval times[2] = {{info.st_mtim.tv_sec + secondsLater, 0}, {info.st_mtim.tv_sec + secondsLater, 0}};
  ASSERT_EQ(::utimes(path.toLocal8Bit().constData(), times), 0);
}

TEST(ProjectSyncEngineRun, AChangedOrRefusedUploadSendsNoByte) {
  struct Case {
    const char* name;
    std::function<void(EngineFixture&)> change;
    QUrl link;
  };
  const QList<Case> cases = {
      {"truncated", [](EngineFixture& fx) { fx.bundle.write(QStringLiteral("Media/clip0.bin"), "short"); },
       QUrl(QStringLiteral("https://uploads.example/a"))},
      {"same-size rewrite",
       [](EngineFixture& fx) {
         // 1000 bytes again, as clip0 had, so the size gives nothing away and only the
         // modification time can show the change.
         fx.bundle.write(QStringLiteral("Media/clip0.bin"), QByteArray(1000, 'z'));
         // Two writes close together could carry the same time; seven seconds make the difference
         // certain.
         touch(fx.bundle.path(QStringLiteral("Media/clip0.bin")), 7);
       },
       QUrl(QStringLiteral("https://uploads.example/a"))},
      {"file link", [](EngineFixture&) {}, QUrl(QStringLiteral("file:///tmp/elsewhere"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fx(true);
    fx.edit();
    fx.engine->flush();
    const QString sha = fx.lastManifest[0].sha256;
    // The answer stays in force for the next prepare too, which is harmless there: after the
    // change the new manifest no longer holds this digest.
    fx.net.prepareAnswer.missing = {PrepareMissingDTO{sha, c.link, false}};
    // The change lands after the manifest was built, while the server is being asked.
    fx.net.onPrepare = [&] { c.change(fx); };
    fx.edit();
    const int preparesBefore = fx.net.prepares;
    fx.engine->flush();
    EXPECT_TRUE(fx.net.uploadedFiles.isEmpty());
    if (c.link.scheme() == QLatin1String("file")) {
      // This one belongs to the first push. A link that is not a web address is refused before a
      // byte is read from the asset, and the run backs off.
      EXPECT_EQ(fx.net.finalizes, 1);
      EXPECT_EQ(fx.engine->state(), SyncState::retrying);
    } else {
      // A fresh manifest no longer names the digest the server asked for.
      EXPECT_EQ(fx.net.prepares, preparesBefore + 2);
      EXPECT_NE(fx.lastManifest[0].sha256, sha);
    }
    fx.engine->shutDown();
  }
}

// The limit is strict: a link with exactly 30 s left is refused, one with 30.5 s is taken.
TEST(ProjectSyncEngineRun, PreparedLinksMustOutliveThirtySeconds) {
  for (const auto& [msecs, accepted] : QList<std::pair<int, bool>>{{30000, false}, {30500, true}}) {
    EngineFixture fx;
    // Counted from the fake wall clock, which the engine reads through wallNow, so the result does
    // not depend on the real time.
    fx.net.prepareAnswer.expiresAt =
        QDateTime::fromMSecsSinceEpoch(qint64(fx.scheduler.seconds() * 1000) + msecs, Qt::UTC);
    fx.edit();
    fx.engine->flush();
    EXPECT_EQ(fx.net.finalizes, accepted ? 1 : 0) << msecs;
    if (!accepted) {
      // All three come within the one flush; only after them does the engine wait on the clock.
      EXPECT_EQ(fx.net.prepares, 3) << "three attempts from a fresh manifest";
      EXPECT_EQ(fx.engine->state(), SyncState::retrying);
      fx.engine->shutDown();
    }
  }
}

TEST(ProjectSyncEngineRun, FailuresMapToStates) {
  LeaseHolder holder;
  holder.deviceId = QStringLiteral("mac-2");
  holder.deviceName = QStringLiteral("Other");
  struct Case {
    const char* name;
    std::exception_ptr error;
    SyncState state;
  };
  // A transport error is judged by what it wraps: HTTP 500 is retried, an expired session signs
  // out. Errors of an unknown type are retried as well, so an unexpected fault does not stop
  // syncing for good.
  const QList<Case> cases = {
      {"assets missing", ptr(ProjectsAPIError::assetsMissing({QStringLiteral("ab")})), SyncState::retrying},
      {"lease held", ptr(ProjectsAPIError::leaseHeld(holder)),
       SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_LEASE_HELD")))},
      {"transport", ptr(ProjectsAPIError::transport(ptr(VornError::http(500)))), SyncState::retrying},
      {"quota", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::quotaExceeded)), SyncState::overQuota},
      {"exists", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::projectAlreadyExists)),
       SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_ALREADY_EXISTS")))},
      {"not found", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::notFound)),
       SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_NOT_FOUND")))},
      {"head not found", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::headNotFound)),
       SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_HEAD_NOT_FOUND")))},
      {"manifest invalid", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::manifestInvalid)),
       SyncState::failed(SyncFailure::tooLarge())},
      {"asset request", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::assetRequestInvalid)),
       SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_ASSET_REQUEST_INVALID")))},
      {"thumbnail", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::thumbnailInvalid)),
       SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_THUMBNAIL_INVALID")))},
      {"too large", ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::payloadTooLarge)),
       SyncState::failed(SyncFailure::tooLarge())},
      {"session ended", ptr(VornError::sessionInvalidated(QStringLiteral("revoked"))), SyncState::signedOut},
      {"nobody signed in", ptr(VornError::notAuthenticated()), SyncState::signedOut},
      {"wrapped expiry", ptr(ProjectsAPIError::transport(ptr(VornError::authExpired()))), SyncState::signedOut},
      {"missing file", ptr(ProjectManifestError::fileMissing(QStringLiteral("Media/x.mov"))),
       SyncState::failed(SyncFailure::missingFile(QStringLiteral("Media/x.mov")))},
      {"other manifest failure", ptr(ProjectManifestError::invalidPath(QStringLiteral("../x"))),
       SyncState::failed(SyncFailure::local(ProjectManifestError::invalidPath(QStringLiteral("../x")).description()))},
      {"anything else", ptr(std::runtime_error("disk")), SyncState::retrying},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fx;
    fx.net.prepareFailure = c.error;
    fx.edit();
    fx.engine->flush();
    EXPECT_EQ(fx.engine->state(), c.state);
    const bool backsOff = c.state == SyncState::retrying;
    EXPECT_EQ(fx.engine->nextRetryAt().has_value(), backsOff);
    EXPECT_EQ(fx.engine->backoffAttempt(), backsOff ? 1 : 0);
    EXPECT_EQ(fx.engine->isRunning(), backsOff) << "only a back-off keeps the run waiting";
    // Whatever the failure, the edit was not pushed and has to stay marked as waiting.
    EXPECT_TRUE(fx.engine->isDirty());
    fx.engine->shutDown();
  }
}

TEST(ProjectSyncEngineRun, OfflineFailureWaitsAndRetriesAfterTheBackoff) {
  EngineFixture fx;
  fx.connectivity = NetworkConnectivityStatus::offline;
  fx.net.prepareFailure = ptr(ProjectsAPIError::transport(ptr(VornError::http(503))));
  fx.edit();
  fx.engine->flush();
  EXPECT_EQ(fx.engine->state(), SyncState::offlinePending);
  // Connectivity is still offline here. The retry runs on its time all the same, so a wrong
  // offline report cannot hold a push back.
  fx.advance(2500ms);  // attempt 1 waits 2 to 2.5 s
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  EXPECT_EQ(fx.engine->backoffAttempt(), 0);
  EXPECT_FALSE(fx.engine->nextRetryAt().has_value());
}

// The back end turns the push down (403 with its code): the push goes again after its back-off on the clock, as after
// any failure, and the refusal is told once while refusals go on; a refusal after a push that landed is told again.
TEST(ProjectSyncEngineRun, ARefusedPushBacksOffAndIsToldOnceUntilAPushLands) {
  EngineFixture fx;
  ErrorResponseBody body;
  body.error.code = QStringLiteral("PROJECT_FORBIDDEN");
  // Builds a fresh exception for each use, since the fake network gives its stored one away when
  // it throws it.
  const auto refusal = [&] { return ptr(ProjectsAPIError::transport(ptr(VornError::http(403, body)))); };
  QList<SyncFailure> told;
  QObject::connect(fx.engine.get(), &ProjectSyncEngine::pushRefused,
                   [&](const SyncFailure& refused) { told.append(refused); });
  fx.net.prepareFailure = refusal();
  fx.edit();
  fx.engine->flush();
  EXPECT_EQ(fx.engine->state(), SyncState::retrying) << "a refusal rests until it is tried again by hand";
  EXPECT_TRUE(fx.engine->nextRetryAt().has_value());
  EXPECT_EQ(told, QList<SyncFailure>{SyncFailure::server(QStringLiteral("PROJECT_FORBIDDEN"))});
  fx.net.prepareFailure = refusal();
  // The delay has a random part, so the test moves the clock by the longest possible wait.
  fx.advance(2500ms);  // attempt 1 waits 2 to 2.5 s
  EXPECT_EQ(fx.net.prepares, 2);
  EXPECT_EQ(fx.engine->state(), SyncState::retrying);
  EXPECT_EQ(fx.engine->backoffAttempt(), 2);
  EXPECT_EQ(told.size(), 1) << "the refusal was told again";
  fx.advance(5000ms);  // attempt 2 waits 3 to 5 s
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
  // The push that landed in between ended the row of refusals, so this one is told anew.
  fx.net.prepareFailure = refusal();
  fx.edit();
  fx.engine->flush();
  EXPECT_EQ(told.size(), 2);
  fx.engine->shutDown();
}

// An engine shut down while its push is out (the editor closed, the application ending) whose push then fails in a
// way it would retry ends its run there: whoever waits for the run is answered at once, and no retry waits on the
// clock for an engine that will never push again.
TEST(ProjectSyncEngineRun, AnEngineShutDownDuringAPushThatFailsEndsItsRunWithoutARetry) {
  EngineFixture fx;
  fx.net.prepareFailure = ptr(ProjectsAPIError::transport(ptr(VornError::http(503))));
  // The hook runs before the scripted failure, so the engine is already shut down when the error
  // reaches it.
  fx.net.onPrepare = [&] { fx.engine->shutDown(); };
  fx.edit();
  bool ended = false;
  fx.engine->flush([&] { ended = true; });
  fx.advance(0ms);
  EXPECT_EQ(fx.net.prepares, 1);
  EXPECT_TRUE(ended) << "the run's end waited for a retry";
  EXPECT_FALSE(fx.engine->isRunning());
  EXPECT_EQ(fx.scheduler.pendingTimers(), 0u) << "a retry left waiting on the clock";
  // Twice the longest back-off of 300 s, so a retry that had been armed would have fired by now.
  fx.advance(10min);
  EXPECT_EQ(fx.net.prepares, 1);
}

TEST(ProjectSyncEngineRun, UserActionsInEachState) {
  // Each row: how the engine is put into a state, the action, and what must hold after.
  struct Case {
    const char* name;
    std::function<void(EngineFixture&)> into;
    std::function<void(ProjectSyncEngine&)> action;
    SyncState after;
    int finalizes;
    int backoffAttempt;
  };
  // Leaves the run waiting on its first back-off. The failure is thrown once, so whatever wakes
  // the engine makes the push succeed.
  const auto backingOff = [](EngineFixture& fx) {
    fx.net.prepareFailure = ptr(std::runtime_error("network"));
    fx.edit();
    fx.engine->flush();
  };
  // A failure that is not retried: the run is over and no timer is armed, so only an action can
  // start another push.
  const auto failedState = [](EngineFixture& fx) {
    fx.net.prepareFailure = ptr(ProjectsAPIError::simple(ProjectsAPIError::Kind::notFound));
    fx.edit();
    fx.engine->flush();
  };
  const SyncState notFound = SyncState::failed(SyncFailure::server(QStringLiteral("PROJECT_NOT_FOUND")));
  // The two failed rows show the difference: resume is a user's wish and pushes again, while a
  // returning connection wakes a back-off but leaves a failed state alone.
  const QList<Case> cases = {
      {"pause while backing off", backingOff, [](ProjectSyncEngine& e) { e.pause(); }, SyncState::pausedByUser, 0, 1},
      {"pause in failed", failedState, [](ProjectSyncEngine& e) { e.pause(); }, notFound, 0, 0},
      {"pause in idle", [](EngineFixture&) {}, [](ProjectSyncEngine& e) { e.pause(); }, SyncState::idle, 0, 0},
      {"resume while backing off keeps the attempt", backingOff, [](ProjectSyncEngine& e) { e.resume(); },
       SyncState::idle, 1, 0},
      {"resume in failed pushes", failedState, [](ProjectSyncEngine& e) { e.resume(); }, SyncState::idle, 1, 0},
      {"resume in idle", [](EngineFixture&) {}, [](ProjectSyncEngine& e) { e.resume(); }, SyncState::idle, 0, 0},
      {"flush while backing off", backingOff, [](ProjectSyncEngine& e) { e.flush(); }, SyncState::idle, 1, 0},
      {"connectivity back while backing off", backingOff, [](ProjectSyncEngine& e) { e.connectivityRestored(); },
       SyncState::idle, 1, 0},
      {"connectivity back in failed", failedState, [](ProjectSyncEngine& e) { e.connectivityRestored(); }, notFound,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fx;
    c.into(fx);
    c.action(*fx.engine);
    // An action may continue its run through posted events or the scheduler, so both are drained
    // before the state is read.
    QCoreApplication::processEvents();
    fx.scheduler.settle();
    EXPECT_EQ(fx.engine->state(), c.after);
    EXPECT_EQ(fx.net.finalizes, c.finalizes);
    EXPECT_EQ(fx.engine->backoffAttempt(), c.backoffAttempt);
    fx.engine->shutDown();
  }
}

TEST(ProjectSyncEngineRules, BackoffStaysWithinItsRange) {
  struct Row {
    int attempt;
    double low;
    double high;
  };
  // The rows fit min(2^attempt, 300) seconds, give or take a quarter, held between 2 and 300.
  // Attempt 1 would be 1.5 to 2.5 and starts at 2; attempt 8 is 256, so 192 to 320, cut at 300.
  // The large attempt shows that the growth does not overflow.
  for (const Row& row : {Row{0, 2, 2}, Row{-3, 2, 2}, Row{1, 2, 2.5}, Row{2, 3, 5}, Row{8, 192, 300},
                         Row{9, 225, 300}, Row{20, 225, 300}, Row{1000, 225, 300}}) {
    // The delay is random, so one draw would prove little about its bounds.
    for (int i = 0; i < 200; ++i) {
      const double delay = ProjectSyncEngine::backoffDelay(row.attempt).count();
      ASSERT_GE(delay, row.low) << row.attempt;
      ASSERT_LE(delay, row.high) << row.attempt;
    }
  }
}

TEST(ProjectSyncEngineRules, ServerCodeIgnoresPayloads) {
  using Kind = ProjectsAPIError::Kind;
  EXPECT_EQ(ProjectSyncEngine::serverCode(ProjectsAPIError::headConflict(QUuid::createUuid())),
            QStringLiteral("PROJECT_HEAD_CONFLICT"));
  EXPECT_EQ(ProjectSyncEngine::serverCode(ProjectsAPIError::headConflict(std::nullopt)),
            QStringLiteral("PROJECT_HEAD_CONFLICT"));
  EXPECT_EQ(ProjectSyncEngine::serverCode(ProjectsAPIError::assetsMissing({})), QStringLiteral("PROJECT_ASSETS_MISSING"));
  EXPECT_EQ(ProjectSyncEngine::serverCode(ProjectsAPIError::leaseHeld({})), QStringLiteral("PROJECT_LEASE_HELD"));
  EXPECT_EQ(ProjectSyncEngine::serverCode(ProjectsAPIError::transport(ptr(std::runtime_error("x")))),
            QStringLiteral("TRANSPORT"));
  const QList<std::pair<Kind, const char*>> simple = {
      {Kind::quotaExceeded, "PROJECT_QUOTA_EXCEEDED"},   {Kind::projectAlreadyExists, "PROJECT_ALREADY_EXISTS"},
      {Kind::notFound, "PROJECT_NOT_FOUND"},             {Kind::headNotFound, "PROJECT_HEAD_NOT_FOUND"},
      {Kind::manifestInvalid, "PROJECT_MANIFEST_INVALID"}, {Kind::assetRequestInvalid, "PROJECT_ASSET_REQUEST_INVALID"},
      {Kind::thumbnailInvalid, "PROJECT_THUMBNAIL_INVALID"}, {Kind::payloadTooLarge, "PAYLOAD_TOO_LARGE"},
  };
  for (const auto& [kind, code] : simple)
    EXPECT_EQ(ProjectSyncEngine::serverCode(ProjectsAPIError::simple(kind)), QLatin1String(code));
}

TEST(ProjectSyncEngineRules, SameContentIgnoresOnlyModificationTimeAndBase) {
  Project a;
  a.id = QUuid::createUuid();
  a.revisionID = QUuid::createUuid();
  a.name = QStringLiteral("A");
  a.modifiedAt = QDateTime::fromSecsSinceEpoch(1);
  // A copy, so the two fields set below are the only differences. The server assigns the base
  // after a push; counting it would make each push look like a new edit.
  Project b = a;
  b.modifiedAt = QDateTime::fromSecsSinceEpoch(99);
  b.baseRevisionID = QUuid::createUuid();
  EXPECT_TRUE(ProjectSyncEngine::hasSameContent(a, b));
  Project renamed = a;
  renamed.name = QStringLiteral("B");
  EXPECT_FALSE(ProjectSyncEngine::hasSameContent(a, renamed));
  Project revised = a;
  // The document's own revision id does count as content, unlike the base revision.
  revised.revisionID = QUuid::createUuid();
  EXPECT_FALSE(ProjectSyncEngine::hasSameContent(a, revised));
}

TEST(ProjectSyncEngineRules, FailureSentences) {
  EXPECT_EQ(SyncFailure::missingFile(QStringLiteral("Media/a.mov")).userMessage(),
            QStringLiteral("Media/a.mov isn't in the project bundle any more, so this project can't finish uploading."));
  // The user reads the same sentence whatever the server's code was, while the comparison further
  // down still tells the codes apart.
  EXPECT_EQ(SyncFailure::server(QStringLiteral("A")).userMessage(),
            SyncFailure::server(QStringLiteral("B")).userMessage());
  EXPECT_EQ(SyncFailure::local(QStringLiteral("Disk full.")).userMessage(), QStringLiteral("Disk full."));
  EXPECT_TRUE(SyncFailure::conflictForked(QUuid::createUuid(), QStringLiteral("Harbour (conflict)"))
                  .userMessage()
                  .endsWith(QStringLiteral("saved separately as “Harbour (conflict)”.")));
  EXPECT_NE(SyncState::failed(SyncFailure::server(QStringLiteral("A"))),
            SyncState::failed(SyncFailure::server(QStringLiteral("B"))));
}

TEST(ProjectSyncEngineRules, EqualValuesNotifyNobody) {
  // An engine with no project, bundle or exchanges; it starts idle with all counters at zero,
  // which is why the first two calls change nothing.
  ProjectSyncEngine engine;
  int states = 0;
  int progress = 0;
  QObject::connect(&engine, &ProjectSyncEngine::stateChanged, [&] { ++states; });
  QObject::connect(&engine, &ProjectSyncEngine::uploadProgressChanged, [&] { ++progress; });
  engine.setState(SyncState::idle);
  engine.setUploadProgress(0, 0, 0);
  EXPECT_EQ(states + progress, 0);
  // With a total of zero there is no fraction at all, which avoids a division by zero and a
  // misleading 0 %.
  EXPECT_FALSE(engine.uploadFraction().has_value());
  engine.setState(SyncState::syncing);
  engine.setUploadProgress(10, 15, 100);
  EXPECT_EQ(states, 1);
  EXPECT_EQ(progress, 1);
  // Finished and running bytes count together: (10 + 15) / 100.
  EXPECT_DOUBLE_EQ(*engine.uploadFraction(), 0.25);
}

class CountingLease : public EditLeaseClient {
 public:
  QCoro::Task<void> releaseLease() override {
    ++releases;
    co_return;
  }
  int releases = 0;
};

TEST(ProjectSyncEngineRegistryRules, RowsFollowTheObjectsNotTheIDs) {
  ProjectSyncEngineRegistry registry;
  // Held by pointer so that the test can destroy it while the registry still has its row.
  auto first = std::make_unique<ProjectSyncEngine>();
  ProjectSyncEngine second;
  const QUuid id = QUuid::createUuid();
  registry.registerEngine(id, first.get(), [] { return QString(); });
  registry.registerEngine(id, first.get(), [] { return QString(); });
  EXPECT_EQ(registry.entryCount(), 1);
  // The same id with another engine gets a row of its own, so two engines open on one project are
  // both tracked.
  registry.registerEngine(id, &second, [] { return QString(); });
  EXPECT_EQ(registry.entryCount(), 2);

  first->setState(SyncState::syncing);
  second.setState(SyncState::retrying);
  ASSERT_EQ(registry.syncingEntries().size(), 1);
  first.reset();
  EXPECT_EQ(registry.entryCount(), 2) << "a dead row stays until the next pruning";
  // Asking for the syncing entries drops rows whose engine is gone, so the count falls to one just
  // after it.
  EXPECT_TRUE(registry.syncingEntries().isEmpty());
  EXPECT_EQ(registry.entryCount(), 1);
}

TEST(ProjectSyncEngineRegistryRules, ShutDownAllRetiresEveryEngineAndGivesLeasesBack) {
  ProjectSyncEngineRegistry registry;
  ProjectSyncEngine a;
  ProjectSyncEngine b;
  CountingLease lease;
  registry.registerEngine(QUuid::createUuid(), &a, [] { return QString(); });
  registry.registerEngine(QUuid::createUuid(), &b, [] { return QString(); });
  registry.registerLeaseClient(&lease);
  registry.shutDownAll();
  EXPECT_TRUE(a.isShutDown());
  EXPECT_TRUE(b.isShutDown());
  EXPECT_EQ(registry.entryCount(), 0);
  EXPECT_EQ(registry.leaseClientCount(), 0);
  // Giving a lease back is asynchronous, so the events are processed before the count is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(lease.releases, 1);
}

TEST(ProjectSyncEngineRegistryRules, OnlyAReturnToOnlineRestoresEngines) {
  ProjectSyncEngineRegistry registry;
  int changes = 0;
  QObject::connect(&registry, &ProjectSyncEngineRegistry::connectivityChanged, [&] { ++changes; });
  EngineFixture fx;
  fx.net.prepareFailure = ptr(std::runtime_error("network"));
  fx.edit();
  fx.engine->flush();
  ASSERT_EQ(fx.engine->state(), SyncState::retrying);
  registry.registerEngine(kProjectID, fx.engine.get(), [] { return QString(); });

  registry.setConnectivity(NetworkConnectivityStatus::online);
  QCoreApplication::processEvents();
  // The run still waits on its first back-off, though the status was set to online.
  EXPECT_EQ(fx.engine->backoffAttempt(), 1) << "the plain setter restores nothing";
  registry.updateConnectivity(NetworkConnectivityStatus::offline);
  registry.updateConnectivity(NetworkConnectivityStatus::offline);
  EXPECT_EQ(changes, 2);
  // Offline to online is the step that wakes the waiting run. The clock is not moved, so the
  // finalise below cannot come from the back-off timer.
  registry.updateConnectivity(NetworkConnectivityStatus::online);
  QCoreApplication::processEvents();
  EXPECT_EQ(fx.net.finalizes, 1);
  EXPECT_EQ(fx.engine->state(), SyncState::idle);
}

}  // namespace
}  // namespace vorn
