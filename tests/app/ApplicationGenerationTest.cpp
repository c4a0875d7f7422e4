/*
 * Follows generated cards and drafts through the whole application: recipes and their actions in
 * the inspector, drafts opened from the rail, submission, retry, Continue Shot and the gate for
 * accounts without a plan. Tests build cards with generated, place them in a project with
 * openWith, and then act through widgets, the board's callbacks or the editor's generation object.
 * Jobs run against the fake back end, and completes waits for a card's phase to reach the end. An
 * account counts as paying only after payForAPlan, which needs an open editor; without it a
 * submission raises the gate.
 */
#include "ApplicationEditorFixture.h"

#include "app/AppState.h"
#include "app/Application.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"
#include "canvas/board/CanvasBoard.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "editor/view/rail/FloatingLabRail.h"
#include "editor/view/rail/RailItems.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "editor/workspace/WorkspaceInspectorColumn.h"
#include "generation/SystemPromptsStore.h"
#include "generation/service/GenerationService.h"
#include "generation/views/GenerationGateDialog.h"
#include "generation/views/GenerationRecipeActionDock.h"
#include "inspector/pane/InspectorPaneView.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// The whole application signed in against the fake back end, which offers "img-fast" and "vid-motion" and finishes
// every new job with one picture.
class ApplicationGeneration : public test::ApplicationEditorFixture {
 protected:
  // The address, the tokens and the first job's output are all ready before a test body opens the
  // application.
  ApplicationGeneration() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
    // The picture the first job makes.
    QImage picture(16, 12, QImage::Format_RGB32);
    // The picture is encoded to PNG in memory, since the back end hands out an output's bytes as
    // they were stored.
    picture.fill(QColor(30, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.putGenerationOutput(QStringLiteral("out_1"), png);
  }
  // The application ends before the back end it talks to, because this class's members are
  // destroyed ahead of the base fixture's. The shared session is cleared so that no tokens reach
  // the next test.
  ~ApplicationGeneration() override {
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // A generated card of the kind, finished or in the given phase, made by `model`.
  static CanvasCard generated(CardKind kind, const QString& model, std::optional<Phase> phase, double x) {
    // Every call makes new IDs, so two cards never clash. The asset ID points at nothing: openWith
    // adds cards to the project but no assets. The x offset only keeps several cards apart on the
    // canvas.
    CanvasCard card;
    card.id = QUuid::createUuid();
    card.assetID = QUuid::createUuid();
    card.kind = kind;
    card.label = QStringLiteral("Lighthouse");
    card.worldPosition = {x, 0};
    card.worldSize = EditorState::placeholderSize(kind);
    GenerationRequest request;
    request.kind = generationKindOfCard(kind);
    request.model = model;
    request.prompt = QStringLiteral("a lighthouse at dusk");
    // The recipe is kept in pendingRequest even for a finished card. The inspector, Retry, Refine
    // and Continue Shot all work from it, and clearing it turns the card into one without a
    // recipe.
    card.metadata.pendingRequest = request;
    card.metadata.generationPhase = phase;
    return card;
  }

  // The cards are in the project before it is opened, so the editor loads them as saved content.
  // An empty list gives a bare canvas.
  EditorView* openWith(const QList<CanvasCard>& cards) {
    Project made = project(QStringLiteral("Generated"), {Track::TrackType::video});
    made.canvas.cards = cards;
    EditorView* opened = open(made);
    if (opened) opened->selectSection(EditorSection::canvas);
    return opened;
  }
  EditorCanvasArea* area() const { return qobject_cast<EditorCanvasArea*>(view->canvasSection()); }
  // A paying account: the plan check lets generations through.
  void payForAPlan() {
    // The provider is set on the open editor's service, so call this after openWith and before the
    // action that generates.
    editor()->generation().generationService().setAIPlanAccessProvider([] { return true; });
  }
  // A missing card or one without a phase counts as not finished yet. A failed card does not end
  // the wait early: the result is false only after the full ten seconds.
  bool completes(const QUuid& cardID) const {
    return QTest::qWaitFor(
        [&] {
          // The card is fetched anew in each round, since a copy taken earlier would keep its old
          // phase.
          const std::optional<CanvasCard> card = editor()->canvasState().card(cardID);
          return card && card->metadata.generationPhase &&
                 card->metadata.generationPhase->kind == Phase::Kind::complete;
        },
        10000);
  }

  // The assembly workspace's inspector on the generation tab of `cardID`, once it shows it.
  InspectorPaneView* inspectGeneration(const QUuid& cardID) {
    // The order matters: the editor section brings the inspector, the selection fills it, and only
    // a filled pane can switch to the generation tab. Null is returned if the pane or the tab does
    // not show in time.
    view->selectSection(EditorSection::editor);
    editor()->canvasState().selectCard(cardID, false);
    // The pane is looked up on every use instead of being kept, as the column may replace its
    // content widget when the selection changes. Queued events are delivered first so that the
    // lookup sees the current widget.
    const auto pane = [&]() -> InspectorPaneView* {
      QCoreApplication::sendPostedEvents();
      EditorWorkspaceInspectorPane* column = workspace() ? workspace()->inspectorPane() : nullptr;
      return column ? qobject_cast<InspectorPaneView*>(column->contentWidget()) : nullptr;
    };
    if (!QTest::qWaitFor([&] { return pane() && pane()->contentChild(); }, 3000)) return nullptr;
    pane()->selectTab(InspectorSelectionTab::generation);
    if (!QTest::qWaitFor([&] { return pane()->shownTab() == InspectorSelectionTab::generation; }, 2000)) {
      return nullptr;
    }
    // Delivers what the tab change has queued, so the caller searches a pane that is up to date.
    QCoreApplication::sendPostedEvents();
    return pane();
  }

  // The back end must be declared before apiBase, whose initial value is the back end's address.
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
};

// The inspector shows a finished card's recipe with the catalog's name of its model, and its dock offers Refine,
// Regenerate and Continue Shot for a video.
TEST_F(ApplicationGeneration, AGeneratedCardShowsItsRecipeAndItsDockInTheInspector) {
  CanvasCard shot = generated(CardKind::image, QStringLiteral("img-fast"), Phase::complete(), 0);
  // The settled amount has to come out as the text "6" on the credits chip below.
  shot.metadata.settledGenerationCredits = 6;
  ASSERT_NE(openWith({shot}), nullptr);
  InspectorPaneView* pane = inspectGeneration(shot.id);
  ASSERT_NE(pane, nullptr);
  QWidget* dock = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (dock = pane->findChild<GenerationRecipeActionDock*>("inspector-generation-actions")) != nullptr; },
      test::kHangMilliseconds));
  EXPECT_NE(dock->findChild<QWidget*>("inspector-generation-refine"), nullptr);
  EXPECT_NE(dock->findChild<QWidget*>("inspector-generation-regenerate"), nullptr);
  // The dock must sit in the pane's own dock area, and exactly once, so a second copy left by a
  // rebuild would fail here.
  EXPECT_EQ(pane->dock()->findChildren<GenerationRecipeActionDock*>().size(), 1);
  QWidget* model = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (model = pane->findChild<QWidget*>("inspector-generation-provenance-chip-model")) != nullptr; },
      test::kHangMilliseconds));
  // The chip is searched for again in each round because the recipe may be rebuilt when the
  // catalog arrives. The card itself stores only "img-fast", so "Fast Image" can show only once
  // the catalog is known.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    model = pane->findChild<QWidget*>("inspector-generation-provenance-chip-model");
    return model && model->property("accessibilityValue").toString() == QStringLiteral("Fast Image");
  }, 5000)) << "the catalog's name: " << model->property("accessibilityValue").toString().toStdString();
  auto* credits = pane->findChild<QWidget*>("inspector-generation-provenance-chip-credits-used");
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->property("accessibilityValue").toString(), "6");
}

