/*
 * These tests check a service that fetches the model list from the backend and keeps it for
 * lookups. A refresh goes through a fetcher that makes an API client for the fake server, and ends
 * by replacing the list or by recording an error while leaving the list alone. Refreshes return
 * coroutine tasks that start at the call, so the tests can look at the loading state before
 * awaiting them. Failures are also read from the process-wide crash reporter, which the fixture
 * starts and resets around each test.
 */
#include "generation/catalog/ModelCatalogService.h"

#include "backend/EntitlementsChangeMonitor.h"
#include "platform/CrashReporter.h"
#include "support/AwaitTask.h"
#include "support/FakeAPITransport.h"
#include "support/FakeBackend.h"
#include "support/LogCapture.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::awaitTask;
using test::FakeBackend;
using Response = test::FakeHttpServer::Response;

class ModelCatalogServiceTest : public ::testing::Test {
 protected:
  ModelCatalogServiceTest() {
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
  }
  ~ModelCatalogServiceTest() override { CrashReporter::shared().resetForTesting(); }

  ModelCatalogService::Fetcher fetcher() {
    // The client is built inside the callback and uses the fixture's network manager and waits by
    // reference, so the fetcher must not be used after the fixture is gone.
    return ModelCatalogService::fetchFromBackend([this] {
      APIClient client(APIEnvironment::fixed(backend.url()), QStringLiteral("token-1"),
                       std::make_shared<URLSessionTransport>(URLSession(&network)), {},
                       std::make_shared<EntitlementsChangeMonitor>());
      client.sleep = waits.sleeper();
      return client;
    });
  }
  int catalogGets() const {
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise. The path must match exactly.
    for (const auto& request : backend.requests()) count += request.path == QStringLiteral("/v1/models");
    return count;
  }
  static QString lastFailureTag() {
    const auto& events = CrashReporter::shared().events();
    // Without an event the result is an empty string, which matches neither of the expected tags.
    return events.isEmpty() ? QString() : events.last().tags.value(QStringLiteral("had_previous_catalog"));
  }

  // Members are destroyed in reverse order, so the network manager goes before the server it talks
  // to.
  FakeBackend backend;
  QNetworkAccessManager network;
  test::RecordedWaits waits;
};

TEST_F(ModelCatalogServiceTest, OverlappingRefreshesShareOneFetch) {
  ModelCatalogService catalog(fetcher());
  QSignalSpy models(&catalog, &ModelCatalogService::allModelsChanged);
  QSignalSpy loading(&catalog, &ModelCatalogService::isLoadingChanged);
  test::LogCapture log;

  QCoro::Task<void> first = catalog.refresh();
  // Nothing has been awaited yet, so loading must be set within the refresh call, not later from
  // the event loop.
  EXPECT_TRUE(catalog.isLoading());
  EXPECT_TRUE(catalog.hasRefreshTask());
  // The second call comes while the first is in flight and has to join it. It is awaited first to
  // show that it completes by itself.
  QCoro::Task<void> second = catalog.refresh();
  EXPECT_TRUE(awaitTask(std::move(second)).succeeded());
  EXPECT_TRUE(awaitTask(std::move(first)).succeeded());

  EXPECT_EQ(catalogGets(), 1);
  EXPECT_FALSE(catalog.hasRefreshTask());
  EXPECT_FALSE(catalog.isLoading());
  EXPECT_TRUE(catalog.hasLoadedAtLeastOnce());
  EXPECT_EQ(catalog.lastError(), std::nullopt);
  ASSERT_EQ(catalog.allModels().size(), 3);
  EXPECT_EQ(models.count(), 1);
  // One change to loading and one back. A second fetch would have made four.
  EXPECT_EQ(loading.count(), 2);
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.network"))
                  .contains(QStringLiteral("Model catalog loaded — count: 3")));

  // The same list again notifies nobody; a refresh after the shared one has ended fetches anew.
  EXPECT_TRUE(awaitTask(catalog.refresh()).succeeded());
  EXPECT_EQ(catalogGets(), 2);
  EXPECT_EQ(models.count(), 1);
}

