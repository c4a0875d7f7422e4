/*
 * Drives the system prompts pane with real mouse and key events and checks the result in both the
 * widgets and the store. The fixture fills the store with three prompts before it builds the pane,
 * and finds widgets by object name. Selection, search filter and stored list are separate states:
 * the filter changes which rows show but not what is selected, and edits stay in the fields until
 * Save writes them to the store.
 */
#include "preferences/SystemPromptsPreferencesView.h"

#include "PreferencesFakes.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct SystemPromptsPaneFixture : ::testing::Test {
  test::FakePreferencesServices services;
  // Declared after services, so the pane is destroyed before the store it works on.
  std::unique_ptr<SystemPromptsPreferencesView> pane;
  QList<QUuid> ids;

  void SetUp() override {
    const QDateTime then(QDate(2025, 5, 1), QTime(9, 0), Qt::UTC);
    // ids grows in the same order as the stored prompts, so ids[1] belongs to Narrator and
    // clickRow(1) selects it while no filter is set.
    for (const auto& [name, category] :
         {std::pair{"Storyboard", "Video"}, std::pair{"Narrator", "Voice"}, std::pair{"Titles", "Text"}}) {
      ids.append(QUuid::createUuid());
      // The list is copied, extended and set back as a whole.
      QList<SystemPrompt> prompts = services.store.prompts();
      prompts.append({ids.last(), name, QStringLiteral("Say it plainly."), category, then});
      services.store.setPrompts(prompts);
    }
    pane = std::make_unique<SystemPromptsPreferencesView>(services.store);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }

  template <typename T>
  T* child(const char* name) const {
    // Gives null when no child has this name and type; the callers use the result without a check,
    // so a renamed widget crashes the test.
    return pane->findChild<T*>(QString::fromLatin1(name));
  }
  QAbstractButton* button(const char* name) const { return child<QAbstractButton>(name); }
  QListWidget* list() const { return child<QListWidget>("preferences.systemPrompts.list"); }
  QStringList rowNames() const {
    QStringList names;
    // Row names come from the accessible text of the item, so these checks also cover what a
    // screen reader is given.
    for (int i = 0; i < list()->count(); ++i) names << list()->item(i)->data(Qt::AccessibleTextRole).toString();
    return names;
  }
  bool showsEditor() const {
    const QWidget* editor = pane->findChild<QWidget*>(QStringLiteral("preferences.systemPrompts.editor"));
    return editor && editor->isVisible();
  }
  void clickRow(int index) const {
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list widget around it.
    const QRect rect = list()->visualItemRect(list()->item(index));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  void search(const QString& text) const {
    QLineEdit* field = child<QLineEdit>("preferences.systemPrompts.search");
    // Clearing first makes the new text replace the old filter; with an empty string nothing is
    // typed and the filter is just removed.
    field->clear();
    QTest::keyClicks(field, text);
  }
};

TEST_F(SystemPromptsPaneFixture, StartsWithNothingSelectedAndTheEmptyState) {
  EXPECT_EQ(pane->size(), QSize(600, 400));
  EXPECT_EQ(rowNames(), (QStringList{"Storyboard", "Narrator", "Titles"}));
  EXPECT_FALSE(pane->selectedID());
  EXPECT_FALSE(showsEditor());
  EXPECT_TRUE(pane->findChild<QWidget*>(QStringLiteral("preferences.systemPrompts.empty"))->isVisible());
  EXPECT_EQ(pane->editCategory(), QStringLiteral("General"));
  EXPECT_TRUE(button("preferences.systemPrompts.add")->isEnabled());
  EXPECT_FALSE(button("preferences.systemPrompts.delete")->isEnabled());
  EXPECT_FALSE(button("preferences.systemPrompts.duplicate")->isEnabled());
}

TEST_F(SystemPromptsPaneFixture, SaveIsEnabledOnlyWhileTheFieldsDifferAndWritesTheStore) {
  QPushButton* save = child<QPushButton>("preferences.systemPrompts.save");
  EXPECT_FALSE(save->isEnabled());
  clickRow(1);
  ASSERT_EQ(pane->selectedID(), ids[1]);
  EXPECT_TRUE(showsEditor());
  EXPECT_EQ(pane->editName(), QStringLiteral("Narrator"));
  EXPECT_FALSE(save->isEnabled());

  QLineEdit* name = child<QLineEdit>("preferences.systemPrompts.name");
  QTest::keyClick(name, Qt::Key_X);
  EXPECT_TRUE(save->isEnabled());
  // Save follows a comparison with the stored prompt, not a flag set by typing: adding a letter
  // and taking it away turns it off again.
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_FALSE(save->isEnabled());

  QPlainTextEdit* text = child<QPlainTextEdit>("preferences.systemPrompts.prompt");
  // Typing happens at the cursor, so it is moved to the end to get the exact text expected after
  // the save.
  text->moveCursor(QTextCursor::End);
  QTest::keyClicks(text, QStringLiteral(" Slowly."));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(services.store.prompts()[1].prompt, QStringLiteral("Say it plainly.")) << "typing writes nothing";
  // The window's shortcut, pressed while typing in the prompt.
  pane->activateWindow();
  // A window shortcut fires only in the active window, so the key press has to wait for
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
  QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(services.store.prompts()[1].prompt, QStringLiteral("Say it plainly. Slowly."));
  EXPECT_FALSE(save->isEnabled());
  // A second store opened on the same file shows that the save reached the disk and not just
  // memory.
  EXPECT_EQ(SystemPromptsStore(services.store.storageFile()).prompts(), services.store.prompts());

  // Another selection replaces unsaved edits.
  QTest::keyClicks(name, QStringLiteral(" draft"));
  clickRow(2);
  EXPECT_EQ(pane->editName(), QStringLiteral("Titles"));
  EXPECT_FALSE(save->isEnabled());
}

