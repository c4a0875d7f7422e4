/*
 * Runs the request operations against a local fake back end over real HTTP and then inspects what
 * arrived. Calls made through the API client must carry the bearer token, while the upload to a
 * presigned address uses a bare session and must not. Each test sets up its answers first, awaits
 * the operation and then reads the recorded requests, whose order and number are part of the
 * checks.
 */
#include "generation/records/GenerationRequestOperations.h"

#include "backend/EntitlementsChangeMonitor.h"
#include "support/AwaitTask.h"
#include "support/FakeAPITransport.h"
#include "support/FakeBackend.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::awaitTask;
using test::FakeBackend;
using Response = test::FakeHttpServer::Response;

// Members are destroyed in reverse order, so the network manager goes before the server it talks
// to.
class GenerationRequestOperationsTest : public ::testing::Test {
 protected:
  // Builds a new client for each call; all of them share the one network manager.
  APIClient client() {
    APIClient made(APIEnvironment::fixed(backend.url()), QStringLiteral("token-1"),
                   std::make_shared<URLSessionTransport>(URLSession(&network)), {},
                   std::make_shared<EntitlementsChangeMonitor>());
    // Routes the client's waits to the recorder in place of its own sleep function.
    made.sleep = waits.sleeper();
    return made;
  }
  URLSession session() { return URLSession(&network); }

  FakeBackend backend;
  QNetworkAccessManager network;
  test::RecordedWaits waits;
};

TEST_F(GenerationRequestOperationsTest, CancelFinalizeAndDownloadAddressTravelWithTheToken) {
  // A 204 has no body, so cancelling must succeed without trying to decode one.
  backend.route("POST", QStringLiteral("/v1/jobs/{id}/cancel"), Response{204, QByteArray(), QByteArray()});
  backend.route("POST", QStringLiteral("/v1/files/{id}/finalize"),
                Response::json(200, R"({"id":"file_1","mime":"image/png","sizeBytes":42})"));
  backend.route("GET", QStringLiteral("/v1/files/{id}/download-url"),
                Response::json(200, R"({"url":"https://cdn.invalid/o","expiresAt":"soon"})"));

  EXPECT_TRUE(awaitTask(cancelJob(client(), QStringLiteral("job_7"))).succeeded());
  const auto finalized = awaitTask(finalizeFile(client(), QStringLiteral("file_1")));
  ASSERT_TRUE(finalized.succeeded());
  EXPECT_EQ(*finalized.value, (FileMetadataResponse{"file_1", "image/png", 42}));
  const auto address = awaitTask(fileDownloadURL(client(), QStringLiteral("file_1")));
  ASSERT_TRUE(address.succeeded());
  EXPECT_EQ(address.value->url, QStringLiteral("https://cdn.invalid/o"));

  ASSERT_EQ(backend.requests().size(), 3);
  EXPECT_EQ(backend.requests().at(0).path, QStringLiteral("/v1/jobs/job_7/cancel"));
  // A POST with nothing to say still sends an empty JSON object.
  EXPECT_EQ(backend.requests().at(0).body, QByteArray("{}"));
  EXPECT_EQ(backend.requests().at(1).path, QStringLiteral("/v1/files/file_1/finalize"));
  EXPECT_EQ(backend.requests().at(2).method, QByteArray("GET"));
  for (const auto& request : backend.requests()) EXPECT_EQ(request.headers.value("authorization"), "Bearer token-1");

  // An id from the back end stays one path segment: it cannot reach another endpoint.
  EXPECT_TRUE(awaitTask(cancelJob(client(), QStringLiteral("a/../../files"))).succeeded());
  // The slashes are escaped as %2F, so the dots between them have no effect on the path.
  EXPECT_EQ(backend.requests().last().path, QStringLiteral("/v1/jobs/a%2F..%2F..%2Ffiles/cancel"));
  // Escaping cannot help here, since ".." has no character to escape and would be resolved as a
  // parent step. The id is refused as a configuration error instead.
  const auto refused = awaitTask(cancelJob(client(), QStringLiteral("..")));
  ASSERT_TRUE(refused.errorAs<VornError>());
  EXPECT_EQ(refused.errorAs<VornError>()->kind(), VornError::Kind::configuration);
}

TEST_F(GenerationRequestOperationsTest, APresignedPutCarriesNoTokenAndFailsOnlyByStatusOrTransport) {
  const QUrl target = backend.url(QStringLiteral("/presigned/object-1?sig=abc"));
  const auto ok = awaitTask(uploadToPresignedURL(target, QStringLiteral("image/png"), "12345", session()));
  EXPECT_TRUE(ok.succeeded());
  ASSERT_EQ(backend.requests().size(), 1);
  const auto& put = backend.requests().at(0);
  EXPECT_EQ(put.method, QByteArray("PUT"));
  EXPECT_EQ(put.body, QByteArray("12345"));
  EXPECT_EQ(put.headers.value("content-type"), "image/png");
  EXPECT_EQ(put.headers.value("content-length"), "5");
  // The presigned address authorises itself, and the token must not reach a storage host.
  EXPECT_FALSE(put.headers.contains("authorization"));

  const struct {
    int status;
    bool succeeds;
  } statuses[] = {{204, true}, {299, true}, {403, false}, {500, false}, {302, false}};
  for (const auto& s : statuses) {
    SCOPED_TRACE(s.status);
    // Scripts the answer for the upload that follows.
    backend.script("PUT", QStringLiteral("/presigned/{object}"), Response::json(s.status, R"({"error":"no"})"));
    const auto answered = awaitTask(uploadToPresignedURL(target, QStringLiteral("image/png"), "x", session()));
    EXPECT_EQ(answered.succeeded(), s.succeeds);
    if (!s.succeeds) {
      const std::optional<VornError> error = answered.errorAs<VornError>();
      // Ends the test if the error has another type, as the checks below read it.
      ASSERT_TRUE(error);
      EXPECT_EQ(error->kind(), VornError::Kind::http);
      EXPECT_EQ(error->statusCode(), s.status);
      EXPECT_EQ(error->body(), std::nullopt) << "the body is never read";
    }
  }

  // One upload before the loop and five inside it: a repeat of the 500 would raise the count.
  EXPECT_EQ(backend.requests().size(), 6) << "a refused upload is not retried here";

  // The network layer itself resends once on a dropped kept-alive connection; the second drop is the failure.
  backend.script("PUT", QStringLiteral("/presigned/{object}"), Response::dropped(), 2);
  const auto dropped = awaitTask(uploadToPresignedURL(target, QStringLiteral("image/png"), "x", session()));
  ASSERT_TRUE(dropped.errorAs<VornError>());
  // No status ever arrived, so the kind is network and not http.
  EXPECT_EQ(dropped.errorAs<VornError>()->kind(), VornError::Kind::network);
}

}  // namespace
}  // namespace vorn
