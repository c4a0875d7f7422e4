/*
 * Drives an InlineRenameField in a shown window with clicks, keys and focus changes, and checks
 * when its editor is open and what it passes to onCommit. The name and the editing flag live in
 * the fixture's bindings: the field reports a new name through the callback without writing it,
 * and takes up changes made from outside on refresh(). Each test starts with makeField, which sets
 * the name, builds the field and adds the second line edit that can take the focus away.
 */
#include "ShownWindowFixture.h"

#include "design/inputs/InlineRenameField.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>

namespace vorn::VornFoundation {
namespace {

class InlineRenameFieldTest : public ShownWindowFixture {
 protected:
  // Each call places another field and another line edit, so m_other belongs to the latest field.
  // The editing flag is not reset here and carries over between calls.
  InlineRenameField* makeField(bool singleClick, bool doubleClick, const QString& name = QStringLiteral("Clip A")) {
    *m_name.value = name;
    InlineRenameFieldOptions options;
    options.text = m_name.binding();
    options.font = QFont();
    options.foreground = Qt::white;
    options.placeholder = QStringLiteral("Untitled");
    options.editing = m_editing.binding();
    options.startsEditingOnDoubleClick = doubleClick;
    options.startsEditingOnSingleClick = singleClick;
    // Commits are collected and not written back, so the stored name stays as it was and later
    // rows still compare against it.
    options.onCommit = [this](const QString& name) { m_commits.append(name); };
    auto* field = place(new InlineRenameField(std::move(options)));
    field->setMinimumWidth(240);
    m_other = place(new QLineEdit);
    return field;
  }
  void startAndType(InlineRenameField* field, const QString& text) {
    field->beginEditing();
    // Set rather than typed: key clicks cannot carry the newlines and tabs of the cases.
    field->lineEdit()->setText(text);
  }

  CountingBinding<QString> m_name{QString()};
  CountingBinding<bool> m_editing{false};
  QStringList m_commits;
  QLineEdit* m_other = nullptr;
};

TEST_F(InlineRenameFieldTest, ReturnOrLeavingCommitsOnlyANewTrimmedName) {
  // "  Clip A  " trims to the name already stored and the blank entries trim to nothing, so
  // neither commits. "\tClip C " trims to "Clip C", which is new, and commits exactly that.
  const struct {
    const char* typed;
    bool byReturn;
    QStringList commits;
  } cases[] = {
      {"  \n ", true, {}},
      {"  Clip A  ", true, {}},
      {"  Clip B  ", true, {QStringLiteral("Clip B")}},
      {"\tClip C ", false, {QStringLiteral("Clip C")}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    InlineRenameField* field = makeField(true, false);
    // Without this, "Clip B" from the third row would still be in the list when the fourth expects
    // only "Clip C".
    m_commits.clear();
    startAndType(field, QString::fromLatin1(c.typed));
    ASSERT_TRUE(field->isShowingEditor()) << c.typed;
    // Return and loss of focus follow the same rule and have to end in the same state: flag off,
    // editor closed.
    if (c.byReturn)
      QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    else
      m_other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(m_commits, c.commits) << c.typed;
    EXPECT_FALSE(*m_editing.value) << c.typed;
    EXPECT_FALSE(field->isShowingEditor()) << c.typed;
    // The field never writes the name itself.
    EXPECT_EQ(*m_name.value, QStringLiteral("Clip A")) << c.typed;
    // The write count also catches a write of the same text, which the value alone would not show.
    // makeField sets the value directly, past the binding, and so is not counted.
    EXPECT_EQ(*m_name.writes, 0) << c.typed;
  }
}

TEST_F(InlineRenameFieldTest, EscapeRestoresTheNameWithoutCommitting) {
  InlineRenameField* field = makeField(true, false);
  startAndType(field, QStringLiteral("Something else"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
  EXPECT_TRUE(m_commits.isEmpty());
  EXPECT_FALSE(*m_editing.value);
  // Escape drops the typed text, so the draft shows the stored name again.
  EXPECT_EQ(field->draft(), QStringLiteral("Clip A"));
  // Losing the focus as the editor goes away does not commit either.
  m_other->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(m_commits.isEmpty());
}

TEST_F(InlineRenameFieldTest, ClicksStartEditingAsTheModeSays) {
  const struct {
    bool singleClick;
    bool doubleClick;
    bool editsOnClick;
    bool editsOnDoubleClick;
  } cases[] = {
      {true, false, true, true},
      {true, true, true, true},
      {false, true, false, true},
      {false, false, false, false},
  };
  for (const auto& c : cases) {
    InlineRenameField* field = makeField(c.singleClick, c.doubleClick);
    *m_editing.value = false;
    // The rows that edit on a single click leave the shared flag on, and the next field is built
    // with it. Clearing it and refreshing makes each row start with the editor closed.
    field->refresh();
    const QPoint inLabel(4, field->label()->height() / 2);
    click(field->label(), inLabel);
    EXPECT_EQ(field->isShowingEditor(), c.editsOnClick) << c.singleClick << c.doubleClick;
    // The rows that open on a single click end here. A double click is tried only where the single
    // click left the editor closed.
    if (c.editsOnClick) {
      EXPECT_TRUE(field->lineEdit()->hasFocus());
      continue;
    }
    QTest::mouseDClick(field->label(), Qt::LeftButton, {}, inLabel);
    EXPECT_EQ(field->isShowingEditor(), c.editsOnDoubleClick) << c.singleClick << c.doubleClick;
  }
}

TEST_F(InlineRenameFieldTest, TheCallerOwnsTheNameAndTheEditingFlag) {
  InlineRenameField* field = makeField(false, false, QString());
  // An empty name falls back to the placeholder as the accessible name.
  EXPECT_EQ(field->accessibleName(), QStringLiteral("Untitled"));
  EXPECT_EQ(field->accessibleDescription(), QString());

  *m_name.value = QStringLiteral("Clip A");
  field->refresh();
  EXPECT_EQ(field->draft(), QStringLiteral("Clip A"));
  *m_editing.value = true;
  field->refresh();
  EXPECT_TRUE(field->isShowingEditor());
  field->lineEdit()->setText(QStringLiteral("Typing"));
  *m_name.value = QStringLiteral("Renamed elsewhere");
  field->refresh();
  // While the editor is open, refresh() must not replace what is being typed. With it closed, the
  // same call took over "Clip A" above.
  EXPECT_EQ(field->draft(), QStringLiteral("Typing"));
  *m_editing.value = false;
  field->refresh();
  EXPECT_FALSE(field->isShowingEditor());
  // Switching the flag off from outside closes the editor and drops "Typing"; unlike a loss of
  // focus, it commits nothing.
  EXPECT_TRUE(m_commits.isEmpty());
}

}  // namespace
}  // namespace vorn::VornFoundation
