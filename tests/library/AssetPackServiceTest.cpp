/*
 * Runs the asset pack service against a fake back end, a fake Library and throwaway folders, and
 * checks what it leaves in settings, notices, logs, failure events and on disk. One fixture drives
 * whole installs over HTTP: a test offers an archive, builds the service with make(), starts an
 * install and lets the event loop run until the phase settles. The other fixture answers the
 * availability check from memory and covers the first-launch prompt. Signals are gathered into
 * lists, so a test can compare the whole sequence of states and not just the last one. Calling
 * make() again gives a new service over the same settings, which is how a test stands in for a
 * later launch.
 */
#include "backend/VornError.h"
#include "platform/ProcessKeeps.h"
#include "support/AssetPackFixtures.h"
#include "support/AwaitTask.h"
#include "support/FakeBackendSession.h"
#include "support/LogCapture.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace vorn::test {
namespace {

using NoticeKind = VornFoundation::Surface::FeedbackKind;
using PackPhase = AssetPackService::Phase;

const QString kLibraryLog = QStringLiteral("studio.vorn.editor.library");
const QString kArchive = QStringLiteral("pack.zip");

// The client is taken by value so that it lives in the coroutine's own frame. The body goes on
// after the call has returned, and a reference to the caller's temporary would dangle by then.
QCoro::Task<DefaultAssetPackResponse> fetchWith(APIClient client) {
  QCoro::Task<DefaultAssetPackResponse> request =
      client.get<DefaultAssetPackResponse>(QString::fromLatin1(AssetPackService::kDefaultPackPath));
  co_return co_await request;
}

// Matches only the start of a line, so the attempt number and error text that follow do not
// matter. A failed attempt logs one line even when a later attempt succeeds, whereas a failure
// event is sent once for a whole install; the tests compare this count with events to tell the two
// apart.
int installFailureLines(const LogCapture& log) {
  int count = 0;
  for (const QString& line : log.texts(kLibraryLog)) {
    if (line.startsWith(QStringLiteral("Vorn asset pack install failed"))) ++count;
  }
  return count;
}

// An exception_ptr can only be looked into by throwing it again. An error of another type gives
// nullopt, so a comparison in the test fails plainly and no stray exception escapes. The pointer
// must not be null, as rethrowing a null one is undefined.
std::optional<AssetPackError> assetPackErrorOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AssetPackError& caught) {
    return caught;
  } catch (...) {
    return std::nullopt;
  }
}

// The service over the fake back end, with the application's download, a fake Library and its own folders.
class AssetPackInstall : public ::testing::Test {
 protected:
  AssetPackFolders folders;
  FakeBackendSession remote;
  FakeLibrarySink sink;
  // Each reported event is kept with the exception behind it, so a test can check the fields that
  // were sent and the cause they were drawn from.
  std::vector<std::pair<observability::AssetPackInstallFailed, std::exception_ptr>> events;
  int breadcrumbs = 0;
  // Declared after the folders, the back end, the sink and the event list, so it is destroyed
  // before them: the service holds a pointer to the sink and callbacks that reach the others
  // through this fixture.
  std::unique_ptr<AssetPackService> service;
  // What the disk the pack unpacks to has free, as the next make() tells its service.
  std::function<std::optional<qint64>(const QString&)> freeSpace = [](const QString&) {
    // One tebibyte, far more than a test pack needs. The cast comes before the shift because a
    // 32-bit int cannot be shifted by 40.
    return std::optional<qint64>(qint64(1) << 40);
  };
  // An empty entry records that the notice was taken away, which is a change like any other;
  // noticeTexts() shows it as "-".
  QList<std::optional<AssetPackNotice>> notices;
  QList<std::optional<double>> progress;

  // The service fetches the pack's record through the session's authorised client, so the session
  // has to be signed in before a test body starts an install.
  void SetUp() override { remote.signIn(); }

  // Replaces the service but leaves notices, progress, events and sink.calls as they are, so a
  // test that loops over cases clears the ones it compares. By default the real download runs,
  // over HTTP against the fake server, and a failed attempt is followed by one more.
  AssetPackService& make(int maxAttempts = 2,
                         AssetPackService::DownloadZip download = &AssetPackService::liveDownloadZip) {
    AssetPackService::Environment environment;
    // Asks the session for a client at each fetch, so a request uses the session as it is then and
    // not as it was when the service was made.
    environment.fetchDefault = [this] { return fetchWith(remote.session.authorizedClient()); };
    environment.downloadZip = std::move(download);
    environment.defaults = folders.defaults;
    environment.library = &sink;
    environment.maxAttempts = maxAttempts;
    environment.temporaryFolder = folders.temporary;
    // The machine's own free space is not what these installs are about: a nearly full disk would refuse them.
    environment.freeSpace = freeSpace;
    environment.reportFailure = [this](const VornObservabilityEvent& event, const std::exception_ptr& error) {
      // Taking the event out by its type is a check as well: an event of another kind would throw
      // here and not be counted as an install failure.
      events.emplace_back(std::get<observability::AssetPackInstallFailed>(event), error);
    };
    environment.recordBreadcrumb = [this](const VornObservabilityBreadcrumb&) { ++breadcrumbs; };
    service = std::make_unique<AssetPackService>(std::move(environment));
    // Connected once the service exists, so the list starts with the first change and not with the
    // initial state. The handler reads the value back from the service, so what is recorded is
    // what a listener would see at the moment of the signal.
    QObject::connect(service.get(), &AssetPackService::noticeChanged, [this] { notices.append(service->notice()); });
    QObject::connect(service.get(), &AssetPackService::downloadProgressChanged,
                     [this] { progress.append(service->downloadProgress()); });
    return *service;
  }

