/*
 * Checks that RemoteThumbnailCache keeps one file per project, joins callers that want the same
 * thumbnail and forgets downloads that fail. Most tests hand the cache a fetch that merely queues
 * its calls, so they decide when and in what order downloads end. A call is answered when `finish`
 * writes the bytes and reports success, or when `fail` reports an error text. The last two tests
 * use the default fetch with a local HTTP server and wait for it in an event loop.
 */
#include "cloud/RemoteThumbnailCache.h"

#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace vorn {
namespace {

// Collects the lines written under the sync category while it lives.
class SyncLogCapture {
 public:
  // The lines are static and outlast an instance, so each capture starts by clearing them. The old
  // handler is kept for the destructor to put back.
  SyncLogCapture() {
    s_lines.clear();
    m_previous = qInstallMessageHandler(&SyncLogCapture::handle);
  }
  ~SyncLogCapture() { qInstallMessageHandler(m_previous); }
  const QStringList& lines() const { return s_lines; }

 private:
  // Static because Qt takes a plain function pointer as its handler. Messages of other categories
  // are dropped while a capture lives, and a category may be null, hence the check first.
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QString::fromLatin1(context.category).endsWith(QStringLiteral(".sync"))) {
      s_lines.append(message);
    }
  }
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// A fetch the test finishes by hand: each call waits until `finish` writes its bytes (or fails).
struct ThumbnailFetchFixture {
  struct Call {
    QUrl source;
    QString destination;
    // Takes no value for success and an error text for failure.
    std::function<void(std::optional<QString>)> done;
  };
  test::TempDir dir;
  // A deque keeps references to its elements valid when another is pushed at the end. `finish`
  // holds such a reference while `done` runs, and `done` may lead to a new call.
  std::deque<Call> calls;
  // Declared after `dir` and `calls`, because it is built from the first and its fetch pushes into
  // the second; it is also destroyed before both.
  RemoteThumbnailCache cache{dir.path(QStringLiteral("thumbs")),
                             [this](const QUrl& source, const QString& destination, auto done) {
                               calls.push_back({source, destination, std::move(done)});
                             }};
  // Given in upper case, while projectFile() expects the file name in lower case.
  QUuid project = QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));

  void finish(std::size_t index, const QByteArray& bytes) {
    Call& call = calls.at(index);
    QDir().mkpath(QFileInfo(call.destination).absolutePath());
    QFile file(call.destination);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed before `done`, so all bytes are in the file when the cache looks at it.
    file.close();
    call.done(std::nullopt);
  }
  void fail(std::size_t index, const QString& error) { calls.at(index).done(error); }

  // Asks for the file; the answer lands in the returned slot once the fetch is finished.
  std::shared_ptr<std::optional<std::optional<QString>>> ask(const QString& url) {
    // The outer optional tells whether an answer came, the inner one whether it holds a file:
    // empty means still waiting, a filled outer with an empty inner means answered without a
    // thumbnail. The slot is shared, so a late answer still has a place to land after this
    // function returns.
    auto answer = std::make_shared<std::optional<std::optional<QString>>>();
    cache.localFile(QUrl(url), project, [answer](std::optional<QString> file) { *answer = std::move(file); });
    return answer;
  }
  QString projectFile() const { return dir.path(QStringLiteral("thumbs/6f9619ff-8b86-d011-b42d-00c04fc964ff.jpg")); }
};

