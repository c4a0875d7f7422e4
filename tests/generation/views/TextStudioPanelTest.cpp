// The Text Studio panel over a card of an open editor: what its header and footer say, Escape, copying and the
// reader's focus.

#include "TextStudioViewFixture.h"

#include "design/ManualAnimationClock.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "editor/EditorGeneration.h"
#include "support/TestUuid.h"

#include "editor/EditorGenerationFixture.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioPanel.h"
#include "generation/views/textstudio/TextStudioReaderColumn.h"
#include "generation/views/textstudio/TextStudioResultPanels.h"
#include "generation/views/textstudio/TextStudioRewriteStrip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QTextEdit>

namespace vorn::test {
namespace {

using Kind = TextStudioPhase::Kind;

// The tests lean on this exact wording: 8 words and 43 characters in the footer, and "sun" at
// offset 4 with length 3. Changing it means changing the statistics, the ranges and the spliced
// sentence as well.
constexpr char kPanelText[] = "The sun rose slowly over the quiet harbour.";

// Joins an open editor holding one text card with a real window. SetUp() builds both but no panel:
// a test first prepares the card or the studio state if it needs to, then calls show(), and
// afterwards drives the phase through studio and reads the result from panel.
class TextStudioPanelTest : public EditorGenerationFixture, public TextStudioViewFixture {
 protected:
  void SetUp() override {
    EditorGenerationFixture::SetUp();
    // The pending requests in the tests name this model, and the footer shows it as TXT-A.
    models.append(descriptor(QStringLiteral("openai:txt-a"), BackendModelKind::text));
    openGenerating(sampleProject());
    CanvasCard card;
    card.id = cardID;
    card.assetID = uuid(570);
    card.kind = CardKind::text;
    card.label = QStringLiteral("Script");
    card.worldPosition = {0, 600};
    card.worldSize = {400, 300};
    card.metadata.scriptText = QString::fromUtf8(kPanelText);
    place(card);
    openWindow({700, 800});
  }
  // The motion provider is global, so it is reset here and does not reach the next test. The panel
  // goes before the window because the layout has parented it to the window's content: deleting it
  // first takes it out of that tree, while the pointer is still good. A test that never called
  // show() deletes null, which does nothing.
  void TearDown() override {
    VornFoundation::setReduceMotionProvider({});
    delete panel;
    closeWindow();
  }

  TextStudioPanel* show() {
    studio = editor->bindTextStudio(cardID);
    EXPECT_NE(studio, nullptr);
    TextStudioController::Dependencies deps;
    // Runs never end on their own here; the tests move the phase themselves.
    deps.runRewrite = [](GenerationRequest, std::optional<ModelDescriptor>, GenerationService*,
                         CancellationToken cancel) -> QCoro::Task<TextRewriteJob::Result> {
      cancel.throwIfCancelled();
      co_return TextRewriteJob::Result{QStringLiteral("x"), QStringLiteral("job"), 1};
    };
    deps.refreshCredits = []() -> QCoro::Task<void> { co_return; };
    // A stretch above zero makes placeInWindow() drop the top alignment, so the panel fills the
    // window's content instead of keeping its preferred height.
    panel = placeInWindow(new TextStudioPanel(*editor, *studio, deps), 1);
    QCoreApplication::processEvents();
    return panel;
  }
  // Changes the card behind the panel's back, without an undo step. After show() it also tests
  // that the open panel follows the card, since nothing here tells the panel to refresh.
  void edit(const std::function<void(CanvasCard&)>& change) {
    editor->canvasState().updateCardWithoutHistory(cardID, change);
  }
  // Each version gets a fresh id, so two with equal text are still separate entries.
  static TextCardVersion version(const QString& text) {
    return {QUuid::createUuid(), text, QDateTime::currentDateTimeUtc(), TextCardVersion::Origin::rewrite,
            QStringLiteral("Rewrite"), std::nullopt, std::nullopt};
  }
  // The passage "sun", cut from the constant and not from the card. The optional is dereferenced
  // unchecked, which holds because offsets 4 to 6 lie inside the text.
  TextStudioScope scope() const { return *TextStudioScope::cut({4, 3}, QString::fromUtf8(kPanelText)); }
  // The key goes to the given widget, not straight to the panel, so a test can show that Escape
  // still works when a text field or the text view receives it first.
  void escape(QWidget* at) {
    QTest::keyClick(at, Qt::Key_Escape);
    QCoreApplication::processEvents();
  }

