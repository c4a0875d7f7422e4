// A text card's "Open in Text Studio" button in the editor the application builds.

#include "ApplicationEditorFixture.h"

#include "design/foundation/UnbrokenRunWrapping.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/view/EditorRightSidePanelController.h"
#include "editor/view/EditorView.h"
#include "editor/view/canvas/EditorSideDocks.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/GenerationViewPieces.h"
#include "generation/views/textstudio/TextStudioLook.h"
#include "generation/views/textstudio/TextStudioPanel.h"
#include "generation/views/textstudio/TextStudioReaderColumn.h"
#include "generation/views/textstudio/TextStudioResultPanels.h"
#include "generation/views/textstudio/TextStudioRewriteStrip.h"
#include "inspector/sections/TextContentSections.h"
#include "support/LogCapture.h"
#include "support/LongCardTexts.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ApplicationTextStudio = test::ApplicationEditorFixture;

TEST_F(ApplicationTextStudio, TheCardsButtonOpensItsStudioWithTheCardAloneInTheWidenedInspector) {
  Project made = project(QStringLiteral("Scripted"), {Track::TrackType::video});
  CanvasCard script = writtenCard(CardKind::text, QStringLiteral("Script"),
                                  QStringLiteral("The sun rose slowly over the quiet harbour."), 0);
  CanvasCard other = script;
  other.id = QUuid::createUuid();
  other.worldPosition = {-700, 500};
  made.canvas.cards = {script, other};
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::canvas);
  auto* board = view->findChild<QWidget*>(QStringLiteral("canvas.renderView"));
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return board->isVisible(); }, test::kHangMilliseconds));
  CanvasState& canvas = editor()->canvasState();
  canvas.selectCard(other.id, false);
  canvas.selectCard(script.id, true);
  // Inspecting the other card alone may have bound its studio; none is bound to this card yet.
  EXPECT_TRUE(!editor()->textStudio() || editor()->textStudio()->cardID() != script.id);

  // The button sits in the lower right corner of the card as the canvas holds it, drawn while the pointer is over
  // the card.
  const std::optional<CanvasCard> shown = canvas.card(script.id);
  ASSERT_TRUE(shown);
  const QPointF corner = canvas.worldToScreen(QPointF(shown->worldPosition.x - shown->worldSize.width / 2,
                                                      shown->worldPosition.y - shown->worldSize.height / 2));
  const QRectF cardOnScreen(corner, QSizeF(shown->worldSize.width, shown->worldSize.height) * canvas.effectiveZoom());
  const std::optional<QRectF> button = CanvasState::textStudioButtonHitRect(cardOnScreen);
  ASSERT_TRUE(button) << "the card is too small on screen for its button";
  const QPoint at = button->center().toPoint();
  ASSERT_TRUE(board->rect().contains(at));
  ASSERT_FALSE(canvas.inspectorFrameInCanvas.contains(at)) << "the button lies under the right side panel";
  // The pointer moves and clicks through the window, as the window system delivers it.
  QWindow* window = board->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint inWindow = board->mapTo(board->window(), at);
  QCursor::setPos(board->mapToGlobal(at));
  QTest::mouseMove(window, inWindow);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return canvas.hoveredTextStudioButtonCardID() == script.id; }, test::kHangMilliseconds));

  test::LogCapture logs;
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, inWindow);

  TextStudioState* studio = editor()->textStudio();
  ASSERT_NE(studio, nullptr) << "the button did not open Text Studio";
  EXPECT_EQ(studio->cardID(), script.id);
  // The inspector's Text Studio takes the focus request: the reader is ready for typing.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !studio->wantsReaderFocus() && studio->isEditing(); }, test::kHangMilliseconds));
  EXPECT_EQ(canvas.selectedCardIDs(), QSet<QUuid>{script.id}) << "the card alone is selected";
  EXPECT_EQ(logs.texts(QStringLiteral("studio.vorn.editor.editor")).filter(QStringLiteral("Text editor bound")).size(),
            1);
  EXPECT_TRUE(editor()->isInspectingTextStudioCard());

  // The right side panel shows the card's inspector, wider than an ordinary card's.
  EditorRightSidePanelController* panel = view->rightSidePanel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->currentTarget(); }, test::kHangMilliseconds));
  EXPECT_EQ(panel->currentTarget()->kind, EditorRightSidePanelTarget::Kind::panel);
  EXPECT_EQ(panel->currentTarget()->card.kind, EditorRightPanelCardID::Kind::inspector);
  QWidget* inspector = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        inspector = view->findChild<QWidget*>(QStringLiteral("editor.panel.inspector"));
        return inspector && inspector->isVisible() && inspector->width() > EditorSideDocks::kCardPanelWidth;
      },
      test::kHangMilliseconds))
      << "the inspector is " << (inspector ? inspector->width() : 0) << " wide";
}