// Retry in the inspector's dock runs a failed card's recipe again, once, into a new card.
TEST_F(ApplicationGeneration, RetryInTheInspectorRunsAFailedCardAgainOnce) {
  CanvasCard failed =
      generated(CardKind::image, QStringLiteral("img-fast"), Phase::failed(QStringLiteral("Timed out")), 0);
  // The code goes with the failed phase: the phase carries the message, this field the
  // machine-readable reason.
  failed.metadata.generationFailureCode = QStringLiteral("PROVIDER_TIMEOUT");
  ASSERT_NE(openWith({failed}), nullptr);
  payForAPlan();
  InspectorPaneView* pane = inspectGeneration(failed.id);
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(pane->findChild<QWidget*>("failed-generation-section"), nullptr);
  QWidget* retry = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (retry = pane->findChild<QWidget*>("inspector-generation-retry")) != nullptr; }, 3000));
  EXPECT_EQ(pane->findChildren<QWidget*>("inspector-generation-retry").size(), 1) << "one Retry in the pane";
  QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
  // No wait is needed, since the press adds the new card at once. It is appended, so it is the
  // last in the list, and the failed card stays.
  ASSERT_EQ(editor()->canvasState().cards().size(), 2);
  const CanvasCard again = editor()->canvasState().cards().last();
  EXPECT_EQ(again.metadata.pendingRequest, failed.metadata.pendingRequest);
  EXPECT_TRUE(completes(again.id));
  // Counted again after the job has finished, so that a second run started late by the same press
  // would show.
  EXPECT_EQ(editor()->canvasState().cards().size(), 2);
}

