/*
 * Shared base for the generation service tests: it runs a real `GenerationService` against a local
 * fake back end, with an in-memory host in place of the editor. `dependencies()` swaps session,
 * pauses, clock, jitter and disk capacity for functions that read or record fixture members, so a
 * test steers the service by assigning to those members. Service work advances only while the
 * event loop runs, which is what `waitUntil` is for. The crash reporter is shared by the whole
 * process, so it is started and reset around each test.
 */
#pragma once

#include "backend/APIClient.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/VornError.h"
#include "generation/GenerationCardCompletion.h"
#include "generation/service/GenerationHost.h"
#include "generation/service/GenerationService.h"
#include "platform/CrashReporter.h"
#include "platform/network/URLSession.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::test {

// The editor as the generation service sees it: a card list, asset files in a temporary folder, and the toasts.
class FakeGenerationHost : public GenerationHost {
 public:
  QList<CanvasCard> cardList;
  QHash<QUuid, QString> assetFiles;
  std::optional<QString> project;
  QList<std::pair<QString, ToastKind>> toasts;
  QList<Asset> assets;
  QList<QUuid> settledCards;

  QList<CanvasCard> cards() const override { return cardList; }
  // Returns a copy; changes must go through `updateCard` to reach the list.
  std::optional<CanvasCard> card(const QUuid& cardID) const override {
    for (const CanvasCard& card : cardList) {
      if (card.id == cardID) return card;
    }
    return std::nullopt;
  }
  // The transform gets a copy and its result replaces the card in place, so the list keeps its
  // order. An unknown id changes nothing and reports nothing.
  void updateCard(const QUuid& cardID, const std::function<CanvasCard(CanvasCard)>& transform) override {
    for (CanvasCard& card : cardList) {
      if (card.id == cardID) card = transform(card);
    }
  }
  void appendCard(const CanvasCard& card) override { cardList.append(card); }
  void setGenerationJob(const QUuid& cardID, const QString& jobID, qint64 estimatedCredits) override {
    updateCard(cardID, [&](CanvasCard card) {
      card.metadata.jobID = jobID;
      card.metadata.estimatedGenerationCredits = estimatedCredits;
      return card;
    });
  }
  void markGenerationFailed(const QUuid& cardID, const QString& message, const std::optional<QString>& code,
                            const std::optional<QString>& detail) override {
    updateCard(cardID, [&](CanvasCard card) {
      // The qualification is needed: unqualified, the name would find this member function and
      // hide the free one that edits a card.
      vorn::markGenerationFailed(card, message, code, detail);
      return card;
    });
  }
  void updateGenerationProgress(const QUuid& cardID, double progress, std::optional<qint64> credits) override {
    updateCard(cardID, [&](CanvasCard card) {
      auto& phase = card.metadata.generationPhase;
      // Progress only rises, and only while generating: at 0.4 a report of 0.3 is dropped, and a
      // late one cannot revive a failed or complete card.
      if (phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::generating && progress > phase->progress)
        phase->progress = progress;
      // Independent of the check above, so credits are stored even when the progress is dropped.
      if (credits) card.metadata.estimatedGenerationCredits = credits;
      return card;
    });
  }
  WorldPoint placementBeside(const QUuid&, const WorldSize&) const override { return {}; }
  void settlePlacement(const QUuid& cardID) override { settledCards.append(cardID); }
  std::optional<QString> projectPath() const override { return project; }
  std::optional<QString> assetPath(const QUuid& assetID) const override {
    const auto found = assetFiles.constFind(assetID);
    return found == assetFiles.cend() ? std::nullopt : std::optional<QString>(*found);
  }
  void appendAsset(const Asset& asset) override { assets.append(asset); }
  void showToast(const QString& text, ToastKind kind) override { toasts.append({text, kind}); }

  // A missing card reads as a default one, so a test fails on its expectation instead of reading
  // an empty optional.
  CanvasCard cardOrEmpty(const QUuid& cardID) const { return card(cardID).value_or(CanvasCard{}); }
};

// A generation service on the fake back end, with a fake editor, an injectable clock, recorded pauses and a fixed
// jitter; the reporter's events and breadcrumbs are read from the crash reporter.
class GenerationServiceFixture : public ::testing::Test {
 protected:
  GenerationServiceFixture() {
    // Started before the service exists, so that what the service records from its construction on
    // can be captured.
    CrashReporter::shared().start({QStringLiteral("https://key@reports.invalid/1"), QStringLiteral("test"), false});
    host = std::make_shared<FakeGenerationHost>();
    service = std::make_unique<GenerationService>(dependencies());
    service->setHost(host);
  }
  ~GenerationServiceFixture() override {
    // The service goes first, explicitly: its functions use members such as `waits` and `refresh`,
    // which are declared after it and would otherwise be destroyed before it.
    service.reset();
    // Lets cancelled tasks see that the service is gone before the back end goes away.
    QCoreApplication::processEvents();
    CrashReporter::shared().resetForTesting();
  }