class ApplicationTextStudioPanel : public test::ApplicationEditorFixture {
 protected:
  // Opens a project of a text card and a sticky note on the canvas.
  void openWritten() {
    Project made = project(QStringLiteral("Scripted"), {Track::TrackType::video});
    script = writtenCard(CardKind::text, QStringLiteral("Script"),
                         QStringLiteral("The sun rose slowly over the quiet harbour."), 0);
    note = writtenCard(CardKind::stickyNote, QStringLiteral("Note"), QStringLiteral("Call the harbour master."), 500);
    made.canvas.cards = {script, note};
    ASSERT_NE(open(made), nullptr);
    view->selectSection(EditorSection::canvas);
  }
  // The inspector in the right side panel once it shows the selected card.
  QWidget* inspectorShowing(const QUuid& cardID) {
    editor()->canvasState().selectCard(cardID, false);
    QWidget* inspector = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          inspector = view->findChild<QWidget*>(QStringLiteral("editor.panel.inspector"));
          return inspector && inspector->isVisible();
        },
        3000);
    return shown ? inspector : nullptr;
  }
  // The shown Text Studio panel of the inspector (other inspectors of the editor may hold hidden ones).
  TextStudioPanel* studioPanel(QWidget* inspector) {
    TextStudioPanel* panel = nullptr;
    // A panel that never shows comes back as none, which the callers check.
    (void)QTest::qWaitFor(
        [&] {
          for (TextStudioPanel* each : inspector->findChildren<TextStudioPanel*>()) {
            if (each->isVisible()) panel = each;
          }
          return panel != nullptr;
        },
        3000);
    return panel;
  }

  CanvasCard script;
  CanvasCard note;
};

TEST_F(ApplicationTextStudioPanel, ASelectedTextCardShowsItsStudioAndANoteKeepsItsText) {
  openWritten();
  QWidget* inspector = inspectorShowing(script.id);
  ASSERT_NE(inspector, nullptr);
  TextStudioPanel* panel = studioPanel(inspector);
  ASSERT_NE(panel, nullptr) << "the inspector shows no Text Studio for the text card";
  EXPECT_EQ(inspector->findChild<TextPropertyGroup*>(), nullptr) << "the plain text block is replaced";
  TextStudioReaderColumn* reader = panel->reader();
  ASSERT_TRUE(reader->isVisible());
  EXPECT_EQ(reader->textView()->toPlainText(), script.metadata.scriptText);
  auto* badge = panel->findChild<TextStudioLook::TextStudioButton*>(QStringLiteral("text-studio-versions"));
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->accessibilityValue(), QStringLiteral("V1"));
  EXPECT_EQ(panel->findChild<GenerationViewPieces::ElidedText*>(QStringLiteral("text-studio-statistics"))->text(),
            QStringLiteral("8 WORDS  ·  43 CHARS"));
  EXPECT_GE(reader->width(), 428 - 24) << "the widened column leaves the reader room";

  QWidget* noteInspector = inspectorShowing(note.id);
  ASSERT_NE(noteInspector, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return noteInspector->findChild<TextPropertyGroup*>() != nullptr; },
                              test::kHangMilliseconds));
  EXPECT_EQ(noteInspector->findChild<TextStudioPanel*>(), nullptr);
  EXPECT_EQ(editor()->textStudio(), nullptr);
}

// Selecting one long card after another, whichever way their text wraps, shows each card's text in the inspector's
// reader at once: a megabyte of words in one paragraph after a long unbroken card, the unbroken one again, and a
// megabyte in paragraphs. Laid out at word boundaries after the unbroken card this froze the window for minutes,
// and a long paragraph laid out three times over took seconds.
TEST_F(ApplicationTextStudioPanel, SelectingALongCardAfterALongCardOfTheOtherWrappingShowsItsTextAtOnce) {
  const QString unbroken = test::LongCardTexts::longUnbrokenRun();
  const QString words = test::LongCardTexts::megabyteOfWords();
  const QString paragraphs = test::LongCardTexts::megabyteInParagraphs();
  Project made = project(QStringLiteral("Long cards"), {Track::TrackType::video});
  const CanvasCard unbrokenCard = writtenCard(CardKind::text, QStringLiteral("Unbroken"), unbroken, 0);
  const CanvasCard wordsCard = writtenCard(CardKind::text, QStringLiteral("Words"), words, 500);
  const CanvasCard paragraphsCard = writtenCard(CardKind::text, QStringLiteral("Paragraphs"), paragraphs, 1000);
  made.canvas.cards = {unbrokenCard, wordsCard, paragraphsCard};
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::canvas);

  struct Step {
    const char* name;
    const CanvasCard& card;
  };
  const Step steps[] = {
      {"the unbroken card first", unbrokenCard},
      {"the card of words after the unbroken one", wordsCard},
      {"the unbroken card after the one of words", unbrokenCard},
      {"the card of paragraphs after the unbroken one", paragraphsCard},
      {"the card of words after the one of paragraphs", wordsCard},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QString& text = *step.card.metadata.scriptText;
    QElapsedTimer took;
    took.start();
    QWidget* inspector = inspectorShowing(step.card.id);
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(studioPanel(inspector), nullptr) << "the inspector shows no Text Studio for the card";
    // The inspector may still show the earlier card's studio for a moment, and then replaces it: the reader to look
    // at is the one that comes to show this card's text, found again at every look.
    QPointer<TextStudioPanel> panel;
    QPointer<QTextEdit> reader;
    const bool shown = QTest::qWaitFor(
        [&] {
          panel = nullptr;
          for (TextStudioPanel* each : inspector->findChildren<TextStudioPanel*>()) {
            if (each->isVisible()) panel = each;
          }
          reader = panel ? panel->reader()->textView() : nullptr;
          return reader && reader->document()->characterCount() - 1 == text.size();
        },
        20000);
    ASSERT_TRUE(shown) << "the reader shows " << (reader ? reader->document()->characterCount() - 1 : -1)
                       << " characters";
    const qint64 elapsed = took.elapsed();
    RecordProperty(step.name, std::to_string(elapsed));
    // Generous for a loaded machine; laid out the old ways it took minutes, then seconds.
    EXPECT_LT(elapsed, 10000);
    EXPECT_EQ(editor()->textStudio()->cardID(), step.card.id);
    EXPECT_EQ(reader->toPlainText(), text);
    EXPECT_EQ(reader->wordWrapMode(), UnbrokenRunWrapping::wrapModeFor(text));
    EXPECT_TRUE(reader->isVisible());
    EXPECT_TRUE(reader->verticalScrollBar()->isVisible()) << "the long text scrolls";
  }
}

