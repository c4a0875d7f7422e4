/*
 * Runs ProjectAssetFetcher against the fixture's fake back end and checks which files land in the
 * bundle, which requests were sent and how a failed fetch is reported. runFetch() builds a fetcher
 * from a set of exchanges and the fixture's clock, waits for the fetch and returns its outcome
 * with the progress reports. Tests that must watch or alter a step replace one exchange, often
 * with a wrapper around the live one, and leave the others real. Files, recorded requests and
 * scripted answers carry over between runs on the same fixture, which the tests of repeated
 * fetches rely on. The path and destination checks at the end call the fetcher's static functions
 * directly.
 */
#include "cloud/download/ProjectAssetFetcher.h"

#include "CloudFetchFixture.h"
#include "cloud/ProjectDownloadFailure.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace vorn {
namespace {

using test::CloudFetchFixture;
using Response = test::FakeHttpServer::Response;
using Kind = ProjectDownloadFailure::Kind;

// The number makes the bytes differ for each i, and with them the hash, so entries built from this
// are not merged into one download.
QByteArray contentOf(int i) { return QByteArray("asset-") + QByteArray::number(i) + QByteArray(64 + i % 7, 'x'); }

// What one fetch leaves to check: how it ended, and the fractions it reported in the order they
// came. failure() gives the error as a typed value, so a test can compare the whole failure and
// not just the fact that there was one.
struct FetchRun {
  test::Awaited<void> outcome;
  QList<double> progress;
  std::optional<ProjectDownloadFailure> failure() const { return outcome.errorAs<ProjectDownloadFailure>(); }
};

FetchRun runFetch(CloudFetchFixture& f, const QList<ManifestEntry>& entries, ProjectAssetFetcher::Exchanges exchanges,
                  const QString& bundle) {
  FetchRun run;
  // The clock comes from the fixture, so a test can make links grow old by moving f.now instead of
  // waiting.
  ProjectAssetFetcher fetcher(std::move(exchanges), CancellationToken(), f.clock());
  run.outcome =
      test::awaitTask(fetcher.fetch(entries, bundle, [&run](double fraction) { run.progress.append(fraction); }));
  return run;
}

// Repeated calls with one fixture use the same bundle folder, so a later run finds the files that
// an earlier one finished.
FetchRun runFetch(CloudFetchFixture& f, const QList<ManifestEntry>& entries) {
  return runFetch(f, entries, f.liveExchanges(), f.dir.path(QStringLiteral("bundle")));
}

TEST(ProjectAssetFetcher, FetchesEachHashOnceCopiesSharedOnesAndReportsByFinishedFile) {
  CloudFetchFixture f;
  const ManifestEntry a = f.asset(QStringLiteral("assets/a.mov"), QByteArray(300, 'a'));
  const ManifestEntry b = f.asset(QStringLiteral("assets/b.png"), QByteArray(100, 'b'));
  const ManifestEntry aAgain{QStringLiteral("assets/copies/a-again.mov"), a.sha256, a.size};
  const FetchRun run = runFetch(f, {a, b, aAgain});
  ASSERT_TRUE(run.outcome.succeeded());
  const QString bundle = f.dir.path(QStringLiteral("bundle"));
  EXPECT_EQ(f.read(bundle + QStringLiteral("/assets/a.mov")), QByteArray(300, 'a'));
  EXPECT_EQ(f.read(bundle + QStringLiteral("/assets/copies/a-again.mov")), QByteArray(300, 'a'));
  EXPECT_EQ(f.read(bundle + QStringLiteral("/assets/b.png")), QByteArray(100, 'b'));
  EXPECT_EQ(f.blobReads().size(), 2);
  // One request carries both links. Each hash is listed once, in the order of its first entry,
  // although a has two paths.
  EXPECT_EQ(f.urlRequests(), (QList<QStringList>{{a.sha256, b.sha256}}));
  // After the scan, then per finished hash: both of a's paths count when a finishes.
  ASSERT_EQ(run.progress.size(), 3);
  EXPECT_EQ(run.progress.first(), 0.0);
  EXPECT_EQ(run.progress.last(), 1.0);
  // Sizes add up by path: 300 + 100 + 300 = 700. If a finishes first, 600 bytes are done, and if b
  // does, 100 are. Both downloads are under way together, so either order is right.
  EXPECT_TRUE(run.progress.at(1) == 600.0 / 700.0 || run.progress.at(1) == 100.0 / 700.0);

  // Everything in place: one report of 1.0 and no request.
  const qsizetype requestsBefore = f.backend.requests().size();
  const FetchRun again = runFetch(f, {a, b, aAgain});
  EXPECT_TRUE(again.outcome.succeeded());
  EXPECT_EQ(again.progress, QList<double>{1.0});
  EXPECT_EQ(f.backend.requests().size(), requestsBefore);

  // A manifest without entries has a total of zero bytes, yet it must still end with one report of
  // 1.0 and ask the server for nothing.
  const FetchRun empty = runFetch(f, {});
  EXPECT_EQ(empty.progress, QList<double>{1.0});
  EXPECT_EQ(f.backend.requests().size(), requestsBefore);
}

TEST(ProjectAssetFetcher, AskesForLinksTwoHundredHashesAtATime) {
  CloudFetchFixture f;
  QList<ManifestEntry> entries;
  // 201 is one more than a full request holds, so the second request must carry the last hash
  // alone.
  for (int i = 0; i < 201; ++i) entries.append(f.asset(QStringLiteral("assets/%1.bin").arg(i), contentOf(i)));
  const FetchRun run = runFetch(f, entries);
  ASSERT_TRUE(run.outcome.succeeded());
  const QList<QStringList> batches = f.urlRequests();
  ASSERT_EQ(batches.size(), 2);
  EXPECT_EQ(batches.at(0).size(), 200);
  EXPECT_EQ(batches.at(1), QStringList{entries.last().sha256});
  EXPECT_EQ(f.blobReads().size(), 201);
}

TEST(ProjectAssetFetcher, DownloadsInWindowsOfFourAndRenewsOldLinksForTheRestOfTheBatch) {
  CloudFetchFixture f;
  QList<ManifestEntry> entries;
  for (int i = 0; i < 9; ++i) entries.append(f.asset(QStringLiteral("assets/%1.bin").arg(i), contentOf(i)));
  ProjectAssetFetcher::Exchanges exchanges = f.liveExchanges();
  QString events;
  int inFlight = 0;
  int downloads = 0;
  // The live exchange is copied out before the member is replaced. A wrapper that looked it up in
  // exchanges when called would find itself.
  const auto live = exchanges.downloadAsset;
  exchanges.downloadAsset = [&, live](QUrl source, QString destination, TransferProgress progress,
                                      CancellationToken cancel, qint64 maxBytes) {
    // The pointers and the transfer are passed as parameters because a coroutine keeps its
    // parameters in its own frame. Captures would belong to this temporary lambda, which is gone
    // once the call expression ends, while the coroutine may still be suspended.
    return [](auto* events, int* inFlight, int* downloads, CloudFetchFixture* f,
              QCoro::Task<DownloadDigest> transfer) -> QCoro::Task<DownloadDigest> {
      events->append(QLatin1Char('S'));
      ++*inFlight;
      const DownloadDigest digest = co_await transfer;
      --*inFlight;
      events->append(QLatin1Char('F'));
      // The first window takes longer than a link lives.
      if (++*downloads == 1) f->now += std::chrono::seconds(781);
      co_return digest;
    }(&events, &inFlight, &downloads, &f,
                                          live(std::move(source), std::move(destination), std::move(progress),
                                               std::move(cancel), maxBytes));
  };
  const FetchRun run = runFetch(f, entries, exchanges, f.dir.path(QStringLiteral("bundle")));
  ASSERT_TRUE(run.outcome.succeeded());
  // S marks a start and F a finish. Nine files go as 4 + 4 + 1, and no new S appears before every
  // transfer of the earlier window has its F: a slot that falls free is not refilled early.
  EXPECT_EQ(events, QStringLiteral("SSSSFFFFSSSSFFFFSF"));
  const QList<QStringList> batches = f.urlRequests();
  ASSERT_EQ(batches.size(), 2);
  EXPECT_EQ(batches.at(0).size(), 9);
  QStringList rest;
  for (int i = 4; i < 9; ++i) rest.append(entries.at(i).sha256);
  // Files 0 to 3 used the first links. The renewal covers all five files still to come, not just
  // the four of the next window, which is why there are two requests and not three.
  EXPECT_EQ(batches.at(1), rest);
}

TEST(ProjectAssetFetcher, VerifiesEachDownloadAndTriesABadOneOnce) {
  CloudFetchFixture f;
  const ManifestEntry good = f.asset(QStringLiteral("assets/good.bin"), contentOf(1));
  const QString bundle = f.dir.path(QStringLiteral("bundle"));

  // With one spoiled read the first attempt fails the check and the second brings the right bytes,
  // which makes the two blob reads counted below.
  f.backend.corruptNextReads(good.sha256, 1);
  EXPECT_TRUE(runFetch(f, {good}).outcome.succeeded());
  EXPECT_EQ(f.read(bundle + QStringLiteral("/assets/good.bin")), contentOf(1));
  EXPECT_EQ(f.blobReads().size(), 2);

  const ManifestEntry bad = f.asset(QStringLiteral("assets/bad.bin"), contentOf(2));
  // Two spoiled reads use up both attempts. The failure then names the hash, and the rejected
  // bytes must not stay at the destination.
  f.backend.corruptNextReads(bad.sha256, 2);
  const FetchRun run = runFetch(f, {bad});
  EXPECT_EQ(run.failure(), ProjectDownloadFailure::corruptAsset(bad.sha256));
  EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/assets/bad.bin")));
}

TEST(ProjectAssetFetcher, AFileWhoseWrittenDigestDiffersIsRefusedAndDeleted) {
  // The bytes on disk are right each time; only the transfer's account of what it wrote is off, and that account
  // is what decides.
  const struct {
    const char* name;
    std::function<void(DownloadDigest*)> alter;
  } cases[] = {
      {"another hash", [](DownloadDigest* d) { d->sha256[0] = static_cast<char>(d->sha256.at(0) ^ 1); }},
      {"one byte short", [](DownloadDigest* d) { d->size -= 1; }},
      {"no hash at all", [](DownloadDigest* d) { d->sha256.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloudFetchFixture f;
    const ManifestEntry entry = f.asset(QStringLiteral("assets/a.bin"), contentOf(3));
    ProjectAssetFetcher::Exchanges exchanges = f.liveExchanges();
    int downloads = 0;
    const auto live = exchanges.downloadAsset;
    exchanges.downloadAsset = [&, live](QUrl source, QString destination, TransferProgress progress,
                                        CancellationToken cancel, qint64 maxBytes) {
      return [](int* downloads, std::function<void(DownloadDigest*)> alter,
                QCoro::Task<DownloadDigest> transfer) -> QCoro::Task<DownloadDigest> {
        DownloadDigest digest = co_await transfer;
        ++*downloads;
        // The change comes after the real transfer has ended, so the fetcher sees a completed
        // download with a wrong account of it.
        alter(&digest);
        co_return digest;
      }(&downloads, c.alter, live(std::move(source), std::move(destination), std::move(progress),
          std::move(cancel), maxBytes));
    };
    const QString bundle = f.dir.path(QStringLiteral("bundle"));
    const FetchRun run = runFetch(f, {entry}, exchanges, bundle);
    EXPECT_EQ(run.failure(), ProjectDownloadFailure::corruptAsset(entry.sha256));
    EXPECT_EQ(downloads, ProjectAssetFetcher::kAttemptsPerHash);
    EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/assets/a.bin")));
    // Hidden files are listed as well, so a partial download left under a dotted name would show
    // up here.
    EXPECT_TRUE(QDir(bundle + QStringLiteral("/assets")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// A blob went on to whatever length the storage sent: the transfer is held to the manifest's size, and a longer body
// counts as the wrong file.
TEST(ProjectAssetFetcher, ABodyLongerThanTheManifestSaysStopsAtItsSizeAndIsRefused) {
  CloudFetchFixture f;
  ManifestEntry entry = f.asset(QStringLiteral("assets/a.bin"), QByteArray(2 * 1024 * 1024, 'b'));
  // The hash still belongs to the 2 MiB blob while the entry now claims three bytes, so the
  // storage has far more to send than the transfer may accept.
  entry.size = 3;
  ProjectAssetFetcher::Exchanges exchanges = f.liveExchanges();
  QList<qint64> caps;
  int stopped = 0;
  const auto live = exchanges.downloadAsset;
  exchanges.downloadAsset = [&, live](QUrl source, QString destination, TransferProgress progress,
                                      CancellationToken cancel, qint64 maxBytes) {
    caps.append(maxBytes);
    return [](int* stopped, QCoro::Task<DownloadDigest> transfer) -> QCoro::Task<DownloadDigest> {
      try {
        // The await stands inside the try so that a transfer that throws is counted here.
        // Rethrowing hands the fetcher the same error that the live exchange raised.
        co_return co_await transfer;
      } catch (...) {
        ++*stopped;
        throw;
      }
    }(&stopped, live(std::move(source), std::move(destination), std::move(progress), std::move(cancel), maxBytes));
  };
  const QString bundle = f.dir.path(QStringLiteral("bundle"));
  const FetchRun run = runFetch(f, {entry}, exchanges, bundle);
  // The fetcher must turn the transfer's own exception into corruptAsset. Reported as transport, a
  // wrong file would look like a network fault.
  EXPECT_EQ(run.failure(), ProjectDownloadFailure::corruptAsset(entry.sha256));
  // The cap is exactly the entry's size, with no margin, and the second attempt gets the same one.
  EXPECT_EQ(caps, QList<qint64>(ProjectAssetFetcher::kAttemptsPerHash, 3));
  EXPECT_EQ(stopped, ProjectAssetFetcher::kAttemptsPerHash);
  EXPECT_FALSE(QFileInfo::exists(bundle + QStringLiteral("/assets/a.bin")));
  EXPECT_TRUE(QDir(bundle + QStringLiteral("/assets")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ProjectAssetFetcher, ABatchWithAMissingLinkDownloadsNothing) {
  CloudFetchFixture f;
  QList<ManifestEntry> entries;
  for (int i = 0; i < 5; ++i) entries.append(f.asset(QStringLiteral("assets/%1.bin").arg(i), contentOf(i)));
  // The answer is well formed but has no link for index 2, the middle one of the five entries.
  QJsonObject urls;
  for (int i : {0, 1, 3, 4})
    urls.insert(entries.at(i).sha256, f.backend.presignedURL("GET", entries.at(i).sha256).toString());
  f.backend.script("POST", QStringLiteral("/v1/projects/{id}/assets/download-urls"),
                   Response::json(200, QJsonDocument(QJsonObject{{QStringLiteral("urls"), urls}}).toJson()));
  const FetchRun run = runFetch(f, entries);
  EXPECT_EQ(run.failure(), ProjectDownloadFailure::assetUnavailable(entries.at(2).sha256));
  // Entries 0 and 1 have links and stand before the gap, so an empty list of reads shows that the
  // whole batch is checked before its first transfer starts.
  EXPECT_TRUE(f.blobReads().isEmpty());
}

TEST(ProjectAssetFetcher, ServerRefusalsEndTheFetchAsTheirKinds) {
  struct Case {
    const char* name;
    std::function<void(CloudFetchFixture&)> fault;
    Kind kind;
  };
  // A lifetime of -60 seconds means that the links have run out by the time they are issued. Of
  // these four faults the deleted project alone has a kind of its own, notFound; the others end as
  // transport.
  const Case cases[] = {
      {"links that have expired", [](CloudFetchFixture& f) { f.backend.setLinkLifetimeSeconds(-60); }, Kind::transport},
      {"a project deleted meanwhile", [](CloudFetchFixture& f) { f.backend.projects().clear(); }, Kind::notFound},
      {"a malformed answer",
       [](CloudFetchFixture& f) {
         f.backend.script("POST", QStringLiteral("/v1/projects/{id}/assets/download-urls"), Response::truncatedJSON());
       },
       Kind::transport},
      {"an error answer",
       [](CloudFetchFixture& f) {
         f.backend.script("POST", QStringLiteral("/v1/projects/{id}/assets/download-urls"),
                          Response::errorEnvelope(400, QStringLiteral("PROJECT_ASSET_REQUEST_INVALID")));
       },
       Kind::transport},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CloudFetchFixture f;
    const ManifestEntry entry = f.asset(QStringLiteral("assets/a.bin"), contentOf(1));
    // The fault is applied after the asset has been set up, so the back end is complete except for
    // the one thing the case is about.
    test.fault(f);
    const FetchRun run = runFetch(f, {entry});
    ASSERT_TRUE(run.failure().has_value());
    EXPECT_EQ(run.failure()->kind, test.kind);
    EXPECT_FALSE(QFileInfo::exists(f.dir.path(QStringLiteral("bundle/assets/a.bin"))));
  }
}

TEST(ProjectAssetFetcher, FollowsOnlyHTTPLinks) {
  CloudFetchFixture f;
  const QString secret = f.dir.write(QStringLiteral("outside/secret.txt"), "private");
  // The asset has the same bytes, size and hash as the local file. A copy made through the file
  // link or the data link would pass verification, so the refusal has to come from the form of the
  // link.
  const ManifestEntry entry{QStringLiteral("assets/stolen.txt"), f.backend.putAsset("private"), 7};
  // The last link has an accepted scheme but names no host, so comparing the scheme is not enough.
  for (const QString& link : {QUrl::fromLocalFile(secret).toString(), QStringLiteral("ftp://127.0.0.1/x"),
                              QStringLiteral("data:text/plain,private"), QStringLiteral("http:relative")}) {
    SCOPED_TRACE(link.toStdString());
    // Through the back end's answer (whose decoder refuses some of these already) and handed over directly.
    f.backend.script(
        "POST", QStringLiteral("/v1/projects/{id}/assets/download-urls"),
        Response::json(
            200, QJsonDocument(QJsonObject{{QStringLiteral("urls"), QJsonObject{{entry.sha256, link}}}}).toJson()));
    ProjectAssetFetcher::Exchanges direct = f.liveExchanges();
    direct.downloadURLs = [&](QStringList) -> QCoro::Task<QMap<QString, QUrl>> {
      return [](QString hash, QUrl url) -> QCoro::Task<QMap<QString, QUrl>> {
        co_return QMap<QString, QUrl>{{hash, url}};
      }(entry.sha256, QUrl(link));
    };
    for (const FetchRun& run :
         {runFetch(f, {entry}), runFetch(f, {entry}, direct, f.dir.path(QStringLiteral("bundle")))}) {
      ASSERT_TRUE(run.failure().has_value());
      EXPECT_EQ(run.failure()->kind, Kind::transport);
      EXPECT_FALSE(QFileInfo::exists(f.dir.path(QStringLiteral("bundle/assets/stolen.txt"))));
    }
    const FetchRun run = runFetch(f, {entry}, direct, f.dir.path(QStringLiteral("bundle")));
    EXPECT_TRUE(run.failure()->text.contains(QStringLiteral("is not an http or https link")))
        << run.failure()->text.toStdString();
    // This matters most for the data link, whose own text contains the word.
    EXPECT_FALSE(run.failure()->text.contains(QStringLiteral("private"))) << "the link itself is never repeated";
  }
  // One fixture serves all four links and both routes, so this single check covers every run
  // above.
  EXPECT_TRUE(f.blobReads().isEmpty());
}

TEST(ProjectAssetFetcher, ASecondFetchAfterADroppedConnectionGetsOnlyWhatIsMissing) {
  CloudFetchFixture f;
  QList<ManifestEntry> entries;
  for (int i = 0; i < 8; ++i) entries.append(f.asset(QStringLiteral("assets/%1.bin").arg(i), contentOf(i)));
  ProjectAssetFetcher::Exchanges exchanges = f.liveExchanges();
  int finished = 0;
  const auto live = exchanges.downloadAsset;
  exchanges.downloadAsset = [&, live](QUrl source, QString destination, TransferProgress progress,
                                      CancellationToken cancel, qint64 maxBytes) {
    return [](int* finished, CloudFetchFixture* f, QCoro::Task<DownloadDigest> transfer) -> QCoro::Task<DownloadDigest> {
      const DownloadDigest digest = co_await transfer;
      // Once the first window is in, the connection drops on every attempt of the second.
      if (++*finished == 4) f->backend.script("GET", QStringLiteral("/blobs/{key}"), Response::dropped(), 1000);
      co_return digest;
    }(&finished, &f, live(std::move(source), std::move(destination), std::move(progress), std::move(cancel), maxBytes));
  };
  const QString bundle = f.dir.path(QStringLiteral("bundle"));
  const FetchRun first = runFetch(f, entries, exchanges, bundle);
  ASSERT_TRUE(first.failure().has_value());
  EXPECT_EQ(first.failure()->kind, Kind::transport);
  // From here the server answers normally again, while the bundle stays as the failed fetch left
  // it.
  f.backend.unscript("GET", QStringLiteral("/blobs/{key}"));

  const qsizetype readsBefore = f.blobReads().size();
  const FetchRun second = runFetch(f, entries);
  ASSERT_TRUE(second.outcome.succeeded());
  QStringList rest;
  for (int i = 4; i < 8; ++i) rest.append(entries.at(i).sha256);
  // Files 0 to 3 stayed in the bundle although their fetch failed, so the second run asks for
  // links to files 4 to 7 and nothing else.
  EXPECT_EQ(f.urlRequests().last(), rest);
  // Reads are counted by blob: a request the first fetch cancelled while it was on the wire can still reach the
  // server after that fetch ended and be answered once the connection no longer drops.
  const QStringList reads = f.blobReads().mid(readsBefore);
  EXPECT_EQ(QSet<QString>(reads.cbegin(), reads.cend()), QSet<QString>(rest.cbegin(), rest.cend()));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.read(bundle + QStringLiteral("/assets/%1.bin").arg(i)), contentOf(i));
}

TEST(ProjectAssetFetcher, RefusesSizesThatOverflowBeforeAnyRequest) {
  CloudFetchFixture f;
  const QString hash(64, QLatin1Char('a'));
  // The largest qint64 plus 1 does not fit, and the sum is refused before any link is asked for.
  // Both entries count although they share a hash, because the total goes by path.
  const FetchRun run =
      runFetch(f, {{QStringLiteral("a"), hash, std::numeric_limits<qint64>::max()}, {QStringLiteral("b"), hash, 1}});
  ASSERT_TRUE(run.failure().has_value());
  EXPECT_EQ(run.failure()->kind, Kind::transport);
  EXPECT_TRUE(f.backend.requests().isEmpty());
  // A negative size counts as zero, so the total is 0 + 7 = 7 and not 2.
  EXPECT_EQ(ProjectAssetFetcher::totalBytes({{QStringLiteral("a"), hash, -5}, {QStringLiteral("b"), hash, 7}}), 7);
}

TEST(ProjectAssetFetcher, ValidatesPathsAndDigests) {
  const QString hash(64, QLatin1Char('0'));
  struct Case {
    const char* name;
    QString path;
    // Accepted digests are 64 lower-case hex digits in ASCII. The fullwidth zero in the table is a
    // digit to Unicode, so a test such as QChar::isDigit would let it pass.
    QString sha256;
    bool accepted;
  };
  // The length limit counts characters as a reader sees them: 1,024 times an e with a combining
  // accent is 2,048 QChars and passes, while 1,025 plain letters do not. Two dots are refused as a
  // whole component but accepted inside a longer name such as "..a..".
  const Case cases[] = {
      {"1,024 characters", QString(1024, QLatin1Char('p')), hash, true},
      {"1,024 characters of two code points each",
       QString(1024, QChar(u'e')).replace(QLatin1String("e"), QStringLiteral("e\u0301")), hash, true},
      {"1,025 characters", QString(1025, QLatin1Char('p')), hash, false},
      {"empty", QString(), hash, false},
      {"leading slash", QStringLiteral("/etc/passwd"), hash, false},
      {"dot-dot component", QStringLiteral("assets/../../x"), hash, false},
      {"dot-dot alone", QStringLiteral(".."), hash, false},
      {"NUL", QStringLiteral("assets/a") + QChar(u'\0') + QStringLiteral("b"), hash, false},
      {"two slashes in a row", QStringLiteral("assets//a.mov"), hash, true},
      {"single-dot component", QStringLiteral("./assets/./a.mov"), hash, true},
      {"dots inside a name", QStringLiteral("assets/..a../b..mov"), hash, true},
      {"upper-case digest", QStringLiteral("a"), QString(63, QLatin1Char('0')) + QLatin1Char('A'), false},
      {"63 characters", QStringLiteral("a"), QString(63, QLatin1Char('0')), false},
      {"fullwidth digit", QStringLiteral("a"), QString(63, QLatin1Char('0')) + QChar(u'\uFF10'), false},
      // The bundle's own files, however the path spells them; an asset of the same name in a folder is an asset.
      {"the document", QStringLiteral("project.json"), hash, false},
      {"the document behind a dot", QStringLiteral("./project.json"), hash, false},
      {"the listing", QStringLiteral("metadata.json"), hash, false},
      {"the lock", QStringLiteral(".vorn.lock"), hash, false},
      {"the undo history", QStringLiteral("history.journal"), hash, false},
      {"the sync's unanswered revisions", QStringLiteral("unanswered-revisions.json"), hash, false},
      {"a document-named asset in a folder", QStringLiteral("assets/project.json"), hash, true},
      // The assets folder itself is no file's destination, nor is any folder.
      {"the assets folder", QStringLiteral("assets/"), hash, false},
      {"the assets folder without its slash", QStringLiteral("assets"), hash, false},
      {"the assets folder behind a dot", QStringLiteral("./assets/."), hash, false},
      {"a folder inside the assets", QStringLiteral("assets/takes/"), hash, false},
      // Control characters in a name.
      {"a line break", QStringLiteral("assets/a\nb.mov"), hash, false},
      {"a carriage return", QStringLiteral("assets/a.mov\r"), hash, false},
      {"a tab", QStringLiteral("assets/a\tb.mov"), hash, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<ProjectDownloadFailure> failure;
    try {
      ProjectAssetFetcher::validate({test.path, test.sha256, 1});
    } catch (const ProjectDownloadFailure& caught) {
      failure = caught;
    }
    // The expected failure carries the path exactly as the manifest spells it. A bad digest is
    // reported the same way, under its entry's path, and has no kind of its own.
    EXPECT_EQ(failure,
              test.accepted ? std::nullopt : std::optional(ProjectDownloadFailure::unsafeManifestPath(test.path)));
  }
}

TEST(ProjectAssetFetcher, DestinationsStayStrictlyInsideTheBundle) {
  const QString hash(64, QLatin1Char('0'));
  // Returns the resolved local path, or nothing when the entry is refused, and checks on the way
  // that the refusal names the path as it was given.
  auto destination = [&](const QString& path, const QString& bundle) -> std::optional<QString> {
    try {
      return ProjectAssetFetcher::destinationURL({path, hash, 1}, bundle).toLocalFile();
    } catch (const ProjectDownloadFailure& failure) {
      EXPECT_EQ(failure, ProjectDownloadFailure::unsafeManifestPath(path));
      return std::nullopt;
    }
  };
  const QString expected = QStringLiteral("/tmp/B.vornproj/assets/a.mov");
  // Slashes at the end of the bundle path must not change the result, and neither must doubled
  // slashes or single dots inside the entry's path.
  for (const QString& bundle :
       {QStringLiteral("/tmp/B.vornproj"), QStringLiteral("/tmp/B.vornproj/"), QStringLiteral("/tmp/B.vornproj///")}) {
    EXPECT_EQ(destination(QStringLiteral("assets/a.mov"), bundle), expected);
    EXPECT_EQ(destination(QStringLiteral("assets//./a.mov"), bundle), expected);
  }
  // A single dot resolves to the bundle folder itself, which does not count as strictly inside.
  EXPECT_EQ(destination(QStringLiteral("."), QStringLiteral("/tmp/B.vornproj")), std::nullopt);
  // This resolves to a neighbouring folder whose name begins with the bundle's own name. A bare
  // comparison of text prefixes would take it for a path inside the bundle, so the separator after
  // the bundle's name has to count.
  EXPECT_EQ(destination(QStringLiteral("assets/../../B.vornproj-evil/x"), QStringLiteral("/tmp/B.vornproj")),
            std::nullopt);
  EXPECT_EQ(destination(QStringLiteral("../x"), QStringLiteral("/tmp/B.vornproj")), std::nullopt);
}

}  // namespace
}  // namespace vorn
