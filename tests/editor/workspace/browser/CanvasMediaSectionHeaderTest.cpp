/*
 * Drives one region header widget against a real CanvasState and checks what each user action
 * leaves in the canvas. The canvas owns the title edit: it holds the id of the board being edited
 * and the draft, while the header shows a field for it and turns keys, focus changes and clicks
 * into commit, cancel, toggle or locate. A test therefore starts the edit in the canvas first,
 * then builds or updates the header with the editing option set. Results are read back from the
 * canvas or from the two callback counters.
 */
#include "MediaBrowserTestData.h"

#include "editor/CanvasState.h"
#include "editor/workspace/browser/CanvasMediaSectionHeader.h"
#include "editor/workspace/browser/MediaBrowserIconButton.h"
#include "support/TestUuid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {
namespace {

// Two region boards in a canvas, and a shown window that holds their headers and a spare field to move the
// focus to.
class CanvasMediaSectionHeaderTest : public ::testing::Test {
 protected:
  // The window is shown and made active because Qt gives keyboard focus to a widget only inside
  // the active window, and the focus test depends on that.
  void SetUp() override {
    canvas.setRegionBoards({browserBoard(1, QStringLiteral("Alpha"), {}), browserBoard(2, QStringLiteral("Beta"), {})});
    layout = new QVBoxLayout(&window);
    other = new QLineEdit(&window);
    layout->addWidget(other);
    window.resize(320, 200);
    window.show();
    QApplication::setActiveWindow(&window);
  }

  // The title is copied from the canvas when the header is built, and the count is fixed at 1. The
  // window becomes the header's parent and so deletes it, unless a test deletes it earlier. The
  // event pass lets show and layout take effect before the test clicks or reads geometry.
  CanvasMediaSectionHeader* addHeader(int board, bool editing) {
    CanvasMediaSectionHeader::Options options;
    options.canvasState = &canvas;
    options.title = canvas.regionBoard(uuid(board))->title;
    options.count = 1;
    options.regionID = uuid(board);
    options.isEditingTitle = editing;
    options.onToggle = [this] { ++toggles; };
    options.onLocate = [this] { ++locates; };
    auto* header = new CanvasMediaSectionHeader(options, &window);
    layout->addWidget(header);
    header->show();
    QApplication::processEvents();
    return header;
  }

  // Starts the canvas's title edit of the board and shows its header with the field.
  CanvasMediaSectionHeader* editHeader(int board) {
    EXPECT_TRUE(canvas.beginRegionBoardTitleEdit(uuid(board)));
    CanvasMediaSectionHeader* header = addHeader(board, true);
    EXPECT_NE(header->titleField(), nullptr);
    return header;
  }

  QString title(int board) const { return canvas.regionBoard(uuid(board))->title; }

