/*
 * Checks who gets the Delete key on the canvas and how the confirmation dialog is answered. The
 * decision is a plain function from a set of facts to an outcome, so its table needs no widgets.
 * The helpers that recognise text inputs and delete keys are tested on real Qt objects, and the
 * dialog by simulated keys and clicks that must reach one of its two callbacks, or neither.
 */
#include "canvas/board/CanvasKeyMonitor.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using CanvasDeleteKey::Facts;
using CanvasDeleteKey::Outcome;

// The other facts keep their defaults, under which the canvas section is active and nothing else
// claims the key.
Facts withCards(int count) {
  Facts facts;
  facts.selectedCards = count;
  return facts;
}

TEST(CanvasDeleteKey, TheSelectionIsDeletedOnlyWhenNothingElseClaimsTheKey) {
  struct Case {
    const char* name;
    Facts facts;
    Outcome outcome;
  };
  // This and the next four sets keep two cards selected, which would be deleted without asking, so
  // a different outcome is due to the one fact changed.
  Facts editorSection = withCards(2);
  editorSection.canvasSectionActive = false;
  Facts inlineEditing = withCards(2);
  inlineEditing.editingCardInline = true;
  Facts fullscreen = withCards(2);
  fullscreen.fullscreenPreview = true;
  Facts textField = withCards(2);
  textField.textInputFocused = true;
  Facts timelineClips = withCards(2);
  timelineClips.timelineClipsSelected = true;
  Facts arrowAndBoard;
  arrowAndBoard.arrowSelected = true;
  arrowAndBoard.boardSelected = true;
  Facts boardOnly;
  boardOnly.boardSelected = true;
  Facts cardsAndArrow = withCards(1);
  cardsAndArrow.arrowSelected = true;
  // The order of precedence is cards, then arrow, then board. Confirmation starts between three
  // and four cards. Inline editing and the full-screen preview pass the key on, whereas the other
  // claims send it to the registry.
  const Case cases[] = {
      {"three cards go at once", withCards(3), Outcome::deleteCards},
      {"four cards ask first", withCards(4), Outcome::confirmDeletion},
      {"cards before an arrow", cardsAndArrow, Outcome::deleteCards},
      {"an arrow before a board", arrowAndBoard, Outcome::deleteArrow},
      {"a board alone", boardOnly, Outcome::deleteBoard},
      {"nothing selected", Facts{}, Outcome::toRegistry},
      {"the editor section", editorSection, Outcome::toRegistry},
      {"inline text editing keeps the key", inlineEditing, Outcome::passOn},
      {"the full-screen preview keeps the key", fullscreen, Outcome::passOn},
      {"a focused text field", textField, Outcome::toRegistry},
      {"selected timeline clips", timelineClips, Outcome::toRegistry},
  };
  for (const Case& c : cases) EXPECT_EQ(CanvasDeleteKey::outcome(c.facts), c.outcome) << c.name;
}

TEST(CanvasDeleteKey, EditableTextWidgetsClaimTheKey) {
  QLineEdit line;
  QLineEdit readOnlyLine;
  // A read-only field cannot use the key, so it must not keep it from the canvas.
  readOnlyLine.setReadOnly(true);
  QPlainTextEdit plain;
  QSpinBox spin;
  QPushButton button;
  EXPECT_TRUE(CanvasDeleteKey::isTextInput(&line));
  EXPECT_FALSE(CanvasDeleteKey::isTextInput(&readOnlyLine));
  EXPECT_TRUE(CanvasDeleteKey::isTextInput(&plain));
  // A spin box is not a line edit by class but holds an editable one, so it needs to be recognised
  // as well.
  EXPECT_TRUE(CanvasDeleteKey::isTextInput(&spin));
  EXPECT_FALSE(CanvasDeleteKey::isTextInput(&button));
  // Qt reports a null focus widget when nothing has the focus, so null has to be accepted and
  // means no text input.
  EXPECT_FALSE(CanvasDeleteKey::isTextInput(nullptr));

  const QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  const QKeyEvent forward(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  const QKeyEvent letter(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
  EXPECT_TRUE(CanvasDeleteKey::isDeleteKey(backspace));
  EXPECT_TRUE(CanvasDeleteKey::isDeleteKey(forward));
  EXPECT_FALSE(CanvasDeleteKey::isDeleteKey(letter));
}

TEST(CanvasDeleteConfirmationDialog, TitlesCountTheCards) {
  // One card takes the singular, although the table above asks for confirmation only from four
  // cards.
  EXPECT_EQ(CanvasDeleteConfirmationDialog::title(1), QStringLiteral("Delete 1 card?"));
  EXPECT_EQ(CanvasDeleteConfirmationDialog::title(4), QStringLiteral("Delete 4 cards?"));
}

TEST(CanvasDeleteConfirmationDialog, KeysAndButtonsAnswerIt) {
  struct Case {
    const char* name;
    std::function<void(CanvasDeleteConfirmationDialog&)> answer;
    // Expected number of calls for each callback; two zeros mean that the dialog is left
    // unanswered.
    int cancels;
    int deletes;
  };
  const Case cases[] = {
      {"Return", [](CanvasDeleteConfirmationDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 0, 1},
      {"keypad Enter",
       [](CanvasDeleteConfirmationDialog& d) { QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier); }, 0, 1},
      {"Escape", [](CanvasDeleteConfirmationDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 1, 0},
      {"another key", [](CanvasDeleteConfirmationDialog& d) { QTest::keyClick(&d, Qt::Key_A); }, 0, 0},
      {"the Delete button",
       [](CanvasDeleteConfirmationDialog& d) {
         // The button is found by its object name, so renaming it in the dialog breaks this
         // lookup.
         QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("canvas-delete-confirmation-delete")), Qt::LeftButton);
       },
       0, 1},
      {"the Cancel button",
       [](CanvasDeleteConfirmationDialog& d) {
         QTest::mouseClick(d.findChild<QWidget*>(QStringLiteral("canvas-delete-confirmation-cancel")), Qt::LeftButton);
       },
       1, 0},
      {"a click beside the card",
       [](CanvasDeleteConfirmationDialog& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(2, 2)); }, 0, 0},
  };
  for (const Case& c : cases) {
    // A new host and dialog for each row keep one answer from affecting the next.
    QWidget host;
    host.resize(600, 400);
    int cancels = 0;
    int deletes = 0;
    // The host is passed as the parent, so Qt deletes the dialog along with it.
    auto* dialog = new CanvasDeleteConfirmationDialog(
        4, [&] { ++cancels; }, [&] { ++deletes; }, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)) << c.name;
    // The dialog must fill its host, so the click at (2, 2) lands on the dialog but outside its
    // card, and counts as no answer.
    EXPECT_EQ(dialog->geometry(), host.rect()) << c.name;
    c.answer(*dialog);
    // Both counters are compared, so an answer that ran the wrong callback, or both, would fail.
    EXPECT_EQ(cancels, c.cancels) << c.name;
    EXPECT_EQ(deletes, c.deletes) << c.name;
  }
}

}  // namespace
}  // namespace vorn