// Refine in the inspector's dock opens the draft with the recipe's saved system prompt chosen, as the board's does;
// so does a Retry that hands a retired model over to Refine.
TEST_F(ApplicationGeneration, RefineAndARetryHandedToRefineInTheInspectorKeepTheSavedSystemPrompt) {
  CanvasCard shot = generated(CardKind::image, QStringLiteral("img-fast"), Phase::complete(), 0);
  // The card holds only the prompt's text, and the saved prompt is created later with an ID of its
  // own. The draft can therefore reach that ID only by matching the text.
  shot.metadata.pendingRequest->systemPrompt = QStringLiteral("Keep it moody.");
  CanvasCard retired = generated(CardKind::image, QStringLiteral("img-retired"),
                                 Phase::failed(QStringLiteral("The model is gone")), 400);
  retired.metadata.pendingRequest->systemPrompt = QStringLiteral("Keep it moody.");
  // This is the same code as in the plain Retry test, where the recipe runs again. What differs
  // here is the model, which the catalog does not offer, and that is what sends this Retry to
  // Refine.
  retired.metadata.generationFailureCode = QStringLiteral("PROVIDER_TIMEOUT");
  ASSERT_NE(openWith({shot, retired}), nullptr);
  const SystemPrompt saved =
      app->systemPrompts()
          ->create(QStringLiteral("Moody"), QStringLiteral("Keep it moody."), QStringLiteral("Style"))
          .value();
  payForAPlan();
  // A model the catalog no longer offers is handed over to Refine once the catalog is known.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !editor()->generation().generationService().modelOptions(GenerationRequest::Kind::image).isEmpty();
      },
      test::kHangMilliseconds));
  struct Case {
    QUuid card;
    const char* button;
  };
  for (const Case& c : {Case{shot.id, "inspector-generation-refine"}, Case{retired.id, "inspector-generation-retry"}}) {
    SCOPED_TRACE(c.button);
    // The draft of the round before must go first, or the wait for an active draft below would
    // pass on the old one without the button having done anything.
    editor()->generation().closeGenerationDraft();
    InspectorPaneView* pane = inspectGeneration(c.card);
    ASSERT_NE(pane, nullptr);
    QWidget* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (button = pane->findChild<QWidget*>(c.button)) != nullptr; },
                                test::kHangMilliseconds));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->generation().activeGenerationDraft().has_value(); },
                                test::kHangMilliseconds));
    // An equal prompt text would not be enough: the draft must have the saved entry itself
    // selected.
    EXPECT_EQ(editor()->generation().activeGenerationDraft()->selectedSystemPromptID, std::optional<QUuid>(saved.id));
  }
}

TEST_F(ApplicationGeneration, AnImageTileDroppedFromTheRailOpensADraftThere) {
  ASSERT_NE(openWith({}), nullptr);
  auto* rail = area()->findChild<FloatingLabRail*>(QStringLiteral("canvas.rail"));
  ASSERT_NE(rail, nullptr);
  const RailAction image = RailAction::create(CardKind::image);
  // The drop point is in the view's coordinates. The draft stores a world position, so the check
  // below converts the same point with worldPoint.
  const QPointF drop(500, 300);
  rail->dragChanged(QSizeF(200, 0), drop, image);
  // Ending the drag opens the draft at once; the checks that follow run without a wait.
  rail->dragEnded(drop, image);
  ASSERT_TRUE(editor()->generation().activeGenerationDraft());
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->kind, CardKind::image);
  EXPECT_EQ(editor()->generation().activeGenerationDraft()->worldPosition, editor()->worldPoint(drop));
  // The canvas shows the draft's layer, and its close ends the draft.
  EXPECT_NE(area()->findChild<QWidget*>(QStringLiteral("editor.canvas.generationPlaceholder")), nullptr);
}

