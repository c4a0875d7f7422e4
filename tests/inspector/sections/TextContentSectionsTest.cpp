#include "inspector/sections/TextContentSections.h"

#include "design/inputs/MultilineEditor.h"
#include "editor/CanvasState.h"
#include "editor/TimelineState.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Moves the focus into the editor, types, then moves the focus away.
void typeAndLeave(VornFoundation::MultilineEditor* editor, QWidget* elsewhere, const QString& text) {
  editor->editor()->setFocus();
  QApplication::processEvents();
  editor->editor()->selectAll();
  QTest::keyClicks(editor->editor(), text);
  elsewhere->setFocus();
  QApplication::processEvents();
}

TEST(TextOverlayContentPropertyGroup, CommitsTheDraftOnlyWhenTheFocusLeavesWithAChange) {
  QWidget window;
  QStringList commits;
  auto* group = new TextOverlayContentPropertyGroup(
      QStringLiteral("Hello"), [&](const QString& text) { commits << text; }, &window);
  auto* elsewhere = new QPlainTextEdit(&window);
  elsewhere->move(0, 200);
  window.resize(300, 300);
  window.show();
  QApplication::setActiveWindow(&window);

  typeAndLeave(group->editor(), elsewhere, QStringLiteral("Goodbye"));
  EXPECT_EQ(commits, QStringList{QStringLiteral("Goodbye")});
  EXPECT_FALSE(group->isEditing());
  // Leaving again without a change commits nothing.
  group->editor()->editor()->setFocus();
  QApplication::processEvents();
  elsewhere->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(commits.size(), 1);
}

TEST(CaptionTranscriptSection, EachLineCommitsThroughTheCaptionLineEdit) {
  CaptionLine line;
  line.id = QUuid::createUuid();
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
  ASSERT_EQ(section->rows().size(), 1);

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
  EXPECT_EQ(canvas.card(card.id)->metadata.scriptText, QStringLiteral("Draft two"));
  EXPECT_FALSE(group->isFocused());
}

}  // namespace
}  // namespace vorn
