/*
 * Runs the whole application against a fake back end and checks what an open draft's panel offers:
 * a priced Generate button on a paid plan, a way to the plans on the free one, and voice choice
 * with sample playback for audio. Each test sets its back-end answers first, then calls
 * openDraftOn, which opens a project, sets the account, loads the tiers and opens the draft, in
 * that order. Prices, plans and samples arrive asynchronously, so the tests wait on widget state
 * with time limits instead of reading it straight after an action.
 */
#include "AccountFlowFixture.h"
#include "ApplicationEditorFixture.h"
#include "editor/EditorGeneration.h"

#include "app/AppState.h"
#include "app/Application.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "billing/BillingService.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "generation/service/GenerationService.h"
#include "generation/views/GenerationFooterViews.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationPanel.h"
#include "generation/views/GenerationVoiceViews.h"
#include "mediasupport/TestAudio.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// The whole application signed in against the fake back end, with an open draft shown in the canvas's side panel,
// on the plan the test chooses.
class ApplicationGenerationPricing : public test::ApplicationEditorFixture {
 protected:
  // The back end's address and the stored tokens are in place before a test body calls open, so
  // the application finds both when it is used.
  ApplicationGenerationPricing() : apiBase("VORN_API_BASE_URL", backend.url().toString()) {
    AuthSessionCoordinator::shared().storeTokens(QStringLiteral("access-signed-in"),
                                                 QStringLiteral("refresh-signed-in"));
  }
  // This fixture's members are destroyed before the base class's, so the application has to end
  // here, while the back end and the environment variable still exist. The view pointer is dropped
  // first because it belongs to that application. The session coordinator is shared by the
  // process, so its tokens are cleared or the next test would start with them.
  ~ApplicationGenerationPricing() override {
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // Opens a project on the canvas with an image draft for an account on the back end's `tierKey` plan; the shown
  // panel, or none.
  GenerationPanel* openDraftOn(const char* tierKey, CardKind kind = CardKind::image) {
    // The result goes into the fixture's view because shownPanel reads it without a null check.
    view = open(project(QStringLiteral("Pricing"), {Track::TrackType::video}));
    if (!view) return nullptr;
    view->selectSection(EditorSection::canvas);
    AppState* state = app->appState();
    state->setCurrentUser(test::account("usr_01", true, tierKey));
    bool loaded = false;
    // The wait ends whatever value the load reports, so a caller that depends on the plan checks
    // hasPaidPlan itself.
    state->billing().loadTiers().then([&loaded](bool) { loaded = true; });
    if (!QTest::qWaitFor([&] { return loaded; }, test::kHangMilliseconds)) return nullptr;
    editor()->generation().openGenerationDraft(kind);
    if (!QTest::qWaitFor([&] { return shownPanel() != nullptr; }, 3000)) return nullptr;
    return shownPanel();
  }
  // Hidden panels can remain among the area's children, so only a visible one counts. Call it only
  // while view is set.
  GenerationPanel* shownPanel() const {
    auto* area = qobject_cast<EditorCanvasArea*>(view->canvasSection());
    if (!area) return nullptr;
    for (GenerationPanel* panel : area->findChildren<GenerationPanel*>()) {
      if (panel->isVisible()) return panel;
    }
    return nullptr;
  }

  // Members are initialised in the order they are declared: apiBase takes its value from
  // backend.url(), so backend must stay first.
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase;
};

TEST_F(ApplicationGenerationPricing, APaidAccountSeesThePriceAndGenerates) {
  // Set before the panel opens so that the first estimate already carries it. The 4 is followed
  // through the test: "4 credits" on the button, then 4 in the submitted card's metadata.
  backend.setEstimateCredits(4);
  GenerationPanel* panel = openDraftOn("pro");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(app->appState()->hasPaidPlan());
  auto* button = panel->findChild<GenerateDraftSubmitButton*>(QStringLiteral("generation-generate"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Generate Image"));
  // With no title or prompt typed and no price yet, the button is visible but refuses presses.
  EXPECT_FALSE(button->isEnabled());

  QTest::keyClicks(panel->titleField(), QStringLiteral("Harbour"));
  QTest::keyClicks(panel->promptField(), QStringLiteral("a harbour at dawn"));
  // The price arrives once the typing settles; then the button takes the press.
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, test::kHangMilliseconds));
  EXPECT_EQ(button->fields().estimateLabel, QStringLiteral("4 credits"));
  EXPECT_EQ(button->accessibilityValue(), QStringLiteral("4 credits"));
  // Read before the press, because submitting ends the draft. The new card takes over the draft's
  // ID, which is how it is found below.
  const QUuid draftID = panel->draftID();
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  // Checked without a wait: the press itself closes the draft and puts the card on the canvas.
  EXPECT_FALSE(editor()->generation().activeGenerationDraft());
  const CanvasCard* card = editor()->canvasState().findCard(draftID);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->metadata.estimatedGenerationCredits, 4);
}