  // Stores the archive and offers a record whose size and digest are those of the same bytes, so
  // an unchanged offer installs. The record is returned so that a test can falsify one field and
  // offer it again.
  QJsonObject offer(const QByteArray& zip) {
    remote.backend.putAssetPackArchive(kArchive, zip);
    const QJsonObject record = FakeBackend::assetPackRecord(remote.backend.assetPackArchiveURL(kArchive), zip);
    remote.backend.setDefaultAssetPack(record);
    return record;
  }

  // Starts an install and waits for it to leave the busy phases.
  void installAndWait(bool force = false) {
    service->startDownload(force);
    // The phase changes before startDownload() returns. Without this check a refused start would
    // pass for a finished install, because an idle service already meets the condition waited for
    // below.
    ASSERT_EQ(service->phase(), PackPhase::downloading);
    // The fake server and the service both work through the event loop, so the wait has to keep it
    // running. Idle and failed are the two phases an install comes to rest in; which of them it
    // reached is for the calling test to check.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return service->phase() == PackPhase::idle || service->phase() == PackPhase::failed; }, 10000));
  }

  QStringList noticeTexts() const {
    QStringList texts;
    for (const std::optional<AssetPackNotice>& notice : notices)
      texts.append(notice ? notice->message : QStringLiteral("-"));
    return texts;
  }

  // Counts by the start of the path. "/asset-packs/" therefore counts archive downloads alone and
  // does not match "/v1/asset-packs/default", which is the request for the record.
  int requestsTo(const QString& path) const {
    int count = 0;
    for (const FakeHttpServer::Request& request : remote.backend.requests()) {
      if (request.path.startsWith(path)) ++count;
    }
    return count;
  }
};

TEST_F(AssetPackInstall, AFullInstallHandsThePresetsToTheLibraryAndRecordsIt) {
  offer(starterZip(7));
  make();
  LogCapture log;
  installAndWait();

  EXPECT_EQ(service->phase(), PackPhase::idle);
  // The whole list is compared, so an extra, missing or misplaced notice fails too. The first text
  // has a general name because this service has fetched no record when the download starts; the
  // later ones use the pack's own name.
  EXPECT_EQ(noticeTexts(), (QStringList{QStringLiteral("Downloading Vorn starter pack\u2026"),
                                        QStringLiteral("Adding Vorn Starter Sounds to your Library\u2026"),
                                        QStringLiteral("Vorn Starter Sounds added to your Library.")}));
  EXPECT_EQ(service->notice()->kind, NoticeKind::success);
  ASSERT_EQ(sink.calls.size(), 1);
  // This refers into sink.calls, which grows during the second install below, so it must not be
  // read after that. The ids set is a copy and is what the last check uses.
  const QList<LibraryItem>& items = sink.calls[0].items;
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].name, QStringLiteral("Whoosh"));
  EXPECT_TRUE(sink.calls[0].replacing.isEmpty());
  EXPECT_EQ(folders.mediaFiles().size(), 3);

  // The manifest's version, not the record's 1.
  EXPECT_EQ(folders.defaults->value(QStringLiteral("VornAssetPackInstalledVersion")).toLongLong(), 7);
  EXPECT_TRUE(folders.defaults->value(QStringLiteral("VornAssetPackPromptSeen")).toBool());
  QSet<QUuid> ids;
  for (const LibraryItem& item : items) ids.insert(item.id);
  EXPECT_EQ(service->installedAssetIDs(), ids);
  // QUuid writes its text in lower case, so upper case in the settings has to be produced on
  // purpose; comparing parsed ids alone, as above, would not notice a change in the written form.
  for (const QString& text : folders.defaults->value(QStringLiteral("VornAssetPackInstalledAssetIDs")).toStringList()) {
    EXPECT_EQ(text, text.toUpper());
  }

  EXPECT_TRUE(folders.temporaryEntries().isEmpty()) << folders.temporaryEntries().join(QLatin1Char(' ')).toStdString();
  ASSERT_FALSE(progress.isEmpty());
  // Looks for the full fraction anywhere in the list and not at its end, because progress goes
  // back to nothing once the download is over.
  EXPECT_TRUE(progress.contains(std::optional<double>(1.0)));
  EXPECT_EQ(service->downloadProgress(), std::nullopt);
  EXPECT_EQ(service->activePackID(), QStringLiteral("pack_starter"));
  EXPECT_EQ(service->activePackVersion(), QStringLiteral("1"));
  EXPECT_EQ(breadcrumbs, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(installFailureLines(log), 0);

  // A second, forced install replaces the first one's presets.
  installAndWait(true);
  ASSERT_EQ(sink.calls.size(), 2);
  EXPECT_EQ(sink.calls[1].replacing, ids);
}

