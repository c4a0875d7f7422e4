/*
 * Checks the rules that turn a clip and its transcript into caption clips, calling the static
 * steps of GenerateCaptionsCommand directly, with no audio and no recogniser. The tests follow the
 * order in which the steps build on each other: which clips qualify, how word times are moved from
 * source time to clip time and held within the clip, how words split into runs, and how a run
 * becomes a caption clip. Those tests work on plain values. The placement test at the end also
 * needs an open editor, because placing takes the editor as well as the timeline.
 */
#include "editor/EditorStateFixture.h"
#include "editor/GenerateCaptionsCommand.h"
#include "editor/TimelineState.h"
#include "modifiers/text/CaptionStyleModifier.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

CaptionWord spoken(const char* text, double start, double end) {
  return CaptionWord{QString::fromUtf8(text), start, end, false};
}

// A clip at 0 s lasting 4 s, with a new asset ID on each call. A kind of nullopt makes a clip that
// shows no media kind at all.
Clip sourceClip(std::optional<CardKind> kind, ClipKind clipKind = ClipKind::media, bool muted = false) {
  return test::clipAt(0, 4).withAsset(QUuid::createUuid()).ofKind(clipKind).showing(kind).muted(muted);
}

// The cases vary one property at a time from the plain video clip, so a failing case names the
// rule that broke. The clips also go on one track, because canGenerate looks selected IDs up in a
// timeline.
TEST(CaptionClipRules, WhichClipsCanBeCaptioned) {
  struct Case {
    const char* name;
    Clip clip;
    bool captionable;
  };
  const Case cases[] = {
      {"video", sourceClip(CardKind::video), true},
      {"audio", sourceClip(CardKind::audio), true},
      {"music", sourceClip(CardKind::music), true},
      {"muted video", sourceClip(CardKind::video, ClipKind::media, true), false},
      {"image", sourceClip(CardKind::image), false},
      {"sticky note", sourceClip(CardKind::stickyNote), false},
      {"no media kind", sourceClip(std::nullopt), false},
      {"text clip", sourceClip(CardKind::video, ClipKind::text), false},
      {"adjustment clip", sourceClip(CardKind::video, ClipKind::adjustment), false},
      {"caption clip", sourceClip(CardKind::video, ClipKind::caption), false},
  };
  Timeline timeline;
  Track track;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GenerateCaptionsCommand::isCaptionable(c.clip), c.captionable);
    track.clips.append(c.clip);
  }
  timeline.tracks.append(track);
  // One captionable clip in the selection is enough: the image with the music clip passes, the
  // muted video with the image does not. An empty selection and an ID that is not on the timeline
  // both give false.
  EXPECT_FALSE(GenerateCaptionsCommand::canGenerate({}, timeline));
  EXPECT_FALSE(GenerateCaptionsCommand::canGenerate({cases[3].clip.id, cases[4].clip.id}, timeline));
  EXPECT_TRUE(GenerateCaptionsCommand::canGenerate({cases[4].clip.id, cases[2].clip.id}, timeline));
  EXPECT_FALSE(GenerateCaptionsCommand::canGenerate({QUuid::createUuid()}, timeline));
}

