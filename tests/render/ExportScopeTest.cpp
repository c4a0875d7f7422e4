/*
 * Checks how an export scope names itself in titles, file names and log labels, and how a timeline
 * is cut down to the range being exported. Scopes are made by the static factories, and the name,
 * output type, extension and frame rate are handed in with each call, so one scope can be asked
 * under many conditions. The timelines are put together from fixtures that take an id, a start and
 * a length, and fixedId() with the same number finds the same clip again.
 */
#include "TimelineFixtures.h"
#include "render/export/ExportScope.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::fixedId;
using test::makeClip;
using test::makeTimeline;
using test::makeTrack;
using test::makeTransition;

TEST(ExportScopeTest, TitlesAndFileNames) {
  const ExportScope card = ExportScope::canvasCard(fixedId(1));
  const ExportScope clip = ExportScope::timelineClip(fixedId(2));
  // 65.5 seconds is 1 minute, 5 seconds and half a second. Without a frame rate the half second
  // counts as frame 15, as at 30 fps; at 25 fps it is 12.5 and is cut to frame 12.
  const ExportScope frame = ExportScope::frameAtPlayhead(MediaTime::fromSeconds(65.5));
  const ExportScope project = ExportScope::project();
  const auto video = ExportOutputType::video;

  // The name is trimmed before use, and one of nothing but white space counts as no name, so no
  // dangling dash is left behind.
  EXPECT_EQ(card.title(QStringLiteral("  Sunset\n"), video, std::nullopt), QStringLiteral("Export Card — Sunset"));
  EXPECT_EQ(card.title(QStringLiteral("   "), video, std::nullopt), QStringLiteral("Export Card"));
  EXPECT_EQ(clip.title(std::nullopt, video, std::nullopt), QStringLiteral("Export Clip"));
  EXPECT_EQ(frame.title(std::nullopt, video, std::nullopt), QStringLiteral("Export Frame — 01:05.15"));
  EXPECT_EQ(frame.title(std::nullopt, video, 25), QStringLiteral("Export Frame — 01:05.12"));
  // A project title goes by the output type and ignores the name it is given.
  EXPECT_EQ(project.title(QStringLiteral("Cut"), ExportOutputType::audio, std::nullopt),
            QStringLiteral("Export Audio"));
  EXPECT_EQ(project.title(std::nullopt, ExportOutputType::image, std::nullopt), QStringLiteral("Export Image"));

  // Characters that file systems refuse turn into dashes, while the spaces around them stay.
  EXPECT_EQ(clip.suggestedFileName(QStringLiteral("Interview: take 2/final"), QStringLiteral("mov"), std::nullopt,
                                   std::nullopt),
            QStringLiteral("Interview- take 2-final.mov"));
  // An empty name falls back to the word for the kind of scope, just as a missing one does.
  EXPECT_EQ(clip.suggestedFileName(QString(), QStringLiteral("mov"), std::nullopt, std::nullopt),
            QStringLiteral("Clip.mov"));
  EXPECT_EQ(card.suggestedFileName(std::nullopt, QStringLiteral("png"), std::nullopt, std::nullopt),
            QStringLiteral("Card.png"));
  // 30 characters are over the limit of 24, so the first 23 are kept and the ellipsis takes the
  // last place. The extension is added afterwards and does not count.
  const QString thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_EQ(card.suggestedFileName(thirty, QStringLiteral("mp4"), std::nullopt, std::nullopt),
            thirty.left(23) + QChar(0x2026) + QStringLiteral(".mp4"));
  // 24 user-perceived characters, one of them two code units, are not shortened.
  const QString emoji = QStringLiteral("a").repeated(23) + QStringLiteral("\U0001F600");
  EXPECT_EQ(card.suggestedFileName(emoji, QStringLiteral("mp4"), std::nullopt, std::nullopt),
            emoji + QStringLiteral(".mp4"));
  // A name that already ends in the export's extension, in any case, does not get it twice; another ending stays.
  const struct {
    // The outer white space goes first, so "shot.mov " still matches its ending. Just one ending
    // is removed, which leaves "logo.png" of "logo.png.PNG", and the space it uncovers in "take 2
    // .wav" is trimmed as well. The name ".png" would be left empty, so it keeps its ending.
    const char* name;
    const char* extension;
    const char* file;
  } named[] = {{"QUADRANTS.PNG", "png", "QUADRANTS.png"}, {"shot.mov ", "mov", "shot.mov"},
               {"shot.mov", "mp4", "shot.mov.mp4"},       {".png", "png", ".png.png"},
               {"logo.png.PNG", "png", "logo.png.png"},   {"take 2 .wav", "wav", "take 2.wav"}};
  for (const auto& row : named) {
    EXPECT_EQ(card.suggestedFileName(QString::fromUtf8(row.name), QString::fromLatin1(row.extension), std::nullopt,
                                     std::nullopt),
              QString::fromUtf8(row.file))
        << row.name;
  }
  // The colon and the dot of the frame label both become dashes, so 01:05.15 turns into 01-05-15.
  EXPECT_EQ(frame.suggestedFileName(std::nullopt, QStringLiteral("png"), std::nullopt, std::nullopt),
            QStringLiteral("Frame 01-05-15.png"));
  EXPECT_EQ(frame.suggestedFileName(std::nullopt, QStringLiteral("png"), MediaTime::fromSeconds(2), std::nullopt),
            QStringLiteral("Frame 00-02-00.png"))
      << "the playhead wins over the scope's own time";
  // The project scope ignores the given name here too.
  EXPECT_EQ(project.suggestedFileName(QStringLiteral("Cut"), QStringLiteral("mp4"), std::nullopt, std::nullopt),
            QStringLiteral("Project Export.mp4"));
  // Each refused character, the NUL included, is replaced by one dash, so the length of the name
  // does not change.
  EXPECT_EQ(ExportScope::sanitizedFileName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j") + QChar(u'\0')),
            QStringLiteral("a-b-c-d-e-f-g-h-i-j-"));
}