TEST(RemoteThumbnailCacheTest, JoinsCallersAndReusesTheFileForOnePath) {
  ThumbnailFetchFixture f;
  auto first = f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg?sig=1"));
  auto second = f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg?sig=1"));
  ASSERT_EQ(f.calls.size(), 1u);
  // The download goes to a separate file first, so the project's own file can't be seen half
  // written.
  EXPECT_NE(f.calls[0].destination, f.projectFile());
  f.finish(0, "jpeg");
  ASSERT_TRUE(*first && **first);
  EXPECT_EQ(**first, f.projectFile());
  EXPECT_EQ(*second, *first);

  // Another signature for the same path is the same thumbnail.
  auto again = f.ask(QStringLiteral("https://other.example.com/t/a.jpg?sig=2"));
  // Host and query both differ, yet the path /t/a.jpg is the same, so no call is added and the
  // answer is there before `ask` returns.
  EXPECT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(*again, *first);

  // A new path fetches into the same file.
  auto renamed = f.ask(QStringLiteral("https://cdn.example.com/t/b.jpg"));
  ASSERT_EQ(f.calls.size(), 2u);
  f.finish(1, "jpeg2");
  EXPECT_EQ(*renamed, *first);

  // A file removed behind the cache's back is fetched again.
  QFile::remove(f.projectFile());
  auto refetched = f.ask(QStringLiteral("https://cdn.example.com/t/b.jpg"));
  ASSERT_EQ(f.calls.size(), 3u);
  f.finish(2, "jpeg3");
  EXPECT_EQ(*refetched, *first);
  QFile file(f.projectFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("jpeg3"));
}

TEST(RemoteThumbnailCacheTest, OnlyFilesOfOneByteToFourMebibytesAreUsable) {
  struct Case {
    qsizetype size;
    bool usable;
  };
  // 4 MiB is 4 * 1024 * 1024 = 4194304 bytes and still counts; one byte more does not. An empty
  // file is refused and a single byte is enough.
  const Case cases[] = {{4194304, true}, {4194305, false}, {0, false}, {1, true}};
  for (const Case& c : cases) {
    ThumbnailFetchFixture f;
    auto answer = f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg"));
    f.finish(0, QByteArray(c.size, 'x'));
    // The caller gets an answer for an unusable file too, one without a path, rather than waiting
    // for ever.
    ASSERT_TRUE(answer->has_value()) << c.size;
    EXPECT_EQ(answer->value().has_value(), c.usable) << c.size;
    // An unusable download is not remembered: the next call fetches again.
    f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg"));
    EXPECT_EQ(f.calls.size(), c.usable ? 1u : 2u) << c.size;
  }
}

TEST(RemoteThumbnailCacheTest, AFailedFetchLogsOnceAndIsForgotten) {
  ThumbnailFetchFixture f;
  SyncLogCapture log;
  auto first = f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg"));
  auto joined = f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg"));
  f.fail(0, QStringLiteral("connection reset"));
  ASSERT_TRUE(first->has_value() && joined->has_value());
  EXPECT_FALSE(first->value());
  EXPECT_FALSE(joined->value());
  // Two callers joined one fetch, so its failure answers both but is logged once.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Cloud project thumbnail fetch failed")));
  EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("connection reset")));
  f.ask(QStringLiteral("https://cdn.example.com/t/a.jpg"));
  // The failure was not remembered, so asking again starts a second fetch.
  EXPECT_EQ(f.calls.size(), 2u);
}

TEST(RemoteThumbnailCacheTest, TwoPathsForOneProjectNeverShareAHalfWrittenFile) {
  ThumbnailFetchFixture f;
  auto oldPath = f.ask(QStringLiteral("https://cdn.example.com/t/old.jpg"));
  auto newPath = f.ask(QStringLiteral("https://cdn.example.com/t/new.jpg"));
  ASSERT_EQ(f.calls.size(), 2u);
  EXPECT_NE(f.calls[0].destination, f.calls[1].destination);
  // Finished in reverse order: the later request lands first and the earlier one then replaces it.
  // Whichever download ends last decides the content, here "old", and both callers get the same
  // path.
  f.finish(1, "new");
  f.finish(0, "old");
  EXPECT_EQ(*newPath, std::optional<QString>(f.projectFile()));
  EXPECT_EQ(*oldPath, std::optional<QString>(f.projectFile()));
  QFile file(f.projectFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("old"));
  // No partial files are left beside the project's.
  EXPECT_EQ(QDir(f.dir.path(QStringLiteral("thumbs"))).entryList(QDir::Files).size(), 1);
}

