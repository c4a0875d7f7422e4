// The timeline's lanes as a person meets them in a laptop window: the panel opens at its starting height, and a
// lane that does not fit is reached with the mouse wheel over the lanes.

#include "ApplicationEditorFixture.h"

#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "timeline/panel/TimelineView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

class ApplicationTimelineLanes : public ApplicationEditorFixture {
 protected:
  // How much of a track's row the lane viewport shows, in points.
  static int shownHeight(QAbstractScrollArea* lanes, QWidget* row) {
    const QRect inViewport(row->mapTo(lanes->viewport(), QPoint(0, 0)), row->size());
    return inViewport.intersected(lanes->viewport()->rect()).height();
  }
};

TEST_F(ApplicationTimelineLanes, TheWheelOverTheLanesBringsTheThirdTrackIntoView) {
  Project made = project(QStringLiteral("Three Lanes"),
                         {Track::TrackType::video, Track::TrackType::audio, Track::TrackType::text});
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  auto* timeline = workspace()->findChild<TimelineView*>();
  ASSERT_NE(timeline, nullptr);
  auto* lanes = timeline->findChild<QAbstractScrollArea*>(QStringLiteral("timeline-track-scroll"));
  ASSERT_NE(lanes, nullptr);
  const QList<Track> tracks = editor()->timelineState().timeline().tracks;
  ASSERT_EQ(tracks.size(), 3);
  QWidget* third = timeline->findChild<QWidget*>(QStringLiteral("timeline-track-row-") +
                                                 tracks[2].id.toString(QUuid::WithoutBraces).toUpper());
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return third->isVisible() && lanes->viewport()->height() > 0; }, 3000));

  // Every lane keeps its whole height inside the panel, and the panel inside the window.
  EXPECT_TRUE(view->rect().contains(QRect(timeline->mapTo(view, QPoint(0, 0)), timeline->size())));
  if (shownHeight(lanes, third) < third->height()) {
    // A plain wheel turn down over the lanes scrolls them until the last lane shows whole.
    for (int turn = 0; turn < 6 && shownHeight(lanes, third) < third->height(); ++turn) {
      const QPoint at(lanes->viewport()->width() / 2, lanes->viewport()->height() / 2);
      QWidget* target = lanes->viewport()->childAt(at);
      if (!target) target = lanes->viewport();
      const QPoint local = target->mapFrom(lanes->viewport(), at);
      QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &wheel);
      QCoreApplication::processEvents();
    }
  }
  EXPECT_EQ(shownHeight(lanes, third), third->height());
  EXPECT_GT(third->height(), 0);
}

}  // namespace
}  // namespace vorn
