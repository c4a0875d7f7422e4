/*
 * Calls the generation tools over a real loopback connection and checks both the answer and what
 * the call leaves behind: cards, assets, undo labels and requests at a fake back end. A call
 * passes the registry's schema check, then the tool, then the editor's generation service, and the
 * tests pin down which refusal comes first when several would apply. Server and test share the
 * main thread, so a wait has to turn the event loop, and scheduled time passes when a test moves
 * the manual scheduler. The host merely points at the editor, catalog and balance that a test or
 * its fixture owns, so those have to be in place before the call that reads them.
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/GenerationTools.h"
#include "billing/CreditBalanceService.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorGenerationFixture.h"
#include "mediasupport/TestClip.h"
#include "storage/HistoryStore.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::uuid;
using Object = BackendJSONValue::Object;
using Phase = CanvasCardMetadata::GenerationPhase;

using test::idText;

// The application as the generation tools see it: the test's editor, catalog and credit balance.
class GenerationHost : public test::EditorEndpointHost {
 public:
  // Both pointers are borrowed and may stay null; credits_get then answers with null fields
  // instead of an error.
  const ModelCatalogService* catalog = nullptr;
  const CreditBalanceService* credits = nullptr;
  const ModelCatalogService* modelCatalog() const override { return catalog; }
  const CreditBalanceService* creditBalance() const override { return credits; }
};

// The list comes by value because a coroutine keeps its own copy of such a parameter, so a
// temporary handed in can't dangle.
QCoro::Task<QList<ModelDescriptor>> catalogOf(QList<ModelDescriptor> list) { co_return list; }
QCoro::Task<CreditBalance> balanceOf(CreditBalance balance) { co_return balance; }

// Joins the fixture that builds a generating editor with the endpoint. Its own rpc, call and
// failure differ from those of EditorEndpointFixture: they never advance the scheduler after a
// call, and they can run code while a call is under way.
class GenerationToolsEndpoint : public test::AgentEndpointFixture<test::EditorGenerationFixture, GenerationHost> {
 protected:
  // The base is set up first, as the endpoint puts its discovery file into the base's temporary
  // folder. The registry then keeps a pointer to `tools`.
  void SetUp() override {
    EditorGenerationFixture::SetUp();
    startEndpoint({&tools});
  }

  // `tools` is a member of this class and is destroyed before the registry and server in the base
  // class, so the endpoint has to be gone by then or its registry would point at a dead provider.
  void TearDown() override { stopEndpoint(); }

  // The project holding exactly these cards (at their own sizes) and assets, open with the catalog loaded.
  EditorState& openWith(const QList<CanvasCard>& cards, const QList<Asset>& assets = {}) {
    // The sample project's own assets stay, since the given ones are appended. Tests therefore
    // compare asset counts before and after a call.
    Project project = sampleProject();
    project.canvas.cards = cards;
    project.assets += assets;
    openGenerating(project);
    // Set once more after the load, so the live canvas holds the cards exactly as given, whatever
    // opening the project did to them.
    editor->canvasState().setCards(cards);
    // The host keeps plain pointers, so they are taken anew after the fixture has made its editor
    // and catalog.
    host.editor = editor.get();
    host.catalog = catalog.get();
    return *editor;
  }

  // A project that was never saved, holding these cards, with the catalog loaded.
  EditorState& openUnsaved(const QList<CanvasCard>& cards) {
    // The stub gets no url, and that is what makes the project unsaved. The editor is therefore
    // built here instead of through openGenerating, with the same kind of generation service and
    // catalog wired in by hand.
    EditorState::Environment env = environment();
    env.makeGenerationService = [this] { return std::make_unique<GenerationService>(dependencies()); };
    ProjectStub stub;
    stub.id = uuid(1);
    stub.name = QStringLiteral("Untitled");
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, env);
    // The fetcher reads `models` when it runs, not when it is made, so refreshCatalog() below
    // loads the list as it stands at that moment.
    catalog = std::make_unique<ModelCatalogService>([this] { return catalogOf(models); });
    editor->generation().generationService().setModelCatalog(catalog.get());
    refreshCatalog();
    scheduler->settle();
    editor->canvasState().setCards(cards);
    host.editor = editor.get();
    return *editor;
  }

  // One JSON-RPC call; `meanwhile` runs once the request is sent, while the tool may be waiting.
  QJsonObject rpc(const QString& method, const QJsonObject& params, const std::function<void()>& meanwhile = {}) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, *server->port());
    EXPECT_TRUE(socket.waitForConnected(test::kHangMilliseconds));
    socket.write(test::mcpRequest(server->token(), ++nextID, method, params));
    // Runs before the wait below starts. The server lives on this same thread, so a callback that
    // needs the request to arrive has to turn the event loop itself.
    if (meanwhile) meanwhile();
    QByteArray received;
    // The answer may come in pieces, so they are gathered until head and body are whole. A timeout
    // fails the test, and the partial answer then parses to an empty object.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          return test::isWholeAnswer(received);
        },
        test::kHangMilliseconds));
    return test::mcpResultOf(received);
  }

  // A tool that fails still gives a JSON-RPC result, with `isError` set in it, which is why the
  // flag is looked at here and not the HTTP status.
  QJsonObject call(const QString& name, const QJsonObject& arguments = {},
                   const std::function<void()>& meanwhile = {}) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}}, meanwhile);
    EXPECT_FALSE(result.value("isError").toBool()) << qPrintable(name) << ": " << qPrintable(test::toolErrorOf(result));
    return result.value("structuredContent").toObject();
  }

  // Counterpart of call(): a call that succeeds fails the test. The returned text is the message,
  // with its leading category such as "Gated: " or "Busy: ".
  QString failure(const QString& name, const QJsonValue& arguments) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    return test::toolErrorOf(result);
  }

  QStringList undoLabels() const { return editor->historyStore().undoLabels(); }

  // A card that never took part in a generation.
  static CanvasCard importedCard(int id, CardKind kind, double x = 0, double y = 0) {
    // Card n shows asset n + 500, the same rule movieAsset uses, so card 20 goes with asset
    // uuid(520). No request is recorded on the card, and that is what makes it count as imported.
    CanvasCard card;
    card.id = uuid(id);
    card.assetID = uuid(id + 500);
    card.kind = kind;
    card.label = QStringLiteral("Imported");
    card.worldPosition = {x, y};
    card.worldSize = {400, 300};
    return card;
  }
  // Works on its own copy, so a card passed in by name keeps its phase.
  static CanvasCard withPhase(CanvasCard card, const Phase& phase) {
    card.metadata.generationPhase = phase;
    return card;
  }

  // A 2-second movie of distinct frames as the asset of card n.
  Asset movieAsset(int n) {
    // The clip is a real file, since continuing a shot extracts its last frame. 24 frames at 12 a
    // second make the 2.0 seconds given as the asset's duration, so the two have to change
    // together.
    const QString path = dir.path(QStringLiteral("media/shot-%1.mp4").arg(n));
    QDir().mkpath(QFileInfo(path).path());
    test::TestClipRecipe clip;
    clip.size = QSize(128, 96);
    clip.frameCount = 24;
    clip.framesPerSecond = 12;
    // writeTestClip reports trouble as text; an empty string means the clip was written.
    EXPECT_EQ(test::writeTestClip(path, clip), QString());
    Asset asset;
    asset.id = uuid(n + 500);
    asset.type = Asset::AssetType::video;
    asset.name = QStringLiteral("shot");
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = 2.0;
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    return asset;
  }

  // The registry holds a pointer to this provider from SetUp until TearDown.
  GenerationTools tools;
};

// ---- Catalog and credits ---------------------------------------------------------------------------------------------

TEST_F(GenerationToolsEndpoint, ModelsListReadsTheLoadedCatalogByKindWithoutAProject) {
  // A catalog that was never refreshed gives an empty list, not an error. No project is opened in
  // this test, so the host's editor stays null throughout.
  ModelCatalogService unloaded([] { return catalogOf({}); });
  host.catalog = &unloaded;
  EXPECT_EQ(call("models_list"), (QJsonObject{{"models", QJsonArray()}}));

  // The list is deliberately out of order and holds a deprecated model, so that both sorting and
  // filtering show in the answer.
  ModelDescriptor video = descriptor("vid-1", BackendModelKind::video);
  video.inputRoles = QMap<QString, ModelInputRole>{
      {"start_frame", ModelInputRole{0, 1, {"image/png", "image/jpeg"}, {}}},
      {"attachment", ModelInputRole{0, 3, {"image/png"}, {"start_frame"}}}};
  video.description = QStringLiteral("Moving pictures");
  ModelDescriptor retired = descriptor("txt-old", BackendModelKind::text);
  retired.deprecated = true;
  const QList<ModelDescriptor> listed{video,
                                      descriptor("mus-1", BackendModelKind::music),
                                      retired,
                                      descriptor("img-1", BackendModelKind::image, Object{{"refImage", true}}, {},
                                                 Object{{"steps", 20}}),
                                      descriptor("aud-1", BackendModelKind::audio),
                                      descriptor("txt-1", BackendModelKind::text),
                                      descriptor("img-2", BackendModelKind::image)};
  ModelCatalogService loaded([listed] { return catalogOf(listed); });
  // models_list reads what the catalog already holds, so the load has to be finished before the
  // host offers it.
  awaitTask(loaded.refresh());
  host.catalog = &loaded;

  // Keeps the order of the answer, because the order is part of what is checked.
  const auto idsOf = [](const QJsonObject& result) {
    QStringList ids;
    for (const QJsonValue entry : result.value("models").toArray()) ids.append(entry["publicId"].toString());
    return ids;
  };
  const QJsonObject all = call("models_list");
  // Seven models go in and six come out: the deprecated txt-old is dropped. The rest are grouped
  // as text, image, audio, music, video, and within a kind the catalog's order holds, so img-1
  // stays before img-2.
  EXPECT_EQ(idsOf(all), QStringList({"txt-1", "img-1", "img-2", "aud-1", "mus-1", "vid-1"}));
  EXPECT_EQ(idsOf(call("models_list", {{"kind", "video"}})), QStringList{"vid-1"});
  // Kinds are matched by exact case: "video" works and "Video" is refused.
  EXPECT_EQ(failure("models_list", QJsonObject{{"kind", "Video"}}), "Invalid parameters: unknown kind 'Video'");

  // Index 1 is img-1 in the order checked above. A field the descriptor lacks is present as null,
  // so an agent can count on the key being there.
  const QJsonObject image = all["models"].toArray().at(1).toObject();
  EXPECT_EQ(image, (QJsonObject{{"publicId", "img-1"},
                                {"displayName", "IMG-1 Model"},
                                {"description", QJsonValue::Null},
                                {"kind", "image"},
                                {"capabilities", QJsonObject{{"refImage", true}}},
                                {"inputRoles", QJsonValue::Null},
                                {"paramSchema", QJsonObject{{"properties", QJsonObject{{"steps", QJsonObject()}}}}},
                                {"defaultParams", QJsonObject{{"steps", 20}}},
                                {"deprecated", false}}));
  // Index 5 is vid-1, the last of the six.
  const QJsonObject moving = all["models"].toArray().at(5).toObject();
  EXPECT_EQ(moving["description"], "Moving pictures");
  EXPECT_EQ(moving["defaultParams"], QJsonValue(QJsonValue::Null));
  // A role without prerequisites gives an empty `requires` array, not null, while a model without
  // roles has null for `inputRoles` as a whole.
  EXPECT_EQ(moving["inputRoles"],
            (QJsonObject{{"start_frame", QJsonObject{{"min", 0},
                                                     {"max", 1},
                                                     {"mime", QJsonArray{"image/png", "image/jpeg"}},
                                                     {"requires", QJsonArray()}}},
                         {"attachment", QJsonObject{{"min", 0},
                                                    {"max", 3},
                                                    {"mime", QJsonArray{"image/png"}},
                                                    {"requires", QJsonArray{"start_frame"}}}}}));
}

TEST_F(GenerationToolsEndpoint, CreditsGetReadsTheCachedBalanceWithoutAProject) {
  // The 250 milliseconds are there to be dropped: the answer shows 12:00:00Z in whole seconds.
  CreditBalance stored{1234, QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC)};
  int fetches = 0;
  CreditBalanceService::Dependencies deps;
  // Captures by reference, so a refresh sees the current `stored`, and the counter shows whether a
  // tool call caused a fetch.
  deps.fetcher = [&] {
    ++fetches;
    return balanceOf(stored);
  };
  CreditBalanceService credits(deps);
  host.credits = &credits;

  // The same answer stands for a balance not fetched yet and for a host without a balance service.
  const QJsonObject nothing{{"balance", QJsonValue::Null}, {"updatedAt", QJsonValue::Null}};
  EXPECT_EQ(call("credits_get"), nothing);
  host.credits = nullptr;
  EXPECT_EQ(call("credits_get"), nothing);
  host.credits = &credits;
  EXPECT_EQ(fetches, 0) << "reading the balance starts no fetch";

  awaitTask(credits.refresh());
  EXPECT_EQ(call("credits_get"), (QJsonObject{{"balance", 1234}, {"updatedAt", "2025-03-01T12:00:00Z"}}));
  // A balance without a time is still a known balance: the amount stays and `updatedAt` alone
  // turns null.
  stored.updatedAt = std::nullopt;
  awaitTask(credits.refresh());
  EXPECT_EQ(call("credits_get"), (QJsonObject{{"balance", 1234}, {"updatedAt", QJsonValue::Null}}));
  // The two fetches are the two explicit refreshes; the four credits_get calls added none.
  EXPECT_EQ(fetches, 2);
}

// ---- Requests ------------------------------------------------------------------------------------------------------

// What a request records, read back from the card generation_start made.
TEST_F(GenerationToolsEndpoint, TheRequestIsReadAsGivenWithParamsTypedByValue) {
  openWith({});
  const QJsonObject image{{"kind", "image"}, {"model", "img-a"}, {"prompt", "  a lighthouse \n"}};
  // Reads the request back from the card on the canvas instead of trusting the tool's answer. If
  // the card or its request is missing, a default request comes back, so the expectations fail
  // without a null pointer being followed.
  const auto started = [&](QJsonObject arguments) {
    const QJsonObject status = call("generation_start", arguments);
    const CanvasCard* card = cardOn(QUuid::fromString(status["cardID"].toString()));
    return card && card->metadata.pendingRequest ? *card->metadata.pendingRequest : GenerationRequest();
  };
  using V = GenerationPropertyValue;
  QJsonObject arguments = image;
  // JSON has one number type, so the value decides: 5 and 5.0 are both whole and become integers,
  // and 7.5 stays a number. 1e19 is whole too but beyond the 64-bit limit of about 9.22e18, so it
  // is kept as a number instead of overflowing.
  arguments["params"] = QJsonObject{{"whole", 5}, {"wholeDouble", 5.0}, {"half", 7.5}, {"huge", 1e19},
                                    {"flag", true}, {"style", "photo"}};
  // An empty system prompt is kept as an empty string, which differs from leaving it out: the next
  // request omits it and records nullopt.
  arguments["systemPrompt"] = "";
  arguments["referenceImageAssetIDs"] = QJsonArray{idText(77)};
  GenerationRequest request = started(arguments);
  EXPECT_EQ(request.kind, GenerationRequest::Kind::image);
  EXPECT_EQ(request.model, "img-a");
  EXPECT_EQ(request.prompt, "  a lighthouse \n") << "the prompt is kept untrimmed";
  EXPECT_EQ(request.systemPrompt, QString(""));
  EXPECT_EQ(request.referenceImageAssetIDs, QList<QUuid>{uuid(77)});
  EXPECT_TRUE(request.attachedTextContents.isEmpty());
  EXPECT_EQ(request.skillConfig, (QMap<QString, V>{{"whole", V::integer(5)},
                                                   {"wholeDouble", V::integer(5)},
                                                   {"half", V::number(7.5)},
                                                   {"huge", V::number(1e19)},
                                                   {"flag", V::boolean(true)},
                                                   {"style", V::string("photo")}}));

  arguments = image;
  // An empty list is accepted and records no references, whereas a null in its place is refused by
  // the schema.
  arguments["referenceImageAssetIDs"] = QJsonArray();
  request = started(arguments);
  EXPECT_TRUE(request.referenceImageAssetIDs.isEmpty());
  EXPECT_TRUE(request.skillConfig.isEmpty());
  EXPECT_EQ(request.systemPrompt, std::nullopt);

  // An end frame may be given alone; the start frame then stays unset instead of being filled in.
  request = started({{"kind", "video"}, {"model", "vid-a"}, {"prompt", "waves"}, {"endFrameAssetID", idText(78)}});
  EXPECT_EQ(request.videoStartFrameAssetID, std::nullopt);
  EXPECT_EQ(request.videoEndFrameAssetID, uuid(78));
}

TEST_F(GenerationToolsEndpoint, ABadRequestIsRefusedWithItsOwnTextAndNothingStarts) {
  // Lays the changes over a valid request, so a case spells out just what is wrong with it.
  const auto with = [](QJsonObject changes) {
    QJsonObject arguments{{"kind", "image"}, {"model", "img-a"}, {"prompt", "a lighthouse"}};
    for (auto it = changes.begin(); it != changes.end(); ++it) arguments[it.key()] = it.value();
    return arguments;
  };
  // `error` leaves out the "Invalid parameters: " in front, which the loop adds for all cases.
  struct Case {
    QJsonObject arguments;
    QString error;
  };
  // The cases mix two stages. A wrong JSON type is caught by the schema; values that fit it, such
  // as a blank prompt or an unknown kind, are refused by the tool. Null counts as a wrong value
  // and not as a missing one, both inside params and for the reference list.
  const QList<Case> cases{
      {with({{"kind", "Image"}}),
       "unknown kind 'Image' — expected one of image, text, video, audio, music"},
      {with({{"prompt", " \n\t "}}), "prompt must not be empty"},
      {with({{"startFrameAssetID", idText(5)}}),
       "startFrameAssetID/endFrameAssetID apply to kind 'video' only (got 'image')"},
      {with({{"kind", "audio"}, {"endFrameAssetID", idText(5)}}),
       "startFrameAssetID/endFrameAssetID apply to kind 'video' only (got 'audio')"},
      {with({{"startFrameAssetID", "frame"}}), "'startFrameAssetID' is not a UUID"},
      {with({{"params", QJsonObject{{"seed", QJsonValue::Null}}}}), "params.seed must be a string, number, or boolean"},
      {with({{"params", QJsonObject{{"sizes", QJsonArray{1, 2}}}}}),
       "params.sizes must be a string, number, or boolean"},
      {with({{"params", QJsonObject{{"a", 1}, {"nested", QJsonObject()}}}}),
       "params.nested must be a string, number, or boolean"},
      {with({{"referenceImageAssetIDs", QJsonArray{"nope"}}}), "'referenceImageAssetIDs' items must be UUID strings"},
      // The registry checks every call against the tool's schema before the tool reads it.
      {with({{"referenceImageAssetIDs", QJsonValue::Null}}), "'referenceImageAssetIDs' must be an array"},
      {with({{"params", "steps=20"}}), "'params' must be an object"},
      {with({{"params", 5}}), "'params' must be an object"},
      {with({{"systemPrompt", 3}}), "'systemPrompt' must be a string"},
      {with({{"x", 10}}), "x and y must both be provided together"},
      {with({{"y", "10"}}), "'y' must be a number"},
      {QJsonObject{{"model", "img-a"}, {"prompt", "p"}}, "missing string 'kind'"},
  };
  openWith({});
  for (const Case& c : cases) {
    // Names the failing case by its arguments, as all of them share the expectations below.
    SCOPED_TRACE(QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(failure("generation_start", c.arguments), "Invalid parameters: " + c.error);
    // An estimate places no card, so the cases about x and y are tried on generation_start alone.
    if (!c.arguments.contains("x") && !c.arguments.contains("y")) {
      EXPECT_EQ(failure("generation_estimate", c.arguments), "Invalid parameters: " + c.error);
    }
  }
  EXPECT_TRUE(editor->canvasState().cards().isEmpty());
  EXPECT_TRUE(undoLabels().isEmpty());
  // The match on "/jobs" also covers "/v1/jobs/estimate", so not even a quote was asked for.
  EXPECT_TRUE(std::none_of(backend.requests().begin(), backend.requests().end(),
                           [](const test::FakeHttpServer::Request& r) { return r.path.contains("/jobs"); }))
      << "a refused request reaches no back end";

  // Without a project: the tools say so, unless the arguments do not even fit the schema.
  host.editor = nullptr;
  // Shows the order of checks: schema, then open project, then the meaning of the arguments. A
  // blank prompt fits the schema, so the missing project is reported; a number for `kind` does
  // not, so the schema speaks first.
  for (const QString& name : {QStringLiteral("generation_estimate"), QStringLiteral("generation_start")}) {
    EXPECT_EQ(failure(name, with({{"prompt", " "}})), "No project is open in the editor.");
    EXPECT_EQ(failure(name, with({{"kind", 5}})), "Invalid parameters: 'kind' must be a string");
  }
  // "nope" is a string and passes the schema, so the missing project is reported before the id is
  // parsed.
  EXPECT_EQ(failure("generation_status", QJsonObject{{"cardID", "nope"}}), "No project is open in the editor.");
  EXPECT_EQ(failure("generation_regenerate", QJsonObject{{"cardID", "nope"}}), "No project is open in the editor.");
  EXPECT_EQ(failure("generation_continue_shot", QJsonObject{{"cardID", "nope"}, {"prompt", ""}}),
            "No project is open in the editor.");
}

// ---- Estimate ------------------------------------------------------------------------------------------------------

TEST_F(GenerationToolsEndpoint, EstimateAnswersTheBackEndsQuoteOrWhyItFailed) {
  openWith({});
  const QJsonObject request{{"kind", "video"}, {"model", "vid-a"}, {"prompt", "waves"}};
  // These are the fake back end's standard figures; other tests rely on the same quote of 12
  // credits.
  EXPECT_EQ(call("generation_estimate", request), (QJsonObject{{"credits", 12},
                                                               {"usd", "0.12"},
                                                               {"warnings", QJsonArray()},
                                                               {"pricingRuleVersion", 3},
                                                               {"validForSeconds", 300}}));

  // This reply leaves out the price in dollars, the rule version and the validity; the tool passes
  // them on as null instead of dropping the keys or inventing values.
  backend.script("POST", "/v1/jobs/estimate",
                 test::FakeHttpServer::Response::json(200, R"({"credits": 40, "warnings": ["long clip"]})"));
  EXPECT_EQ(call("generation_estimate", request), (QJsonObject{{"credits", 40},
                                                               {"usd", QJsonValue::Null},
                                                               {"warnings", QJsonArray{"long clip"}},
                                                               {"pricingRuleVersion", QJsonValue::Null},
                                                               {"validForSeconds", QJsonValue::Null}}));

  backend.script("POST", "/v1/jobs/estimate",
                 test::FakeHttpServer::Response::errorEnvelope(400, "VALIDATION_FAILED", "unknown model"));
  // The arguments were fine and the back end refused them, so the failure is reported as an
  // internal error and not as invalid parameters. The exact wording after the prefix is left open
  // apart from the status.
  const QString refused = failure("generation_estimate", request);
  EXPECT_TRUE(refused.startsWith("Internal error: estimate request failed: ")) << qPrintable(refused);
  EXPECT_TRUE(refused.contains("400")) << qPrintable(refused);
  EXPECT_TRUE(editor->canvasState().cards().isEmpty());
  EXPECT_TRUE(editor->generation().generationService().pollers().isEmpty()) << "an estimate submits no job";
}

// The back end's refusal reaches the agent in its own code and words, on the estimate and on the failed card.
TEST_F(GenerationToolsEndpoint, BackEndRefusalsKeepTheirReason) {
  openWith({});
  const QJsonObject request{{"kind", "image"}, {"model", "no-such-model"}, {"prompt", "a lighthouse"}};
  backend.script(
      "POST", "/v1/jobs/estimate",
      test::FakeHttpServer::Response::errorEnvelope(404, "MODEL_NOT_FOUND", "Unknown model 'no-such-model'"));
  // The text is put together as code, message and status, so an agent can tell a missing model
  // from a network fault.
  EXPECT_EQ(failure("generation_estimate", request),
            "Internal error: estimate request failed: MODEL_NOT_FOUND: Unknown model 'no-such-model' (status 404)");

  backend.script(
      "POST", "/v1/jobs",
      test::FakeHttpServer::Response::errorEnvelope(404, "MODEL_NOT_FOUND", "Unknown model 'no-such-model'"));
  // The start itself succeeds although the job will be refused: the card exists first, and the
  // refusal lands on it afterwards. That is why the outcome is read by polling generation_status.
  const QString cardID = call("generation_start", request)["cardID"].toString();
  QJsonObject status;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Scheduled work stands still unless the test lets it run, so every round settles the
        // scheduler before asking again.
        scheduler->settle();
        status = call("generation_status", {{"cardID", cardID}});
        return status["phase"] == "failed";
      },
      test::kHangMilliseconds));
  EXPECT_EQ(status["failureCode"], "MODEL_NOT_FOUND");
  EXPECT_EQ(status["failureDetail"], "Unknown model 'no-such-model'");
  // The message is the editor's own wording for the person, while code and detail above are the
  // back end's, unchanged.
  EXPECT_EQ(status["failureMessage"], "This model is no longer available. Use Refine to pick a current model.");
}

TEST_F(GenerationToolsEndpoint, SignedOutTheToolsSaySignInIsMissing) {
  // Both cards and the movie would do for regenerating and continuing, so being signed out is the
  // one thing in the way.
  CanvasCard image = generatedCard(20, CardKind::image, "img-a", 0, 0);
  CanvasCard shot = generatedCard(21, CardKind::video, "vid-a", 0, 3000);
  shot.assetID = uuid(521);
  openWith({image, shot}, {movieAsset(21)});
  // Counted after opening, since the sample project may bring assets besides the movie.
  const qsizetype assets = editor->fullProject().assets.size();
  host.signedIn = false;
  const QJsonObject request{{"kind", "image"}, {"model", "img-a"}, {"prompt", "a lighthouse"}};
  // The same text answers all six calls, including the two that merely read the catalog and the
  // balance.
  const QString text = "Gated: not_signed_in: sign in to Vorn Studio to use AI generation";
  EXPECT_EQ(failure("models_list", QJsonObject{}), text);
  EXPECT_EQ(failure("credits_get", QJsonObject{}), text);
  EXPECT_EQ(failure("generation_estimate", request), text);
  EXPECT_EQ(failure("generation_start", request), text);
  EXPECT_EQ(failure("generation_regenerate", QJsonObject{{"cardID", idText(20)}}), text);
  EXPECT_EQ(failure("generation_continue_shot", QJsonObject{{"cardID", idText(21)}, {"prompt", "next"}}), text);
  // Continuing a shot would add a frame card and an asset before it starts the job, so both counts
  // show that sign-in is checked ahead of the extraction.
  EXPECT_EQ(editor->canvasState().cards().size(), 2) << "no card started and no frame extracted";
  EXPECT_EQ(editor->fullProject().assets.size(), assets);
  EXPECT_TRUE(undoLabels().isEmpty());
}

// ---- Start ---------------------------------------------------------------------------------------------------------

TEST_F(GenerationToolsEndpoint, StartPlacesTheGeneratingCardAsOneUndoStep) {
  openWith({});
  const QJsonObject status =
      call("generation_start", {{"kind", "image"}, {"model", "img-a"}, {"prompt", "a lighthouse"}});
  const QUuid id = QUuid::fromString(status["cardID"].toString());
  // The id is parsed and printed again for the comparison, which pins its format to upper case
  // without braces. `jobID` is still null in this answer, so an agent learns it from a later
  // generation_status. The 12 credits are the back end's standard quote.
  EXPECT_EQ(status, (QJsonObject{{"cardID", id.toString(QUuid::WithoutBraces).toUpper()},
                                 {"model", "img-a"},
                                 {"jobID", QJsonValue::Null},
                                 {"estimatedCredits", 12},
                                 {"settledCredits", QJsonValue::Null},
                                 {"phase", "generating"},
                                 {"progress", 0}}));
  // The pointer is read out before the next tool call, since that call changes the canvas's cards.
  const CanvasCard* card = cardOn(id);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->worldPosition, (WorldPoint{0, 0}));
  EXPECT_EQ(card->worldSize, (WorldSize{400, 448}));
  EXPECT_EQ(card->kind, CardKind::image);
  EXPECT_EQ(card->label, "GENERATING_IMAGE.JPG");
  EXPECT_EQ(undoLabels(), QStringList{"Agent: generation_start"});
  // A poller under the card's id means that the job is being followed, not merely that a card was
  // drawn.
  EXPECT_TRUE(editor->generation().generationService().pollers().contains(id));

  // A free point is kept exactly; an occupied one moves the card clear.
  const QJsonObject video{{"kind", "video"}, {"model", "vid-a"}, {"prompt", "waves"}};
  QJsonObject at = video;
  // The half unit shows that a free position is neither rounded nor snapped to a grid.
  at["x"] = -3000.5;
  at["y"] = 1200;
  const CanvasCard* placed = cardOn(QUuid::fromString(call("generation_start", at)["cardID"].toString()));
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->worldPosition, (WorldPoint{-3000.5, 1200}));
  // The first card covers this point, from (0, 0) to (400, 448). The new one has to land
  // elsewhere, and the test leaves open where.
  at["x"] = 0;
  at["y"] = 0;
  const CanvasCard* moved = cardOn(QUuid::fromString(call("generation_start", at)["cardID"].toString()));
  ASSERT_TRUE(moved);
  EXPECT_NE(moved->worldPosition, (WorldPoint{0, 0}));
  EXPECT_EQ(moved->label, "GENERATING_VIDEO.MP4");
  // Three starts made three undo steps, so moving a card clear adds no step of its own.
  EXPECT_EQ(undoLabels().size(), 3);
}

TEST_F(GenerationToolsEndpoint, StartIsRefusedByTheGateInItsOrderAndAddsNothing) {
  // Two cards are already generating; they are what the concurrency limit counts further down.
  openWith({withPhase(generatedCard(20, CardKind::image, "img-a", 3000, 0), Phase::generating(0.4)),
            withPhase(generatedCard(21, CardKind::image, "img-a", 3000, 800), Phase::generating(0.1))});
  GenerationService& service = editor->generation().generationService();
  const QJsonObject request{{"kind", "image"}, {"model", "img-a"}, {"prompt", "a lighthouse"}};
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString error;
  };
  // The cases build on one another and have to run in this order: each one after the first clears
  // the obstacle before it and sets up its own. With two jobs running, a limit of 2 refuses and a
  // limit of 3 lets the request through to the credit check, where a quote of 120 meets a balance
  // of 40. The balance of 100000 in the second case shows that credits don't make up for a missing
  // plan.
  const QList<Case> cases{
      {"offline", [&] { service.setNetworkAvailableProvider([] { return false; }); },
       "Gated: offline — reconnect to generate"},
      {"no plan, however rich",
       [&] {
         service.setNetworkAvailableProvider([] { return true; });
         service.setAIPlanAccessProvider([] { return false; });
         editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(100000); });
       },
       "Gated: plan_required: an active AI plan is required to generate"},
      {"two running of two",
       [&] {
         service.setAIPlanAccessProvider([] { return true; });
         service.setConcurrentJobLimitProvider([] { return std::optional<qint64>(2); });
       },
       "Gated: concurrency_reached: 2 concurrent generation(s) already running"},
      {"too few credits",
       [&] {
         service.setConcurrentJobLimitProvider([] { return std::optional<qint64>(3); });
         editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(40); });
         backend.setEstimateCredits(120);
       },
       "Gated: insufficient_credits: needs 120, has 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the call, since the refusal depends on the providers it installs.
    c.arrange();
    EXPECT_EQ(failure("generation_start", request), c.error);
    EXPECT_EQ(editor->canvasState().cards().size(), 2);
    EXPECT_TRUE(undoLabels().isEmpty());
  }
  // The notice was raised by the first case and is still showing after the others.
  EXPECT_EQ(toast(), EditorGeneration::kOfflineGenerationMessage) << "the editor tells the person it is offline";

  // No known balance: the credit check passes.
  editor->generation().setCreditBalanceProvider([] { return std::nullopt; });
  // The quote is still 120 and the limit still 3, so this third job starts once the balance is
  // unknown. An unknown balance is thus treated differently from a balance of 0.
  EXPECT_EQ(call("generation_start", request)["estimatedCredits"], 120);
}

TEST_F(GenerationToolsEndpoint, StartGoesAheadWithoutTheQuoteWhenItTakesLongerThanFiveSeconds) {
  openWith({});
  // With a balance of 0 a quote of any price would be refused, so the start succeeding shows that
  // without a quote the credit check is passed over.
  editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(0); });
  // Sends the quote request to a listener that accepts the connection and never replies.
  hangingQuotes = true;
  const QJsonObject status =
      call("generation_start", {{"kind", "video"}, {"model", "vid-a"}, {"prompt", "waves"}}, [&] {
        // The quote has reached the back end that never answers; then the five seconds pass.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, test::kHangMilliseconds));
        // Time moves in two steps, to 4999 ms and then to 5000 ms, with pending events handled in
        // between. Advancing before the quote request had gone out would move the clock before the
        // wait it is meant to end.
        scheduler->advance(4999ms);
        QCoreApplication::processEvents();
        scheduler->advance(1ms);
      });
  EXPECT_EQ(status["phase"], "generating");
  // The missing quote is null in the answer and also stays unset on the card, so it can't be
  // mistaken for a price of 0.
  EXPECT_EQ(status["estimatedCredits"], QJsonValue(QJsonValue::Null));
  const CanvasCard* card = cardOn(QUuid::fromString(status["cardID"].toString()));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->metadata.estimatedGenerationCredits, std::nullopt);
}

// ---- Status --------------------------------------------------------------------------------------------------------

TEST_F(GenerationToolsEndpoint, StatusDescribesImportedGeneratedAndFailedCards) {
  // The failure has a message but no code or detail, as those two are expected back as null.
  CanvasCard failed = withPhase(generatedCard(21, CardKind::video, "vid-a", 0, 800), Phase::failed("Try again"));
  failed.metadata.jobID = QStringLiteral("job_9");
  CanvasCard settled = generatedCard(22, CardKind::image, "img-b", 0, 1600);
  settled.metadata.settledGenerationCredits = 6;
  openWith({importedCard(20, CardKind::video), failed, settled});

  // For an imported card the shared fields are null and the phase is "none". The keys for progress
  // and failure are left out entirely, as they belong to the generating and failed phases.
  EXPECT_EQ(call("generation_status", {{"cardID", idText(20)}}), (QJsonObject{{"cardID", idText(20)},
                                                                              {"model", QJsonValue::Null},
                                                                              {"jobID", QJsonValue::Null},
                                                                              {"estimatedCredits", QJsonValue::Null},
                                                                              {"settledCredits", QJsonValue::Null},
                                                                              {"phase", "none"}}));
  EXPECT_EQ(call("generation_status", {{"cardID", idText(21)}}), (QJsonObject{{"cardID", idText(21)},
                                                                              {"model", "vid-a"},
                                                                              {"jobID", "job_9"},
                                                                              {"estimatedCredits", 7},
                                                                              {"settledCredits", QJsonValue::Null},
                                                                              {"phase", "failed"},
                                                                              {"failureMessage", "Try again"},
                                                                              {"failureCode", QJsonValue::Null},
                                                                              {"failureDetail", QJsonValue::Null}}));
  // A generated card given no other phase reports itself as complete, and its settled credits are
  // the real cost beside the earlier estimate.
  const QJsonObject complete = call("generation_status", {{"cardID", idText(22)}});
  EXPECT_EQ(complete["phase"], "complete");
  EXPECT_EQ(complete["settledCredits"], 6);
  EXPECT_FALSE(complete.contains("progress"));
  EXPECT_FALSE(complete.contains("failureCode"));
  // The id is well formed but belongs to no card, so this is "Not found" and not an invalid
  // parameter.
  EXPECT_EQ(failure("generation_status", QJsonObject{{"cardID", idText(99)}}), "Not found: canvas card " + idText(99));
}

// ---- Regenerate ----------------------------------------------------------------------------------------------------

TEST_F(GenerationToolsEndpoint, RegenerateChecksInOrderAndNeverOpensThePanelOrTheGateDialog) {
  // The cards fail at different points: 20 by its kind, 21 because it is still generating, 22 for
  // want of a recorded request. Card 23 has nothing wrong with it, so what refuses it comes from
  // its surroundings.
  CanvasCard note = importedCard(20, CardKind::stickyNote);
  CanvasCard running = withPhase(generatedCard(21, CardKind::image, "img-a", 0, 800), Phase::generating(0.2));
  CanvasCard imported = importedCard(22, CardKind::image, 0, 1600);
  CanvasCard finished = generatedCard(23, CardKind::image, "img-a", 0, 2400);
  openWith({note, running, imported, finished});
  GenerationService& service = editor->generation().generationService();
  const auto regenerate = [&](int id) { return failure("generation_regenerate", QJsonObject{{"cardID", idText(id)}}); };

  EXPECT_EQ(regenerate(20), "Invalid parameters: card " + idText(20) + " is not a generatable kind");
  // The panel is opened before the next three calls, so the order shows: phase and recipe are
  // reported for cards 21 and 22 although the panel is open, and card 23, which passes both, is
  // the one told about the panel.
  editor->generation().openGenerationDraft(CardKind::image);
  ASSERT_TRUE(editor->generation().hasActiveGenerationDraft());
  EXPECT_EQ(regenerate(21), "Busy: card " + idText(21) + " is already generating") << "the phase comes before the panel";
  EXPECT_EQ(regenerate(22), "Invalid parameters: card " + idText(22) + " has no recorded generation recipe");
  EXPECT_EQ(regenerate(23), "Busy: the generation panel is already open");
  // Closed again, or the panel would go on hiding the checks that come after it.
  editor->generation().closeGenerationDraft();

  service.setNetworkAvailableProvider([] { return false; });
  EXPECT_EQ(regenerate(23), "Gated: offline — reconnect to generate");
  EXPECT_EQ(toast(), QString()) << "the tool reads the network itself, without the editor's notice";
  // An empty provider replaces the offline one, so the calls below get past the network check.
  service.setNetworkAvailableProvider({});

  // One text serves both reasons, a model gone from the catalog and an earlier refusal that would
  // simply repeat, because the way out is the same: a new start with a current model.
  const QString refine = "Invalid parameters: card " + idText(24) +
                         "'s recorded model can't be re-run unchanged (retired model, or the prior attempt was refused "
                         "for its model or inputs) — resubmit via generation_start with a current model instead";
  // Failure codes are compared loosely. Case, outer spaces and the choice of underscore, hyphen or
  // space don't matter, so the first three spellings all mean the same code.
  for (const QString& code : {QStringLiteral("MODEL_UNAVAILABLE"), QStringLiteral(" model-unavailable "),
                              QStringLiteral("Model Unavailable"), QStringLiteral("invalid_input")}) {
    SCOPED_TRACE(code.toStdString());
    CanvasCard refused = withPhase(generatedCard(24, CardKind::image, "img-a", 0, 3200), Phase::failed("Refused"));
    refused.metadata.generationFailureCode = code;
    // Setting the cards directly records no undo step, so the later check for an empty undo list
    // still speaks for the tool alone.
    editor->canvasState().setCards({note, running, imported, finished, refused});
    EXPECT_EQ(regenerate(24), refine);
  }
  // This card never failed; its model is simply not in the catalog, which is enough for the same
  // refusal.
  CanvasCard retired = generatedCard(24, CardKind::image, "img-gone", 0, 3200);
  editor->canvasState().setCards({note, running, imported, finished, retired});
  EXPECT_EQ(regenerate(24), refine);

  CanvasCard priced = finished;
  // The price checked is the estimate recorded on the card. The back end's standard quote is 12,
  // which a balance of 40 would cover, so "needs 50" can't have come from there.
  priced.metadata.estimatedGenerationCredits = 50;
  editor->canvasState().setCards({note, running, imported, priced});
  editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(40); });
  EXPECT_EQ(regenerate(23), "Gated: insufficient_credits: needs 50, has 40");
  // The same refusal made in the editor's own way could open the gate dialog or the panel; neither
  // may appear on account of an agent's call.
  EXPECT_EQ(editor->generation().generationGate(), std::nullopt);
  EXPECT_FALSE(editor->generation().hasActiveGenerationDraft());
  EXPECT_EQ(editor->canvasState().cards().size(), 4);
  EXPECT_TRUE(undoLabels().isEmpty()) << "a refused regenerate changes nothing";

  // A balance equal to the price is enough: 50 covers 50.
  editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(50); });
  const QJsonObject status = call("generation_regenerate", {{"cardID", idText(23)}});
  EXPECT_EQ(status["phase"], "generating");
  EXPECT_EQ(status["model"], "img-a");
  EXPECT_EQ(status["estimatedCredits"], 50);
  // Regenerating makes a new card beside the old one, so the answer carries a new id.
  EXPECT_NE(status["cardID"], idText(23));
  EXPECT_EQ(*cardOn(uuid(23)), priced) << "the source is untouched";
  EXPECT_EQ(undoLabels(), QStringList{"Agent: generation_regenerate"});
}

// ---- Continue a shot -----------------------------------------------------------------------------------------------

TEST_F(GenerationToolsEndpoint, ContinueShotRefusesWhatCannotBeContinuedBeforeTouchingTheCanvas) {
  // Every card breaks one condition: 20 is an image, 21 is still generating, 22 has failed, and 23
  // is a video without a recorded request.
  openWith({generatedCard(20, CardKind::image, "img-a", 0, 0),
            withPhase(generatedCard(21, CardKind::video, "vid-a", 0, 800), Phase::generating(0.3)),
            withPhase(generatedCard(22, CardKind::video, "vid-a", 0, 1600), Phase::failed("No")),
            importedCard(23, CardKind::video, 0, 2400)});
  const auto continued = [&](int id, const QString& prompt) {
    return failure("generation_continue_shot", QJsonObject{{"cardID", idText(id)}, {"prompt", prompt}});
  };
  // Card 20 would be refused for its kind as well, so the answer shows that the prompt is checked
  // first.
  EXPECT_EQ(continued(20, " \n "), "Invalid parameters: prompt must not be empty") << "before the kind is looked at";
  for (const int id : {20, 21, 22, 23}) {
    EXPECT_EQ(continued(id, "next"), "Invalid parameters: card " + idText(id) +
                                         " can't be continued — it must be a video card with a recorded generation "
                                         "recipe that is neither still generating nor failed");
  }
  EXPECT_EQ(continued(30, "next"), "Not found: canvas card " + idText(30));

  // The new list has a single video model, and it takes no start frame. The refresh is needed
  // because the catalog goes on offering the old list until it loads again.
  models = {descriptor("vid-b", BackendModelKind::video)};
  refreshCatalog();
  // Card 24 passes the checks on the card itself, so the refusal below is about the catalog. It
  // replaces the four earlier cards, hence the count of one afterwards.
  editor->canvasState().setCards({generatedCard(24, CardKind::video, "vid-b")});
  EXPECT_EQ(continued(24, "next"), "Gated: no video model in the catalog can take a start frame — see models_list");
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  EXPECT_TRUE(undoLabels().isEmpty());
}

TEST_F(GenerationToolsEndpoint, ContinueShotInAProjectNeverSavedAddsNothing) {
  // The card could be continued in a saved project; here there is no bundle to write the extracted
  // frame into, and the refusal comes before any card or asset is added.
  openUnsaved({generatedCard(20, CardKind::video, "vid-a")});
  EXPECT_EQ(failure("generation_continue_shot", QJsonObject{{"cardID", idText(20)}, {"prompt", "next"}}),
            "Invalid parameters: save the project first — an extracted frame is written into the project bundle as a "
            "real asset");
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  EXPECT_TRUE(editor->fullProject().assets.isEmpty());
}

TEST_F(GenerationToolsEndpoint, ContinueShotStartsTheNextShotOnTheLastFrameWithAModelThatTakesIt) {
  // The generated card's asset id is set to 520 to match movieAsset(20), which uses 20 + 500.
  // Without that match there would be no movie to take the last frame from.
  CanvasCard kept = generatedCard(20, CardKind::video, "vid-a", 0, 0);
  kept.assetID = uuid(520);
  // A setting to be carried over from the source's recorded request into the next shot.
  kept.metadata.pendingRequest->skillConfig = {{"motion", GenerationPropertyValue::integer(3)}};
  // vid-b can't take a start frame, so this second card forces a change of model.
  CanvasCard switched = generatedCard(21, CardKind::video, "vid-b", 0, 3000);
  switched.assetID = uuid(521);
  openWith({kept, switched}, {movieAsset(20), movieAsset(21)});

  // One call adds two cards, a still image of the last frame and the generating shot. The answer
  // names them apart as `frameCardID` and `cardID`.
  QJsonObject next = call("generation_continue_shot", {{"cardID", idText(20)}, {"prompt", " the pier "}});
  EXPECT_EQ(next["model"], "vid-a");
  EXPECT_EQ(next["modelWarning"], QJsonValue(QJsonValue::Null));
  EXPECT_EQ(next["phase"], "generating");
  const CanvasCard* frame = cardOn(QUuid::fromString(next["frameCardID"].toString()));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, CardKind::image);
  EXPECT_EQ(next["frameAssetID"], frame->assetID.toString(QUuid::WithoutBraces).toUpper());
  const CanvasCard* shot = cardOn(QUuid::fromString(next["cardID"].toString()));
  // Both the card and its request are checked, as the next line follows the request without
  // another test.
  ASSERT_TRUE(shot && shot->metadata.pendingRequest);
  const GenerationRequest& request = *shot->metadata.pendingRequest;
  EXPECT_EQ(request.kind, GenerationRequest::Kind::video);
  EXPECT_EQ(request.prompt, " the pier ");
  // This ties the shot to the extracted frame; a matching position on the canvas alone would not
  // feed the frame to the model.
  EXPECT_EQ(request.videoStartFrameAssetID, frame->assetID);
  EXPECT_EQ(request.skillConfig.value("motion"), GenerationPropertyValue::integer(3));
  EXPECT_GT(shot->worldPosition.x, frame->worldPosition.x) << "the shot lands to the right of its frame";
  EXPECT_EQ(shot->worldSize, (WorldSize{400, 448}));
  // The extraction and the start are two undo steps under the same label, so taking back the whole
  // call needs two undos.
  EXPECT_EQ(undoLabels(), QStringList({"Agent: generation_continue_shot", "Agent: generation_continue_shot"}));

  // The warning is set just when the model changed: here from vid-b to vid-a, and null in the call
  // above. It uses display names, while `model` holds the public id.
  next = call("generation_continue_shot", {{"cardID", idText(21)}, {"prompt", "the storm"}});
  EXPECT_EQ(next["model"], "vid-a");
  EXPECT_EQ(next["modelWarning"], "VID-B Model can't take a start frame — switched to VID-A Model.");
}

TEST_F(GenerationToolsEndpoint, ContinueShotRefusedAfterTheExtractionLeavesTheFrameAndNamesIt) {
  CanvasCard source = generatedCard(20, CardKind::video, "vid-a", 0, 0);
  source.assetID = uuid(520);
  openWith({source}, {movieAsset(20)});
  // A balance of 40 against a quote of 120 is refused at the start of the job, and by then the
  // frame has already been extracted.
  editor->generation().setCreditBalanceProvider([] { return std::optional<qint64>(40); });
  backend.setEstimateCredits(120);

  const QString error = failure("generation_continue_shot", QJsonObject{{"cardID", idText(20)}, {"prompt", "next"}});
  // The source and the frame, with no generating card. The check stops the test here on any other
  // count, since the last card is read as the frame below.
  ASSERT_EQ(editor->canvasState().cards().size(), 2);
  const CanvasCard frame = editor->canvasState().cards().last();
  EXPECT_EQ(frame.kind, CardKind::image);
  const QString frameID = frame.id.toString(QUuid::WithoutBraces).toUpper();
  const QString assetID = frame.assetID.toString(QUuid::WithoutBraces).toUpper();
  // The text has to carry both ids, as the failed call returns no structured result from which an
  // agent could learn them. With the asset id it can retry without a second extraction.
  EXPECT_EQ(error, "Gated: insufficient_credits: needs 120, has 40 — the last frame WAS extracted and is still on the "
                   "canvas as card " +
                       frameID + " (assetID " + assetID +
                       "); retry with generation_start using that assetID as startFrameAssetID, or one undo removes it");
  EXPECT_TRUE(std::any_of(editor->fullProject().assets.begin(), editor->fullProject().assets.end(),
                          [&](const Asset& asset) { return asset.id == frame.assetID; }));
  // The arrow links the source with its extracted frame and belongs to the same undo step.
  EXPECT_EQ(editor->canvasState().planningArrows().size(), 1);
  ASSERT_EQ(undoLabels(), QStringList{"Agent: generation_continue_shot"});

  // One undo takes back the frame card together with its arrow, as the error text promises.
  editor->undo();
  EXPECT_EQ(editor->canvasState().cards().size(), 1);
  EXPECT_TRUE(editor->canvasState().planningArrows().isEmpty());
}

}  // namespace
}  // namespace vorn
