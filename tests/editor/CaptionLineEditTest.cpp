/*
 * Checks how updateCaptionLineText changes one caption line and when it asks for an undo step.
 * Each test builds a one-clip timeline, calls the edit with a clip id and a line id, then reads
 * the line back from the state. A counter hooked to the state's mutation callback shows whether an
 * edit went through or was dropped.
 */
#include "TimelineBuilders.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

using namespace vorn::test;

CaptionWord captionLineWord(const char* text, double start, double end, bool emphasized = false) {
  return {QString::fromUtf8(text), start, end, emphasized};
}

// A caption clip whose one line says "hello world" from 1 s to 3 s, and the undo steps the edits ask for.
struct CaptionLineFixture {
  CaptionLine line;
  Clip clip = mediaClip(0, 4, QStringLiteral("captions"));
  std::unique_ptr<TimelineState> state;
  int undoSteps = 0;

  CaptionLineFixture() {
    line.id = QUuid::createUuid();
    // The first word is emphasized and the two differ in length (0.5 s and 1.5 s), so an edit that
    // kept old timing or emphasis would show.
    line.words = {captionLineWord("hello", 1, 1.5, true), captionLineWord("world", 1.5, 3)};
    CaptionTranscript transcript;
    transcript.locale = QStringLiteral("en-GB");
    transcript.lines = {line};
    clip.captionTranscript = transcript;
    state = std::make_unique<TimelineState>(makeTimeline({makeTrack(Track::TrackType::text, {clip})}));
    // The callback holds this fixture's address, so the fixture must stay where it was built for
    // as long as the state is used.
    state->onWillMutate = [this] {
      ++undoSteps;
      return true;
    };
  }

  const CaptionLine& shownLine() const { return clipIn(state->timeline(), clip.id)->captionTranscript->lines[0]; }
};

TEST(CaptionLineEdit, NewTextIsRetimedEvenlyOverTheOldSpan) {
  CaptionLineFixture fixture;
  fixture.state->updateCaptionLineText(fixture.clip.id, fixture.line.id, QStringLiteral("  hi there  "));
  const CaptionLine& edited = fixture.shownLine();
  EXPECT_EQ(edited.id, fixture.line.id);
  // The old span of 1 to 3 s is shared by two words, 2 / 2 = 1 s each. Neither expected word is
  // emphasized, although "hello" was.
  EXPECT_EQ(edited.words, (QList<CaptionWord>{captionLineWord("hi", 1, 2), captionLineWord("there", 2, 3)}));
  EXPECT_EQ(fixture.undoSteps, 1);

  // Text that comes out as the same words changes nothing and asks for no step.
  fixture.state->updateCaptionLineText(fixture.clip.id, fixture.line.id, QStringLiteral("hi  there"));
  EXPECT_EQ(fixture.undoSteps, 1);
}

TEST(CaptionLineEdit, BlankTextOrAMissingTargetCommitsNothing) {
  const QUuid strangerID = QUuid::createUuid();
  const struct {
    const char* name;
    std::function<void(CaptionLineFixture&)> run;
  } cases[] = {
      {"blank text",
       [](CaptionLineFixture& f) { f.state->updateCaptionLineText(f.clip.id, f.line.id, QStringLiteral(" \n\t ")); }},
      {"empty text", [](CaptionLineFixture& f) { f.state->updateCaptionLineText(f.clip.id, f.line.id, QString()); }},
      {"unknown clip",
       [&](CaptionLineFixture& f) { f.state->updateCaptionLineText(strangerID, f.line.id, QStringLiteral("hi")); }},
      {"unknown line",
       [&](CaptionLineFixture& f) { f.state->updateCaptionLineText(f.clip.id, strangerID, QStringLiteral("hi")); }},
  };
  for (const auto& row : cases) {
    // A fresh fixture for each row keeps the step count at zero and the timeline unedited by
    // earlier rows.
    CaptionLineFixture fixture;
    const Timeline before = fixture.state->timeline();
    row.run(fixture);
    EXPECT_EQ(fixture.state->timeline(), before) << row.name;
    EXPECT_EQ(fixture.undoSteps, 0) << row.name;
  }
}

}  // namespace
}  // namespace vorn