TEST_F(ApplicationTextStudioPanel, EditingAndKeepingARewriteThroughTheStudio) {
  openWritten();
  QWidget* inspector = inspectorShowing(script.id);
  ASSERT_NE(inspector, nullptr);
  TextStudioPanel* panel = studioPanel(inspector);
  ASSERT_NE(panel, nullptr);
  TextStudioState* studio = editor()->textStudio();
  ASSERT_NE(studio, nullptr);
  QWindow* window = panel->window()->windowHandle();
  // The person works in the front window.
  QApplication::setActiveWindow(panel->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
  const auto click = [&](QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget->mapTo(panel->window(), widget->rect().center()));
    QCoreApplication::processEvents();
  };

  // Typing into the reader edits the card.
  click(panel->findChild<QWidget*>(QStringLiteral("text-studio-edit-toggle")));
  ASSERT_TRUE(studio->isEditing());
  QTextEdit* text = panel->reader()->textView();
  ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, test::kHangMilliseconds))
      << "the reader did not take the focus";
  QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(text, QStringLiteral(" Gulls"));
  const QString edited = QStringLiteral("The sun rose slowly over the quiet harbour. Gulls");
  EXPECT_EQ(editor()->canvasState().card(script.id)->metadata.scriptText, edited);
  EXPECT_EQ(panel->versionBadge(), QStringLiteral("EDITED"));
  QTest::keyClick(text, Qt::Key_Escape);
  EXPECT_FALSE(studio->isEditing()) << "Escape ends editing while the text view types";

  // Selecting a passage offers "Rewrite…", which opens the strip for it.
  QTextCursor cursor(text->document());
  cursor.setPosition(4);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  text->setTextCursor(cursor);
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TextStudioSelectionBar*>(panel->reader()->overlay()); },
                              test::kHangMilliseconds));
  auto* bar = qobject_cast<TextStudioSelectionBar*>(panel->reader()->overlay());
  click(bar->button());
  ASSERT_EQ(studio->phase().kind, TextStudioPhase::Kind::composing);
  ASSERT_NE(panel->strip(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->strip()->instructionField()->hasFocus(); }, test::kHangMilliseconds))
      << "the instruction field did not take the focus";
  QTest::keyClicks(panel->strip()->instructionField(), QStringLiteral("Make it the moon"));
  EXPECT_EQ(studio->instruction(), QStringLiteral("Make it the moon"));

  // The run's answer waits under the passage; Keep puts it into the card as a new version.
  studio->setPhase(TextStudioPhase::proposing(
      {*studio->phase().scope, QStringLiteral("moon"), QStringLiteral("openai:txt-a"), studio->rewriteSummary(), 2}));
  auto* proposal = qobject_cast<TextStudioProposalPanel*>(panel->reader()->overlay());
  ASSERT_NE(proposal, nullptr);
  click(proposal->findChild<QWidget*>(QStringLiteral("text-studio-proposal-keep")));
  EXPECT_EQ(editor()->canvasState().card(script.id)->metadata.scriptText,
            QStringLiteral("The moon rose slowly over the quiet harbour. Gulls"));
  EXPECT_EQ(studio->phase().kind, TextStudioPhase::Kind::reading);
  EXPECT_EQ(panel->versionBadge(), QStringLiteral("V2"));
}

}  // namespace
}  // namespace vorn
