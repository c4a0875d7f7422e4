/*
 * Drives the multi-line editor in a shown window: typing, growth between two height limits, and
 * losing the focus to Escape or an outside click. A coordinator is registered for the window
 * before any editor exists and removed after the last one is deleted. Editors are bound to the
 * shared m_text; a test that writes its value directly plays the owner and has to call refresh()
 * before an existing editor follows.
 */
#include "ShownWindowFixture.h"

#include "design/inputs/MultilineEditor.h"
#include "design/interaction/WindowInteractionCoordinator.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace vorn::VornFoundation {
namespace {

class MultilineEditorTest : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    WindowInteractionRegistry::registerCoordinator(&m_coordinator, &m_window);
  }
  void TearDown() override {
    // The editors report their last focus loss into this fixture's members: gone before the window is.
    qDeleteAll(m_window.findChildren<MultilineEditor*>());
    // Has to come before the base TearDown, while the window it was registered for still exists.
    WindowInteractionRegistry::unregisterCoordinator(&m_coordinator, &m_window);
    ShownWindowFixture::TearDown();
  }

  // Each call adds another editor and another button to the same window. m_button then points to
  // the newest button, while m_buttonClicks and m_focusChanges collect from all of them, so a
  // looping test must clear these itself.
  MultilineEditor* makeEditor(double minHeight, double maxHeight) {
    MultilineEditorOptions options;
    options.placeholder = QStringLiteral("Describe the problem");
    options.text = m_text.binding();
    options.minHeight = minHeight;
    options.maxHeight = maxHeight;
    options.onFocusChange = [this](bool focused) { m_focusChanges.append(focused); };
    auto* editor = place(new MultilineEditor(std::move(options)));
    editor->setFixedWidth(300);
    m_button = place(new QPushButton(QStringLiteral("Other")));
    QObject::connect(m_button, &QPushButton::clicked, [this] { ++m_buttonClicks; });
    return editor;
  }
  int boxHeight(const MultilineEditor* editor) const { return qRound(editor->boxRect().height()); }

  WindowInteractionCoordinator m_coordinator;
  CountingBinding<QString> m_text{QString()};
  QList<bool> m_focusChanges;
  QPushButton* m_button = nullptr;
  int m_buttonClicks = 0;
};

TEST_F(MultilineEditorTest, TypingWritesTheTextAndHidesThePlaceholder) {
  MultilineEditor* editor = makeEditor(72, 160);
  EXPECT_EQ(editor->objectName(), QStringLiteral("vorn-foundation-multiline-describe-the-problem"));
  EXPECT_TRUE(editor->isPlaceholderShown());
  click(editor, editor->boxRect().center().toPoint());
  ASSERT_TRUE(editor->editor()->hasFocus());
  QTest::keyClicks(editor->editor(), QStringLiteral("ab"));
  EXPECT_FALSE(editor->isPlaceholderShown());
  EXPECT_EQ(*m_text.value, QStringLiteral("ab"));
  EXPECT_EQ(*m_text.writes, 2);
  EXPECT_EQ(editor->fieldState(), FieldState::focused);
}

TEST_F(MultilineEditorTest, HeightStaysBetweenTheMinimumAndTheMaximum) {
  // The middle case has equal limits, which makes the height fixed: 132 both empty and full.
  const struct {
    double minHeight;
    double maxHeight;
  } cases[] = {{72, 160}, {132, 132}, {40, 90}};
  for (const auto& c : cases) {
    *m_text.value = QString();
    MultilineEditor* editor = makeEditor(c.minHeight, c.maxHeight);
    EXPECT_EQ(boxHeight(editor), qRound(c.minHeight)) << c.minHeight;
    QStringList lines;
    // Forty lines need far more than the largest maximum of 160, so the box stops at its limit and
    // the rest has to be reached by scrolling.
    for (int i = 0; i < 40; ++i) lines.append(QStringLiteral("line %1").arg(i));
    *m_text.value = lines.join(u'\n');
    editor->refresh();
    EXPECT_EQ(boxHeight(editor), qRound(c.maxHeight)) << c.minHeight;
    EXPECT_GT(editor->editor()->verticalScrollBar()->maximum(), 0) << c.minHeight;
  }
}

TEST_F(MultilineEditorTest, GrowsWithItsTextBelowTheMaximum) {
  // The wide span from 40 to 400 leaves four lines room to end strictly between the limits, so
  // neither clamp can hide a box that fails to grow.
  MultilineEditor* editor = makeEditor(40, 400);
  const int oneLine = boxHeight(editor);
  *m_text.value = QStringLiteral("one\ntwo\nthree\nfour");
  editor->refresh();
  EXPECT_GT(boxHeight(editor), oneLine);
  EXPECT_LT(boxHeight(editor), 400);
}

TEST_F(MultilineEditorTest, EscapeOrAnOutsideClickReleasesTheFocus) {
  const struct {
    const char* what;
    bool byEscape;
  } cases[] = {{"Escape", true}, {"a click on another control", false}};
  for (const auto& c : cases) {
    MultilineEditor* editor = makeEditor(72, 160);
    // The window hands its first focus to the editor when shown; start from another control.
    m_button->setFocus(Qt::OtherFocusReason);
    // Cleared only after the focus has moved to the button, because that move can itself report a
    // loss.
    m_focusChanges.clear();
    m_buttonClicks = 0;
    click(editor, editor->boxRect().center().toPoint());
    QTest::keyClicks(editor->editor(), QStringLiteral("kept"));
    ASSERT_EQ(m_focusChanges, QList<bool>{true}) << c.what;
    if (c.byEscape) {
      // Sent to the window and not to the editor, so the key takes the same way through the window
      // as a real one.
      QTest::keyClick(m_window.windowHandle(), Qt::Key_Escape);
      // The pointer leaves the box, so the look below is the field's resting one, not its hover.
      QTest::mouseMove(m_window.windowHandle(), m_button->mapTo(&m_window, m_button->rect().center()));
    } else {
      click(m_button, m_button->rect().center());
      // The press that takes the focus away is not used up by doing so: the button still gets its
      // click.
      EXPECT_EQ(m_buttonClicks, 1) << c.what;
    }
    EXPECT_FALSE(editor->editor()->hasFocus()) << c.what;
    // Exactly one gain and one loss. A second false would mean the loss was reported twice.
    EXPECT_EQ(m_focusChanges, (QList<bool>{true, false})) << c.what;
    EXPECT_EQ(editor->fieldState(), FieldState::idle) << c.what;
    EXPECT_EQ(editor->editor()->toPlainText(), QStringLiteral("kept")) << c.what;
    *m_text.value = QString();
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