  // Declared before the window, so it is destroyed after it: headers keep a pointer to this canvas
  // and die with the window.
  CanvasState canvas;
  QWidget window;
  QVBoxLayout* layout = nullptr;
  QLineEdit* other = nullptr;
  int toggles = 0;
  int locates = 0;
};

TEST_F(CanvasMediaSectionHeaderTest, EscapeCancelsTheEditAndKeepsTheTitle) {
  CanvasMediaSectionHeader* header = editHeader(1);
  QLineEdit* field = header->titleField();
  // Selecting all makes the typed text replace the current title instead of joining it.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Renamed"));
  // The draft in the canvas follows the keystrokes before anything is committed, so cancelling has
  // to drop it without touching the title.
  EXPECT_EQ(canvas.editingRegionBoardTitleDraft(), QStringLiteral("Renamed"));
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_FALSE(canvas.editingRegionBoardID().has_value());
  EXPECT_EQ(canvas.editingRegionBoardTitleDraft(), QString());
  EXPECT_EQ(title(1), QStringLiteral("Alpha"));
}

// A draft of blanks only trims to nothing, and the board keeps Alpha. In the second case the
// leading blanks and the line break go, leaving "word".
TEST_F(CanvasMediaSectionHeaderTest, ReturnCommitsTheTrimmedDraft) {
  const struct {
    QString draft;
    QString expected;
  } cases[] = {
      {QStringLiteral("   "), QStringLiteral("Alpha")},
      {QStringLiteral("  word\n"), QStringLiteral("word")},
  };
  for (const auto& c : cases) {
    // Gives each case the same starting title, whatever the case before it left behind.
    canvas.renameRegionBoard(uuid(1), QStringLiteral("Alpha"));
    CanvasMediaSectionHeader* header = editHeader(1);
    // The draft is set in the canvas, since a line break cannot be typed into a field where Return
    // ends the edit.
    canvas.updateRegionBoardTitleDraft(c.draft);
    QTest::keyClick(header->titleField(), Qt::Key_Return);
    EXPECT_FALSE(canvas.editingRegionBoardID().has_value()) << c.draft.toStdString();
    EXPECT_EQ(title(1), c.expected) << c.draft.toStdString();
    // The edit has ended by now, so the old header goes before the next case adds its own for the
    // same board.
    delete header;
  }
}

TEST_F(CanvasMediaSectionHeaderTest, FocusLeavingTheFieldCommits) {
  CanvasMediaSectionHeader* header = editHeader(1);
  // The field must hold the focus first, or moving it to the other field would send no focus loss
  // and nothing would commit.
  header->titleField()->setFocus();
  QApplication::processEvents();
  canvas.updateRegionBoardTitleDraft(QStringLiteral("Opening"));
  other->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(canvas.editingRegionBoardID().has_value());
  EXPECT_EQ(title(1), QStringLiteral("Opening"));
}

// The canvas tracks one title edit at a time. Starting Beta's edit through its rename button must
// first store "First" in board 1, then load Beta's own title as the new draft, so that no text
// passes from one board to the other.
TEST_F(CanvasMediaSectionHeaderTest, RenamingASecondBoardCommitsTheFirst) {
  editHeader(1);
  canvas.updateRegionBoardTitleDraft(QStringLiteral("First"));
  CanvasMediaSectionHeader* second = addHeader(2, false);
  second->setHovered(true);
  QTest::mouseClick(second->renameButton(), Qt::LeftButton);
  EXPECT_EQ(title(1), QStringLiteral("First"));
  EXPECT_EQ(canvas.editingRegionBoardID(), uuid(2));
  EXPECT_EQ(canvas.editingRegionBoardTitleDraft(), QStringLiteral("Beta"));
}

TEST_F(CanvasMediaSectionHeaderTest, ClicksToggleExceptWhileEditingAndButtonsWorkOnlyUnderThePointer) {
  CanvasMediaSectionHeader* header = addHeader(1, false);
  EXPECT_EQ(header->objectName(),
            QStringLiteral("editor.canvasMedia.regionHeader.00000000-0000-4000-8000-000000000001"));
  EXPECT_EQ(header->accessibilityLabel(), QStringLiteral("Region Alpha"));
  EXPECT_EQ(header->accessibilityValue(), QStringLiteral("1 items, expanded"));
  // Measured before any change of hover, to compare with the room left for the title once the
  // buttons show.
  const QRectF titleRoom = header->titleRoom();

  header->setHovered(false);
  EXPECT_TRUE(header->locateButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
  header->setHovered(true);
  EXPECT_EQ(header->titleRoom(), titleRoom) << "the buttons keep their room whether shown or not";
  QTest::mouseClick(header->locateButton(), Qt::LeftButton);
  EXPECT_EQ(locates, 1);

  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 15));
  EXPECT_EQ(toggles, 1);
  // Starting from the header's current options keeps its callbacks, so a toggle count that stays
  // at 1 proves the click was ignored and not that the callback was lost.
  CanvasMediaSectionHeader::Options editing = header->options();
  editing.isEditingTitle = true;
  editing.isCollapsed = true;
  canvas.beginRegionBoardTitleEdit(uuid(1));
  header->setOptions(editing);
  QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 15));
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(header->renameButton()->isVisible());
  EXPECT_EQ(header->accessibilityValue(), QStringLiteral("1 items, collapsed"));

  // These options still have the editing flag set from the step above. Without a region id there
  // is no board to rename, so the field and the rename button must go all the same.
  CanvasMediaSectionHeader::Options ungrouped = header->options();
  ungrouped.regionID.reset();
  ungrouped.onLocate = {};
  header->setOptions(ungrouped);
  EXPECT_EQ(header->objectName(), QStringLiteral("editor.canvasMedia.ungroupedHeader"));
  EXPECT_EQ(header->titleField(), nullptr) << "the ungrouped header never edits";
  EXPECT_FALSE(header->renameButton()->isVisible());
}

}  // namespace
}  // namespace vorn::test