TEST_F(SystemPromptsPaneFixture, AddingWhileFilteredSelectsTheHiddenNewPrompt) {
  // The filter matches Storyboard alone, so the prompt added next gets no row although it becomes
  // the selection.
  search(QStringLiteral("story"));
  EXPECT_EQ(rowNames(), QStringList{"Storyboard"});
  QTest::mouseClick(button("preferences.systemPrompts.add"), Qt::LeftButton);
  ASSERT_EQ(services.store.prompts().size(), 4);
  const SystemPrompt added = services.store.prompts().last();
  EXPECT_EQ(added.name, QStringLiteral("New Prompt"));
  EXPECT_EQ(added.category, QStringLiteral("General"));
  EXPECT_EQ(pane->selectedID(), added.id);
  EXPECT_TRUE(showsEditor());
  EXPECT_EQ(pane->editName(), QStringLiteral("New Prompt"));
  EXPECT_EQ(rowNames(), QStringList{"Storyboard"});
  EXPECT_EQ(SystemPromptsStore(services.store.storageFile()).prompts().size(), 4) << "added prompts are saved";
}

TEST_F(SystemPromptsPaneFixture, DeleteSelectsTheFirstOfTheWholeListEvenWhenHidden) {
  clickRow(2);
  search(QStringLiteral("titles"));
  EXPECT_EQ(pane->selectedID(), ids[2]) << "the search never changes the selection";
  QTest::mouseClick(button("preferences.systemPrompts.delete"), Qt::LeftButton);
  EXPECT_EQ(services.store.prompts().size(), 2);
  // Deleting Titles leaves Storyboard and Narrator. The first of these is selected, but the filter
  // still says titles, so the list has no rows.
  EXPECT_EQ(pane->selectedID(), ids[0]);
  EXPECT_EQ(pane->editName(), QStringLiteral("Storyboard"));
  EXPECT_TRUE(rowNames().isEmpty());

  search(QString());
  // The first press deletes Storyboard and the selection moves to Narrator, which the second press
  // deletes without a click in between.
  QTest::mouseClick(button("preferences.systemPrompts.delete"), Qt::LeftButton);
  QTest::mouseClick(button("preferences.systemPrompts.delete"), Qt::LeftButton);
  EXPECT_TRUE(services.store.prompts().isEmpty());
  EXPECT_FALSE(pane->selectedID());
  EXPECT_FALSE(showsEditor());
  EXPECT_FALSE(button("preferences.systemPrompts.delete")->isEnabled());
}

TEST_F(SystemPromptsPaneFixture, DuplicateSelectsTheCopyAndAPromptRemovedElsewhereShowsTheEmptyState) {
  clickRow(0);
  QTest::mouseClick(button("preferences.systemPrompts.duplicate"), Qt::LeftButton);
  ASSERT_EQ(services.store.prompts().size(), 4);
  EXPECT_EQ(pane->selectedID(), services.store.prompts().last().id);
  EXPECT_EQ(pane->editName(), QStringLiteral("Storyboard Copy"));
  EXPECT_EQ(rowNames().last(), QStringLiteral("Storyboard Copy"));

  const QUuid copy = *pane->selectedID();
  services.store.remove(copy);  // by another view of the same store
  // Removal through the store leaves the pane's selected id alone; the editor hides because no
  // prompt has that id any more.
  EXPECT_EQ(pane->selectedID(), copy);
  EXPECT_FALSE(showsEditor());
  EXPECT_TRUE(button("preferences.systemPrompts.duplicate")->isEnabled());
  // The button follows the selected id and stays enabled, but there is nothing left to copy: four
  // prompts less the removed one stay three.
  QTest::mouseClick(button("preferences.systemPrompts.duplicate"), Qt::LeftButton);
  EXPECT_EQ(services.store.prompts().size(), 3);
}

}  // namespace
}  // namespace vorn