TEST_F(ApplicationGeneration, AGenerationSubmittedInTheEditorCompletesItsCard) {
  ASSERT_NE(openWith({}), nullptr);
  payForAPlan();
  editor()->generation().openGenerationDraft(CardKind::image);
  // The draft opens without a model and gets one when the catalog has arrived. Submitting earlier
  // would test a draft with no model chosen.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return editor()->generation().activeGenerationDraft()->selectedModel.has_value(); }, 5000));
  PromptDraft draft = *editor()->generation().activeGenerationDraft();
  EXPECT_EQ(draft.selectedModel, QStringLiteral("img-fast"));
  draft.prompt = QStringLiteral("a lighthouse at dusk");
  // The draft above is a copy, so the typed prompt reaches the editor only when it is set back.
  editor()->generation().setActiveGenerationDraft(draft);
  editor()->generation().submitDraft(draft.id, nullptr, std::nullopt);
  // The card is there as soon as the draft is submitted, under the draft's ID, and goes through
  // its phases afterwards.
  ASSERT_TRUE(editor()->canvasState().card(draft.id));
  EXPECT_TRUE(completes(draft.id));
  // Read again after completion, because the asset it names is looked up in the project and must
  // be the one the finished job delivered.
  const CanvasCard card = *editor()->canvasState().card(draft.id);
  EXPECT_NE(editor()->fullProject().asset(card.assetID), nullptr);
}

TEST_F(ApplicationGeneration, TheBoardsRetryGeneratesAFailedCardAgain) {
  CanvasCard failed =
      generated(CardKind::image, QStringLiteral("img-fast"), Phase::failed(QStringLiteral("Timed out")), 0);
  ASSERT_NE(openWith({failed}), nullptr);
  payForAPlan();
  // The board's callback is called directly, which tests the editor's wiring behind the board
  // without its menus or buttons.
  const CanvasBoard::Options& board = area()->board()->options();
  ASSERT_TRUE(board.onCardRetry);
  board.onCardRetry(failed.id);
  ASSERT_EQ(editor()->canvasState().cards().size(), 2);
  // The new card is the last one and carries the same request as the failed card, so the recipe
  // was passed on unchanged.
  const CanvasCard again = editor()->canvasState().cards().last();
  EXPECT_EQ(again.metadata.pendingRequest, failed.metadata.pendingRequest);
  EXPECT_TRUE(completes(again.id));
}

TEST_F(ApplicationGeneration, ContinueShotIsOfferedOnAFinishedGeneratedVideoOnly) {
  const CanvasCard shot = generated(CardKind::video, QStringLiteral("vid-motion"), Phase::complete(), 0);
  const CanvasCard running = generated(CardKind::video, QStringLiteral("vid-motion"), Phase::generating(0.3), 900);
  // A copy of the finished shot, the same in kind and phase but without a recipe. As only the
  // request, the ID and the place differ, the refusal for it must come from the missing recipe.
  CanvasCard plain = shot;
  plain.id = QUuid::createUuid();
  plain.metadata.pendingRequest.reset();
  plain.worldPosition = {1800, 0};
  ASSERT_NE(openWith({shot, running, plain}), nullptr);
  const CanvasBoard::Options& board = area()->board()->options();
  ASSERT_TRUE(board.canContextContinueShot);
  EXPECT_TRUE(board.canContextContinueShot(shot.id));
  EXPECT_FALSE(board.canContextContinueShot(running.id));
  EXPECT_FALSE(board.canContextContinueShot(plain.id));
  // Not while a draft is open.
  editor()->generation().openGenerationDraft(CardKind::video);
  // The same card was accepted a moment ago, so the open draft alone makes the difference.
  EXPECT_FALSE(board.canContextContinueShot(shot.id));
}

