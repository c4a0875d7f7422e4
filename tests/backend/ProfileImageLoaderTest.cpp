#include "backend/ProfileImageLoader.h"
#include "mediasupport/OpenedFiles.h"
#include "mediasupport/TestDrawing.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

using test::FakeHttpServer;
using ImageErrorKind = ProfileImageLoadingError::Kind;

QByteArray profilePngOf(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

template <typename Predicate>
bool waitForProfileImage(Predicate done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// The error lines of the network category written while it lives.
class ProfileLogCapture {
 public:
  ProfileLogCapture() {
    s_lines.clear();
    m_previous = qInstallMessageHandler(&ProfileLogCapture::handle);
  }
  ~ProfileLogCapture() { qInstallMessageHandler(m_previous); }
  const QStringList& lines() const { return s_lines; }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg && context.category && QString::fromLatin1(context.category).endsWith(".network"))
      s_lines.append(message);
  }
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// A loader over a loopback server that serves a 200 × 100 picture at /avatar.png.
class ProfileImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.route(QStringLiteral("/avatar.png"), {200, "image/png", profilePngOf({200, 100}), false});
  }

  // Asks for a picture and waits for the answer.
  ProfileImageLoader::Result fetch(ProfileImageLoader& loader, const QUrl& url, int maxPixelSize) {
    std::optional<ProfileImageLoader::Result> answer;
    loader.image(url, maxPixelSize, [&answer](const ProfileImageLoader::Result& result) { answer = result; });
    EXPECT_TRUE(waitForProfileImage([&] { return answer.has_value(); })) << url.toString().toStdString();
    return answer.value_or(ProfileImageLoader::Result{});
  }

  FakeHttpServer server;
  QNetworkAccessManager network;
};

TEST_F(ProfileImageLoaderTest, DecodesAtTheAskedSizeAndAnswersTheNextAskFromTheCache) {
  ProfileImageLoader loader(&network);
  const QUrl url = server.url(QStringLiteral("/avatar.png"));
  const ProfileImageLoader::Result first = fetch(loader, url, 64);
  ASSERT_FALSE(first.error);
  EXPECT_EQ(first.image.size(), QSize(64, 32));
  ASSERT_EQ(server.requests().size(), 1);
  const FakeHttpServer::Request& request = server.requests().first();
  EXPECT_EQ(request.method, QByteArray("GET"));
  EXPECT_EQ(request.headers.value("accept"), QByteArray("image/*"));
  EXPECT_FALSE(request.headers.contains("authorization"));
  EXPECT_FALSE(request.headers.value("user-agent").isEmpty());
  EXPECT_TRUE(loader.isCached({url, 64}));
  EXPECT_EQ(loader.cacheCostBytes(), first.image.sizeInBytes());

  EXPECT_EQ(fetch(loader, url, 64).image, first.image);
  EXPECT_EQ(server.requests().size(), 1);
  // Another size is another entry and another download; a size below 1 counts as 1.
  EXPECT_EQ(fetch(loader, url, 128).image.size(), QSize(128, 64));
  EXPECT_EQ(fetch(loader, url, 0).image.size(), QSize(1, 1));
  EXPECT_TRUE(loader.isCached({url, 1}));
  EXPECT_EQ(server.requests().size(), 3);
  EXPECT_EQ(loader.cachedCount(), 3);
}

// Forgetting an address drops its picture at every size and keeps the others; a load of it running meanwhile still
// answers but leaves nothing behind, so the next ask downloads again.
// An avatar that is an SVG drawing draws what its bytes hold alone: nothing it names on this computer (a picture by
// its path, a style sheet, another drawing, in every way the picture reader's own test names) is opened or shown.
// Qt's reader drew the picture an <image> named by its path over the whole avatar.
TEST(ProfileImageLoaderDecode, AnSvgAvatarDrawsNothingItNamesOnThisComputer) {
  test::TempDir dir;
  const QSize size(160, 120);
  const test::OutsideFiles outside = test::writeOutsideFiles(dir.path(QStringLiteral("outside")));
  test::OpenedFiles opens({outside.folder});
  ASSERT_TRUE(opens.watching());
  for (const test::NamedFile& drawing : test::drawingsNamingOutside(outside, QDir::currentPath(), size)) {
    SCOPED_TRACE(drawing.name);
    const QImage avatar = ProfileImageLoader::decodeThumbnail(drawing.bytes, 80);
    ASSERT_EQ(avatar.size(), QSize(80, 60));
    EXPECT_EQ(test::pixelsOfTheOutsideColour(avatar), 0);
    EXPECT_EQ(avatar.pixel(60, 45) | 0xFF000000u, test::kDrawingGrey);
    EXPECT_EQ(opens.opened(), QStringList());
  }
}