// Word times come in source seconds and leave in clip seconds, divided by sourceDuration /
// duration. At double speed the factor is 8 / 4 = 2, so a word at 4 s lands at 2 s; at half speed
// it is 0.5 and 1 s becomes 2 s. A factor of 4.0002 / 4 = 1.00005 counts as 1, so 3 stays exactly
// 3 and not 2.99985. With a duration of zero there is nothing to divide by, and the times stay as
// they are.
TEST(CaptionClipRules, TranscriptsFollowTheClipSpeed) {
  struct Case {
    const char* name;
    double duration;
    double sourceDuration;
    double wordStart;
    double expectedStart;
  };
  const Case cases[] = {
      {"double speed", 4, 8, 4, 2},
      {"half speed", 8, 4, 1, 2},
      {"factor within 1e-4", 4, 4.0002, 3, 3},
      {"zero duration", 0, 1e-4, 1e-4, 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip = sourceClip(CardKind::video);
    clip.duration = c.duration;
    clip.sourceDuration = c.sourceDuration;
    const CaptionTranscript transcript{QStringLiteral("en-US"),
                                       {CaptionLine{QUuid::createUuid(), {spoken("hi", c.wordStart, c.wordStart)}}},
                                       {clip.id}};
    const CaptionTranscript retimed = GenerateCaptionsCommand::retimedTranscript(transcript, clip);
    EXPECT_NEAR(retimed.lines[0].words[0].start, c.expectedStart, 1e-12);
    EXPECT_EQ(retimed.lines[0].id, transcript.lines[0].id);
    EXPECT_EQ(retimed.sourceClipIDs, transcript.sourceClipIDs);
  }
}

// Whatever the recogniser says, the captions of a clip end with it: on a 4 s clip the words after
// 4 s, and the line they alone fill, are left out, and a word across the end stops there.
TEST(CaptionClipRules, TranscriptsStayWithinTheirClip) {
  // The clip lasts 4 s at both speeds and the word times grow with the speed, so the expected clip
  // times are the same. The word "two" ends at 4.5 s in clip time and is cut to 4, while "three"
  // starts at 4.2 s and goes, and its line with it.
  for (const double speed : {1.0, 2.0}) {
    SCOPED_TRACE(speed);
    Clip clip = sourceClip(CardKind::audio);
    clip.sourceDuration = 4 * speed;
    const CaptionTranscript transcript{
        QStringLiteral("en-US"),
        {CaptionLine{QUuid::createUuid(), {spoken("one", 1 * speed, 2 * speed), spoken("two", 2 * speed, 4.5 * speed)}},
         CaptionLine{QUuid::createUuid(), {spoken("three", 4.2 * speed, 5 * speed), spoken("four", 9 * speed, 110)}}},
        {}};
    const CaptionTranscript held = GenerateCaptionsCommand::retimedTranscript(transcript, clip);
    ASSERT_EQ(held.lines.size(), 1);
    ASSERT_EQ(held.lines[0].words.size(), 2);
    EXPECT_EQ(held.lines[0].id, transcript.lines[0].id);
    EXPECT_NEAR(held.lines[0].words[0].start, 1, 1e-12);
    EXPECT_NEAR(held.lines[0].words[1].end, 4, 1e-12);
    QList<CaptionWord> words;
    for (const CaptionLine& line : held.lines) words.append(line.words);
    // Carries the held words through the next two steps too, since it is the finished caption clip
    // that must not reach past its source clip.
    for (const QList<CaptionWord>& run : GenerateCaptionsCommand::speechRuns(words)) {
      const Clip captions = GenerateCaptionsCommand::makeCaptionClip(clip, run, held.locale);
      EXPECT_LE(captions.startTime + captions.duration, clip.startTime + clip.duration + 1e-12);
    }
  }
}

// The pause shows up as the length of a word: "long" from 0.4 to 3.0 s takes 2.6 s and opens a new
// run, while 1.8 s does not. The long word belongs to the run it opens, hence sizes 1 and 1. A
// long first word has no run before it to break from, and no words give no runs.
TEST(CaptionClipRules, SpeechRunsBreakAtLongPauses) {
  struct Case {
    const char* name;
    QList<CaptionWord> words;
    QList<qsizetype> sizes;
  };
  const Case cases[] = {
      {"no words", {}, {}},
      {"pause of 2.6 s opens a run", {spoken("hi", 0, .3), spoken("long", .4, 3.0)}, {1, 1}},
      {"pause of 1.8 s stays", {spoken("hi", 0, .3), spoken("long", .4, 2.2)}, {2}},
      {"first word's pause opens nothing more", {spoken("long", 0, 5), spoken("hi", 5, 5.2)}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<qsizetype> sizes;
    for (const QList<CaptionWord>& run : GenerateCaptionsCommand::speechRuns(c.words)) sizes.append(run.size());
    EXPECT_EQ(sizes, c.sizes);
  }
}

// Word times count from the start of the source clip, so the caption clip starts at 10 + 1.25 =
// 11.25 s and lasts 2.0 - 1.25 = 0.75 s. Its own words are shifted to start at 0, which keeps them
// in step when the caption clip is moved later.
TEST(CaptionClipRules, ACaptionClipStartsAtItsFirstWord) {
  Clip source = sourceClip(CardKind::video);
  source.startTime = 10;
  const Clip clip = GenerateCaptionsCommand::makeCaptionClip(
      source, {spoken("one", 1.25, 1.5), spoken("two", 1.5, 2.0)}, QStringLiteral("en-GB"));
  EXPECT_EQ(clip.kind, ClipKind::caption);
  EXPECT_EQ(clip.assetID, Clip::captionAssetID());
  EXPECT_DOUBLE_EQ(clip.startTime, 11.25);
  EXPECT_DOUBLE_EQ(clip.duration, 0.75);
  EXPECT_DOUBLE_EQ(clip.sourceDuration, 0.75);
  EXPECT_EQ(clip.sourceStartTime, 0);
  EXPECT_EQ(clip.name, QStringLiteral("Captions"));
  ASSERT_TRUE(clip.captionTranscript.has_value());
  EXPECT_EQ(clip.captionTranscript->locale, QStringLiteral("en-GB"));
  EXPECT_TRUE(clip.captionTranscript->sourceClipIDs.isEmpty());
  EXPECT_DOUBLE_EQ(clip.captionTranscript->lines[0].words[0].start, 0);
  ASSERT_EQ(clip.modifiers.size(), 1);
  EXPECT_EQ(clip.modifiers[0].kindID, QStringLiteral("caption.style"));
  EXPECT_EQ(clip.modifiers[0].parameters, CaptionStyleModifier::parameters(CaptionStyleModifier::Preset::boldPop));

  // A word of 0.02 s is stretched to the shortest caption clip, 0.05 s. Both durations are raised
  // together, so the clip still plays at normal speed.
  const Clip blip = GenerateCaptionsCommand::makeCaptionClip(source, {spoken("a", 2, 2.02)}, QStringLiteral("en-US"));
  EXPECT_DOUBLE_EQ(blip.duration, 0.05);
  EXPECT_DOUBLE_EQ(blip.sourceDuration, 0.05);
}

class CaptionPlacementTest : public EditorStateFixture {};

TEST_F(CaptionPlacementTest, ClipsGoToTheFirstUnlockedCaptionsTextTrackWithoutOverlapping) {
  writeBundle(sampleProject());
  openEditor(sampleProject());
  scheduler->settle();
  Clip source = sourceClip(CardKind::video);
  // The three clips cover 1 to 3 s, 2 to 5 s and 1.5 to 2.5 s. Placed in this order, the second
  // loses its head and runs from 3 s, and the third, wholly under the first, is dropped; that
  // leaves two clips.
  const Clip early = GenerateCaptionsCommand::makeCaptionClip(source, {spoken("a", 1, 3)}, QStringLiteral("en-US"));
  const Clip overlapping =
      GenerateCaptionsCommand::makeCaptionClip(source, {spoken("b", 2, 5)}, QStringLiteral("en-US"));
  const Clip inside =
      GenerateCaptionsCommand::makeCaptionClip(source, {spoken("c", 1.5, 2.5)}, QStringLiteral("en-US"));

  auto textTrack = [](const char* name, Track::TrackType type, bool locked) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QString::fromLatin1(name);
    track.type = type;
    track.isLocked = locked;
    return track;
  };
  struct Case {
    const char* name;
    QList<Track> tracks;
    qsizetype targetIndex;  // -1: a new track
  };
  const Case cases[] = {
      {"lower-case name and audio track do not count",
       {textTrack("captions", Track::TrackType::text, false), textTrack("Captions", Track::TrackType::audio, false)},
       -1},
      {"locked one passed over",
       {textTrack("Captions", Track::TrackType::text, true), textTrack("Captions", Track::TrackType::text, false)},
       2},
      {"only a locked one", {textTrack("Captions", Track::TrackType::text, true)}, -1},
  };
  const Timeline original = editor->timelineState().timeline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline timeline = original;
    timeline.tracks.append(c.tracks);
    // The editor is given the same timeline that is passed to placeCaptionClips, so the two agree.
    // The original is committed again at the end of each case, so that no case sees the tracks of
    // the one before.
    editor->timelineState().commitTimeline(timeline);
    const Timeline placed = GenerateCaptionsCommand::placeCaptionClips({early, overlapping, inside}, timeline, *editor);
    // A new track goes after the last text track.
    const qsizetype index = c.targetIndex >= 0 ? c.targetIndex : 2;
    ASSERT_EQ(placed.tracks.size(), timeline.tracks.size() + (c.targetIndex >= 0 ? 0 : 1));
    const Track& target = placed.tracks[index];
    EXPECT_EQ(target.name, QStringLiteral("Captions"));
    EXPECT_EQ(target.type, Track::TrackType::text);
    EXPECT_FALSE(target.isLocked);
    ASSERT_EQ(target.clips.size(), 2);
    EXPECT_DOUBLE_EQ(target.clips[0].startTime, 1);
    EXPECT_DOUBLE_EQ(target.clips[1].startTime, 3);  // head trimmed to the first clip's end
    EXPECT_EQ(placed.settings, timeline.settings);
    editor->timelineState().commitTimeline(original);
  }
}

}  // namespace
}  // namespace vorn::test
