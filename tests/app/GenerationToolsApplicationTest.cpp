/*
 * Runs the application against a fake back end and drives its agent tools by RPC. One test checks
 * where the generation tools stand in the served list and that served tools refuse an unknown
 * argument; the other follows a generation from estimate through refusal to a job at the back end.
 * The fixture sets the API address, the tokens and the discovery folder in its constructor, before
 * a test builds its Application, and each test attaches to that Application before its first call.
 */
#include "AgentApplicationFixture.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/CreditBalanceService.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "generation/catalog/ModelCatalogService.h"
#include "generation/service/GenerationService.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The order matters: the list is compared as a whole with a run of the served names.
const QStringList kGenerationTools{"models_list",       "credits_get",           "generation_estimate",
                                   "generation_start",  "generation_status",     "generation_regenerate",
                                   "generation_continue_shot"};

// The application signed in against the fake back end (which offers "img-fast" and "vid-motion"), with agent access on
// and a project of one text card open.
class GenerationToolsApplication : public AgentToolsApplication {
 protected:
  GenerationToolsApplication() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
    discovery::setDiscoveryBaseOverride(home.path("data"));
  }
  // The coordinator is shared by the whole process, so the tokens would otherwise still be there
  // for the next test.
  ~GenerationToolsApplication() override { AuthSessionCoordinator::shared().clearSession(); }

  // Writes a project with a single text card and returns the bundle's path, which a test passes on
  // the command line to have it opened. That one card is also the count to compare with after a
  // refused generation.
  QString writeBundle() {
    Project project;
    project.id = QUuid::createUuid();
    project.revisionID = QUuid::createUuid();
    project.name = QStringLiteral("Harbour");
    project.shortID = QStringLiteral("HB-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    CanvasCard note;
    note.id = QUuid::createUuid();
    note.assetID = QUuid::createUuid();
    note.kind = CardKind::text;
    note.label = QStringLiteral("Brief");
    note.metadata.scriptText = QStringLiteral("A harbour at dawn");
    note.worldPosition = {0, 0};
    note.worldSize = {300, 200};
    project.canvas.cards.append(note);
    const QString bundle = home.path("projects/Harbour.vornproj");
    QDir().mkpath(home.path("projects"));
    ProjectDocumentIO::writeNewBundle(project, bundle);
    return bundle;
  }

  // A tool's failure arrives as a normal result with `isError` set and a JSON object as the text
  // of its first content item; this returns that object's message. If any of those layers is
  // absent the result is an empty string, so the caller's comparison fails instead of the test
  // crashing.
  QString failureOf(const QString& name, const QJsonValue& arguments) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
    return QJsonDocument::fromJson(text.toUtf8()).object().value("message").toString();
  }

  // Must stay above `apiBase`: members are built in the order they are declared, and the
  // constructor takes the variable's value from this back end's url().
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
};

TEST_F(GenerationToolsApplication, TheApplicationServesTheGenerationToolsBetweenCaptionsAndLibrary) {
  Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode")},
                   {},
                   home.path("settings.ini")});
  attachTo(app);
  QStringList names;
  for (const QJsonValue tool : rpc("tools/list", {}).value("tools").toArray()) names.append(tool["name"].toString());
  const qsizetype first = names.indexOf("models_list");
  // Stops at -1 (not served) as well as at 0, since the lines below read the name at `first - 1`.
  ASSERT_GT(first, 0);
  EXPECT_EQ(names.mid(first, kGenerationTools.size()), kGenerationTools);
  EXPECT_TRUE(names.at(first - 1).startsWith("captions_")) << qPrintable(names.at(first - 1));
  EXPECT_EQ(names.at(first + kGenerationTools.size()), "library_list");

  // Every served tool, these included, refuses a stray key before it looks for a project.
  for (const QString& name : names) {
    EXPECT_EQ(failureOf(name, QJsonObject{{"zzExtra", 1}}), "Invalid parameters: unexpected argument 'zzExtra'")
        << qPrintable(name);
  }
}

TEST_F(GenerationToolsApplication, AnAgentStartsAGenerationInTheOpenProjectBehindTheApplicationsGate) {
  const QString bundle = writeBundle();
  Application app({{QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundle},
                   {},
                   home.path("settings.ini")});
  attachTo(app);
  // Nothing fetched yet: the tools answer from what the application holds.
  EXPECT_EQ(call("credits_get"), (QJsonObject{{"balance", QJsonValue::Null}, {"updatedAt", QJsonValue::Null}}));

  // Filled in by the wait below and used for the rest of the test, which is why that wait is an
  // ASSERT.
  EditorState* editor = nullptr;
  // The project loads while the event loop runs, so the editor is looked up afresh on each try.
  // Both sides have to be ready: the editor done loading, and the agent's own view reporting an
  // open project.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        editor = editorStateOfActiveEditor(app.appState()->activeEditorState());
        return editor && !editor->isLoadingProject() && call("observe").value("projectOpen").toBool();
      },
      test::kHangMilliseconds));

  // The catalog and the balance are the application's own, as the toolbar and the panel read them.
  test::awaitTask(app.appState()->modelCatalog()->refresh());
  QStringList offered;
  for (const QJsonValue model : call("models_list").value("models").toArray()) offered.append(model["publicId"].toString());
  EXPECT_EQ(offered, QStringList({"img-fast", "vid-motion"}));
  test::awaitTask(app.appState()->creditBalance().refresh());
  // The same tool answered null before the refresh, so the number can only come from the balance
  // service just refreshed.
  EXPECT_EQ(call("credits_get").value("balance"), 1200);

  // The estimate, the refused start and the accepted start share this request, so a different
  // outcome can't come from the arguments.
  const QJsonObject request{{"kind", "image"}, {"model", "img-fast"}, {"prompt", "a harbour at dawn"}};
  EXPECT_EQ(call("generation_estimate", request).value("credits"), 12);

  // Without a paid plan the gate refuses, as the Generate button would.
  EXPECT_EQ(failureOf("generation_start", request),
            "Gated: plan_required: an active AI plan is required to generate");
  // Still just the text card: a refused start leaves no placeholder on the canvas.
  EXPECT_EQ(editor->canvasState().cards().size(), 1);

  // The plan check is the one thing changed between the refusal and the start that succeeds.
  editor->generation().generationService().setAIPlanAccessProvider([] { return true; });
  const QJsonObject started = call("generation_start", request);
  EXPECT_EQ(started.value("phase"), "generating");
  EXPECT_EQ(started.value("estimatedCredits"), 12);
  // The answer names the card, which is already on the canvas when the call returns, labelled as a
  // placeholder while the job is under way.
  const QUuid cardID = QUuid::fromString(started.value("cardID").toString());
  const std::optional<CanvasCard> card = editor->canvasState().card(cardID);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->label, "GENERATING_IMAGE.JPG");
  // The job goes out only as the event loop runs, after the tool has answered, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !backend.generationJobs().isEmpty(); }, test::kHangMilliseconds))
      << "the job reaches the back end";
  EXPECT_EQ(call("generation_status", {{"cardID", started.value("cardID")}}).value("model"), "img-fast");
}

}  // namespace
}  // namespace vorn