  GenerationService::Dependencies dependencies() {
    // Starts from the live set, so a dependency that is not replaced below keeps its real
    // behaviour.
    GenerationService::Dependencies deps = GenerationService::Dependencies::live();
    // Runs at each call, so changing `signedIn` or `accessToken` during a test affects the next
    // client and not those already made.
    deps.authorizedClient = [this] {
      if (!signedIn) throw VornError::notAuthenticated();
      return client(accessToken);
    };
    deps.sleep = [this](double seconds, CancellationToken cancel) -> QCoro::Task<void> {
      // Checked before recording, so `waits` holds only pauses that began uncancelled. They end at
      // once, which lets a test cover a back-off of minutes without delay.
      cancel.throwIfCancelled();
      waits.append(seconds);
      co_return;
    };
    // Stands still until a test moves `now`; real time never triggers a timeout measured with it.
    deps.clock = [this] { return now; };
    deps.jitter = [this] { return jitter; };
    deps.availableCapacity = [this](const QString& path) {
      capacityPaths.append(path);
      return capacity;
    };
    deps.now = [] { return QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC); };
    return deps;
  }

  APIClient client(const QString& token) {
    APIClient made(APIEnvironment::fixed(backend.url()), token, std::make_shared<URLSessionTransport>(URLSession(&network)),
                   refresh, std::make_shared<EntitlementsChangeMonitor>());
    // The client's own pauses are skipped without being recorded, which keeps them out of the
    // service's pauses in `waits`.
    made.sleep = [](double, CancellationToken cancel) -> QCoro::Task<void> {
      cancel.throwIfCancelled();
      co_return;
    };
    return made;
  }

  // Runs the event loop between checks, since a plain sleep would stall the replies and coroutines
  // being waited for. A condition that is never true turns it into a fixed delay.
  static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // Evaluated once more, so a condition met in the last round before the deadline still counts.
    return condition();
  }

  // A card as the editor places it before submitting: generating at 0 with the request.
  CanvasCard addCard(const GenerationRequest& request,
                     std::optional<CanvasCardMetadata::GenerationPhase> phase = CanvasCardMetadata::GenerationPhase::generating(0),
                     std::optional<QString> jobID = std::nullopt) {
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.metadata.generationPhase = phase;
    card.metadata.pendingRequest = request;
    card.metadata.jobID = jobID;
    host->cardList.append(card);
    // The returned card is a snapshot: later changes by the service show only through
    // `host->cardOrEmpty(card.id)`, and tests compare the two.
    return card;
  }

  // An asset file with `bytes`, named `name`.
  QUuid addAsset(const QString& name, const QByteArray& bytes) {
    const QString path = folder.write(name, bytes);
    const QUuid id = QUuid::createUuid();
    // Registers the path under the new id so that the service can find the file through
    // `assetPath`.
    host->assetFiles.insert(id, path);
    return id;
  }

  // Counts the credit refreshes the service starts in `creditRefreshes`.
  void countCreditRefreshes() {
    service->setCreditBalance([this]() -> QCoro::Task<void> {
      ++creditRefreshes;
      co_return;
    });
  }

  static JobOutput output(const QString& fileID, const QString& mime) {
    JobOutput made;
    made.fileId = fileID;
    made.mime = mime;
    return made;
  }

  static GenerationRequest request(GenerationRequest::Kind kind, const QString& model = QStringLiteral("img-fast")) {
    GenerationRequest made;
    made.kind = kind;
    made.model = model;
    made.prompt = QStringLiteral("a lighthouse at dusk");
    return made;
  }

  // Matches the start of the path, so `/v1/jobs` also finds `/v1/jobs/estimate`. Requests add up
  // over a test, so one that loops compares with an earlier count.
  QList<FakeHttpServer::Request> requestsTo(const QByteArray& method, const QString& pathPrefix) const {
    QList<FakeHttpServer::Request> found;
    for (const FakeHttpServer::Request& request : backend.requests()) {
      if (request.method == method && request.path.startsWith(pathPrefix)) found.append(request);
    }
    return found;
  }

  static qsizetype capturedEvents(const QString& message) {
    qsizetype count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const CrashReporter::Event& event : CrashReporter::shared().events()) count += event.message == message;
    return count;
  }

  // A job the back end knows, with `events`.
  void addJob(const QString& jobID, QList<QJsonObject> events, const QString& status = QStringLiteral("running")) {
    FakeBackend::GenerationJob job;
    // A random key, so a job placed here is not mistaken for one the service submitted under its
    // own key.
    job.idempotencyKey = QUuid::createUuid().toString();
    job.status = status;
    job.events = std::move(events);
    backend.generationJobs().insert(jobID, job);
  }

  FakeBackend backend;
  QNetworkAccessManager network;
  TempDir folder;
  std::shared_ptr<FakeGenerationHost> host;
  std::unique_ptr<GenerationService> service;
  bool signedIn = true;
  QString accessToken = QStringLiteral("access-1");
  APIClient::RefreshAccessToken refresh;
  QList<double> waits;
  ContinuousClock::time_point now{};
  double jitter = 1.0;
  // 100 × 2³⁰ bytes, or 100 GiB, far above the 2 GiB limit, so disk space is low only in tests
  // that say so.
  std::optional<qint64> capacity = qint64(100) << 30;
  QStringList capacityPaths;
  int creditRefreshes = 0;
};

}  // namespace vorn::test