  const QUuid cardID = uuid(70);
  // Null until show(), unless a test takes it from the editor earlier.
  TextStudioState* studio = nullptr;
  TextStudioPanel* panel = nullptr;
};

// The badge is the 1-based position of the version whose text equals the card's. With A, B, C and
// the text B it reads V2; with Bx nothing matches and it reads EDITED. Of equal versions the last
// one counts, and an empty list still reads V1.
TEST_F(TextStudioPanelTest, TheBadgeNamesTheVersionTheTextMatches) {
  show();
  EXPECT_EQ(panel->versionBadge(), QStringLiteral("V1"));
  ASSERT_TRUE(cardOn(cardID)->metadata.textVersions);
  EXPECT_EQ(cardOn(cardID)->metadata.textVersions->size(), 1) << "showing the panel records the first version";

  const struct {
    const char* name;
    QStringList versions;
    QString text;
    QString badge;
  } cases[] = {
      {"no versions", {}, QStringLiteral("A"), QStringLiteral("V1")},
      {"the second of three", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QStringLiteral("B"),
       QStringLiteral("V2")},
      {"one character more", {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, QStringLiteral("Bx"),
       QStringLiteral("EDITED")},
      {"two equal texts name the later", {QStringLiteral("A"), QStringLiteral("A")}, QStringLiteral("A"),
       QStringLiteral("V2")},
  };
  // One panel lives through all the cases, so each one also checks that the badge is updated from
  // the case before.
  for (const auto& each : cases) {
    QList<TextCardVersion> versions;
    for (const QString& text : each.versions) versions.append(version(text));
    // Versions and text change in a single update, so the new text is not compared with the
    // previous case's versions.
    edit([&](CanvasCard& card) {
      card.metadata.textVersions = versions;
      card.metadata.scriptText = each.text;
    });
    EXPECT_EQ(panel->versionBadge(), each.badge) << each.name;
    // The button's accessible value has to say the same as the drawn badge.
    EXPECT_EQ(panel->findChild<TextStudioLook::TextStudioButton*>(QStringLiteral("text-studio-versions"))
                  ->accessibilityValue(),
              each.badge)
        << each.name;
  }
}

TEST_F(TextStudioPanelTest, GeneratedTextOffersRevisionsOnlyWhileReading) {
  // The model name follows from having any request, the revision buttons only from a text request.
  // The image case separates the two: it shows TXT-A but offers no revisions.
  const struct {
    const char* name;
    std::optional<GenerationRequest::Kind> request;
    QString statistics;
    bool revisions;
  } cases[] = {
      {"no request", std::nullopt, QStringLiteral("8 WORDS  ·  43 CHARS  ·  3 VERSIONS"), false},
      {"an image request", GenerationRequest::Kind::image,
       QStringLiteral("8 WORDS  ·  43 CHARS  ·  3 VERSIONS  ·  TXT-A"), false},
      {"a text request", GenerationRequest::Kind::text, QStringLiteral("8 WORDS  ·  43 CHARS  ·  3 VERSIONS  ·  TXT-A"),
       true},
  };
  show();
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    edit([&](CanvasCard& card) {
      card.metadata.textVersions = QList<TextCardVersion>{version(QStringLiteral("A")), version(QStringLiteral("B")),
                                                          version(QString::fromUtf8(kPanelText))};
      // Left empty when the case has no request, which clears the card's pending request instead
      // of keeping an old one.
      std::optional<GenerationRequest> request;
      if (each.request) {
        request = GenerationRequest{};
        request->kind = *each.request;
        request->model = QStringLiteral("openai:txt-a");
      }
      card.metadata.pendingRequest = request;
      card.metadata.settledGenerationCredits = 4;
    });
    EXPECT_EQ(panel->findChild<GenerationViewPieces::ElidedText*>(QStringLiteral("text-studio-statistics"))->text(), each.statistics);
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("text-studio-overflow"))->isVisible(), each.revisions);
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("text-studio-refine"))->isVisible(), each.revisions);
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("text-studio-regenerate-all"))->isVisible(), each.revisions);
  }
  // The last case leaves a text request and 4 settled credits on the card; this figure and the
  // menu's "4 CR" below both come from there.
  EXPECT_EQ(panel->regenerateCreditsFigure(), 4);
  // The rewrite works on a passage, so the selection is set before beginRewrite() moves the phase
  // to composing.
  studio->setSelection(TextStudioSelection{{4, 3}, QStringLiteral("sun"), {}});
  panel->controller()->beginRewrite();
  ASSERT_EQ(studio->phase().kind, Kind::composing);
  EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("text-studio-refine"))->isVisible());
  ASSERT_NE(panel->strip(), nullptr);
  EXPECT_TRUE(panel->strip()->isVisible());

  // The menu prices "Regenerate all"; choosing "Refine…" closes the menu before the refine draft opens.
  studio->cancelComposing();
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-overflow")));
  ASSERT_TRUE(panel->isOverflowMenuOpen());
  ASSERT_NE(popupRow(QStringLiteral("Regenerate all")), nullptr);
  EXPECT_EQ(popupRow(QStringLiteral("Regenerate all"))->options().trailingText, QStringLiteral("4 CR"));
  auto* refine = popup(QStringLiteral("text-studio-menu-refine"));
  ASSERT_NE(refine, nullptr);
  // Stays empty until the first draft signal and keeps only that first reading. Comparing it with
  // false below therefore fails both when the menu was still open and when the signal never came.
  std::optional<bool> openWhenRevised;
  QObject::connect(&editor->generation(), &EditorGeneration::activeGenerationDraftChanged, panel, [&] {
    if (!openWhenRevised) openWhenRevised = panel->isOverflowMenuOpen();
  });
  clickCentre(refine);
  EXPECT_FALSE(panel->isOverflowMenuOpen());
  EXPECT_TRUE(editor->generation().hasActiveGenerationDraft()) << "the card's refine draft opened";
  EXPECT_EQ(openWhenRevised, false) << "the menu closes before the draft opens";
}

