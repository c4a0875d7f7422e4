/*
 * Covers three small editor helpers: timecode text, names derived from a text clip's content, and
 * the coordinator that holds back the timeline until its lanes are ready. The first two are
 * checked as tables of input and expected string. The coordinator tests depend on call order, and
 * the timeout test has to run the event loop, which waitUntil does.
 */
#include "editor/TextClipName.h"
#include "editor/TimecodeText.h"
#include "editor/TimelineTrackRevealCoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// A frame's start names that frame even where the double for it lies a hair under: 26 / 24 is frame 26 and 1.68 s
// frame 42 at 25 fps.
TEST(TimecodeText, FramesAreTheFrameTheTimeFallsIn) {
  struct Row {
    double seconds;
    FrameRate rate;
    const char* expected;
  };
  // The last field counts frames within the second: 3661.5 s leaves half a second, which is 12
  // frames at 24 fps and 30 at 60. 59.99 s at 30 fps is 1799.7 frames and stays in frame 1799.
  // Hours run past 99, and negative or NaN times read as zero.
  for (const Row& row : {Row{0, FrameRate::fps30, "00:00:00:00"}, Row{3661.5, FrameRate::fps24, "01:01:01:12"},
                         Row{3661.5, FrameRate::fps60, "01:01:01:30"}, Row{59.99, FrameRate::fps30, "00:00:59:29"},
                         Row{26.0 / 24.0, FrameRate::fps24, "00:00:01:02"}, Row{1.68, FrameRate::fps25, "00:00:01:17"},
                         Row{360000, FrameRate::fps24, "100:00:00:00"}, Row{-2, FrameRate::fps24, "00:00:00:00"},
                         Row{std::nan(""), FrameRate::fps48, "00:00:00:00"}}) {
    EXPECT_EQ(timecodeString(row.seconds, row.rate), QString::fromLatin1(row.expected)) << row.seconds;
  }
}

TEST(TextClipName, FirstNonEmptyLineTrimmedAndShortened) {
  const QString twentyEight(28, QLatin1Char('a'));
  struct Row {
    QString text;
    QString expected;
  };
  // The limit is 28 characters including the ellipsis, so 40 letters become 27 plus the ellipsis.
  // A line of spaces counts as the first non-empty line and trims to nothing, so "Later" is not
  // reached.
  for (const Row& row :
       {Row{"Hello\nWorld", "Hello"}, Row{"\n\nHello\nWorld", "Hello"}, Row{"   ", "Title"}, Row{"", "Title"},
        Row{"\n\n", "Title"}, Row{"   \nLater", "Title"}, Row{twentyEight, twentyEight},
        Row{QString(40, QLatin1Char('b')), QString(27, QLatin1Char('b')) + QChar(0x2026)}}) {
    EXPECT_EQ(textClipName(row.text), row.expected) << row.text.toStdString();
  }
  // Emoji and combined accents count as one character each.
  QString emoji;
  for (int i = 0; i < 28; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(textClipName(emoji), emoji);
  QString accents;
  for (int i = 0; i < 29; ++i) accents += QString::fromUtf8("e\xCC\x81");
  // Each accented letter takes two UTF-16 units, so 54 units are the 27 characters kept.
  EXPECT_EQ(textClipName(accents), accents.left(54) + QChar(0x2026));
}

// A Qt timer fires only while events are processed, so a plain sleep would never see the condition
// change.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return condition();
}

TEST(TimelineTrackRevealCoordinator, RevealsWhenEveryRegisteredLaneIsReady) {
  TimelineTrackRevealCoordinator coordinator;
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  coordinator.markReady(a);  // before any registration: stored, nothing revealed
  EXPECT_FALSE(coordinator.shouldReveal());
  coordinator.registerTrack(a);
  coordinator.registerTrack(a);
  const QTimer* timer = coordinator.timeoutTask();
  coordinator.registerTrack(b);
  // The same timer object shows that a later lane does not start a new timeout.
  EXPECT_EQ(coordinator.timeoutTask(), timer);
  EXPECT_FALSE(coordinator.shouldReveal());
  coordinator.markReady(b);
  EXPECT_TRUE(coordinator.shouldReveal());
  EXPECT_EQ(coordinator.timeoutTask(), nullptr);
  // Registrations after the reveal are ignored: the size stays 2, with a counted once although it
  // was registered twice.
  coordinator.registerTrack(QUuid::createUuid());
  EXPECT_EQ(coordinator.registered().size(), 2);
}

TEST(TimelineTrackRevealCoordinator, TimeoutRevealsALaneThatNeverGetsReady) {
  TimelineTrackRevealCoordinator coordinator(std::chrono::milliseconds(1));
  coordinator.registerTrack(QUuid::createUuid());
  EXPECT_TRUE(waitUntil([&] { return coordinator.shouldReveal(); }));

  TimelineTrackRevealCoordinator idle(std::chrono::milliseconds(1));
  EXPECT_EQ(idle.timeoutTask(), nullptr);  // no registration, no timer
}

}  // namespace
}  // namespace vorn
