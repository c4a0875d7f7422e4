#pragma once

#include "backend/APIClient.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorStateFixture.h"
#include "generation/SystemPromptsStore.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "platform/network/URLSession.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/TestUuid.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

namespace vorn::test {

// An editor over a saved bundle whose generation service works against the fake back end (signed in), with a model
// catalog the test sets and refreshes at once.
class EditorGenerationFixture : public EditorStateFixture {
 protected:
  using Object = BackendJSONValue::Object;

  // An offered model of the kind; `caps` are its free-form capabilities.
  static ModelDescriptor descriptor(const QString& id, BackendModelKind kind, Object caps = {},
                                    QList<CanonicalField> fields = {}, std::optional<Object> defaults = std::nullopt) {
    ModelDescriptor made;
    made.publicId = id;
    made.displayName = id.toUpper() + QStringLiteral(" Model");
    made.kind = kind;
    made.capabilities = caps;
    made.fields = fields;
    made.defaultParams = defaults;
    Object properties;
    if (defaults) {
      for (auto it = defaults->cbegin(); it != defaults->cend(); ++it) properties.insert(it.key(), Object{});
    }
    made.paramSchema = Object{{QStringLiteral("properties"), properties}};
    return made;
  }
  static CanonicalField optionField(const QString& key, QList<QString> options) {
    CanonicalField field;
    field.key = key;
    field.label = key;
    field.type = CanonicalFieldType::enum_;
    field.options = std::move(options);
    return field;
  }

  // The editor's running jobs end before the back end and the network they talk to.
  ~EditorGenerationFixture() override {
    editor.reset();
    QCoreApplication::processEvents();
  }

  void SetUp() override {
    EditorStateFixture::SetUp();
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    models = {
        descriptor(QStringLiteral("img-a"), BackendModelKind::image, Object{{QStringLiteral("refImage"), true}},
                   {optionField(QStringLiteral("style"), {QStringLiteral("photo"), QStringLiteral("sketch")})},
                   Object{{QStringLiteral("style"), QStringLiteral("photo")}, {QStringLiteral("steps"), 20}}),
        descriptor(QStringLiteral("img-b"), BackendModelKind::image),
        descriptor(QStringLiteral("vid-a"), BackendModelKind::video, Object{{QStringLiteral("startFrame"), true}}),
        descriptor(QStringLiteral("vid-b"), BackendModelKind::video)};
  }

  GenerationService::Dependencies dependencies() {
    GenerationService::Dependencies deps = GenerationService::Dependencies::live();
    deps.authorizedClient = [this] {
      const QUrl base =
          hangingQuotes ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())) : backend.url();
      APIClient client(APIEnvironment::fixed(base), QStringLiteral("access-1"),
                       std::make_shared<URLSessionTransport>(URLSession(&network)), {},
                       std::make_shared<EntitlementsChangeMonitor>());
      client.sleep = [](double, CancellationToken cancel) -> QCoro::Task<void> {
        cancel.throwIfCancelled();
        co_return;
      };
      return client;
    };
    return deps;
  }

  // Opens the project with the catalog loaded.
  EditorState& openGenerating(const Project& project) {
    writeBundle(project);
    EditorState::Environment env = environment();
    env.makeGenerationService = [this] { return std::make_unique<GenerationService>(dependencies()); };
    editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
    catalog = std::make_unique<ModelCatalogService>([this] {
      ++catalogFetches;
      return answerCatalog(models);
    });
    editor->generation().generationService().setModelCatalog(catalog.get());
    refreshCatalog();
    editor->startInitialLoad();
    scheduler->advance(400ms);
    return *editor;
  }
  void refreshCatalog() { awaitTask(catalog->refresh()); }
  // The list as the catalog's fetch answers it (a coroutine of its own: it holds its list, not the fixture).
  static QCoro::Task<QList<ModelDescriptor>> answerCatalog(QList<ModelDescriptor> list) { co_return list; }

  // A finished generated card of the kind at a point, made from a request for `model`.
  static CanvasCard generatedCard(int id, CardKind kind, const QString& model, double x = 1000, double y = 0) {
    CanvasCard card;
    card.id = uuid(id);
    card.assetID = uuid(id + 500);
    card.kind = kind;
    card.label = QStringLiteral("Lighthouse");
    card.worldPosition = {x, y};
    card.worldSize = EditorState::placeholderSize(kind);
    GenerationRequest request;
    request.kind = generationKindOfCard(kind);
    request.model = model;
    request.prompt = QStringLiteral("a lighthouse at dusk");
    card.metadata.pendingRequest = request;
    card.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
    card.metadata.estimatedGenerationCredits = 7;
    return card;
  }

  // Writes the card straight onto the canvas, as a loaded project would hold it.
  void place(const CanvasCard& card) { editor->canvasState().appendCard(card); }
  const CanvasCard* cardOn(const QUuid& id) const { return editor->canvasState().findCard(id); }
  QString toast() const { return editor->transientMessage() ? editor->transientMessage()->text : QString(); }

  FakeBackend backend;
  QNetworkAccessManager network;
  // A server that takes connections and never answers, for quotes that never come.
  QTcpServer silent;
  bool hangingQuotes = false;
  QList<ModelDescriptor> models;
  int catalogFetches = 0;
  std::unique_ptr<ModelCatalogService> catalog;
};

}  // namespace vorn::test