// Escape closes the innermost thing first; it reaches the panel while the text view or the instruction field types,
// and in plain reading it is left to the rest of the editor.
TEST_F(TextStudioPanelTest, EscapeStepsBackOneLayerAtATime) {
  // The text request is what makes the overflow button appear, and this test needs its menu.
  edit([&](CanvasCard& card) {
    GenerationRequest request;
    request.kind = GenerationRequest::Kind::text;
    request.model = QStringLiteral("openai:txt-a");
    card.metadata.pendingRequest = request;
  });
  show();
  EXPECT_FALSE(panel->isEscapeActive()) << "plain reading";

  // Composing with the menu open: the first Escape closes the menu only, the next cancels composing.
  studio->setSelection(TextStudioSelection{{4, 3}, QStringLiteral("sun"), {}});
  panel->controller()->beginRewrite();
  ASSERT_NE(panel->strip(), nullptr);
  QLineEdit* field = panel->strip()->instructionField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Warmer"));
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-overflow")));
  ASSERT_TRUE(panel->isOverflowMenuOpen());
  escape(field);
  EXPECT_FALSE(panel->isOverflowMenuOpen());
  EXPECT_EQ(studio->phase().kind, Kind::composing);
  // The version rail is a second layer above composing: Escape must close it and leave the phase
  // and the strip alone.
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-versions")));
  ASSERT_TRUE(panel->isVersionRailOpen());
  escape(field);
  EXPECT_FALSE(panel->isVersionRailOpen());
  EXPECT_EQ(studio->phase().kind, Kind::composing);
  ASSERT_NE(panel->strip(), nullptr);
  escape(panel->strip()->instructionField());
  EXPECT_EQ(studio->phase().kind, Kind::reading);
  // Cancelling composing drops the typed "Warmer", unlike stopping a run, which keeps the
  // instruction so it can be used again.
  EXPECT_EQ(studio->instruction(), QString());

  // Running: the run stops and the instruction stays.
  studio->setInstruction(QStringLiteral("Warmer"));
  // The phase is set directly, so no task stands behind this run; only the step back to reading is
  // tested.
  studio->setPhase(TextStudioPhase::running(scope()));
  escape(panel);
  EXPECT_EQ(studio->phase().kind, Kind::reading);
  EXPECT_EQ(studio->instruction(), QStringLiteral("Warmer"));

  // A result is left.
  studio->setPhase(TextStudioPhase::failed({scope(), QStringLiteral("Busy"), true}));
  escape(panel);
  EXPECT_EQ(studio->phase().kind, Kind::reading);

  // Editing ends, also while the text view has the focus.
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-edit-toggle")));
  ASSERT_TRUE(studio->isEditing());
  QTextEdit* text = panel->reader()->textView();
  ASSERT_TRUE(text->hasFocus());
  escape(text);
  EXPECT_FALSE(studio->isEditing());
  // With editing over, the panel is in plain reading again and gives Escape back to the editor.
  EXPECT_FALSE(panel->isEscapeActive());
}