TEST_F(ProfileImageLoaderTest, AForgottenAddressIsDownloadedAgainAtEverySize) {
  server.route(QStringLiteral("/other.png"), {200, "image/png", profilePngOf({20, 20}), false});
  ProfileImageLoader loader(&network);
  const QUrl url = server.url(QStringLiteral("/avatar.png"));
  const QUrl other = server.url(QStringLiteral("/other.png"));
  ASSERT_FALSE(fetch(loader, url, 64).error);
  ASSERT_FALSE(fetch(loader, url, 32).error);
  ASSERT_FALSE(fetch(loader, other, 32).error);
  EXPECT_EQ(loader.forgetCount(url), 0u);
  loader.forget(url);
  // What shows the address loads it again when the count moves; other addresses keep theirs.
  EXPECT_EQ(loader.forgetCount(url), 1u);
  EXPECT_EQ(loader.forgetCount(other), 0u);
  EXPECT_FALSE(loader.isCached({url, 64}));
  EXPECT_FALSE(loader.isCached({url, 32}));
  EXPECT_TRUE(loader.isCached({other, 32}));
  EXPECT_EQ(loader.cacheCostBytes(), fetch(loader, other, 32).image.sizeInBytes());

  std::optional<ProfileImageLoader::Result> answer;
  loader.image(url, 64, [&answer](const ProfileImageLoader::Result& result) { answer = result; });
  loader.forget(url);
  ASSERT_TRUE(waitForProfileImage([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->image.isNull());
  EXPECT_FALSE(loader.isCached({url, 64}));
  ASSERT_FALSE(fetch(loader, url, 64).error);
  EXPECT_EQ(server.requests().size(), 5);
}

TEST_F(ProfileImageLoaderTest, ConcurrentAsksShareOneDownloadAndACancelledOneHearsNothing) {
  ProfileImageLoader loader(&network);
  const QUrl url = server.url(QStringLiteral("/avatar.png"));
  QList<QSize> answers;
  int cancelledAnswers = 0;
  loader.image(url, 50, [&](const ProfileImageLoader::Result& result) { answers << result.image.size(); });
  const auto cancel = loader.image(url, 50, [&](const ProfileImageLoader::Result&) { ++cancelledAnswers; });
  loader.image(url, 50, [&](const ProfileImageLoader::Result& result) { answers << result.image.size(); });
  EXPECT_EQ(loader.inFlightCount(), 1);
  cancel();
  ASSERT_TRUE(waitForProfileImage([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (QList<QSize>{QSize(50, 25), QSize(50, 25)}));
  EXPECT_EQ(cancelledAnswers, 0);
  EXPECT_EQ(server.requests().size(), 1);

  // A lone caller that gives up still leaves the picture in the cache, and a cancelled cache answer never comes.
  const auto gaveUp = loader.image(url, 20, [&](const ProfileImageLoader::Result&) { ++cancelledAnswers; });
  gaveUp();
  ASSERT_TRUE(waitForProfileImage([&] { return loader.isCached({url, 20}); }));
  loader.image(url, 20, [&](const ProfileImageLoader::Result&) { ++cancelledAnswers; })();
  QCoreApplication::processEvents();
  EXPECT_EQ(cancelledAnswers, 0);
}

TEST_F(ProfileImageLoaderTest, FailuresAreReportedByKindAndLogged) {
  server.route(QStringLiteral("/page"), {200, "text/html", "<p>not a picture</p>", false});
  server.route(QStringLiteral("/untyped"), {200, "", profilePngOf({4, 4}), false});
  server.route(QStringLiteral("/garbage.png"), {200, "IMAGE/PNG", "not really a png", false});
  ProfileLogCapture log;
  ProfileImageLoader loader(&network);
  const struct {
    QUrl url;
    ImageErrorKind kind;
    int status;
    std::optional<QString> contentType;
    const char* category;
  } cases[] = {
      {server.url(QStringLiteral("/missing.png")), ImageErrorKind::httpStatus, 404, std::nullopt, "category=http-404"},
      {server.url(QStringLiteral("/page")), ImageErrorKind::unsupportedContentType, 0, QStringLiteral("text/html"),
       "category=unsupported-content-type"},
      {server.url(QStringLiteral("/untyped")), ImageErrorKind::unsupportedContentType, 0, std::nullopt,
       "category=unsupported-content-type"},
      {server.url(QStringLiteral("/garbage.png")), ImageErrorKind::decodingFailed, 0, std::nullopt, "category=decoding-failed"},
      // Not on the web: refused before anything on this machine is read.
      {QUrl(QStringLiteral("file:///etc/hostname")), ImageErrorKind::invalidResponse, 0, std::nullopt,
       "host=unknown category=invalid-response"},
  };
  for (const auto& c : cases) {
    const ProfileImageLoader::Result result = fetch(loader, c.url, 32);
    EXPECT_TRUE(result.image.isNull()) << c.category;
    ASSERT_TRUE(result.error) << c.category;
    EXPECT_EQ(result.error->kind, c.kind) << c.category;
    EXPECT_EQ(result.error->httpStatus, c.status) << c.category;
    EXPECT_EQ(result.error->contentType, c.contentType) << c.category;
    ASSERT_FALSE(log.lines().isEmpty()) << c.category;
    EXPECT_TRUE(log.lines().last().contains(QString::fromUtf8(c.category))) << log.lines().last().toStdString();
  }
  EXPECT_EQ(log.lines().size(), 5);
  EXPECT_EQ(server.requests().size(), 4);
  EXPECT_EQ(loader.cachedCount(), 0);
  EXPECT_EQ(loader.inFlightCount(), 0);
}

// A picture's bytes are held whole until decoded, so an answer longer than any picture is cut off, whether its
// head says so or the bytes just keep coming.
TEST_F(ProfileImageLoaderTest, AnAnswerLongerThanAnyPictureFailsAsTooLarge) {
  const QByteArray picture = profilePngOf({200, 100});
  FakeHttpServer::Response endless{200, "image/png", picture + QByteArray(4096, '\0')};
  endless.holdOpen = true;
  server.route(QStringLiteral("/endless.png"), endless);
  server.route(QStringLiteral("/long.png"), {200, "image/png", picture + QByteArray(4096, '\0'), false});
  ProfileLogCapture log;
  ProfileImageLoader loader(&network);
  loader.setMaxImageBytes(picture.size() + 1024);
  EXPECT_FALSE(fetch(loader, server.url(QStringLiteral("/avatar.png")), 32).error) << "a picture under the cap loads";
  for (const char* path : {"/long.png", "/endless.png"}) {
    SCOPED_TRACE(path);
    const ProfileImageLoader::Result result = fetch(loader, server.url(QString::fromLatin1(path)), 32);
    EXPECT_TRUE(result.image.isNull());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, ImageErrorKind::tooLarge);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().last().contains("category=too-large")) << log.lines().last().toStdString();
  }
  EXPECT_EQ(loader.cachedCount(), 1);
  EXPECT_EQ(loader.inFlightCount(), 0);
}

TEST_F(ProfileImageLoaderTest, AFailedLoadIsFetchedAgainOnTheNextAsk) {
  ProfileImageLoader loader(&network);
  const QUrl url = server.url(QStringLiteral("/avatar.png"));
  server.script("", QStringLiteral("/avatar.png"), {503, "text/plain", "busy", false});
  const ProfileImageLoader::Result failed = fetch(loader, url, 32);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->httpStatus, 503);

  // The failure is not remembered: the next ask goes out again and gets the picture.
  const ProfileImageLoader::Result loaded = fetch(loader, url, 32);
  EXPECT_FALSE(loaded.error);
  EXPECT_FALSE(loaded.image.isNull());
  EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ProfileImageLoaderTest, TheCacheEvictsTheLeastRecentlyUsedAndSkipsPicturesOverItsBudget) {
  const QUrl url = server.url(QStringLiteral("/avatar.png"));
  server.route(QStringLiteral("/avatar.png?b"), {200, "image/png", profilePngOf({200, 100}), false});
  server.route(QStringLiteral("/avatar.png?c"), {200, "image/png", profilePngOf({200, 100}), false});
  // Room for two 40 × 20 pictures; 80 × 40 is over the whole budget.
  const qint64 cost = QImage(40, 20, QImage::Format_RGB32).sizeInBytes();
  ProfileImageLoader loader(&network, 2 * cost + cost / 2);
  ASSERT_EQ(fetch(loader, url, 40).image.sizeInBytes(), cost);  // the same size decoded as 40 × 20
  fetch(loader, server.url(QStringLiteral("/avatar.png?b")), 40);
  fetch(loader, url, 40);  // A is used again; B is now the oldest
  EXPECT_EQ(server.requests().size(), 2);
  fetch(loader, server.url(QStringLiteral("/avatar.png?c")), 40);
  EXPECT_TRUE(loader.isCached({url, 40}));
  EXPECT_FALSE(loader.isCached({server.url(QStringLiteral("/avatar.png?b")), 40}));
  EXPECT_TRUE(loader.isCached({server.url(QStringLiteral("/avatar.png?c")), 40}));
  EXPECT_EQ(loader.cacheCostBytes(), 2 * cost);

  EXPECT_EQ(fetch(loader, url, 80).image.size(), QSize(80, 40));
  EXPECT_FALSE(loader.isCached({url, 80}));
  const int before = server.requests().size();
  fetch(loader, url, 80);
  EXPECT_EQ(server.requests().size(), before + 1);
}

}  // namespace
}  // namespace vorn
