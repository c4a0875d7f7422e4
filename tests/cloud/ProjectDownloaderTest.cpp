/*
 * Runs the downloader against a fake backend and a temporary folder, from the published head to
 * the linked bundle on disk. The fixture builds one project twice over, as a document and as a
 * manifest, publishes both as the head, and hands the downloader its exchanges, clock, disk
 * capacity and registration hook. Tests first add files, then publish, then call run(), which
 * returns the final phase; failures arrive as phases too, not as exceptions. Several tests then
 * look at the staging folder and the recorded blob reads to see how far a download got before it
 * ended. The remaining tests call the naming and phase functions directly.
 */
#include "cloud/download/ProjectDownloader.h"
#include "cloud/sync/api/Gzip.h"

#include "CloudFetchFixture.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/api/ProjectManifest.h"
#include "model/CanvasCard.h"
#include "storage/BundleFiles.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/NetworkSettled.h"
#include "support/Waits.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

using Phase = ProjectDownloader::Phase;
using Kind = ProjectDownloadFailure::Kind;
using Response = test::FakeHttpServer::Response;

// A project that shows each of its files on a card, as the head of the fixture's cloud project.
struct DownloadFixture : test::CloudFetchFixture {
  ProjectDownloader downloader;
  QString library = dir.path(QStringLiteral("Library"));
  // Read by the probe at each call, so a test can change it between two runs of the same fixture.
  // Unset means that the probe has no figure to give.
  std::optional<qint64> capacity;
  QList<QUrl> registered;
  QList<QUuid> overrideCalls;
  Project project =
      ProjectsLibrary::makeNewProject(QStringLiteral("Edit"), Project::ProjectTone::vorn, ProjectResolution{});
  QList<ManifestEntry> manifest;
  // Set by publish(); a finished bundle must carry it as its base revision.
  QString revision;

  // The hooks capture this, so the fixture has to stay at one address for as long as the
  // downloader may call them.
  DownloadFixture() {
    downloader.setExchangesOverride([this](QUuid id) {
      overrideCalls.append(id);
      return ProjectDownloader::Exchanges{[api = api](QUuid projectID) { return api->headRevision(projectID); },
                                          liveExchanges()};
    });
    downloader.setRegisterInLibrary([this](QUrl bundle) -> QCoro::Task<void> {
      registered.append(bundle);
      // The URL is recorded in the plain outer lambda, before any coroutine starts. The coroutine
      // itself captures nothing, because captures live in the lambda object, which is gone once
      // this statement ends, and not in the coroutine frame.
      return []() -> QCoro::Task<void> { co_return; }();
    });
    downloader.setCapacityProbe([this](const QString&) { return capacity; });
    downloader.setClock(clock());
  }

  // Keeps the manifest and the document in step: each file gets a manifest entry, an asset and a
  // card that shows the asset. The asset URL starts with the same /cloud/Edit.vornproj root that
  // documentJSON() strips, so the published document holds paths relative to the bundle.
  void addFile(const QString& path, const QByteArray& bytes) {
    manifest.append(asset(path, bytes));
    Asset media;
    media.id = QUuid::createUuid();
    media.createdAt = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    media.url = QUrl::fromLocalFile(QStringLiteral("/cloud/Edit.vornproj/") + path);
    project.assets.append(media);
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = media.id;
    project.canvas.cards.append(card);
  }
  QByteArray documentJSON() const {
    return ProjectDocumentIO::projectEncoder(
        ProjectDocumentIO::relativizingAssetURLs(project, QStringLiteral("/cloud/Edit.vornproj")));
  }
  // Takes the encoded document as it is, so a test can publish a head whose manifest is sound but
  // whose document is damaged. Files added after this call are not part of the published head.
  void publish(const QString& documentBase64) {
    QJsonArray entries;
    for (const ManifestEntry& entry : std::as_const(manifest)) {
      entries.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                 {QStringLiteral("sha256"), entry.sha256},
                                 {QStringLiteral("size"), entry.size}});
    }
    revision = backend.addProjectWithHead(projectText(), QStringLiteral("Edit"), entries, documentBase64);
  }
  void publish() { publish(HeadDocument::encode(documentJSON())); }
  RemoteProjectSummary summary() const {
    RemoteProjectSummary remote;
    remote.projectID = projectID;
    remote.name = QStringLiteral("Summary Name");
    return remote;
  }
  // Drives the download to its end. A failed download still completes its task, so succeeded() is
  // expected in either case; should the task throw, idle stands in, a phase that no test here
  // expects from a run.
  Phase run() {
    test::Awaited<Phase> outcome = test::awaitTask(downloader.download(summary(), library));
    EXPECT_TRUE(outcome.succeeded());
    return outcome.value.value_or(Phase::idle());
  }
  // The name depends on the project ID alone, which is how a later attempt finds what an earlier
  // one left behind.
  QString staging() const { return QDir(library).filePath(ProjectDownloader::stagingFolderName(projectID)); }
};

