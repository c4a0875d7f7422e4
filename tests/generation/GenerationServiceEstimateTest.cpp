/*
 * Covers what the service offers around a generation: model choices, the estimate snapshot and its
 * memo, the fetched estimate, voices, the disk space check and outcome telemetry. The model tests
 * build a catalog whose fetch answers from fixture members, refresh it, and hand it to the service
 * as a plain pointer while the test keeps ownership. A later change to those members reaches the
 * service only after another `refresh()`. The other tests work through the fixture's injected
 * session, capacity and crash reporter.
 */
#include "GenerationServiceFixture.h"

#include "generation/catalog/ModelCatalogService.h"
#include "support/TestData.h"

#include <QSignalSpy>

namespace vorn::test {
namespace {

// An empty display name falls back to the public id, so tests name a model only where the label
// matters.
ModelDescriptor model(const QString& publicId, BackendModelKind kind, bool deprecated = false,
                      const QString& displayName = {}) {
  ModelDescriptor descriptor;
  descriptor.publicId = publicId;
  descriptor.displayName = displayName.isEmpty() ? publicId : displayName;
  descriptor.kind = kind;
  descriptor.deprecated = deprecated;
  return descriptor;
}

class GenerationServiceEstimateTest : public GenerationServiceFixture {
 protected:
  // A catalog whose next fetch answers `models` (or fails when `fails`).
  std::unique_ptr<ModelCatalogService> catalog() {
    // The members are read when a fetch runs, not when the catalog is made, so one catalog can
    // give different answers on successive refreshes. The lambda holds `this`, so it must not be
    // called after the fixture is gone.
    return std::make_unique<ModelCatalogService>([this]() -> QCoro::Task<QList<ModelDescriptor>> {
      // Thrown inside the coroutine, the error travels through the awaited task to the catalog and
      // not to the caller of `catalog()`.
      if (catalogFails) throw VornError::http(503);
      // A copy: GCC 12 moves from a member named in co_return.
      const QList<ModelDescriptor> answer = catalogModels;
      co_return answer;
    });
  }
  QList<ModelDescriptor> catalogModels;
  bool catalogFails = false;
};

TEST_F(GenerationServiceEstimateTest, ModelChoicesComeFromTheCatalogInItsOrder) {
  // Before a catalog is set there is no built-in fallback: the default is empty and the list has
  // no entries for these five kinds.
  for (const GenerationRequest::Kind kind : {GenerationRequest::Kind::image, GenerationRequest::Kind::text,
                                             GenerationRequest::Kind::video, GenerationRequest::Kind::audio,
                                             GenerationRequest::Kind::music}) {
    EXPECT_EQ(service->defaultModelID(kind), std::nullopt);
    EXPECT_TRUE(service->modelOptions(kind).isEmpty());
  }
  EXPECT_EQ(service->modelCapabilities(QStringLiteral("img-a")), std::nullopt);

  // The deprecated model comes first on purpose: a default that merely took the first image model
  // would be `img-old`. The video model sits between the two image models to show that filtering
  // by kind keeps their order.
  catalogModels = {model(QStringLiteral("img-old"), BackendModelKind::image, true),
                   model(QStringLiteral("img-a"), BackendModelKind::image, false, QStringLiteral("Image A")),
                   model(QStringLiteral("vid-a"), BackendModelKind::video),
                   model(QStringLiteral("img-b"), BackendModelKind::image)};
  const auto models = catalog();
  ASSERT_TRUE(awaitTask(models->refresh()).succeeded());
  service->setModelCatalog(models.get());

  EXPECT_EQ(service->defaultModelID(GenerationRequest::Kind::image), QStringLiteral("img-a"));
  EXPECT_EQ(service->defaultModelID(GenerationRequest::Kind::video), QStringLiteral("vid-a"));
  // A loaded catalog without a model of the kind gives no default, rather than one of another
  // kind.
  EXPECT_EQ(service->defaultModelID(GenerationRequest::Kind::music), std::nullopt);
  const QList<ModelOption> options = service->modelOptions(GenerationRequest::Kind::image);
  // Three of the four models are images, and the deprecated one is left out, which leaves `img-a`
  // and `img-b`.
  ASSERT_EQ(options.size(), 2);
  EXPECT_EQ(options[0].label, QStringLiteral("Image A"));
  EXPECT_EQ(options[0].value, QStringLiteral("img-a"));
  EXPECT_TRUE(options[0].capabilities);
  EXPECT_EQ(options[0].pricingTag, std::nullopt);
  EXPECT_EQ(options[1].value, QStringLiteral("img-b"));
  EXPECT_TRUE(service->modelCapabilities(QStringLiteral("img-a")));
  EXPECT_EQ(service->modelCapabilities(QStringLiteral("nope")), std::nullopt);
}

// Changes one input at a time and asks `lastEstimateWasMemoised()` after the call, since that flag
// speaks of the latest snapshot only.
TEST_F(GenerationServiceEstimateTest, TheSnapshotIsMemoisedUntilTheRequestFilesOrModelChange) {
  catalogModels = {model(QStringLiteral("img-a"), BackendModelKind::image)};
  const auto models = catalog();
  ASSERT_TRUE(awaitTask(models->refresh()).succeeded());
  service->setModelCatalog(models.get());
  GenerationRequest made = request(GenerationRequest::Kind::image, QStringLiteral("img-a"));
  const QUuid asset = QUuid::createUuid();
  made.referenceImageAssetIDs = {asset};
  QHash<QUuid, GenerationJobEstimateBody::FileMetadata> files{{asset, {1024, 768, std::nullopt, std::nullopt}}};
  // Watches from before the first snapshot, so that a signal sent by any of the calls below would
  // be counted at the end.
  QSignalSpy voices(service.get(), &GenerationService::availableVoicesChanged);

  const GenerationEstimateSnapshot first = service->estimateSnapshot(made, files);
  EXPECT_FALSE(service->lastEstimateWasMemoised());
  EXPECT_EQ(first.fingerprint, GenerationEstimateSnapshot::fingerprintOf(first.body));
  EXPECT_EQ(service->estimateSnapshot(made, files), first);
  EXPECT_TRUE(service->lastEstimateWasMemoised());

  // A change of one pixel in one file is enough to miss the memo, and it reaches the fingerprint
  // because the file's size is part of the body.
  files[asset].width = 1025;
  const GenerationEstimateSnapshot wider = service->estimateSnapshot(made, files);
  EXPECT_FALSE(service->lastEstimateWasMemoised()) << "one file's width changed";
  EXPECT_NE(wider.fingerprint, first.fingerprint);

  // Request and files stay as they were, so only the refreshed descriptor can explain the miss.
  catalogModels.first().displayName = QStringLiteral("Renamed");
  ASSERT_TRUE(awaitTask(models->refresh()).succeeded());
  service->estimateSnapshot(made, files);
  EXPECT_FALSE(service->lastEstimateWasMemoised()) << "the model's descriptor changed";

  // The first call misses because the model id changed; the second hits although the catalog has
  // no descriptor for it, so absence counts as a stable state.
  made.model = QStringLiteral("img-unknown");
  service->estimateSnapshot(made, files);
  EXPECT_FALSE(service->lastEstimateWasMemoised());
  service->estimateSnapshot(made, files);
  EXPECT_TRUE(service->lastEstimateWasMemoised()) << "an unknown model stays memoised without a descriptor";
  // Going from no descriptor to one is a change as well, so the same request misses again.
  catalogModels.append(model(QStringLiteral("img-unknown"), BackendModelKind::image));
  ASSERT_TRUE(awaitTask(models->refresh()).succeeded());
  service->estimateSnapshot(made, files);
  EXPECT_FALSE(service->lastEstimateWasMemoised()) << "until the catalog holds it";
  EXPECT_EQ(voices.count(), 0) << "the memo is not observed";
}

TEST_F(GenerationServiceEstimateTest, PreparingOffersTheBuiltInVoicesEvenWhenTheCatalogFails) {
  catalogFails = true;
  const auto models = catalog();
  service->setModelCatalog(models.get());
  QSignalSpy voices(service.get(), &GenerationService::availableVoicesChanged);

  // The failed fetch does not fail the preparation: the task succeeds and the error is left in the
  // catalog's `lastError()`.
  ASSERT_TRUE(awaitTask(service->prepareForEditor()).succeeded());

  ASSERT_TRUE(service->availableVoices());
  ASSERT_TRUE(service->availableVoices()->google);
  QStringList names;
  for (const VoiceOption& voice : *service->availableVoices()->google) {
    EXPECT_EQ(voice.id, voice.label);
    EXPECT_EQ(voice.description, std::nullopt);
    EXPECT_EQ(voice.previewUrl, std::nullopt);
    names.append(voice.id);
  }
  // The comparison is of lists, so the order in which the voices are offered is fixed too.
  EXPECT_EQ(names, (QStringList{"Kore", "Puck", "Charon", "Fenrir", "Aoede"}));
  // One preparation announces the voices once, even though the catalog fetch failed along the way.
  EXPECT_EQ(voices.count(), 1);
  EXPECT_TRUE(models->hasLoadedAtLeastOnce()) << "the catalog was asked once";
  EXPECT_TRUE(models->lastError());
}

TEST_F(GenerationServiceEstimateTest, TheEstimateNeedsASessionAndSendsTheBody) {
  GenerationJobEstimateBody body;
  body.modelId = QStringLiteral("img-fast");
  signedIn = false;
  // Signed out, `authorizedClient` throws before there is a client to send with, which is why the
  // back end has seen no request at all.
  const auto refused = awaitTask(service->fetchEstimate(body));
  ASSERT_TRUE(refused.errorAs<VornError>());
  EXPECT_EQ(refused.errorAs<VornError>()->kind(), VornError::Kind::notAuthenticated);
  EXPECT_TRUE(backend.requests().isEmpty());

  signedIn = true;
  backend.setEstimateCredits(40);
  const auto answered = awaitTask(service->fetchEstimate(body));
  ASSERT_TRUE(answered.succeeded());
  EXPECT_EQ(answered.value->credits, 40);
  EXPECT_EQ(answered.value->validForSeconds, 300);
  // Exactly one POST in the whole test: the refused call added none.
  ASSERT_EQ(requestsTo("POST", QStringLiteral("/v1/jobs/estimate")).size(), 1);
}

TEST_F(GenerationServiceEstimateTest, LowDiskSpaceIsBelowTwoGibibytesAndUnreadableIsNotLow) {
  // 2147483648 bytes is 2 × 1024³, exactly 2 GiB, and is not low; one byte less is. A capacity
  // that cannot be read must not raise a warning, unlike a known 0.
  const struct {
    std::optional<qint64> available;
    bool low;
  } cases[] = {{qint64(2147483648), false}, {qint64(2147483647), true}, {qint64(0), true}, {std::nullopt, false}};
  for (const auto& c : cases) {
    capacity = c.available;
    EXPECT_EQ(service->isLowOnDiskSpace(folder.path()), c.low);
  }
  // The four cases above each recorded a path; clearing them leaves the one chosen when there is
  // no project folder.
  capacityPaths.clear();
  service->isLowOnDiskSpace(std::nullopt);
  ASSERT_EQ(capacityPaths.size(), 1);
  EXPECT_FALSE(capacityPaths.first().isEmpty()) << "the Documents folder, else home";
}

TEST_F(GenerationServiceEstimateTest, OutcomeTelemetryLeavesOutWhatIsUnknown) {
  JobStatusResponse job;
  job.id = QStringLiteral("job_t");
  job.outputs = {JobOutput{QStringLiteral("out_1"), QStringLiteral("image/png"), std::nullopt, 0}};
  job.settledCredits = 9;
  // Without a request there is nothing to take the kind and model from, so the keys are left out
  // instead of being sent empty.
  GenerationService::recordGenerationCompleted(job, std::nullopt);
  // Crumbs are kept in order of recording, so the last one is the one just made.
  const CrashReporter::Breadcrumb crumb = CrashReporter::shared().breadcrumbs().last();
  EXPECT_EQ(crumb.message, QStringLiteral("generation_completed"));
  EXPECT_FALSE(crumb.data.contains(QStringLiteral("kind")));
  EXPECT_FALSE(crumb.data.contains(QStringLiteral("model_id")));
  EXPECT_EQ(crumb.data.value(QStringLiteral("output_count")), QStringLiteral("1"));

  // The empty MIME string is treated as unknown and gives no tag, while the request now supplies
  // the kind.
  GenerationService::recordOutputImportFailed(job, request(GenerationRequest::Kind::video), QString());
  const CrashReporter::Event event = CrashReporter::shared().events().last();
  EXPECT_EQ(event.message, QStringLiteral("generation_output_import_failed"));
  EXPECT_FALSE(event.tags.contains(QStringLiteral("mime")));
  EXPECT_EQ(event.tags.value(QStringLiteral("kind")), QStringLiteral("video"));
}

}  // namespace
}  // namespace vorn::test