// The digest is compared letter by letter, case included. The record here names the right digest
// in upper case, the computed one is in lower case, and so an intact archive is refused. The
// refusal counts as a failed attempt and is retried like other failures.
TEST_F(AssetPackInstall, ADigestInUpperCaseFailsBothAttemptsWithOneEvent) {
  QJsonObject record = offer(starterZip());
  QJsonObject zip = record.value(QStringLiteral("zip")).toObject();
  const QString lower = zip.value(QStringLiteral("sha256")).toString();
  zip.insert(QStringLiteral("sha256"), lower.toUpper());
  record.insert(QStringLiteral("zip"), zip);
  remote.backend.setDefaultAssetPack(record);
  make();
  LogCapture log;
  installAndWait();

  EXPECT_EQ(service->phase(), PackPhase::failed);
  EXPECT_EQ(noticeTexts(),
            (QStringList{QStringLiteral("Downloading Vorn starter pack\u2026"),
                         QStringLiteral("Retrying Vorn Starter Sounds download\u2026"),
                         QStringLiteral("Couldn't add Vorn Starter Sounds. Try again from the Library.")}));
  EXPECT_EQ(service->notice()->kind, NoticeKind::error);
  const QStringList lines = log.texts(kLibraryLog);
  // Two attempts give two log lines, numbered 1/2 and 2/2, but the single event is sent only after
  // the last one and carries the number of attempts made.
  EXPECT_EQ(installFailureLines(log), 2);
  EXPECT_TRUE(lines.filter(QStringLiteral("(attempt 1/2)")).size() == 1);
  EXPECT_TRUE(lines.filter(QStringLiteral("(attempt 2/2)")).size() == 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first.hashMismatch, true);
  EXPECT_EQ(events[0].first.attempts, 2);
  EXPECT_EQ(events[0].first.packID, QStringLiteral("pack_starter"));
  EXPECT_EQ(events[0].first.packVersion, QStringLiteral("1"));
  EXPECT_EQ(events[0].first.failureStage, std::nullopt);
  // The error holds the announced digest first and the computed one second. Here they differ in
  // nothing but case.
  EXPECT_EQ(assetPackErrorOf(events[0].second), AssetPackError::sha256Mismatch(lower.toUpper(), lower));
  EXPECT_TRUE(sink.calls.isEmpty());
  EXPECT_TRUE(folders.temporaryEntries().isEmpty());
  // A failed install records neither a version nor that the prompt was seen, so the pack can still
  // be offered later.
  EXPECT_FALSE(folders.defaults->contains(QStringLiteral("VornAssetPackInstalledVersion")));
  EXPECT_FALSE(folders.defaults->contains(QStringLiteral("VornAssetPackPromptSeen")));

  // Retry from the failure starts a new operation.
  remote.backend.setDefaultAssetPack(offer(starterZip()));
  installAndWait(true);
  EXPECT_EQ(service->phase(), PackPhase::idle);
  EXPECT_EQ(sink.calls.size(), 1);
}

TEST_F(AssetPackInstall, AServerErrorOnTheFirstDownloadIsRetriedQuietly) {
  offer(starterZip());
  // The scripted answer serves one request. The second attempt falls through to the archive that
  // offer() stored and succeeds.
  remote.backend.script("GET", QStringLiteral("/asset-packs/{file}"),
                        FakeHttpServer::Response{500, "text/plain", "no"});
  make();
  LogCapture log;
  installAndWait();

  EXPECT_EQ(service->phase(), PackPhase::idle);
  // The failed attempt is still logged, but since the install succeeds in the end no event is sent
  // and the user sees just the retry notice between the usual ones.
  EXPECT_EQ(installFailureLines(log), 1);
  EXPECT_EQ(log.texts(kLibraryLog).filter(QStringLiteral("(attempt 1/2)")).size(), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(noticeTexts(), (QStringList{QStringLiteral("Downloading Vorn starter pack\u2026"),
                                        QStringLiteral("Retrying Vorn Starter Sounds download\u2026"),
                                        QStringLiteral("Adding Vorn Starter Sounds to your Library\u2026"),
                                        QStringLiteral("Vorn Starter Sounds added to your Library.")}));
  EXPECT_EQ(sink.calls.size(), 1);
  EXPECT_TRUE(folders.temporaryEntries().isEmpty());
}

// Having no pack to offer is an answer and not a failure. Although two attempts are allowed, the
// install asks once, then goes idle without a retry, a log line, an event or a lasting notice.
TEST_F(AssetPackInstall, NoPackOfferedEndsQuietlyAndForgetsTheOfferedPack) {
  offer(starterZip());
  make();
  // The outer value says that the check ended without an exception, the inner one that it found a
  // pack. The check has to come first: without a remembered pack, the later test for an empty one
  // would prove nothing.
  ASSERT_TRUE(awaitTask(service->checkAvailability()).value.value());
  ASSERT_TRUE(service->availablePack());
  remote.backend.setDefaultAssetPack(std::nullopt);
  LogCapture log;
  installAndWait();

  EXPECT_EQ(service->phase(), PackPhase::idle);
  EXPECT_EQ(service->notice(), std::nullopt);
  EXPECT_EQ(service->availablePack(), std::nullopt);
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/asset-packs/default")), 2);  // the check and one attempt
  EXPECT_EQ(requestsTo(QStringLiteral("/asset-packs/")), 0);
  EXPECT_EQ(installFailureLines(log), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(AssetPackInstall, ACurrentInstallIsLeftAloneUnlessForced) {
  offer(starterZip());
  // Equal to the version in the offered record, so the pack counts as current.
  folders.defaults->setValue(QStringLiteral("VornAssetPackInstalledVersion"), 1);
  make();
  // The unforced install still goes through the downloading phase and fetches the record, since
  // only the record tells which version is offered. It then stops without a notice, but remembers
  // the pack.
  installAndWait(false);
  EXPECT_EQ(service->notice(), std::nullopt);
  EXPECT_TRUE(service->availablePack());
  EXPECT_TRUE(sink.calls.isEmpty());
  installAndWait(true);
  EXPECT_EQ(sink.calls.size(), 1);
}

TEST_F(AssetPackInstall, CancellingTheDownloadEndsQuietlyWithoutFiles) {
  offer(starterZip());
  // The server accepts the request for the archive and holds it unanswered, which keeps the
  // install in the middle of its download for as long as the test needs.
  remote.backend.script("GET", QStringLiteral("/asset-packs/{file}"), FakeHttpServer::Response::stalled());
  make();
  service->cancelDownload();  // idle: nothing
  EXPECT_TRUE(notices.isEmpty());
  LogCapture log;
  service->startDownload(false);
  // Waiting until the server holds the request makes sure the cancel below meets the download
  // itself and not the earlier fetch of the record, when the pack's name is not known yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return remote.backend.stalledCount() == 1; }, test::kHangMilliseconds));
  // Even a forced start does not replace or queue behind the running one. The single request for
  // the record, counted at the end, shows that it did nothing.
  service->startDownload(true);  // refused while one runs
  service->cancelDownload();
  EXPECT_EQ(service->notice()->message, QStringLiteral("Cancelling Vorn Starter Sounds\u2026"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return service->phase() == PackPhase::idle; }, test::kHangMilliseconds));
  EXPECT_EQ(service->notice(), std::nullopt);
  EXPECT_TRUE(folders.temporaryEntries().isEmpty());
  // A cancelled download is no failure: it leaves no log line and no event, and its notice is
  // cleared where a failure would put an error in its place.
  EXPECT_EQ(log.texts(kLibraryLog).size(), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/asset-packs/default")), 1);
  remote.backend.answerStalled(FakeHttpServer::Response{500, "text/plain", "late"});
}

TEST_F(AssetPackInstall, CancellingWhileAddingChangesNothingAndTheInstallCompletes) {
  offer(starterZip());
  // The fake Library keeps the hand-over open until finish() is called on it, so the importing
  // phase lasts long enough to try a cancel.
  sink.holdNext = true;
  make();
  service->startDownload(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sink.held != nullptr; }, test::kHangMilliseconds));
  EXPECT_EQ(service->phase(), PackPhase::importing);
  // A copy taken before the cancel. Comparing the whole notice afterwards shows that not even a
  // "Cancelling" text appeared, as it does during a download.
  const std::optional<AssetPackNotice> adding = service->notice();
  service->cancelDownload();
  EXPECT_EQ(service->notice(), adding);
  sink.held->finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service->phase() == PackPhase::idle; }, test::kHangMilliseconds));
  EXPECT_EQ(service->notice()->kind, NoticeKind::success);
  EXPECT_EQ(folders.defaults->value(QStringLiteral("VornAssetPackInstalledVersion")).toLongLong(), 7);
}