Phase failedWith(ProjectDownloadFailure failure) { return Phase::failed(std::move(failure)); }

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches vorn, where Phase's class lives, but does not follow into an unnamed
// namespace inside it.
void PrintTo(const ProjectDownloader::Phase& phase, std::ostream* out) {
  *out << "phase " << static_cast<int>(phase.kind) << " " << phase.fraction << " "
       << phase.bundleURL.toString().toStdString();
  if (phase.failure) *out << " (" << phase.failure->description().toStdString() << ")";
}

namespace {

TEST(ProjectDownloader, MaterialisesALinkedBundleWithItsShaCache) {
  DownloadFixture f;
  f.addFile(QStringLiteral("assets/clip.mov"), QByteArray(4000, 'c'));
  f.addFile(QStringLiteral("assets/still.png"), QByteArray(10, 's'));
  f.publish();
  // Connected before the run so that the earliest phase change is counted as well.
  QSignalSpy phases(&f.downloader, &ProjectDownloader::phaseChanged);
  test::LogCapture log;

  const QString bundle = QDir(f.library).filePath(QStringLiteral("Edit.vornproj"));
  EXPECT_EQ(f.run(), Phase::finished(QUrl::fromLocalFile(bundle)));
  EXPECT_EQ(f.downloader.phase(), Phase::finished(QUrl::fromLocalFile(bundle)));
  EXPECT_FALSE(f.downloader.isDownloading());
  // The exchanges are asked for once per download, with the ID of the project being fetched.
  EXPECT_EQ(f.overrideCalls, QList<QUuid>{f.projectID});
  EXPECT_EQ(f.registered, QList<QUrl>{QUrl::fromLocalFile(bundle)});
  EXPECT_FALSE(QFileInfo::exists(f.staging()));
  EXPECT_GE(phases.count(), 4);  // fetching the head, downloading, materialising, finished

  const Project written = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  // The base revision is written in two places, the document and the listing's cloud link below,
  // and both must name the published head.
  EXPECT_EQ(written.baseRevisionID, QUuid::fromString(f.revision));
  EXPECT_EQ(written.assets.size(), 2);
  EXPECT_EQ(written.assets.first().url, QUrl::fromLocalFile(bundle + QStringLiteral("/assets/clip.mov")));
  const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundle);
  ASSERT_TRUE(listing.has_value());
  ASSERT_TRUE(listing->cloud.has_value());
  EXPECT_EQ(listing->cloud->projectID, f.projectID);
  EXPECT_EQ(listing->cloud->baseRevisionID, QUuid::fromString(f.revision));
  ASSERT_TRUE(listing->shaCache.has_value());
  ASSERT_EQ(listing->shaCache->size(), 2);
  // The cache describes the files as they now lie, so the first push hashes nothing.
  QMap<QString, ShaCacheEntry> cache = *listing->shaCache;
  // build() receives the map as a mutable argument, so a copy is kept. If a size or timestamp in
  // the cache did not fit the file on disk, the map would be expected to change.
  const QMap<QString, ShaCacheEntry> before = cache;
  EXPECT_EQ(ProjectManifest::build(written, bundle, cache), f.manifest);
  EXPECT_EQ(cache, before);
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync")).filter(QStringLiteral("failed")).isEmpty());
}