TEST_F(ModelCatalogServiceTest, FailuresKeepTheListAndSayWhetherThereWasOne) {
  ModelCatalogService catalog(fetcher());
  QSignalSpy errors(&catalog, &ModelCatalogService::lastErrorChanged);

  backend.script("GET", QStringLiteral("/v1/models"), Response::errorEnvelope(403, QStringLiteral("FORBIDDEN")));
  EXPECT_TRUE(awaitTask(catalog.refresh()).succeeded()) << "a refresh never throws";
  EXPECT_TRUE(catalog.allModels().isEmpty());
  // The flag says that a load has ended, not that it worked, so it is set after a failure too.
  EXPECT_TRUE(catalog.hasLoadedAtLeastOnce());
  ASSERT_TRUE(catalog.lastError());
  EXPECT_FALSE(catalog.lastError()->isEmpty());
  EXPECT_EQ(CrashReporter::shared().events().last().message, QStringLiteral("model_catalog_fetch_failed"));
  EXPECT_EQ(lastFailureTag(), QStringLiteral("false"));

  // The scripted refusal has been used up, so this fetch gets the backend's usual list.
  EXPECT_TRUE(awaitTask(catalog.refresh()).succeeded());
  EXPECT_EQ(catalog.lastError(), std::nullopt) << "cleared when a fetch starts";
  const QList<ModelDescriptor> good = catalog.allModels();
  ASSERT_EQ(good.size(), 3);

  const struct {
    const char* name;
    Response answer;
  } failures[] = {
      {"malformed JSON", Response::truncatedJSON()},
      {"a model without kind", Response::json(200, R"({"models":[{"publicId":"x","displayName":"X"}]})")},
      {"no models member", Response::json(200, R"({"items":[]})")},
      {"an error page", Response::html(502)},
  };
  // Each failure follows a list already held, so the old models must stay as they were and the
  // report must say that there was one. The answers fail at different stages, from the HTTP status
  // to single members of the JSON.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    backend.script("GET", QStringLiteral("/v1/models"), f.answer);
    EXPECT_TRUE(awaitTask(catalog.refresh()).succeeded());
    EXPECT_EQ(catalog.allModels(), good);
    EXPECT_TRUE(catalog.lastError());
    EXPECT_EQ(lastFailureTag(), QStringLiteral("true"));
  }
  // Only a lower bound: the refusal sets the error, the next fetch clears it, and the first bad
  // answer sets it again, which makes three.
  EXPECT_GE(errors.count(), 3);
}

TEST_F(ModelCatalogServiceTest, LookupsHideDeprecatedModelsFromListsOnly) {
  ModelCatalogService catalog(fetcher());
  // Before the first load lookups come back empty and do not start a fetch by waiting for one.
  EXPECT_TRUE(catalog.models(BackendModelKind::image).isEmpty());
  EXPECT_EQ(catalog.descriptor(QStringLiteral("img-fast")), std::nullopt);
  ASSERT_TRUE(awaitTask(catalog.refresh()).succeeded());

  const QList<ModelDescriptor> images = catalog.models(BackendModelKind::image);
  // The three models are img-fast, img-old and one video. The deprecated one is left out of the
  // list but can still be found by its ID, so a card made with it can be resolved.
  ASSERT_EQ(images.size(), 1);
  EXPECT_EQ(images.at(0).publicId, QStringLiteral("img-fast"));
  EXPECT_EQ(catalog.models(BackendModelKind::video).size(), 1);
  EXPECT_TRUE(catalog.models(BackendModelKind::music).isEmpty());
  ASSERT_TRUE(catalog.descriptor(QStringLiteral("img-old")));
  EXPECT_TRUE(catalog.descriptor(QStringLiteral("img-old"))->deprecated);
  EXPECT_EQ(catalog.descriptor(QStringLiteral("IMG-FAST")), std::nullopt) << "exact, case-sensitive";
}

TEST_F(ModelCatalogServiceTest, ARefreshOutlivesItsServiceWithoutTouchingIt) {
  // The service is made with new so that it can be deleted in the middle of a refresh.
  auto* catalog = new ModelCatalogService(fetcher());
  backend.script("GET", QStringLiteral("/v1/models"), Response::json(200, R"({"models":[]})"));
  // Both the refresh that fetches and the one that joins it are started before the deletion, since
  // each resumes on its own and must notice that the service is gone.
  QCoro::Task<void> refresh = catalog->refresh();
  QCoro::Task<void> joined = catalog->refresh();
  delete catalog;
  EXPECT_TRUE(awaitTask(std::move(refresh)).succeeded());
  EXPECT_TRUE(awaitTask(std::move(joined)).succeeded());
}

}  // namespace
}  // namespace vorn
