/*
 * Checks that the inspector's text editors keep typing as a draft and write it out when the focus
 * leaves. Each test shows a window holding the section and a second editor, moves the focus
 * between them through typeAndLeave() or by hand, then looks at the target: a callback, a caption
 * line in the timeline state, or a card in the canvas state. The focus moves need a shown and
 * active window, so the window setup comes before the first edit.
 */
#include "inspector/sections/TextContentSections.h"

#include "design/inputs/MultilineEditor.h"
#include "editor/CanvasState.h"
#include "editor/TimelineState.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Moves the focus into the editor, types, then moves the focus away.
void typeAndLeave(VornFoundation::MultilineEditor* editor, QWidget* elsewhere, const QString& text) {
  editor->editor()->setFocus();
  QApplication::processEvents();
  // Selecting everything makes the keys replace the old text: "Hello" becomes "Goodbye", not a mix
  // of both.
  editor->editor()->selectAll();
  QTest::keyClicks(editor->editor(), text);
  // This focus change is what triggers the commit. Events are processed afterwards so that the
  // caller sees the finished result.
  elsewhere->setFocus();
  QApplication::processEvents();
}

TEST(TextOverlayContentPropertyGroup, CommitsTheDraftOnlyWhenTheFocusLeavesWithAChange) {
  QWidget window;
  QStringList commits;
  auto* group = new TextOverlayContentPropertyGroup(
      QStringLiteral("Hello"), [&](const QString& text) { commits << text; }, &window);
  // Any widget that accepts the focus would do; it is there to take the focus from the group.
  auto* elsewhere = new QPlainTextEdit(&window);
  elsewhere->move(0, 200);
  window.resize(300, 300);
  window.show();
  // Qt gives the keyboard focus to a widget only in the active window. Without this, setFocus()
  // would merely be remembered and no focus change would arrive.
  QApplication::setActiveWindow(&window);

  typeAndLeave(group->editor(), elsewhere, QStringLiteral("Goodbye"));
  EXPECT_EQ(commits, QStringList{QStringLiteral("Goodbye")});
  EXPECT_FALSE(group->isEditing());
  // Leaving again without a change commits nothing.
  group->editor()->editor()->setFocus();
  QApplication::processEvents();
  elsewhere->setFocus();
  QApplication::processEvents();
  // The count is still the one from "Goodbye", so a visit without typing added no second commit.
  EXPECT_EQ(commits.size(), 1);
}

TEST(CaptionTranscriptSection, EachLineCommitsThroughTheCaptionLineEdit) {
  CaptionLine line;
  line.id = QUuid::createUuid();
  // Two words of one second each fill the clip's duration of 2.
  line.words = {{QStringLiteral("hello"), 0, 1, false}, {QStringLiteral("world"), 1, 2, false}};
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.kind = ClipKind::caption;
  clip.duration = 2;
  clip.sourceDuration = 2;
  clip.captionTranscript = CaptionTranscript{QStringLiteral("en"), {line}, {}};
  Track track;
  track.id = QUuid::createUuid();
  track.type = Track::TrackType::text;
  track.clips = {clip};
  Timeline timeline;
  timeline.tracks = {track};
  TimelineState state(timeline);

  QWidget window;
  auto* section = new CaptionTranscriptSection(state, clip.id, &window);
  auto* elsewhere = new QPlainTextEdit(&window);
  elsewhere->move(0, 250);
  window.resize(300, 320);
  window.show();
  QApplication::setActiveWindow(&window);
  // Stops the test here if there is no row, since rows()[0] is read next.
  ASSERT_EQ(section->rows().size(), 1);

  // A draft of spaces alone is not written: the state still equals the timeline it was built from.
  typeAndLeave(section->rows()[0], elsewhere, QStringLiteral("   "));
  EXPECT_EQ(state.timeline(), timeline);
  typeAndLeave(section->rows()[0], elsewhere, QStringLiteral("hi there"));
  EXPECT_EQ(state.findClip(clip.id)->clip.captionTranscript->lines[0].text(), QStringLiteral("hi there"));
}

TEST(TextPropertyGroup, LeavingTheEditorWritesTheTextIntoTheCard) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::text;
  card.metadata.scriptText = QStringLiteral("Draft one");
  // Declared before the window, so the canvas is still alive when the window deletes the group
  // working on it.
  CanvasState canvas;
  canvas.setCards({card});

  QWidget window;
  auto* group = new TextPropertyGroup(canvas, card.id, true, &window);
  auto* elsewhere = new QPlainTextEdit(&window);
  elsewhere->move(0, 250);
  window.resize(300, 320);
  window.show();
  QApplication::setActiveWindow(&window);

  typeAndLeave(group->editor(), elsewhere, QStringLiteral("Draft two"));
  // There is no callback here; the new text is read back from the card with the same ID.
  EXPECT_EQ(canvas.card(card.id)->metadata.scriptText, QStringLiteral("Draft two"));
  EXPECT_FALSE(group->isFocused());
}

// Word wrapping a paragraph with no place to break used to cost time quadratic in its length: 300,000
// characters took about ten seconds to show, a million about two minutes. The time to show and to paste is measured
// by bench_inspector (BM_ShowAVeryLongUnbrokenText, BM_PasteAVeryLongUnbrokenText).
TEST(TextOverlayContentPropertyGroup, AVeryLongUnbrokenTextShowsAndPastesQuickly) {
  // With no space in it, the run offers no word boundary to wrap at.
  const QString unbroken(300000, QLatin1Char('x'));
  QWidget window;
  window.resize(300, 400);
  QStringList commits;
  auto* group = new TextOverlayContentPropertyGroup(
      unbroken, [&](const QString& text) { commits << text; }, &window);
  group->resize(280, 200);
  auto* elsewhere = new QPlainTextEdit(&window);
  elsewhere->move(0, 250);
  window.show();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  // Paints at once instead of waiting for a paint event, so the long text is really laid out
  // within the test.
  group->repaint();
  EXPECT_EQ(group->editor()->editor()->toPlainText().size(), unbroken.size());

  // Pasted over the whole text, the same run is laid out once, cheaply, and commits whole.
  group->editor()->editor()->setFocus();
  QApplication::processEvents();
  group->editor()->editor()->selectAll();
  // textCursor() returns a copy, but removing the selection through it still edits the document.
  group->editor()->editor()->textCursor().removeSelectedText();
  QApplication::processEvents();
  // The extra "y" makes the draft differ from the initial text; the same 300,000 characters again
  // would count as no change and commit nothing.
  QGuiApplication::clipboard()->setText(unbroken + QStringLiteral("y"));
  group->editor()->editor()->paste();
  QApplication::processEvents();
  group->repaint();
  elsewhere->setFocus();
  QApplication::processEvents();
  // One commit also shows that the emptied editor was not written out in between, because the
  // focus had not left yet.
  ASSERT_EQ(commits.size(), 1);
  EXPECT_EQ(commits[0].size(), unbroken.size() + 1);

  // Ordinary prose keeps wrapping at word boundaries.
  auto* prose = new TextOverlayContentPropertyGroup(QStringLiteral("A title of a few words"), {}, &window);
  EXPECT_EQ(prose->editor()->editor()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

}  // namespace
}  // namespace vorn
