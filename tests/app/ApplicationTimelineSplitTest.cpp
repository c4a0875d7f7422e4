// Splitting a clip in the editor the application builds: what plays afterwards is what played before.

#include "ApplicationEditorFixture.h"
#include "PausedMonitorFrame.h"

#include "app/AppCommands.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "mediasupport/TestClip.h"
#include "timeline/monitor/PlayerController.h"

#include <QAction>
#include <QColor>
#include <QFileInfo>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationTimelineSplit : public test::ApplicationEditorFixture {};

// A clip that plays four seconds of its shot in two (twice as fast), split by Split Clip (Ctrl+B) at the playhead:
// the monitor shows at every time what it showed before the split, the second half going on at the same speed from
// where the first stopped. A split that cut the source one to one would show red where blue was.
TEST_F(ApplicationTimelineSplit, ASplitRetimedClipPlaysWhatItPlayedBefore) {
  const QString path = home.path(QStringLiteral("media/halves.mov"));
  test::TestClipRecipe recipe;
  recipe.frameCount = 48;
  recipe.framesPerSecond = 12;
  // Red for the shot's first two seconds, blue for the last two.
  recipe.pixel = [](int index, int, int) { return index < 24 ? QColor(220, 40, 40) : QColor(40, 60, 220); };
  ASSERT_EQ(test::writeTestClip(path, recipe), QString());
  Asset shot;
  shot.id = QUuid::createUuid();
  shot.type = Asset::AssetType::video;
  shot.name = QStringLiteral("halves");
  shot.url = QUrl::fromLocalFile(path);
  shot.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
  shot.fileSize = QFileInfo(path).size();
  shot.duration = 4.0;
  shot.width = recipe.size.width();
  shot.height = recipe.size.height();
  Project made = project(QStringLiteral("Split"), {Track::TrackType::video});
  made.assets.append(shot);
  Clip fast = clipOf(shot, CardKind::video, 2.0);
  fast.sourceDuration = 4.0;
  made.timeline.tracks.first().clips = {fast};
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  EditorState& state = *editor();
  PlayerController* player = EditorViewObjects::of(state)->player();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->isReady() && !player->isSeekInFlight(); }, 20000));

  // Red or blue, as the middle of the monitor's picture shows it.
  const auto shownAt = [&](double time) -> QString {
    const QImage picture = test::pausedMonitorFrame(state, time);
    if (picture.isNull()) return QStringLiteral("nothing");
    const QColor seen = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    if (seen.red() > 150 && seen.blue() < 110) return QStringLiteral("red");
    if (seen.blue() > 150 && seen.red() < 110) return QStringLiteral("blue");
    return seen.name();
  };
  const double times[] = {0.25, 0.75, 1.25, 1.75};
  QStringList before;
  for (double time : times) before << shownAt(time);
  ASSERT_EQ(before, (QStringList{"red", "red", "blue", "blue"}));

  state.timelineState().selectOnly(fast.id);
  state.timelineState().pause();
  state.timelineState().seek(0.5, false);
  QAction* split = app->commands()->action(QStringLiteral("splitClip"));
  ASSERT_NE(split, nullptr);
  ASSERT_TRUE(split->isEnabled());
  split->trigger();
  const QList<Clip> clips = state.timelineState().timeline().tracks.first().clips;
  ASSERT_EQ(clips.size(), 2);
  EXPECT_DOUBLE_EQ(clips[1].startTime, 0.5);
  EXPECT_DOUBLE_EQ(clips[1].sourceStartTime, 1.0) << "the second half goes on where the first stopped";
  EXPECT_DOUBLE_EQ(clips[1].sourceDuration, 3.0) << "at the clip's own speed";

  QStringList after;
  for (double time : times) after << shownAt(time);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace vorn