TEST_F(AssetPackInstall, BrokenArchivesFailWithTheirErrorAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    QByteArray zip;
    AssetPackError::Kind error;
  };
  // Each archive breaks one rule. An entry that would unpack outside the folder fails the
  // extraction, while a manifest path pointing outside only makes that asset unusable, so with no
  // other asset the error is noSupportedAssets. The long manifest is valid JSON behind
  // kMaxManifestBytes spaces; leading spaces are allowed in JSON, so only its length can be the
  // reason for the refusal.
  const QList<Case> cases{
      {"no manifest", makeZip({{QStringLiteral("a.wav"), "WAVE"}}), AssetPackError::Kind::manifestMissing},
      {"entry leaving the folder",
       makeZip({{QStringLiteral("manifest.json"), manifestJSON({})}, {QStringLiteral("../evil"), "EVIL"}}),
       AssetPackError::Kind::extractionFailed},
      {"manifest path leaving the folder",
       makeZip({{QStringLiteral("manifest.json"),
                 manifestJSON({manifestAsset(QStringLiteral("sfx"), QStringLiteral("../../defaults.ini"))})}}),
       AssetPackError::Kind::noSupportedAssets},
      {"a manifest longer than any pack's",
       makeZip({{QStringLiteral("manifest.json"),
                 QByteArray(AssetPackService::kMaxManifestBytes, ' ') + manifestJSON({})}}),
       AssetPackError::Kind::extractionFailed},
      {"only images",
       makeZip({{QStringLiteral("manifest.json"),
                 manifestJSON({manifestAsset(QStringLiteral("image"), QStringLiteral("a.png"))})},
                {QStringLiteral("a.png"), "PNG"}}),
       AssetPackError::Kind::noSupportedAssets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // make() keeps what earlier cases recorded, so these are emptied for each case. sink.calls is
    // left alone because it has to stay empty through all the cases.
    events.clear();
    notices.clear();
    offer(c.zip);
    make(1);
    installAndWait();
    EXPECT_EQ(service->phase(), PackPhase::failed);
    // One attempt: no retry notice.
    EXPECT_EQ(noticeTexts().filter(QStringLiteral("Retrying")).size(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first.attempts, 1);
    EXPECT_EQ(events[0].first.hashMismatch, false);
    const std::optional<AssetPackError> error = assetPackErrorOf(events[0].second);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), c.error);
    EXPECT_TRUE(folders.temporaryEntries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folders.root.path(QStringLiteral("evil"))));
    EXPECT_TRUE(folders.mediaFiles().isEmpty());
    EXPECT_TRUE(sink.calls.isEmpty());
  }
}

