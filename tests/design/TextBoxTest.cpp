/*
 * Checks a card of text that trims its content, collapses past a line limit and can offer a copy
 * button. makeBox() places a box 360 wide and gives it the height it asks for at that width.
 * Expanding changes that height, so the tests resize the box again after each toggle before they
 * measure.
 */
#include "ShownWindowFixture.h"

#include "design/controls/GlyphButton.h"
#include "design/surfaces/TextBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace vorn::VornFoundation {
namespace {

// Joins without a trailing newline, so the count is exactly the number of lines that the limit is
// compared with.
QString numberedLines(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines.append(QStringLiteral("Line %1").arg(i));
  return lines.join(u'\n');
}

class TextBoxTest : public ShownWindowFixture {
 protected:
  // The tall window leaves room for long texts when expanded, and the fixed width keeps line
  // wrapping the same from test to test.
  TextBox* makeBox(QString text, std::optional<QString> title, bool copy, int limit = 3) {
    TextBoxOptions options;
    options.text = std::move(text);
    options.title = std::move(title);
    options.showsCopyButton = copy;
    options.copyAccessibilityLabel = QStringLiteral("Copy prompt");
    options.collapsedLineLimit = limit;
    m_window.resize(600, 900);
    auto* box = place(new TextBox(std::move(options)));
    box->setFixedWidth(360);
    box->resize(360, box->heightForWidth(360));
    return box;
  }
};

// A title and a copy button are both asked for here, yet blank text hides everything and takes no
// height.
TEST_F(TextBoxTest, BlankTextShowsNothingAtAll) {
  TextBox* box = makeBox(QStringLiteral("  \n\n \t"), QStringLiteral("Prompt"), true);
  EXPECT_EQ(box->heightForWidth(360), 0);
  EXPECT_TRUE(box->card()->isHidden());
  EXPECT_TRUE(box->copyButton()->isHidden());
}

// The limit is 3 and is inclusive: three lines are shown in full, and the fourth brings the fade
// and the toggle.
TEST_F(TextBoxTest, CollapsesPastTheLineLimitWithAFadeAndAToggle) {
  const struct {
    int lines;
    bool collapsible;
  } cases[] = {{1, false}, {3, false}, {4, true}, {12, true}};
  for (const auto& c : cases) {
    TextBox* box = makeBox(numberedLines(c.lines), std::nullopt, false);
    EXPECT_EQ(box->isCollapsible(), c.collapsible) << c.lines;
    EXPECT_EQ(box->toggleButton()->isVisible(), c.collapsible) << c.lines;
    EXPECT_EQ(box->isFadeShown(), c.collapsible) << c.lines;
    const QRect text = box->textAreaRect();
    // With nothing to toggle, the text is the last thing in the card. QRect::bottom() is one less
    // than the true edge, hence the extra 1.
    if (!c.collapsible) {
      // 12 points of card below the text.
      EXPECT_EQ(box->card()->height() - text.bottom() - 1, 12) << c.lines;
      continue;
    }
    const int collapsedHeight = text.height();
    EXPECT_EQ(box->toggleButton()->text(), QStringLiteral("Show more"));
    EXPECT_EQ(box->toggleButton()->toolTip(), QStringLiteral("Show the full text"));
    EXPECT_EQ(box->toggleButton()->objectName(), QStringLiteral("vorn-foundation-textbox-toggle"));

    click(box->toggleButton(), box->toggleButton()->rect().center());
    // The toggle changes the wanted height, and the box is sized by hand here, so the text area
    // has to be measured after this.
    box->resize(360, box->heightForWidth(360));
    EXPECT_TRUE(box->isExpanded());
    EXPECT_GT(box->textAreaRect().height(), collapsedHeight) << c.lines;
    EXPECT_FALSE(box->isFadeShown());
    EXPECT_EQ(box->toggleButton()->text(), QStringLiteral("Show less"));
    EXPECT_EQ(box->toggleButton()->toolTip(), QStringLiteral("Show less"));
    // Still collapsible: the row keeps offering to collapse again.
    EXPECT_TRUE(box->toggleButton()->isVisible());

    click(box->toggleButton(), box->toggleButton()->rect().center());
    box->resize(360, box->heightForWidth(360));
    EXPECT_FALSE(box->isExpanded());
    // Collapsing must return to the exact height from before, not just to a smaller one.
    EXPECT_EQ(box->textAreaRect().height(), collapsedHeight) << c.lines;
    EXPECT_TRUE(box->isFadeShown());
  }
}

// Only the outer whitespace goes; the line break inside the text is kept in both the label and the
// clipboard.
TEST_F(TextBoxTest, CopiesTheTrimmedTextAndShowsItTrimmed) {
  TextBox* box = makeBox(QStringLiteral("\n\n  A prompt\nwith two lines \n\n"), QStringLiteral("Prompt"), true);
  EXPECT_EQ(box->textLabel()->text(), QStringLiteral("A prompt\nwith two lines"));
  // A known other text, so a click that copies nothing cannot pass on what the clipboard held
  // earlier.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  click(box->copyButton(), box->copyButton()->rect().center());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A prompt\nwith two lines"));
  EXPECT_EQ(box->copyButton()->toolTip(), QStringLiteral("Copy prompt"));
  EXPECT_TRUE(box->textLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

// Without a title the card is called "Text". The content itself goes into the description in both
// cases.
TEST_F(TextBoxTest, TheCardIsNamedByTheTitleOrText) {
  const struct {
    std::optional<QString> title;
    const char* name;
  } cases[] = {{QStringLiteral("Prompt"), "Prompt"}, {std::nullopt, "Text"}};
  for (const auto& c : cases) {
    TextBox* box = makeBox(QStringLiteral("Hello"), c.title, false);
    EXPECT_EQ(box->card()->accessibleName(), QLatin1String(c.name));
    EXPECT_EQ(box->card()->accessibleDescription(), QStringLiteral("Hello"));
  }
}

TEST_F(TextBoxTest, ACopyButtonAloneSitsAtTheRightOfItsRow) {
  TextBox* box = makeBox(QStringLiteral("Hello"), std::nullopt, true);
  // QRect::right() is x + width - 1, so a button flush with the edge ends at width - 1.
  EXPECT_EQ(box->copyButton()->geometry().right(), box->width() - 1);
  // The button row keeps its 24 points of height without a title, and the card follows 6 points
  // below, at 30.
  EXPECT_EQ(box->card()->y(), 24 + 6);
}

}  // namespace
}  // namespace vorn::VornFoundation