TEST(ProjectDownloader, TheBundleAppearsInTheProjectsLibrarysNextListing) {
  DownloadFixture f;
  f.addFile(QStringLiteral("assets/a.png"), "png");
  f.publish();
  auto settings = std::make_shared<QSettings>(f.dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  QDir().mkpath(f.dir.path(QStringLiteral("scratch")));
  // The library is built on folders other than the one downloaded into, so the bundle has to
  // become known through the registration hook.
  ProjectsLibrary library(settings, f.dir.path(QStringLiteral("Other")), f.dir.path(QStringLiteral("scratch")));
  f.downloader.setRegisterInLibrary(ProjectDownloader::registeringIn(library));
  const Phase phase = f.run();
  ASSERT_EQ(phase.kind, Phase::Kind::finished);
  bool listed = false;
  // Compares the ID inside the document, project.id, with the stubs; the cloud project's ID plays
  // no part here.
  for (const ProjectStub& stub : library.cachedProjectStubs()) listed |= stub.id == f.project.id;
  EXPECT_TRUE(listed);
}

// The name is trimmed, then each forbidden character becomes one dash, with no runs collapsed:
// "x//y" gives "x--y", and the six characters after "Case" give six dashes. The fallback name
// applies when nothing is left after trimming, so "///" stays "---".
TEST(ProjectDownloader, BaseNames) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("a/b:c"), QStringLiteral("a-b-c")},
      {QStringLiteral("x//y"), QStringLiteral("x--y")},
      {QStringLiteral(" \n\t "), QStringLiteral("Untitled Project")},
      {QStringLiteral("///"), QStringLiteral("---")},
      {QStringLiteral("  Mixed*Case?\"<>|\\ "), QStringLiteral("Mixed-Case------")},
      {QStringLiteral("Ünïcode ✓"), QStringLiteral("Ünïcode ✓")},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(ProjectDownloader::bundleBaseName(name), base) << name.toStdString();
}

// Candidates are tried in order: "Edit", then "Edit 2", "Edit 3" and so on. A name that is merely
// taken is skipped, but one whose bundle is open ends the search with bundleBusy.
TEST(ProjectDownloader, TakesTheFirstFreeNameAndStopsAtAnOpenBundle) {
  test::TempDir dir;
  const QString folder = dir.path();
  QDir().mkpath(dir.path(QStringLiteral("Edit.vornproj")));
  QDir().mkpath(dir.path(QStringLiteral("Edit 2.vornproj")));
  EXPECT_EQ(ProjectDownloader::freeBundlePath(QStringLiteral("Edit"), folder),
            dir.path(QStringLiteral("Edit 3.vornproj")));

  {
    // Held for this block alone. Were it still held below, the search would stop at "Edit" with
    // bundleBusy and never run out of names.
    const std::unique_ptr<BundleLock> open = BundleLock::acquire(dir.path(QStringLiteral("Edit.vornproj")));
    try {
      ProjectDownloader::freeBundlePath(QStringLiteral("Edit"), folder);
      ADD_FAILURE() << "an open bundle's name was passed over";
    } catch (const ProjectDownloadFailure& failure) {
      EXPECT_EQ(failure,
                ProjectDownloadFailure::bundleBusy(QUrl::fromLocalFile(dir.path(QStringLiteral("Edit.vornproj")))));
    }
  }

  // With "Edit" and "Edit 2" already there, the folders up to "Edit 998" make 998 taken names,
  // which is where the search gives up.
  for (int i = 3; i <= 998; ++i) QDir().mkpath(dir.path(QStringLiteral("Edit %1.vornproj").arg(i)));
  try {
    ProjectDownloader::freeBundlePath(QStringLiteral("Edit"), folder);
    ADD_FAILURE() << "998 names taken, yet one was free";
  } catch (const ProjectDownloadFailure& failure) {
    EXPECT_EQ(failure, ProjectDownloadFailure::transport(QStringLiteral("no free filename for Edit.vornproj")));
  }
}