TEST(RemoteThumbnailCacheTest, DefaultFetchDownloadsOverHttp) {
  test::FakeHttpServer server;
  server.route(QStringLiteral("/t/a.jpg"), {200, "image/jpeg", "jpeg-bytes", false});
  test::TempDir dir;
  // The test creates neither of the two nested folders, so the download has to cope with a
  // directory that isn't there yet.
  RemoteThumbnailCache cache(dir.path(QStringLiteral("cache/thumbs")), RemoteThumbnailCache::defaultFetch());
  const QUuid project = QUuid::createUuid();
  // Both rounds use one cache and one project. The second path has no route, so it fails, and the
  // read after the loop shows that the failure left the first thumbnail in place.
  for (const auto& [path, found] :
       {std::pair{QStringLiteral("/t/a.jpg"), true}, {QStringLiteral("/t/missing.jpg"), false}}) {
    std::optional<std::optional<QString>> answer;
    SyncLogCapture log;
    QEventLoop loop;
    cache.localFile(server.url(path), project, [&answer, &loop](std::optional<QString> file) {
      answer = std::move(file);
      loop.quit();
    });
    // The answer may come before the loop runs, and quit() has no effect on a loop that hasn't
    // started, so exec() would then wait out the whole timeout.
    if (!answer) {
      // Ends the wait after 5 seconds, so a lost answer fails the ASSERT below instead of hanging
      // the run.
      QTimer::singleShot(5000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    ASSERT_TRUE(answer) << path.toStdString();
    EXPECT_EQ(answer->has_value(), found) << path.toStdString();
    EXPECT_EQ(log.lines().size(), found ? 0 : 1) << path.toStdString();
  }
  QFile file(cache.projectFile(project));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("jpeg-bytes"));
}

// The fetch used to rely on Qt turning other schemes away, and took any length before judging the file.
TEST(RemoteThumbnailCacheTest, DefaultFetchChecksTheLinkAndStopsAnOversizedBody) {
  test::FakeHttpServer server;
  // The body is 4096 bytes over the limit, so the fetch has to give up on it.
  server.route(QStringLiteral("/t/huge.jpg"),
               {200, "image/jpeg", QByteArray(RemoteThumbnailCache::kMaxFileBytes + 4096, 'j'), false});
  test::TempDir dir;
  // The file exists and can be read, so a fetch that followed the file: link would succeed and be
  // noticed.
  const QString secret = dir.write(QStringLiteral("secret.jpg"), "secret");
  RemoteThumbnailCache::Fetch fetch = RemoteThumbnailCache::defaultFetch();
  struct Case {
    const char* name;
    QUrl source;
    // A piece of the error text that tells the cases apart; for the oversized body it is the limit
    // itself, in digits.
    QString failure;
  };
  const Case cases[] = {
      {"a local file", QUrl::fromLocalFile(secret), QStringLiteral("thumbnail link")},
      {"more than a thumbnail holds", server.url(QStringLiteral("/t/huge.jpg")),
       QString::number(RemoteThumbnailCache::kMaxFileBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString destination = dir.path(QStringLiteral("out/thumb.jpg"));
    std::optional<std::optional<QString>> outcome;
    QEventLoop loop;
    fetch(c.source, destination, [&](std::optional<QString> error) {
      outcome = std::move(error);
      loop.quit();
    });
    if (!outcome) {
      QTimer::singleShot(5000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_TRUE((*outcome)->contains(c.failure)) << (*outcome)->toStdString();
    // Neither the refused link nor the download that was cut off may leave a file at the
    // destination.
    EXPECT_FALSE(QFileInfo::exists(destination));
  }
}

}  // namespace
}  // namespace vorn