TEST_F(ApplicationGenerationPricing, AFreeAccountIsOfferedThePlansAndOpensThem) {
  GenerationPanel* panel = openDraftOn("free");
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(app->appState()->hasPaidPlan());
  auto* choose = panel->findChild<QAbstractButton*>(QStringLiteral("generation-upgrade-plan"));
  ASSERT_NE(choose, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return choose->isVisible(); }, test::kHangMilliseconds));
  // The Generate button still exists on the free plan and is only hidden, which is why the lookup
  // result is used directly.
  EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("generation-generate"))->isVisible(), false);
  EXPECT_EQ(choose->accessibleName(), QStringLiteral("Choose a plan"));

  QTest::mouseClick(choose, Qt::LeftButton, {}, choose->rect().center());
  // The plans load from the back end; meanwhile the button shows it and takes no second press.
  ASSERT_TRUE(QTest::qWaitFor([&] { return choose->accessibleName() == QStringLiteral("Loading generation plans"); }));
  EXPECT_FALSE(choose->isEnabled());
  AppState* state = app->appState();
  // The context appears once loading is done, and the upgrade value tells that the plans were
  // opened from this button's offer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->plansDialogContext().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(state->plansDialogContext(), std::optional(PlansDialogContext::upgrade));
  EXPECT_TRUE(QTest::qWaitFor([&] { return choose->isEnabled(); }, test::kHangMilliseconds));
  EXPECT_EQ(choose->accessibleName(), QStringLiteral("Choose a plan"));
}

TEST_F(ApplicationGenerationPricing, AVoiceIsPickedAndItsSamplePreviewed) {
  // A fifth of a second of tone, served as the voice's sample.
  test::TempDir samples;
  const QString path = samples.path(QStringLiteral("puck.wav"));
  // 9600 samples of one channel at 48000 a second last 0.2 s, short enough for the test to see
  // playback start and also end by itself.
  ASSERT_EQ(test::writeTestAudio(path, std::vector<float>(9600, 0.1f), 1, 48000), QString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The bytes are copied into the response here, and the route exists before any voice names its
  // address.
  backend.route("GET", QStringLiteral("/voices/puck.wav"), test::FakeHttpServer::Response{200, "audio/wav", file.readAll()});

  GenerationPanel* panel = openDraftOn("pro", CardKind::audio);
  ASSERT_NE(panel, nullptr);
  // The two voices cover both cases: Kore has no sample address, so no preview button may appear,
  // while Puck has one and must get it.
  const QList<VoiceOption> voices = {
      VoiceOption{QStringLiteral("Kore"), QStringLiteral("Kore"), std::nullopt, std::nullopt},
      VoiceOption{QStringLiteral("Puck"), QStringLiteral("Puck"), QStringLiteral("Upbeat"),
                  backend.url(QStringLiteral("/voices/puck.wav")).toString()}};
  // The editor offers its built-in voices once its follow-up work after opening has run; the voices with samples
  // replace them after that, or the late preparation would put the built-in ones back under the open menu.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return editor()->generation().generationService().availableVoices().has_value(); }, 10000));
  editor()->generation().generationService().setAvailableVoices(VoicesResponse{voices});
  auto* row = panel->findChild<GenerationAudioDeliveryRow*>(QStringLiteral("generation-audio-delivery-row"));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, test::kHangMilliseconds));
  QAbstractButton* chip = row->voiceTrigger();
  // Nothing has been picked yet, so the row shows the first voice in the list.
  EXPECT_EQ(chip->property("accessibilityValue").toString(), QStringLiteral("Kore"));
  EXPECT_EQ(row->previewButton(), nullptr);

  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->menuOverlay() != nullptr; }, test::kHangMilliseconds));
  GenerationMenuRow* puck = nullptr;
  // The menu's rows are told apart by their title, as the list may hold other rows than the
  // voices.
  for (GenerationMenuRow* item : panel->menuOverlay()->findChildren<GenerationMenuRow*>()) {
    if (item->options().title == QStringLiteral("Puck")) puck = item;
  }
  ASSERT_NE(puck, nullptr);
  QTest::mouseClick(puck, Qt::LeftButton, {}, puck->rect().center());
  // The preview button does not exist until a voice with a sample is chosen, so it is fetched only
  // after this wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->previewButton() != nullptr; }, test::kHangMilliseconds));
  EXPECT_EQ(chip->property("accessibilityValue").toString(), QStringLiteral("Puck"));

  VoicePreviewButton* preview = row->previewButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }, test::kHangMilliseconds));
  EXPECT_EQ(preview->accessibilityValue(), QStringLiteral("Ready"));
  QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center());
  // Playback runs through Ready, Playing and Ready again. Playing has to be seen here first, or
  // the last wait would pass on the Ready from before the press.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->accessibilityValue() == QStringLiteral("Playing"); },
                              test::kHangMilliseconds));
  EXPECT_EQ(preview->accessibleName(), QStringLiteral("Stop voice preview"));
  // The sample ends by itself and the button is ready again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview->accessibilityValue() == QStringLiteral("Ready"); },
                              test::kHangMilliseconds));
}

}  // namespace
}  // namespace vorn