// A disk without room for the pack refuses it for that reason, not as an archive too large for "0 bytes"; a disk
// whose free space cannot be told sets no bound of its own.
TEST_F(AssetPackInstall, ADiskWithoutRoomForThePackRefusesItForWantOfSpace) {
  struct Case {
    const char* name;
    std::optional<qint64> free;
    bool installs;
  };
  // The third case leaves ten bytes beyond the reserve, too few for the pack. In the fourth, free
  // space less the reserve is below zero, which must count as no room and not as an unknown or
  // unlimited amount.
  const QList<Case> cases{
      {"room to spare", qint64(1) << 40, true},
      {"free space unknown", std::nullopt, true},
      {"only the kept room free", AssetPackService::kFreeSpaceReserve + 10, false},
      {"less than the kept room free", AssetPackService::kFreeSpaceReserve / 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    sink.calls.clear();
    offer(starterZip(7));
    // The cases that install leave their media in the folder, so a refused one is compared with
    // what was there before it and not with an empty folder.
    const auto mediaBefore = folders.mediaFiles();
    // make() copies this function into the service's environment, so it has to be set first.
    freeSpace = [free = c.free](const QString&) { return free; };
    make(1);
    // Forced, because the first case records version 7 as installed and the later ones would
    // otherwise be left alone before any space is looked at.
    installAndWait(true);
    if (c.installs) {
      EXPECT_EQ(service->phase(), PackPhase::idle);
      EXPECT_TRUE(events.empty());
      continue;
    }
    EXPECT_EQ(service->phase(), PackPhase::failed);
    ASSERT_EQ(events.size(), 1u);
    const std::optional<AssetPackError> error = assetPackErrorOf(events[0].second);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AssetPackError::Kind::extractionFailed);
    const QString what = QString::fromStdString(error->what());
    // Other broken archives share the kind extractionFailed, so the text is what shows that space
    // was the reason.
    EXPECT_TRUE(what.contains(QStringLiteral("the disk has too little free space to unpack the archive")))
        << what.toStdString();
    EXPECT_TRUE(folders.temporaryEntries().isEmpty());
    EXPECT_EQ(folders.mediaFiles(), mediaBefore) << "the refused pack left media behind";
  }
}

// The download used to run to whatever length the storage sent, whatever size the record announced.
TEST_F(AssetPackInstall, ADownloadFarLongerThanTheAnnouncedSizeFailsWithThePacksNotice) {
  // Noise does not compress: the archive is as long as the file in it.
  QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
  // The fixed seed gives the same bytes on each run. The buffer is 3,145,728 bytes long, which
  // divides by four into 786,432 whole words, so the fill leaves no byte of it uninitialised.
  QRandomGenerator random(157);
  random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
  const QByteArray zip = makeZip({{QStringLiteral("manifest.json"), manifestJSON({})},
                                  {QStringLiteral("noise.wav"), noise}});
  QJsonObject record = offer(zip);
  QJsonObject announced = record.value(QStringLiteral("zip")).toObject();
  // Only the announced size is false; the digest still matches the archive. The download has to
  // fail for running on past 1000 bytes, not for what it contains.
  announced.insert(QStringLiteral("sizeBytes"), 1000);
  record.insert(QStringLiteral("zip"), announced);
  remote.backend.setDefaultAssetPack(record);
  // Guards the premise: if the noise did compress, the archive might be short enough to pass and
  // the test would no longer try what it is meant to.
  ASSERT_GT(zip.size(), 3 * 1024 * 1024);
  make(1);
  installAndWait();
  EXPECT_EQ(service->phase(), PackPhase::failed);
  ASSERT_TRUE(service->notice());
  EXPECT_EQ(service->notice()->message, QStringLiteral("Couldn't add Vorn Starter Sounds. Try again from the Library."));
  ASSERT_EQ(events.size(), 1u);
  // The failure is a VornError of kind network and not an AssetPackError: the transfer is stopped,
  // so neither the digest check nor the unpacking is reached.
  try {
    std::rethrow_exception(events[0].second);
  } catch (const VornError& error) {
    EXPECT_EQ(error.kind(), VornError::Kind::network);
  } catch (...) {
    ADD_FAILURE() << "not a network failure";
  }
  EXPECT_TRUE(folders.temporaryEntries().isEmpty());
  EXPECT_TRUE(sink.calls.isEmpty());
}

// A failed hand-over used to leave the attempt's copies in the Library's media folder for good.
TEST_F(AssetPackInstall, AFailedAttemptRemovesTheMediaItCopiedThatNothingRefersTo) {
  const QJsonObject kept = manifestAsset(QStringLiteral("sfx"), QStringLiteral("kept.wav"));
  const QJsonObject referred = manifestAsset(QStringLiteral("sfx"), QStringLiteral("referred.wav"));
  const QJsonObject fresh = manifestAsset(QStringLiteral("sfx"), QStringLiteral("fresh.wav"));
  offer(makeZip({{QStringLiteral("manifest.json"), manifestJSON({kept, referred, fresh})},
                 {QStringLiteral("kept.wav"), "A"},
                 {QStringLiteral("referred.wav"), "B"},
                 {QStringLiteral("fresh.wav"), "C"}}));
  const auto idOf = [](const QJsonObject& asset) { return asset.value(QStringLiteral("id")).toString(); };
  // The previous install put `kept` into the Library; the Library refers to `referred`'s file by another way.
  folders.defaults->setValue(QStringLiteral("VornAssetPackInstalledAssetIDs"),
                             QStringList{idOf(kept), QStringLiteral("junk")});
  // The address is built the way the service names its copies, the asset's id followed by the
  // file's extension; with any other name the sink would not recognise the file as referred to.
  sink.referred.insert(
      QUrl::fromLocalFile(QDir(folders.mediaFolder()).filePath(idOf(referred) + QStringLiteral(".wav"))));
  sink.failWith = QStringLiteral("The disk is full");
  make(1);
  installAndWait(true);

  EXPECT_EQ(service->phase(), PackPhase::failed);
  ASSERT_EQ(sink.calls.size(), 1);
  EXPECT_EQ(sink.calls[0].replacing, QSet<QUuid>{QUuid::fromString(idOf(kept))});  // "junk" dropped
  QStringList expected{idOf(kept) + QStringLiteral(".wav"), idOf(referred) + QStringLiteral(".wav")};
  // The ids decide the file names, so their order is not known beforehand and the expected list is
  // sorted before it is compared.
  expected.sort();
  EXPECT_EQ(folders.mediaFiles(), expected);
  EXPECT_FALSE(folders.defaults->contains(QStringLiteral("VornAssetPackInstalledVersion")));
}