TEST(ProjectDownloader, ADownloadOntoAnOpenBundlesNameIsBusyAndKeepsItsStaging) {
  DownloadFixture f;
  f.addFile(QStringLiteral("assets/a.png"), "png");
  f.publish();
  const QString taken = QDir(f.library).filePath(QStringLiteral("Edit.vornproj"));
  const std::unique_ptr<BundleLock> open = BundleLock::acquire(taken);
  test::LogCapture log;
  EXPECT_EQ(f.run(), failedWith(ProjectDownloadFailure::bundleBusy(QUrl::fromLocalFile(taken))));
  // The asset is already staged when the busy name is met, so the failure costs no second transfer
  // of the file.
  EXPECT_TRUE(QFileInfo::exists(f.staging() + QStringLiteral("/assets/a.png")));
  const QStringList lines = log.texts(QStringLiteral("studio.vorn.editor.sync"));
  // One failed download writes one failure line, not one for each layer it passes through.
  ASSERT_EQ(lines.filter(QStringLiteral("failed")).size(), 1);
  EXPECT_TRUE(lines.filter(QStringLiteral("failed"))
                  .first()
                  .startsWith(QStringLiteral(
                      "Downloading cloud project 6F9619FF-8B86-D011-B42D-00C04FC964FF failed; any staged bytes are "
                      "kept for a retry")));
}

TEST(ProjectDownloader, DiskCheckNeedsTheDocumentAndTheAssets) {
  DownloadFixture f;
  f.addFile(QStringLiteral("assets/a.bin"), QByteArray(1000, 'a'));
  f.publish();
  // The document counts with its plain JSON size, not the size of its compressed and encoded form
  // in the head.
  const qint64 needed = f.documentJSON().size() + 1000;
  f.capacity = needed - 1;
  EXPECT_EQ(f.run(), failedWith(ProjectDownloadFailure::insufficientDiskSpace(needed, needed - 1)));
  // The check comes before the first asset request, so a download that cannot fit transfers no
  // blobs.
  EXPECT_TRUE(f.blobReads().isEmpty());
  // Exactly the needed amount is enough; one byte less was refused above. The same downloader also
  // shows here that it can run again after a failure.
  f.capacity = needed;
  EXPECT_EQ(f.run().kind, Phase::Kind::finished);
}

