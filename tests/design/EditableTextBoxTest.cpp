/*
 * Pins the text box with its optional title row, placeholder and copy button. Each test builds
 * boxes through makeBox(), changes some of them afterwards with options() and setOptions(), and
 * reads back geometry, accessible texts or the clipboard. The clipboard is shared by the whole
 * application, so the copy test sets it to a known text before each case.
 */
#include "ShownWindowFixture.h"

#include "design/controls/GlyphButton.h"
#include "design/surfaces/EditableTextBox.h"
#include "design/surfaces/SectionHeader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

namespace vorn::VornFoundation {
namespace {

class EditableTextBoxTest : public ShownWindowFixture {
 protected:
  // The defaults describe a titled box with a copy button and a placeholder; tests override what
  // they are about. The box comes back already placed, and the loops delete theirs before building
  // the next.
  EditableTextBox* makeBox(QString text, bool focused = false, std::optional<QString> title = QStringLiteral("Text"),
                           double minBoxHeight = 160) {
    EditableTextBoxOptions options;
    options.text = std::move(text);
    options.title = std::move(title);
    options.showsCopyButton = true;
    options.copyAccessibilityLabel = QStringLiteral("Copy text");
    options.placeholder = QStringLiteral("Write something");
    options.isEditorFocused = focused;
    options.minBoxHeight = minBoxHeight;
    // A function rather than a widget, so the box creates its own editor.
    options.editor = [] { return new QPlainTextEdit; };
    return place(new EditableTextBox(std::move(options)));
  }
};

TEST_F(EditableTextBoxTest, ThePlaceholderShowsOnlyForAnEmptyUnfocusedEditor) {
  // A single space counts as text here and hides the placeholder, although the copy button treats
  // blank text as nothing to copy.
  const struct {
    const char* text;
    bool focused;
    bool shown;
  } cases[] = {{"", false, true}, {"", true, false}, {" ", false, false}, {"words", false, false}};
  for (const auto& c : cases) {
    EditableTextBox* box = makeBox(QString::fromUtf8(c.text), c.focused);
    EXPECT_EQ(box->isPlaceholderShown(), c.shown) << '"' << c.text << '"' << c.focused;
    delete box;
  }
  EditableTextBox* box = makeBox(QString());
  EditableTextBoxOptions options = box->options();
  options.placeholder.reset();
  box->setOptions(options);
  EXPECT_FALSE(box->isPlaceholderShown());
}

TEST_F(EditableTextBoxTest, CopiesTheTrimmedTextAndNothingWhenBlank) {
  const struct {
    const char* text;
    bool enabled;
    const char* copied;
  } cases[] = {{"", false, "before"}, {" \n\t", false, "before"}, {"\n  two\nlines \n", true, "two\nlines"}};
  for (const auto& c : cases) {
    EditableTextBox* box = makeBox(QString::fromUtf8(c.text));
    // A marker text: if it is still there afterwards, copy() left the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_EQ(box->copyButton()->isEnabled(), c.enabled) << c.text;
    // Called directly, past the button, so blank text has to be refused by copy() itself and not
    // just by the disabled button.
    box->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.copied)) << c.text;
    EXPECT_EQ(box->copyButton()->toolTip(), QStringLiteral("Copy text"));
    delete box;
  }
}

TEST_F(EditableTextBoxTest, TheBoxTakesTheOfferedHeightButNeverLessThanItsMinimum) {
  const struct {
    int offered;
    int box;
  } cases[] = {{100, 160}, {300, 300}};
  for (const auto& c : cases) {
    EditableTextBox* box = makeBox(QStringLiteral("short"), false, std::nullopt);
    auto* copyless = box;
    EditableTextBoxOptions options = copyless->options();
    // With neither title nor copy button the row above disappears, and the box gets the full
    // offered height.
    options.showsCopyButton = false;
    copyless->setOptions(options);
    box->resize(320, c.offered);
    EXPECT_EQ(box->box()->height(), c.box) << c.offered;
    EXPECT_EQ(box->box()->y(), 0) << "no title row";
    // The editor is inset by 12 px on each side: offered 100, the box stays at 160 and the editor
    // is 136 tall.
    EXPECT_EQ(box->editor()->geometry(), QRect(12, 12, 320 - 24, c.box - 24)) << c.offered;
    delete box;
  }
}

TEST_F(EditableTextBoxTest, TheRowHoldsTheHeaderAndTheCopyButtonAndTheBoxIsNamed) {
  EditableTextBox* titled = makeBox(QStringLiteral("Hello"), false, QStringLiteral("Body"));
  titled->resize(320, 240);
  ASSERT_NE(titled->header(), nullptr);
  EXPECT_EQ(titled->header()->title(), QStringLiteral("Body"));
  // QRect::right() is x + width - 1, so 319 means flush with the edge of a 320 px wide box.
  EXPECT_EQ(titled->copyButton()->geometry().right(), 319);
  // A row of 24 px and a gap of 6 px.
  EXPECT_EQ(titled->box()->y(), 24 + 6);
  EXPECT_EQ(titled->box()->accessibleName(), QStringLiteral("Body"));
  EXPECT_EQ(titled->box()->accessibleDescription(), QStringLiteral("Hello"));

  EditableTextBox* untitled = makeBox(QStringLiteral("Hello"), false, std::nullopt);
  EXPECT_EQ(untitled->header(), nullptr);
  // No title was passed, so this name is the fallback of the box itself.
  EXPECT_EQ(untitled->box()->accessibleName(), QStringLiteral("Text"));
}

}  // namespace
}  // namespace vorn::VornFoundation