// Reports a scripted series of fractions from each download, reading what the service shows after each one.
struct ScriptedDownloads {
  // Filled in after make(), because the download function is handed over before the service
  // exists, and before the install starts, because each report reads the service.
  AssetPackService* service = nullptr;
  // Kept from the first attempt so that the second can send a report through it, like a transfer
  // that speaks up after it was given up.
  AssetPackService::DownloadProgress firstAttempt;
  QList<std::optional<double>> shown;
  int calls = 0;
};

QCoro::Task<QString> scriptedDownload(std::shared_ptr<ScriptedDownloads> state,
                                      AssetPackService::DownloadProgress progress) {
  // Reads the service straight after the report, so the shown list has one entry per report even
  // when the value did not change.
  const auto report = [&](const AssetPackService::DownloadProgress& to, double value) {
    to(value);
    state->shown.append(state->service->downloadProgress());
  };
  if (++state->calls == 1) {
    state->firstAttempt = progress;
    // 0.3 is shown; 0.305 is less than a hundredth further on, so 0.3 stays; 0.32 is shown; 1.2 is
    // held to 1.0; and the value that is not a number changes nothing.
    for (double value : {0.3, 0.305, 0.32, 1.2, std::numeric_limits<double>::quiet_NaN()}) report(progress, value);
  } else {
    report(state->firstAttempt, 0.9);
    // At the start -0.5 is held to 0.0 and shown. After 0.5 the same report would move the
    // progress backwards, so 0.5 stays.
    for (double value : {-0.5, 0.5, -0.5}) report(progress, value);
  }
  // Both attempts end in this failure, so nothing goes on to unpacking and the shown values come
  // from the reports alone. The unreachable co_return after it is what makes the function a
  // coroutine: without it the exception would leave the call itself and not the awaited task.
  throw std::runtime_error("offline");
  co_return QString();
}

TEST_F(AssetPackInstall, ProgressMovesInHundredthsWithinOneAttempt) {
  offer(starterZip());
  auto state = std::make_shared<ScriptedDownloads>();
  make(2, [state](QUrl, AssetPackService::DownloadProgress progress, CancellationToken, QString, qint64) {
    return scriptedDownload(state, std::move(progress));
  });
  state->service = service.get();
  installAndWait();
  using P = std::optional<double>;
  EXPECT_EQ(state->shown, (QList<P>{0.3, 0.3, 0.32, 1.0, 1.0,        // first attempt; 0.305 and NaN dropped
                                    std::nullopt, 0.0, 0.5, 0.5}));  // the first attempt's report dropped
  EXPECT_EQ(service->downloadProgress(), std::nullopt);
}

TEST_F(AssetPackInstall, TheDownloadPassesOnlySuccessStatuses) {
  // 199 and 300 lie just outside the accepted range, 200 and 299 are its two ends.
  for (int status : {199, 300, 404, 200, 299}) {
    SCOPED_TRACE(status);
    remote.backend.route("GET", QStringLiteral("/status-%1.zip").arg(status),
                         FakeHttpServer::Response{status, "application/zip", "ZIPBYTES"});
    QList<double> fractions;
    // Calls the download directly, without a service, so the checks below concern the file and the
    // error it hands back itself.
    const Awaited<QString> downloaded = awaitTask(AssetPackService::liveDownloadZip(
        remote.backend.url(QStringLiteral("/status-%1.zip").arg(status)),
        [&fractions](double fraction) { fractions.append(fraction); }, {}, folders.temporary));
    ASSERT_TRUE(downloaded.finished);
    if (status >= 200 && status <= 299) {
      ASSERT_TRUE(downloaded.succeeded());
      // Named by this process, so that a launch after it was killed takes what it left.
      EXPECT_TRUE(QFileInfo(*downloaded.value)
                      .fileName()
                      .startsWith(QStringLiteral("vorn-pack-dl-%1-").arg(QCoreApplication::applicationPid())))
          << downloaded.value->toStdString();
      EXPECT_TRUE(downloaded.value->endsWith(QStringLiteral(".zip")));
      QFile file(*downloaded.value);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), QByteArray("ZIPBYTES"));
      ASSERT_FALSE(fractions.isEmpty());
      EXPECT_EQ(fractions.last(), 1.0);
      // A finished download belongs to whoever asked for it, so the test removes it. A refused one
      // has to leave no file behind on its own, which the check below holds for both kinds of
      // status.
      QFile::remove(*downloaded.value);
    } else {
      EXPECT_EQ(downloaded.errorAs<AssetPackError>(), AssetPackError::downloadFailed(status));
    }
    EXPECT_TRUE(folders.temporaryEntries().isEmpty());
  }
}