TEST_F(ApplicationGeneration, AGenerationRefusedForThePlanShowsTheGateUntilDismissed) {
  ASSERT_NE(openWith({}), nullptr);
  editor()->generation().openGenerationDraft(CardKind::image);
  // payForAPlan is not called in this test, and no model is waited for: the plan check refuses the
  // draft as it stands.
  PromptDraft draft = *editor()->generation().activeGenerationDraft();
  draft.prompt = QStringLiteral("a lighthouse at dusk");
  editor()->generation().setActiveGenerationDraft(draft);
  editor()->generation().submitDraft(draft.id, nullptr, std::nullopt);
  // The refusal comes within submitDraft itself, so both the gate and its dialog can be checked
  // straight away.
  EXPECT_EQ(editor()->generation().generationGate(), EditorGenerationGate::planRequired());
  auto* dialog = qobject_cast<GenerationGateDialog*>(view->generationGateWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_NE(dialog->findChild<QWidget*>(QStringLiteral("generation-gate-view-plans")), nullptr);
  QTest::mouseClick(dialog->dismissButton(), Qt::LeftButton);
  EXPECT_EQ(editor()->generation().generationGate(), std::nullopt);
  EXPECT_EQ(view->generationGateWidget(), nullptr);
  // The draft waits to be generated again.
  EXPECT_EQ(editor()->generation().activeDraft(draft.id), draft);
  // A refused submission leaves no card behind; otherwise the canvas would show a job that never
  // started.
  EXPECT_FALSE(editor()->canvasState().card(draft.id));
}

// The gate is the design system's compact dialog. Its plans button opens the plans, and the gate steps aside as
// soon as they are open, while they are still loading. A gate raised while the plans load shows its button busy,
// and closing the plans before they have loaded makes the button usable again.
TEST_F(ApplicationGeneration, TheGateStepsAsideForThePlansAndItsButtonFollowsTheirLoading) {
  ASSERT_NE(openWith({}), nullptr);
  // Signed in, so the plans can be asked for; the back end's session holds the tokens.
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  UserDTO user;
  user.id = QStringLiteral("usr_gate");
  user.email = QStringLiteral("gate@example.com");
  user.emailVerified = true;
  app->appState()->setCurrentUser(user);
  editor()->generation().openGenerationDraft(CardKind::image);
  PromptDraft draft = *editor()->generation().activeGenerationDraft();
  draft.prompt = QStringLiteral("a lighthouse at dusk");
  editor()->generation().setActiveGenerationDraft(draft);
  editor()->generation().submitDraft(draft.id, nullptr, std::nullopt);
  auto* dialog = qobject_cast<GenerationGateDialog*>(view->generationGateWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dynamic_cast<VornFoundation::CompactModal*>(dialog), nullptr);
  EXPECT_EQ(dialog->card()->width(), 380);
  ASSERT_NE(dialog->plansButton(), nullptr);
  EXPECT_TRUE(dialog->plansButton()->isEnabled());

  AppState* state = app->appState();
  // Nothing runs the event loop until the end, so the plans are still loading throughout.
  QTest::mouseClick(dialog->plansButton(), Qt::LeftButton);
  // Both values are set at once: the plans dialog is already open while its content is still on
  // the way. The gate closes on the first and does not wait for the second to clear.
  ASSERT_TRUE(state->plansDialogContext().has_value());
  ASSERT_TRUE(state->loadingPlansDialogContext().has_value());
  EXPECT_EQ(editor()->generation().generationGate(), std::nullopt) << "the gate steps aside while the plans load";
  EXPECT_EQ(view->generationGateWidget(), nullptr);

  // Stepping aside did not end the draft, so the same ID can be submitted again and raises a
  // second gate.
  editor()->generation().submitDraft(draft.id, nullptr, std::nullopt);
  // The dialog is fetched again, since the earlier pointer belongs to the gate that has gone.
  dialog = qobject_cast<GenerationGateDialog*>(view->generationGateWidget());
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->plansButton(), nullptr);
  EXPECT_TRUE(dialog->plansButton()->options().isLoading);
  EXPECT_FALSE(dialog->plansButton()->isEnabled());
  // Closing the plans clears the loading state at once, although the request itself is still
  // running. The open gate has to follow that change without being raised again.
  state->dismissPlansDialog();
  EXPECT_FALSE(dialog->plansButton()->options().isLoading);
  EXPECT_TRUE(dialog->plansButton()->isEnabled());
  QTest::mouseClick(dialog->dismissButton(), Qt::LeftButton);
  EXPECT_EQ(view->generationGateWidget(), nullptr);
  // The load ends while the application still runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state->billing().availableTiers().isEmpty(); }, test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
