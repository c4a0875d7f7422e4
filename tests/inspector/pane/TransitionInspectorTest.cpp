#include "InspectorPaneFixture.h"
#include "design/controls/GlyphButton.h"
#include "editor/TimelineState.h"
#include "inspector/pane/TimelineTransitionInspector.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

class TransitionInspectorTest : public InspectorPaneFixture {
 protected:
  void SetUp() override {
    InspectorPaneFixture::SetUp();
    openPaneEditor();
  }
  TimelineState& timeline() { return editor->timelineState(); }
};

TEST_F(TransitionInspectorTest, DescribesTheEditedCutWithFallbacksForWhatIsMissing) {
  timeline().updateClip(clipB(), [](Clip& clip) { clip.name.clear(); });
  struct Case {
    const char* name;
    TimelineTransitionEditSelection selection;
    QString title, names, track, time;
  };
  const QString arrow = QStringLiteral("  \u2192  ");
  const Case cases[] = {
      {"no such track",
       {QUuid::createUuid(), clipA(), clipB(), 3},
       "Transition",
       "Outgoing clip" + arrow + "Incoming clip",
       "TIMELINE",
       "3.00s"},
      {"the first of two transitions on the pair", editedCut(12.5), "Cross Dissolve", "Clip" + arrow + "Incoming clip",
       "VIDEO 1", "12.50s"},
      {"a cut without a transition",
       {trackID(), clipB(), clipA(), 0.125},
       "Transition",
       "Outgoing clip" + arrow + "Clip",
       "VIDEO 1",
       "0.13s"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto description = TimelineTransitionDescription::of(timeline(), test.selection);
    EXPECT_EQ(description.title, test.title);
    EXPECT_EQ(description.clipNamesLine(), test.names);
    EXPECT_EQ(description.trackName, test.track);
    EXPECT_EQ(description.timeText, test.time);
  }
}

TEST_F(TransitionInspectorTest, ALongClipNameIsTruncatedInTheMiddleKeepingBothEnds) {
  timeline().updateClip(clipA(), [](Clip& clip) { clip.name = QStringLiteral("Opening%1").arg(QString(60, 'x')); });
  timeline().updateClip(clipB(), [](Clip& clip) { clip.name = QStringLiteral("Closing shot"); });
  TimelineTransitionInspectorHeader header(timeline(), editedCut());
  header.resize(260, 80);
  header.show();
  const QString shown = header.shownClipNames();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Open"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("shot"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

// After "Make overlap" (or any trim) moves the cut, the open header shows where the cut is now.
TEST_F(TransitionInspectorTest, TheHeaderFollowsTheCutWhenTheOutgoingClipsEndMoves) {
  TimelineTransitionInspectorHeader header(timeline(), editedCut());
  const auto timeShown = [&header] {
    for (QLabel* label : header.findChildren<QLabel*>()) {
      if (label->text().endsWith(QLatin1Char('s')) && label->text().front().isDigit()) return label->text();
    }
    return QString();
  };
  double end = 0;
  for (const Track& track : timeline().timeline().tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.id == clipA()) end = clip.startTime + clip.duration;
    }
  }
  EXPECT_EQ(timeShown(), QString::number(end, 'f', 2) + QLatin1Char('s'));
  timeline().updateClip(clipA(), [](Clip& clip) { clip.duration -= 0.25; });
  EXPECT_EQ(timeShown(), QString::number(end - 0.25, 'f', 2) + QLatin1Char('s'));
}

TEST_F(TransitionInspectorTest, CloseEndsTransitionEditing) {
  timeline().setEditingTransition(editedCut());
  bool announced = false;
  TimelineTransitionInspectorHeader header(timeline(), editedCut(), [&] { announced = true; });
  header.show();
  ASSERT_NE(header.closeButton(), nullptr);
  QTest::mouseClick(header.closeButton(), Qt::LeftButton);
  EXPECT_TRUE(announced);
  EXPECT_FALSE(timeline().editingTransition());
}

}  // namespace
}  // namespace vorn::test