TEST(AssetPackOffer, AUsablePackHasAVersionASizeADigestAndAWebAddress) {
  struct Case {
    const char* name;
    std::function<void(DefaultAssetPackResponse&)> change;
    bool usable;
  };
  // Each case spoils one field of a complete record, so the answer depends on that field alone. A
  // digest of blanks counts as missing, the scheme may be in either case, and an address needs a
  // host besides http or https.
  const QList<Case> cases{
      {"complete", [](DefaultAssetPackResponse&) {}, true},
      {"version 0", [](DefaultAssetPackResponse& p) { p.version = 0; }, false},
      {"size 0", [](DefaultAssetPackResponse& p) { p.zip.sizeBytes = 0; }, false},
      {"digest of spaces", [](DefaultAssetPackResponse& p) { p.zip.sha256 = QStringLiteral(" \n\t "); }, false},
      {"ftp", [](DefaultAssetPackResponse& p) { p.zip.downloadUrl = QStringLiteral("ftp://cdn.example.com/p.zip"); },
       false},
      {"no host", [](DefaultAssetPackResponse& p) { p.zip.downloadUrl = QStringLiteral("https:///p.zip"); }, false},
      {"not a URL", [](DefaultAssetPackResponse& p) { p.zip.downloadUrl = QStringLiteral("pack.zip"); }, false},
      {"HTTPS",
       [](DefaultAssetPackResponse& p) { p.zip.downloadUrl = QStringLiteral("HTTPS://cdn.example.com/p.zip"); }, true},
      {"http", [](DefaultAssetPackResponse& p) { p.zip.downloadUrl = QStringLiteral("http://cdn.example.com/p.zip"); },
       true},
  };
  for (const Case& c : cases) {
    DefaultAssetPackResponse pack = decodeJson<DefaultAssetPackResponse>(
        QJsonValue(FakeBackend::assetPackRecord(QUrl(QStringLiteral("https://cdn.example.com/p.zip")), "zip")));
    c.change(pack);
    EXPECT_EQ(AssetPackService::isUsable(pack), c.usable) << c.name;
  }
}

// The prompt's decisions over a back end that answers from memory, counting its requests.
class AssetPackPrompt : public ::testing::Test {
 protected:
  AssetPackFolders folders;
  FakeLibrarySink sink;
  // Read at each request, so a test can change it without making a new service. Empty means that
  // no pack is offered, which is answered with a 404.
  std::optional<DefaultAssetPackResponse> answer;
  int requests = 0;
  std::unique_ptr<AssetPackService> service;

  // Takes precedence over answer: the request then fails as a network error, which unlike the 404
  // says nothing about whether there is a pack.
  bool timesOut = false;

  // The values are passed in and not read from the fixture, so the coroutine depends on nothing
  // outside its frame. Being a coroutine, it delivers its exceptions to whoever awaits the task
  // and not to the caller that creates it.
  static QCoro::Task<DefaultAssetPackResponse> answerWith(std::optional<DefaultAssetPackResponse> pack, bool timesOut) {
    if (timesOut) throw VornError::network(std::make_exception_ptr(std::runtime_error("timed out")));
    if (!pack) throw VornError::http(404);
    co_return *pack;
  }

  AssetPackService& make() {
    AssetPackService::Environment environment;
    environment.fetchDefault = [this] {
      ++requests;
      return answerWith(answer, timesOut);
    };
    environment.downloadZip = &AssetPackService::liveDownloadZip;
    environment.defaults = folders.defaults;
    environment.library = &sink;
    environment.temporaryFolder = folders.temporary;
    service = std::make_unique<AssetPackService>(std::move(environment));
    return *service;
  }

  // Starts from a decoded record, so the other fields are filled in as the back end would, and
  // then sets what the prompt's message depends on. The default size reads as 1.5 MB.
  static DefaultAssetPackResponse pack(qint64 version, QString description = QStringLiteral("Curated sounds."),
                                       qint64 size = 1'500'000) {
    DefaultAssetPackResponse pack = decodeJson<DefaultAssetPackResponse>(QJsonValue(
        FakeBackend::assetPackRecord(QUrl(QStringLiteral("https://cdn.example.com/p.zip")), "zip", version)));
    pack.description = std::move(description);
    pack.zip.sizeBytes = size;
    return pack;
  }
};