// Each case spoils the head in one way and expects the failure to surface while the head is still
// being examined, before the destination folder exists or any blob is requested.
TEST(ProjectDownloader, UnreadableHeadsFailBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(DownloadFixture&)> publish;
    ProjectDownloadFailure failure;
  };
  const Case cases[] = {
      {"not Base64",
       [](DownloadFixture& f) { f.publish(HeadDocument::encode(f.documentJSON()).insert(8, QLatin1Char('\n'))); },
       ProjectDownloadFailure::transport(QStringLiteral("head document is not valid base64"))},
      {"not gzip", [](DownloadFixture& f) { f.publish(QString::fromLatin1(QByteArray(40, 'x').toBase64())); },
       ProjectDownloadFailure::transport(QStringLiteral("The data is not a gzip member (bad magic bytes)"))},
      {"a newer schema",
       [](DownloadFixture& f) {
         QString json = QString::fromUtf8(f.documentJSON());
         json.replace(QRegularExpression(QStringLiteral("\"schemaVersion\"\\s*:\\s*4")),
                      QStringLiteral("\"schemaVersion\": 5"));
         // Guards the case itself: if the pattern stopped matching, the document would keep its
         // old version and the case would test nothing. Inside a lambda, ASSERT_TRUE leaves the
         // lambda and not the whole test.
         ASSERT_TRUE(json.contains(QStringLiteral("\"schemaVersion\": 5")));
         f.publish(HeadDocument::encode(json.toUtf8()));
       },
       ProjectDownloadFailure::documentUnreadable(5)},
      {"not a project", [](DownloadFixture& f) { f.publish(HeadDocument::encode("{\"name\": 3}")); },
       ProjectDownloadFailure::documentUnreadable(std::nullopt)},
      {"a document larger than the downloader takes",
       [](DownloadFixture& f) {
         // One byte below the size of the decompressed document, so the limit has to be enforced
         // on what gzip unpacks to.
         f.downloader.setMaxDocumentBytes(f.documentJSON().size() - 1);
         f.publish();
       },
       ProjectDownloadFailure::transport(
           QString::fromUtf8(GzipError(GzipError::Kind::tooLarge).what()))},
      {"an entry leading out of the bundle",
       [](DownloadFixture& f) {
         // The blob exists and its size of 1 is right, which leaves the path as the one reason to
         // refuse the entry.
         f.manifest.append(ManifestEntry{QStringLiteral("../x"), f.backend.putAsset("x"), 1});
         f.publish();
       },
       ProjectDownloadFailure::unsafeManifestPath(QStringLiteral("../x"))},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh fixture for each case keeps a lowered limit or an extra manifest entry from reaching
    // the next one.
    DownloadFixture f;
    f.addFile(QStringLiteral("assets/a.png"), "png");
    test.publish(f);
    EXPECT_EQ(f.run(), failedWith(test.failure));
    EXPECT_FALSE(QFileInfo::exists(f.library)) << "the destination was made";
    // This is where "../x" would land if it were resolved against the library folder.
    EXPECT_FALSE(QFileInfo::exists(f.dir.path(QStringLiteral("x"))));
    EXPECT_TRUE(f.blobReads().isEmpty());
  }
}

// Nothing is published, so the project is known but has no head, which gives noCloudCopy. Once the
// backend forgets the project altogether, the same call gives notFound.
TEST(ProjectDownloader, HeadFailuresMapToTheirKinds) {
  DownloadFixture f;
  EXPECT_EQ(f.run(), failedWith(ProjectDownloadFailure::of(Kind::noCloudCopy)));
  f.backend.projects().clear();
  EXPECT_EQ(f.run(), failedWith(ProjectDownloadFailure::of(Kind::notFound)));
}

