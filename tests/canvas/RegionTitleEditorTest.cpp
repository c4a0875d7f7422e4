/*
 * Types, clicks and moves the focus in a real window to check how the region title editor ends an
 * edit. The canvas holds the edit: its board id, its draft and the saved title, so the tests act
 * on the editor's field and read the outcome from the canvas. Return and a click elsewhere save
 * the typed name, while Escape drops it. The last test covers the member count beside the field.
 */
#include "canvas/board/RegionTitleEditor.h"
#include "editor/CanvasState.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A window with the editor open on a board titled "Old" and a second field to take the focus away.
class RegionTitleEditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto created = canvas.createRegionBoard(QStringLiteral("Old"), QRectF(0, 0, 400, 300));
    ASSERT_TRUE(created.has_value());
    board = *created;
    // The edit is begun on the canvas first, and the editor is then built for a board already
    // being edited.
    ASSERT_TRUE(canvas.beginRegionBoardTitleEdit(board.id));
    auto* layout = new QVBoxLayout(&window);
    editor = new RegionTitleEditor(canvas, board, &window);
    elsewhere = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(elsewhere);
    window.show();
    // Keyboard focus needs a window that is really on screen and active; without it the title
    // would not be selected.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // The editor selects the title once the field has taken the focus.
    QCoreApplication::processEvents();
  }

  // Looks the board up again on each call, because the fixture's own copy keeps the title it was
  // created with.
  QString title() const { return canvas.regionBoard(board.id)->title; }

  // Declared before the window, so it is destroyed after it: the window's child widgets go while
  // the canvas is still alive.
  CanvasState canvas;
  CanvasRegionBoard board;
  QWidget window;
  // Owned by the window as its Qt parent, like the field below, so the fixture does not delete
  // them.
  RegionTitleEditor* editor = nullptr;
  QLineEdit* elsewhere = nullptr;
};

TEST_F(RegionTitleEditorFixture, OpeningSelectsTheWholeTitleSoTypingReplacesIt) {
  EXPECT_EQ(editor->field()->objectName(), QStringLiteral("canvas-region-title-editor"));
  EXPECT_EQ(editor->field()->placeholderText(), QStringLiteral("Region name"));
  EXPECT_EQ(editor->field()->accessibleName(), QStringLiteral("Region name"));
  EXPECT_EQ(editor->field()->accessibleDescription(), QStringLiteral("Press Return to save or Escape to cancel"));
  EXPECT_EQ(editor->field()->selectedText(), QStringLiteral("Old"));
  QTest::keyClick(editor->field(), Qt::Key_N);
  // Only "n" is left, not "Oldn": the key replaced the selection, and the draft on the canvas
  // followed the field.
  EXPECT_EQ(canvas.editingRegionBoardTitleDraft(), QStringLiteral("n"));
}

TEST_F(RegionTitleEditorFixture, ReturnSavesTheTrimmedNameOrKeepsTheOldTitle) {
  struct Case {
    const char* typed;
    const char* title;
  };
  const Case cases[] = {{"  Scene 1  ", "Scene 1"}, {"   ", "Old"}};
  // One editor at a time: the fixture's gives up the focus (and its edit) first.
  elsewhere->setFocus();
  for (const Case& c : cases) {
    // The first case leaves "Scene 1" behind. Without this reset the blank name would keep that
    // title instead of "Old".
    ASSERT_TRUE(canvas.updateRegionBoard(board.id, QStringLiteral("Old"), std::nullopt)) << c.typed;
    ASSERT_TRUE(canvas.beginRegionBoardTitleEdit(board.id));
    // Lives on the stack and so is destroyed at the end of each round, before its parent window.
    RegionTitleEditor fresh(canvas, board, &window);
    fresh.show();
    fresh.field()->clear();
    QTest::keyClicks(fresh.field(), QString::fromLatin1(c.typed));
    QTest::keyClick(fresh.field(), Qt::Key_Return);
    EXPECT_EQ(title(), QString::fromLatin1(c.title)) << c.typed;
    EXPECT_FALSE(canvas.editingRegionBoardID().has_value()) << c.typed;
  }
}

TEST_F(RegionTitleEditorFixture, EscapeSavesNothingAndEndsTheEdit) {
  QTest::keyClicks(editor->field(), QStringLiteral("New"));
  QTest::keyClick(editor->field(), Qt::Key_Escape);
  EXPECT_EQ(title(), QStringLiteral("Old"));
  EXPECT_FALSE(canvas.editingRegionBoardID().has_value());
  EXPECT_TRUE(canvas.editingRegionBoardTitleDraft().isEmpty());
  // The focus leaving afterwards must not bring the typed name back.
  elsewhere->setFocus();
  EXPECT_EQ(title(), QStringLiteral("Old"));
}

TEST_F(RegionTitleEditorFixture, AClickOutsideSavesTheTypedTitle) {
  QTest::keyClicks(editor->field(), QStringLiteral("Shots"));
  // No Return is pressed: leaving for the other field has to commit the edit by itself.
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  EXPECT_EQ(title(), QStringLiteral("Shots"));
  EXPECT_FALSE(canvas.editingRegionBoardID().has_value());
}

TEST(RegionTitleEditor, TheMemberCountFollowsTheField) {
  struct Case {
    int members;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {0, std::nullopt}, {1, QStringLiteral("\u00B7  1 item")}, {3, QStringLiteral("\u00B7  3 items")}};
  for (const Case& c : cases) {
    CanvasRegionBoard board;
    board.id = QUuid::createUuid();
    for (int i = 0; i < c.members; ++i) board.memberCardIDs.append(QUuid::createUuid());
    EXPECT_EQ(RegionTitleEditor::memberCountText(board), c.text) << c.members;
    // This canvas never receives the board, so the count has to come from the board handed to the
    // editor.
    CanvasState canvas;
    const RegionTitleEditor editor(canvas, board);
    EXPECT_EQ(editor.memberCount() != nullptr, c.text.has_value()) << c.members;
    if (editor.memberCount()) {
      EXPECT_EQ(editor.memberCount()->text(), *c.text);
    }
  }
}

}  // namespace
}  // namespace vorn