TEST(ExportScopeTest, FrameLabelsLogLabelsAndEquality) {
  // Minutes run on past 59, as the label has no field for hours: 3725 seconds are 62 minutes and 5
  // seconds.
  EXPECT_EQ(ExportScope::frameTimeLabel(MediaTime::fromSeconds(3725), 30), QStringLiteral("62:05.00"));
  // Half a second at 29.97 fps is 14.985 frames. The frame still running is 14; rounding would
  // name one that has not begun.
  EXPECT_EQ(ExportScope::frameTimeLabel(MediaTime::fromSeconds(0.5), 30000.0 / 1001.0), QStringLiteral("00:00.14"));
  // A negative or invalid time is shown as zero, so the label carries no sign or placeholder.
  EXPECT_EQ(ExportScope::frameTimeLabel(MediaTime::fromSeconds(-4), 30), QStringLiteral("00:00.00"));
  EXPECT_EQ(ExportScope::frameTimeLabel(MediaTime::invalid(), 30), QStringLiteral("00:00.00"));
  // The frame a time falls in, as every timecode counts it: 2.9 s is frame 87 at 30 fps, though its fraction of a
  // second times 30 computes a hair under 27 in doubles.
  EXPECT_EQ(ExportScope::frameTimeLabel(MediaTime::fromSeconds(2.9), 30), QStringLiteral("00:02.27"));
  EXPECT_EQ(ExportScope::frameTimeLabel(MediaTime::fromSeconds(65.5), 25), QStringLiteral("01:05.12"));

  // The id is logged in upper case and without braces, so a search through the log has to use that
  // form.
  EXPECT_EQ(ExportScope::canvasCard(fixedId(7)).logLabel(),
            QStringLiteral("canvasCard:") + fixedId(7).toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(ExportScope::frameAtPlayhead(MediaTime::fromSeconds(1.5)).logLabel(),
            QStringLiteral("frameAtPlayhead:1.5s"));
  // Whole seconds keep one decimal, and an invalid time logs as 0.0 like a real zero.
  EXPECT_EQ(ExportScope::frameAtPlayhead(MediaTime::fromSeconds(2)).logLabel(), QStringLiteral("frameAtPlayhead:2.0s"));
  EXPECT_EQ(ExportScope::frameAtPlayhead(MediaTime::invalid()).logLabel(), QStringLiteral("frameAtPlayhead:0.0s"));
  EXPECT_EQ(ExportScope::project().logLabel(), QStringLiteral("project"));

  // Times are compared by value and not by their stored fraction: 1/2 equals 300/600. The next
  // check shows that the same id under another kind of scope is a different scope.
  EXPECT_EQ(ExportScope::frameAtPlayhead(MediaTime(1, 2)), ExportScope::frameAtPlayhead(MediaTime(300, 600)));
  EXPECT_NE(ExportScope::canvasCard(fixedId(1)), ExportScope::timelineClip(fixedId(1)));
  EXPECT_EQ(ExportScope::project(), ExportScope::project());
}

TEST(ExportScopeTest, TrimmedTimelineKeepsWhatLiesInTheRange) {
  Clip first = makeClip(1, 0, 10);
  first.sourceStartTime = 1;
  first.sourceDuration = 10;
  // Clip 1 fills 0 to 10 and clip 2 follows from 10 to 14, joined by a transition. The audio clip
  // lies at 12 to 14, outside both of the first two cuts.
  const Track video = makeTrack(1, Track::TrackType::video, {first, makeClip(2, 10, 4)}, {makeTransition(9, 1, 2, 1)});
  const Track late = makeTrack(2, Track::TrackType::audio, {makeClip(3, 12, 2)});
  Timeline timeline = makeTimeline({video, late});
  // Settings must pass through the cut untouched, which the comparison after the first cut
  // verifies.
  timeline.settings.resolution = {640, 360};

  // Two seconds are cut from the head of clip 1, so its source start moves from 1 to 3, and 3 of
  // its 10 seconds remain. Its timeline start becomes 0 because the cut counts time from the start
  // of the range.
  const Timeline cut = trimmedTimeline(timeline, 2, 5);
  ASSERT_EQ(cut.tracks.size(), 1) << "a track whose clips all lie outside the range is dropped";
  ASSERT_EQ(cut.tracks[0].clips.size(), 1);
  const Clip& kept = cut.tracks[0].clips[0];
  EXPECT_EQ(kept.id, first.id);
  EXPECT_DOUBLE_EQ(kept.startTime, 0);
  EXPECT_DOUBLE_EQ(kept.duration, 3);
  EXPECT_DOUBLE_EQ(kept.sourceStartTime, 3);
  EXPECT_DOUBLE_EQ(kept.sourceDuration, 3);
  EXPECT_TRUE(cut.tracks[0].transitions.isEmpty()) << "its other clip is gone";
  EXPECT_EQ(cut.settings, timeline.settings);

  // Both clips reach into 8 to 11, so their transition survives. Clip 2 began at 10 and now begins
  // at 10 - 8 = 2.
  const Timeline both = trimmedTimeline(timeline, 8, 11);
  ASSERT_EQ(both.tracks.size(), 1);
  EXPECT_EQ(both.tracks[0].clips.size(), 2);
  EXPECT_EQ(both.tracks[0].transitions.size(), 1);
  EXPECT_DOUBLE_EQ(both.tracks[0].clips[1].startTime, 2);

  EXPECT_TRUE(trimmedTimeline(timeline, 15, 20).tracks.isEmpty()) << "a range after the end keeps nothing";
  EXPECT_TRUE(trimmedTimeline(timeline, 5, 3).tracks.isEmpty()) << "an end before the start is an empty range";
  // A start before zero is raised to zero. Had -5 been used as the origin, the clip would begin at
  // 5 and not at the head of the cut.
  const Timeline head = trimmedTimeline(timeline, -5, 4);
  ASSERT_EQ(head.tracks.size(), 1);
  EXPECT_DOUBLE_EQ(head.tracks[0].clips[0].duration, 4);
  // NaN bounds count as an empty range and keep no track.
  EXPECT_EQ(trimmedTimeline(timeline, std::nan(""), std::nan("")).tracks.size(), 0);
}

TEST(ExportScopeTest, RangeCoveringClipsAndNativeSizes) {
  const Timeline timeline =
      makeTimeline({makeTrack(1, Track::TrackType::video, {makeClip(1, 4, 2)}),
                    makeTrack(2, Track::TrackType::video, {makeClip(2, 1, 1), makeClip(3, 7, 0)})});
  // The result runs from the earliest start to the latest end across tracks: clip 2 fills 1 to 2
  // and clip 1 fills 4 to 6, which gives 1 to 6 with the gap included.
  const std::optional<ExportRange> range = exportRangeCovering({fixedId(1), fixedId(2)}, timeline);
  ASSERT_TRUE(range);
  EXPECT_EQ(*range, (ExportRange{ExportRangeKind::custom, 1, 6}));
  // Ids that match no clip give no range at all, which callers must tell apart from a range of
  // zero length.
  EXPECT_FALSE(exportRangeCovering({fixedId(99)}, timeline));
  EXPECT_FALSE(exportRangeCovering({fixedId(3)}, timeline)) << "a clip of no length covers no time";

  // A native size needs both sides present and above zero, so the asset is filled in one side at a
  // time; a width alone or a width of 0 gives none.
  Asset asset;
  EXPECT_FALSE(ExportScope::nativeAssetSize(nullptr));
  asset.width = 1920;
  EXPECT_FALSE(ExportScope::nativeAssetSize(&asset));
  asset.height = 1080;
  EXPECT_EQ(ExportScope::nativeAssetSize(&asset), QSizeF(1920, 1080));
  asset.width = 0;
  EXPECT_FALSE(ExportScope::nativeAssetSize(&asset));
}

}  // namespace
}  // namespace vorn