TEST_F(AssetPackPrompt, ShowsOnlyToASignedInUserWhoHasNotSeenItAndLacksThePack) {
  struct Case {
    const char* name;
    bool signedIn;
    bool seen;
    qint64 installed;
    std::optional<qint64> offered;
    bool cancelled;
    bool shows;
    int requests;
  };
  // The last column tells how far a decision got: signed out or already seen is settled without
  // asking the back end, while the other cases need one request. An installed version of 0 stands
  // for no setting at all.
  const QList<Case> cases{
      {"signed out", false, false, 0, 1, false, false, 0},
      {"already seen", true, true, 0, 1, false, false, 0},
      {"never installed", true, false, 0, 1, false, true, 1},
      {"installed 3, offered 3", true, false, 3, 3, false, false, 1},
      {"installed 3, offered 4", true, false, 3, 4, false, true, 1},
      {"none offered", true, false, 0, std::nullopt, false, false, 1},
      {"waiting task cancelled", true, false, 0, 1, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folders.defaults->clear();
    folders.defaults->setValue(QStringLiteral("VornAssetPackPromptSeen"), c.seen);
    if (c.installed) folders.defaults->setValue(QStringLiteral("VornAssetPackInstalledVersion"), c.installed);
    answer = c.offered ? std::optional(pack(*c.offered)) : std::nullopt;
    requests = 0;
    make();
    // Starts each case with the prompt showing, so a result of false has to come from the refresh
    // and cannot be the untouched initial value.
    service->setShouldShowFirstLaunchPrompt(true);
    CancellationToken cancel;
    // Cancelled before the refresh begins. The refresh still ends normally and not with an
    // exception, but it does not show the prompt.
    if (c.cancelled) cancel.cancel();
    ASSERT_TRUE(awaitTask(service->refreshFirstLaunchPrompt(c.signedIn, cancel)).succeeded());
    EXPECT_EQ(service->shouldShowFirstLaunchPrompt(), c.shows);
    EXPECT_EQ(requests, c.requests);
    if (c.shows) {
      EXPECT_EQ(service->packName(), QStringLiteral("Vorn Starter Sounds"));
    }
    // The shared check still ran to its end for a cancelled waiter.
    if (c.cancelled) {
      EXPECT_TRUE(service->availablePack());
    }
  }
}

TEST_F(AssetPackPrompt, DismissingHidesThePromptForGood) {
  answer = pack(1);
  make();
  ASSERT_TRUE(awaitTask(service->refreshFirstLaunchPrompt(true)).succeeded());
  ASSERT_TRUE(service->shouldShowFirstLaunchPrompt());
  service->dismissFirstLaunchPrompt();
  EXPECT_FALSE(service->shouldShowFirstLaunchPrompt());
  EXPECT_TRUE(folders.defaults->value(QStringLiteral("VornAssetPackPromptSeen")).toBool());
  answer = pack(9);
  // A new service over the same settings, like the next launch. Even a much newer pack does not
  // bring the prompt back, since the seen flag is kept without regard to a version.
  make();
  ASSERT_TRUE(awaitTask(service->refreshFirstLaunchPrompt(true)).succeeded());
  EXPECT_FALSE(service->shouldShowFirstLaunchPrompt());
}

TEST_F(AssetPackPrompt, TheMessageNamesTheDescriptionAndTheDecimalSize) {
  make();
  // With no check made yet there is no pack, so the general text stands without a size.
  EXPECT_EQ(service->firstLaunchPromptMessage(),
            QStringLiteral("Add a complimentary collection of curated media to your Library."));
  struct Case {
    QString description;
    QString message;
  };
  // An empty description gives way to the general text. One that has words is used as it is,
  // spaces included, so its last space and the one before "Download size" appear together.
  // 1,500,000 bytes are 1.5 MB in steps of a thousand; in steps of 1024 it would say 1.4.
  const QList<Case> cases{
      {QString(),
       QStringLiteral("Add a complimentary collection of curated media to your Library. Download size: 1.5 MB.")},
      {QStringLiteral(" Curated sounds. "), QStringLiteral(" Curated sounds.  Download size: 1.5 MB.")},
  };
  for (const Case& c : cases) {
    answer = pack(1, c.description);
    ASSERT_TRUE(awaitTask(service->checkAvailability()).succeeded());
    EXPECT_EQ(service->firstLaunchPromptMessage(), c.message);
  }
}

TEST_F(AssetPackPrompt, AFailedCheckKeepsTheEarlierPackAndLogs) {
  answer = pack(1);
  make();
  ASSERT_TRUE(awaitTask(service->checkAvailability()).value.value());
  timesOut = true;
  LogCapture log;
  const Awaited<std::optional<DefaultAssetPackResponse>> checked = awaitTask(service->checkAvailability());
  ASSERT_TRUE(checked.succeeded());
  // A check that fails answers with the pack found earlier and does not throw or report that there
  // is none; only an answer from the back end may take the pack away.
  EXPECT_EQ(*checked.value, pack(1));
  EXPECT_EQ(service->availablePack(), pack(1));
  EXPECT_EQ(log.texts(kLibraryLog).filter(QStringLiteral("Couldn't check Vorn asset pack availability")).size(), 1);
  // The prompt may still show from the earlier pack.
  ASSERT_TRUE(awaitTask(service->refreshFirstLaunchPrompt(true)).succeeded());
  EXPECT_TRUE(service->shouldShowFirstLaunchPrompt());
}

TEST_F(AssetPackInstall, ChecksStartedTogetherShareOneRequest) {
  offer(starterZip());
  make();
  QList<bool> checking;
  QObject::connect(service.get(), &AssetPackService::isCheckingAvailabilityChanged,
                   [this, &checking] { checking.append(service->isCheckingAvailability()); });
  auto first = std::make_shared<Awaited<std::optional<DefaultAssetPackResponse>>>();
  auto second = std::make_shared<Awaited<std::optional<DefaultAssetPackResponse>>>();
  // Both checks are started before the event loop runs again, so the second finds the first still
  // under way and joins it.
  await_detail::collect(service->checkAvailability(), first);
  await_detail::collect(service->checkAvailability(), second);
  EXPECT_TRUE(service->isCheckingAvailability());
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->finished && second->finished; }, test::kHangMilliseconds));
  EXPECT_EQ(requestsTo(QStringLiteral("/v1/asset-packs/default")), 1);
  ASSERT_TRUE(first->value && *first->value);
  EXPECT_EQ(*first->value, *second->value);
  // The flag goes on once and off once for the two callers, because it follows the shared request
  // and not each caller.
  EXPECT_EQ(checking, (QList<bool>{true, false}));
  EXPECT_EQ(service->packName(), QStringLiteral("Vorn Starter Sounds"));
}

// The shared service is one of the process's keeps: let go of, it is made anew at its next use, without the notice
// the one before had.
TEST(AssetPackService, TheSharedServiceIsMadeAnewOnceTheProcessLetsGoOfIt) {
  AssetPackService::shared().setNotice(AssetPackNotice{QStringLiteral("Vorn Starter Sounds added to your Library.")});
  ASSERT_TRUE(AssetPackService::shared().notice());
  // After this a reference taken from shared() earlier would point at the service that was let go,
  // so each line asks for it anew.
  processkeeps::forgetAll();
  EXPECT_FALSE(AssetPackService::shared().notice());
  EXPECT_EQ(AssetPackService::shared().phase(), AssetPackService::Phase::idle);
}

}  // namespace
}  // namespace vorn::test
