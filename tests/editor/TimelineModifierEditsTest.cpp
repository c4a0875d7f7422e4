/*
 * Checks that modifier and caption edits change the stored timeline only when there is something
 * to change, and that the zoom commands and the external drag broker keep their rules. The caption
 * tests build a one-line transcript, edit it through TimelineState and read the clip back from the
 * state's timeline. Where a commit must not happen, a counter in onWillMutate shows whether the
 * edit got that far.
 */
#include "TimelineBuilders.h"

#include "editor/ClipRetiming.h"
#include "editor/TimelineExternalDragBroker.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace vorn::test;

Modifier captionStyle(qint64 wordsPerLine) {
  Modifier modifier;
  modifier.id = QUuid::createUuid();
  modifier.kindID = QStringLiteral("caption.style");
  modifier.parameters.setValue(QStringLiteral("maxWordsPerLine"), ModifierValue::makeInt(wordsPerLine));
  return modifier;
}

// All words go on a single line, one per second and half a second long, so a split into several
// lines can only come from the edit under test.
Clip captionClip(int words) {
  Clip clip = mediaClip(0, 10);
  clip.kind = ClipKind::caption;
  CaptionTranscript transcript;
  transcript.locale = QStringLiteral("en_US");
  CaptionLine line;
  line.id = QUuid::createUuid();
  for (int i = 0; i < words; ++i)
    line.words.append(CaptionWord{QStringLiteral("w%1").arg(i), double(i), i + 0.5, false});
  transcript.lines.append(line);
  clip.captionTranscript = transcript;
  return clip;
}

TEST(TimelineModifierEdits, CaptionStyleChangesResplitTheTranscript) {
  const Clip clip = captionClip(6);
  TimelineState state(makeTimeline({videoTrack({clip})}));
  // Six words at three per line give w0 to w2 and w3 to w5.
  state.setModifiers({captionStyle(3)}, clip.id);
  const auto& lines = clipIn(state.timeline(), clip.id)->captionTranscript->lines;
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].words.size(), 3);
  EXPECT_EQ(lines[1].words[0].text, QStringLiteral("w3"));

  // A copy from before the next edit, to compare the transcript with afterwards.
  const Timeline split = state.timeline();
  state.setModifiers({}, clip.id);  // removing the style leaves the lines
  EXPECT_EQ(clipIn(state.timeline(), clip.id)->captionTranscript, clipIn(split, clip.id)->captionTranscript);

  // Of two caption styles the 5 wins over the 2, a limit of 20 is cut to 8, and without a style
  // there is no limit at all.
  EXPECT_EQ(ClipRetiming::captionMaxWordsPerLine({captionStyle(2), captionStyle(5)}), 5);
  EXPECT_EQ(ClipRetiming::captionMaxWordsPerLine({captionStyle(20)}), 8);
  EXPECT_FALSE(ClipRetiming::captionMaxWordsPerLine({}).has_value());
}

TEST(TimelineModifierEdits, RegroupCaptionsCommitsOnlyAChangedGrouping) {
  const Clip clip = captionClip(6);
  const Clip plain = mediaClip(20, 4);
  TimelineState state(makeTimeline({videoTrack({clip, plain})}));
  int asked = 0;
  // Counts the edits that reach the commit; answering true lets them go through.
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  state.regroupCaptions(clip.id, 6);  // one line of six already
  // A clip without a transcript and an id that is not on the timeline are passed over before the
  // hook is asked.
  state.regroupCaptions(plain.id, 2);
  state.regroupCaptions(QUuid::createUuid(), 2);
  EXPECT_EQ(asked, 0);
  state.regroupCaptions(clip.id, 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(clipIn(state.timeline(), clip.id)->captionTranscript->lines.size(), 3);
}

TEST(TimelineModifierEdits, ModifierUpdateOfAnUnknownIdCommitsNothing) {
  Clip clip = mediaClip(0, 4);
  clip.modifiers.append(captionStyle(2));
  TimelineState state(makeTimeline({videoTrack({clip})}));
  int asked = 0;
  state.onWillMutate = [&] {
    ++asked;
    return true;
  };
  state.updateModifier(clip.id, QUuid::createUuid(), [](Modifier& m) { m.isEnabled = false; });
  EXPECT_EQ(asked, 0);
  state.updateModifier(clip.id, clip.modifiers[0].id, [](Modifier& m) { m.isEnabled = false; });
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(clipIn(state.timeline(), clip.id)->modifiers[0].isEnabled);
  // A second modifier of the same kind is added beside the first and does not replace it.
  state.addModifier(captionStyle(4), clip.id);
  EXPECT_EQ(clipIn(state.timeline(), clip.id)->modifiers.size(), 2);
}

TEST(TimelineZoomCommands, FitAndActualSizeUseAtLeastTenSeconds) {
  TimelineState empty(Timeline{});
  // An empty timeline is fitted as if it were 10 s long: 800 / 10 = 80.
  empty.zoomToFit(800);
  EXPECT_EQ(empty.layout().pixelsPerSecond(), 80);
  EXPECT_EQ(empty.layout().scrollOffset(), 0);

  TimelineState thirty(makeTimeline({videoTrack({mediaClip(0, 30)})}));
  thirty.layout().setCachedViewportContentWidth(1000);
  thirty.layout().setPixelsPerSecond(40);
  thirty.layout().setScrollOffset(25);
  // At 100 pixels per second the 1000-pixel viewport shows 10 s of the 30, so the last valid
  // offset is 20 and the stored 25 is pulled back to it.
  thirty.zoomToActualSize();
  EXPECT_EQ(thirty.layout().pixelsPerSecond(), 100);
  EXPECT_EQ(thirty.layout().scrollOffset(), 20);
}

TEST(TimelineExternalDragBroker, HoldsTheDraggedItemUntilCleared) {
  auto& broker = TimelineExternalDragBroker::shared();
  EXPECT_EQ(&broker, &TimelineExternalDragBroker::shared());
  broker.current =
      TimelineExternalDropItem{LibraryItemTimelineDragPayload{QUuid::createUuid(), LibraryItem::Kind::audio, "Song"}};
  auto other = *broker.current;
  std::get<LibraryItemTimelineDragPayload>(other.value).label = QStringLiteral("Other");
  EXPECT_FALSE(other == *broker.current);
  // The broker is one shared object, so an item left in it would still be there for whatever uses
  // it next.
  broker.current.reset();
}

}  // namespace
}  // namespace vorn