// Six files are fetched in windows of four. The first window completes, the other two downloads
// stall, and the cancellation falls there, so the test knows exactly which files are staged and
// which the retry has to fetch.
TEST(ProjectDownloader, CancellingDuringTheFetchKeepsTheStagingForARetry) {
  DownloadFixture f;
  for (int i = 0; i < 6; ++i) f.addFile(QStringLiteral("assets/%1.bin").arg(i), QByteArray(100 + i, char('a' + i)));
  f.publish();
  // The second window's downloads hang until the test lets them go.
  int finished = 0;
  f.downloader.setExchangesOverride([&](QUuid) {
    ProjectDownloader::Exchanges exchanges{[api = f.api](QUuid id) { return api->headRevision(id); },
                                           f.liveExchanges()};
    // Copied out before the member is replaced; the wrapper would otherwise end up calling itself.
    const auto live = exchanges.assets.downloadAsset;
    exchanges.assets.downloadAsset = [&, live](QUrl source, QString destination, TransferProgress progress,
                                               CancellationToken cancel, qint64 maxBytes) {
      // State is passed as parameters because those are copied into the coroutine frame, while
      // captures would die with this temporary lambda at the first suspension. The two pointers
      // refer to locals of the test, which outlive the transfer.
      return [](int* finished, test::FakeBackend* backend, QCoro::Task<DownloadDigest> transfer) -> QCoro::Task<DownloadDigest> {
        const DownloadDigest digest = co_await transfer;
        // Scripted when the fourth transfer ends, so the two stalled answers go to the second
        // window. Scripting them at the start would stall the first window instead.
        if (++*finished == 4) backend->script("GET", QStringLiteral("/blobs/{key}"), Response::stalled(), 2);
        co_return digest;
      }(&finished, &f.backend, live(std::move(source), std::move(destination), std::move(progress),
          std::move(cancel), maxBytes));
    };
    return exchanges;
  });
  auto outcome = std::make_shared<test::Awaited<Phase>>();
  // Collects the result in the background instead of waiting as run() does, since the test has to
  // act while the download is in flight. The shared outcome stays valid for as long as either side
  // needs it.
  test::await_detail::collect<Phase>(f.downloader.download(f.summary(), f.library), outcome);
  // Both requests must be hanging before the cancellation, or it could strike at a point where
  // fewer files are staged.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.backend.stalledCount() == 2; }, test::kHangMilliseconds));
  EXPECT_TRUE(f.downloader.isDownloading());
  EXPECT_EQ(f.downloader.phase().kind, Phase::Kind::downloading);
  f.downloader.cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->finished; }, test::kHangMilliseconds));
  EXPECT_EQ(*outcome->value, failedWith(ProjectDownloadFailure::of(Kind::cancelled)));
  EXPECT_EQ(f.downloader.phase(), *outcome->value);
  EXPECT_TRUE(QFileInfo::exists(f.staging()));
  // Bytes that arrive for a stopped download reach no file: the staging folder keeps the first window's four files
  // and no partial one.
  f.backend.answerStalled(Response{200, "application/octet-stream", QByteArray(104, 'e')});
  // Whatever came back has been taken in once no request is left waiting for its answer.
  ASSERT_TRUE(QTest::qWaitFor([] { return test::noRequestRunning(); }, test::kHangMilliseconds));
  // The late answer, 104 bytes of 'e', is exactly the content of assets/4.bin (100 + 4 bytes of
  // 'a' + 4). It would pass as a good file, so its absence is due to the cancellation. Hidden
  // files are listed too, so a partial file with a dot name would be counted.
  EXPECT_EQ(QDir(f.staging() + QStringLiteral("/assets")).entryList(QDir::Files | QDir::Hidden).size(), 4);

  // The retry reuses the staging folder: only the two files still missing are fetched.
  f.downloader.setExchangesOverride([&](QUuid) {
    return ProjectDownloader::Exchanges{[api = f.api](QUuid id) { return api->headRevision(id); }, f.liveExchanges()};
  });
  // The list of reads also holds those of the cancelled attempt, so the retry is measured by the
  // difference.
  const qsizetype readsBefore = f.blobReads().size();
  EXPECT_EQ(f.run().kind, Phase::Kind::finished);
  EXPECT_EQ(f.blobReads().size() - readsBefore, 2);
}

// Three signals come from six calls: the first 0.5, the failure with version 3, and the failure
// without a version. Setting idle on a new downloader and both repeats change nothing. The last
// signal depends on failures comparing their payload as well as their kind.
TEST(ProjectDownloader, ThePhaseNotifiesOnlyOnChange) {
  ProjectDownloader downloader;
  QSignalSpy spy(&downloader, &ProjectDownloader::phaseChanged);
  downloader.setPhase(Phase::idle());
  downloader.reportDownloadProgress(0.5);
  downloader.reportDownloadProgress(0.5);
  downloader.setPhase(Phase::failed(ProjectDownloadFailure::documentUnreadable(3)));
  downloader.setPhase(Phase::failed(ProjectDownloadFailure::documentUnreadable(3)));
  downloader.setPhase(Phase::failed(ProjectDownloadFailure::documentUnreadable(std::nullopt)));
  EXPECT_EQ(spy.count(), 3);
}

}  // namespace
}  // namespace vorn
