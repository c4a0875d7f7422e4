#include "backend/APIClient.h"
#include "backend/APIEnvironment.h"
#include "backend/CaughtErrors.h"
#include "backend/UserFacingErrorMessage.h"
#include "backend/VornError.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

namespace vorn {
namespace {

using test::FakeHttpServer;

class FixedTokens final : public AccessTokenProvider {
 public:
  explicit FixedTokens(std::optional<QString> token) : m_token(std::move(token)) {}
  std::optional<QString> accessToken() const override { return m_token; }

 private:
  std::optional<QString> m_token;
};

// The VornError a failed result carries; fails the test when it carries none.
std::optional<VornError> vornErrorOf(const APIClient::Result& result) {
  if (!result.error) return std::nullopt;
  try {
    std::rethrow_exception(result.error);
  } catch (const VornError& error) {
    return error;
  } catch (...) {
  }
  return std::nullopt;
}

class APIClientTest : public ::testing::Test {
 protected:
  APIClient::Result postAndWait(const APIClient& client, const QString& path, const QJsonObject& body) {
    std::optional<APIClient::Result> answer;
    client.post(path, body, [&answer](const APIClient::Result& result) { answer = result; });
    const QDeadlineTimer deadline(5000);
    while (!answer && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(answer.has_value()) << path.toStdString();
    return answer.value_or(APIClient::Result{});
  }

  FakeHttpServer server;
  QNetworkAccessManager network;
};

TEST_F(APIClientTest, PostsJsonWithTheBearerTokenAndDecodesTheAnswer) {
  server.route(QStringLiteral("/v1/things"), {201, "application/json", R"({"id":"t-1","count":2})", false});
  const APIClient client(&network, server.url(QStringLiteral("/ignored/base/")), QStringLiteral("tok-123"));

  const APIClient::Result result =
      postAndWait(client, QStringLiteral("/v1/things"), QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}});

  ASSERT_TRUE(result.succeeded());
  EXPECT_EQ(result.value.toObject().value(QStringLiteral("id")).toString(), QStringLiteral("t-1"));
  EXPECT_EQ(result.value.toObject().value(QStringLiteral("count")).toDouble(), 2.0);
  ASSERT_EQ(server.requests().size(), 1);
  const FakeHttpServer::Request& request = server.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, QStringLiteral("/v1/things"));
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  EXPECT_EQ(request.headers.value("accept"), "application/json");
  EXPECT_EQ(request.headers.value("authorization"), "Bearer tok-123");
  EXPECT_TRUE(request.headers.value("user-agent").startsWith("VornStudio/"));
  EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
            QJsonObject({{QStringLiteral("name"), QStringLiteral("A")}}));
}

TEST_F(APIClientTest, AClientWithoutATokenSendsNoAuthorization) {
  server.route(QStringLiteral("/v1/open"), {200, "application/json", "{}", false});
  const APIClient client(&network, server.url(), std::nullopt);
  EXPECT_TRUE(postAndWait(client, QStringLiteral("/v1/open"), {}).succeeded());
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_FALSE(server.requests().first().headers.contains("authorization"));
}

TEST_F(APIClientTest, FailuresBecomeVornErrors) {
  const struct {
    const char* name;
    FakeHttpServer::Response response;
    VornError::Kind kind;
    int status;
    std::optional<QString> code;
  } cases[] = {
      {"error status with the back end's body",
       {429, "application/json", R"({"error":{"code":"RATE_LIMITED","message":"Slow down","requestId":"r-9"}})"},
       VornError::Kind::http,
       429,
       QStringLiteral("RATE_LIMITED")},
      {"error status with a body that does not decode",
       {500, "text/html", "<h1>oops</h1>"},
       VornError::Kind::http,
       500,
       std::nullopt},
      {"success with an answer that is not JSON",
       {200, "text/html", "<h1>hello</h1>"},
       VornError::Kind::decoding,
       0,
       std::nullopt},
      {"success with an empty answer", {200, "application/json", ""}, VornError::Kind::decoding, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    server.route(QStringLiteral("/v1/fail"), c.response);
    const APIClient client(&network, server.url(), QStringLiteral("tok"));
    const std::optional<VornError> error = vornErrorOf(postAndWait(client, QStringLiteral("/v1/fail"), {}));
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->kind(), c.kind) << c.name;
    EXPECT_EQ(error->statusCode(), c.status) << c.name;
    EXPECT_EQ(error->body() ? std::optional<QString>(error->body()->error.code) : std::nullopt, c.code) << c.name;
  }
}

TEST_F(APIClientTest, AnUnreachableBackEndIsANetworkFailure) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  const APIClient client(&network, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QStringLiteral("tok"));
  const std::optional<VornError> error = vornErrorOf(postAndWait(client, QStringLiteral("/v1/x"), {}));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), VornError::Kind::network);
}

TEST_F(APIClientTest, RetryAfterSecondsJoinTheErrorBody) {
  const APIClient::Result result =
      APIClient::interpret(503, R"({"error":{"code":"BUSY","message":"Busy"}})", "12", QNetworkReply::NoError, {});
  const std::optional<VornError> error = vornErrorOf(result);
  ASSERT_TRUE(error && error->body());
  EXPECT_EQ(error->body()->retryAfterSeconds, 12);
}

TEST(APIClientAuthorization, NoStoredTokenIsAnExpiredSession) {
  QNetworkAccessManager network;
  const FixedTokens none(std::nullopt);
  try {
    APIClient::authorized(none, &network, QUrl(QStringLiteral("https://api.example.com/")));
    FAIL() << "expected no client without a token";
  } catch (const VornError& error) {
    EXPECT_EQ(error.kind(), VornError::Kind::notAuthenticated);
    EXPECT_EQ(userFacingMessage(std::current_exception(), ErrorMessageContext::general),
              QStringLiteral("Your session expired. Please sign in again."));
  }
  const FixedTokens stored(QStringLiteral("abc"));
  EXPECT_EQ(APIClient::authorized(stored, &network, QUrl(QStringLiteral("https://api.example.com/"))).accessToken(),
            std::optional<QString>(QStringLiteral("abc")));
}

TEST(APIClientURLs, PathsResolveAgainstTheOriginOfTheBase) {
  const struct {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"https://api.example.com/", "/v1/feedback", "https://api.example.com/v1/feedback"},
      {"https://api.example.com/deep/path/", "/v1/feedback", "https://api.example.com/v1/feedback"},
      {"http://127.0.0.1:8080", "v1/projects?limit=2", "http://127.0.0.1:8080/v1/projects?limit=2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(APIClient::resolveURL(QString::fromUtf8(c.path), QUrl(QString::fromUtf8(c.base))),
              QUrl(QString::fromUtf8(c.expected)))
        << c.base << " " << c.path;
  }
}

TEST(APIEnvironment, AnOverrideCountsOnlyWhenItIsAWebAddress) {
  const QUrl fallback = builtInAPIBaseURL();
  EXPECT_TRUE(fallback.scheme() == QStringLiteral("https") || fallback.scheme() == QStringLiteral("http"));
  const struct {
    const char* given;
    QUrl expected;
  } cases[] = {
      {"", fallback},
      {" http://127.0.0.1:9000/ ", QUrl(QStringLiteral("http://127.0.0.1:9000/"))},
      {"https://staging.example.com", QUrl(QStringLiteral("https://staging.example.com"))},
      {"file:///etc/passwd", fallback},
      {"api.example.com", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(apiBaseURL(QString::fromUtf8(c.given), fallback), c.expected) << c.given;
}

}  // namespace
}  // namespace vorn