TEST_F(TextStudioPanelTest, CopyAllCopiesTheCardsTextNotTheProposal) {
  show();
  // A proposal only offers "moon"; the card still says "sun" until it is kept, and the copy must
  // match the card.
  studio->setPhase(TextStudioPhase::proposing({scope(), QStringLiteral("moon"), QStringLiteral("openai:txt-a"),
                                               QStringLiteral("Rewrite — moon"), std::nullopt}));
  clickCentre(panel->findChild<QWidget*>(QStringLiteral("text-studio-copy-all")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(kPanelText));
  ASSERT_TRUE(editor->transientMessage());
  EXPECT_EQ(editor->transientMessage()->text, TextStudioPanel::kCopiedMessage);
}

TEST_F(TextStudioPanelTest, AFocusRequestOpensTheReaderForTypingAndAChosenModelStays) {
  editor->openTextStudio(cardID);
  studio = editor->textStudio();
  ASSERT_NE(studio, nullptr);
  // Chosen before the panel exists, so the check at the end shows that neither binding again nor
  // building the panel replaces the model.
  studio->setModelID(QStringLiteral("openai:chosen"));
  show();
  // Gives the event loop one turn, so that focus work posted while the panel was being shown can
  // run.
  QTest::qWait(0);
  // The request is used up once served; left standing, it could pull the focus into the reader
  // again.
  EXPECT_FALSE(studio->wantsReaderFocus());
  EXPECT_TRUE(studio->isEditing());
  EXPECT_TRUE(panel->reader()->textView()->hasFocus());
  EXPECT_FALSE(panel->reader()->textView()->isReadOnly());
  EXPECT_EQ(studio->modelID(), QStringLiteral("openai:chosen"));

  // Typing writes the card's text.
  QTest::keyClick(panel->reader()->textView(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(panel->reader()->textView(), QStringLiteral(" Gulls"));
  EXPECT_EQ(cardOn(cardID)->metadata.scriptText, QString::fromUtf8(kPanelText) + QStringLiteral(" Gulls"));
  // show() recorded the original text as the first version, and the longer text no longer matches
  // it.
  EXPECT_EQ(panel->versionBadge(), QStringLiteral("EDITED"));
}

// The picture of a proposal under the passage it rewrites: the panel sits below the selected words, inside the
// reading column, and draws something.
TEST_F(TextStudioPanelTest, AProposalFloatsUnderItsPassage) {
  show();
  studio->setPhase(TextStudioPhase::proposing({scope(), QStringLiteral("moon"), QStringLiteral("openai:txt-a"),
                                               QStringLiteral("Rewrite — moon"), 3}));
  QCoreApplication::processEvents();
  TextStudioReaderColumn* reader = panel->reader();
  auto* proposal = qobject_cast<TextStudioProposalPanel*>(reader->overlay());
  ASSERT_NE(proposal, nullptr);
  ASSERT_FALSE(reader->anchorRect().isNull());
  // The widget is larger than the panel it draws, as it keeps room for the shadow around it. The
  // position and width checks are about the visible shape, so that room is taken off first.
  const QRect shape = proposal->geometry().marginsRemoved(TextStudioResultFrame::shadowRoom());
  EXPECT_EQ(shape.top(), qRound(reader->anchorRect().bottom() + TextStudioReaderColumn::kDrop));
  EXPECT_LE(shape.width(), 604);
  EXPECT_LE(shape.right(), reader->width()) << "the panel keeps to the reader";
  // In a reader narrower than kNarrowestPanel the panel may shrink to the reader's width, but no
  // further.
  EXPECT_GE(shape.width(), std::min(TextStudioReaderColumn::kNarrowestPanel, reader->width()));
  const QImage grab = panel->grab().toImage();
  // Subtracting the widget's corner from the shape's gives the shadow offset in the widget's own
  // coordinates. A further 30 pixels each way lands inside the shape, and mapTo() turns that into
  // a point of the grabbed image, to compare with one near the panel's left edge.
  const QPoint inside = proposal->mapTo(panel, shape.topLeft() - proposal->geometry().topLeft() + QPoint(30, 30));
  EXPECT_NE(grab.pixelColor(inside), grab.pixelColor(QPoint(2, panel->height() / 2))) << "the panel drew nothing";
  // Keeping splices the proposal into the card.
  clickCentre(proposal->findChild<QWidget*>(QStringLiteral("text-studio-proposal-keep")));
  // Only the three characters at offset 4 are replaced; the words on both sides stay as they were.
  EXPECT_EQ(cardOn(cardID)->metadata.scriptText, QStringLiteral("The moon rose slowly over the quiet harbour."));
  EXPECT_TRUE(qobject_cast<TextStudioSelectionBar*>(reader->overlay())) << "the new text is selected";
}

// A phase change eases what comes and goes with it over the effects-scaled 0.22 s: the floating panel fades in as it
// grows, the footer's buttons fade out in place and the rewrite strip moves in from the bottom. With less motion
// asked for, everything changes at once.
TEST_F(TextStudioPanelTest, APhaseChangeEasesItsElementsUnlessLessMotionIsAskedFor) {
  edit([&](CanvasCard& card) {
    GenerationRequest request;
    request.kind = GenerationRequest::Kind::text;
    request.model = QStringLiteral("openai:txt-a");
    card.metadata.pendingRequest = request;
  });
  show();
  // The effect is attached only while an element is coming or going, so a widget without one
  // counts as fully opaque.
  const auto opacity = [](const QWidget* widget) {
    const auto* effect = qobject_cast<const VornFoundation::PresenceEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  };
  const auto proposing = [&] {
    studio->setPhase(TextStudioPhase::proposing({scope(), QStringLiteral("moon"), QStringLiteral("openai:txt-a"),
                                                 QStringLiteral("Rewrite — moon"), 3}));
  };
  QWidget* refine = panel->findChild<QWidget*>(QStringLiteral("text-studio-refine"));
  ASSERT_TRUE(refine->isVisible());
  for (const bool reduced : {true, false}) {
    SCOPED_TRACE(reduced ? "less motion" : "full motion");
    // Time moves only through advanceBy(), which lets the test stop in the middle of a transition.
    VornFoundation::ManualAnimationClock clock;
    // openWindow() reports critical memory pressure to switch effects off. This test needs them
    // on, so it reports nominal pressure for the length of each round.
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
    VornFoundation::setReduceMotionProvider([reduced] { return reduced; });
    // Clears the selection the previous round made for its rewrite, so both rounds start alike.
    studio->setSelection(std::nullopt);

    proposing();
    // A guarded pointer, because the panel is deleted after it has left and the checks below must
    // notice that.
    QPointer<QWidget> proposal = panel->reader()->overlay();
    ASSERT_NE(proposal, nullptr);
    EXPECT_TRUE(proposal->isVisible());
    if (reduced) {
      EXPECT_EQ(opacity(proposal), 1.0) << "shown at once";
      EXPECT_FALSE(refine->isVisible()) << "hidden at once";
    } else {
      EXPECT_EQ(opacity(proposal), 0.0);
      EXPECT_TRUE(refine->isVisible()) << "the button fades out in place";
      clock.advanceBy(80);
      EXPECT_GT(opacity(proposal), 0.0);
      EXPECT_LT(opacity(proposal), 1.0);
      EXPECT_GT(opacity(refine), 0.0);
      EXPECT_LT(opacity(refine), 1.0);
      // 80 + 200 = 280 ms, past the 220 ms of the transition, so the effect must be gone and the
      // button really hidden.
      clock.advanceBy(200);
      EXPECT_EQ(proposal->graphicsEffect(), nullptr);
      EXPECT_FALSE(refine->isVisible());
    }

    // Back to reading: the panel leaves (with the same easing) and the buttons come back.
    studio->setPhase(TextStudioPhase::reading());
    // With less motion the button is back at once. Otherwise it starts its fade from zero, as the
    // clock has not moved since the phase changed.
    EXPECT_TRUE(reduced ? refine->isVisible() : opacity(refine) == 0.0);
    if (!reduced) {
      ASSERT_TRUE(proposal);
      EXPECT_TRUE(proposal->isVisible()) << "the panel fades out where it was";
      clock.advanceBy(80);
      EXPECT_GT(opacity(proposal), 0.0);
      EXPECT_LT(opacity(proposal), 1.0);
      clock.advanceBy(200);
    }
    // Deletions asked for with deleteLater() wait for the event loop; sending them here carries
    // them out before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!proposal || proposal->isHidden()) << "the panel is gone";
    EXPECT_EQ(panel->reader()->overlay(), nullptr);

    // Composing brings the strip in from the bottom edge.
    studio->setSelection(TextStudioSelection{{4, 3}, QStringLiteral("sun"), {}});
    panel->controller()->beginRewrite();
    ASSERT_NE(panel->strip(), nullptr);
    QPointer<TextStudioRewriteStrip> strip = panel->strip();
    const auto* effect = qobject_cast<const VornFoundation::PresenceEffect*>(strip->graphicsEffect());
    if (reduced) {
      EXPECT_EQ(effect, nullptr);
    } else {
      ASSERT_NE(effect, nullptr);
      clock.advanceBy(80);
      // Maps the strip's top left corner through the effect. A y between 0 and the strip's height
      // means it is drawn partly below its final place.
      const QPointF drawnAt = effect->transform(QRectF(strip->rect())).map(QPointF(0, 0));
      EXPECT_GT(drawnAt.y(), 0.0) << "still on its way up";
      EXPECT_LT(drawnAt.y(), strip->height());
      clock.advanceBy(200);
      EXPECT_EQ(strip->graphicsEffect(), nullptr);
    }
    studio->cancelComposing();
    // The panel lets go of the strip at once, although the widget itself may still be moving out;
    // the guarded pointer follows it until it is deleted.
    EXPECT_EQ(panel->strip(), nullptr);
    if (!reduced) clock.advanceBy(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(strip) << "the strip goes once it has left";
    // Puts back the effects-off state openWindow() had set; closeWindow() later returns the shared
    // profile to nominal.
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
  }
}

}  // namespace
}  // namespace vorn::test
