#include "InspectorPaneFixture.h"
#include "design/controls/GlyphButton.h"
#include "editor/TimelineState.h"
#include "inspector/pane/TimelineTransitionInspector.h"
#include "timeline/transitions/TimelineTransitionEditor.h"
#include "timeline/transitions/TransitionEditorOverlay.h"
#include "support/Waits.h"

#include <QLabel>
#include <QScrollBar>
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
      // The cut's time is the outgoing clip's end on the track, whatever time the selection was made at.
      {"the first of two transitions on the pair", editedCut(12.5), "Cross Dissolve", "Clip" + arrow + "Incoming clip",
       "VIDEO 1", "4.00s"},
      {"a cut without a transition (the second clip ends at 8 s)",
       {trackID(), clipB(), clipA(), 0.125},
       "Transition",
       "Outgoing clip" + arrow + "Clip",
       "VIDEO 1",
       "8.00s"},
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

// Make overlap trims the outgoing clip, so the cut moves while the transition stays selected; the
// header's location line follows it without a new selection.
TEST_F(TransitionInspectorTest, TheLocationLineFollowsTheCutThatMakeOverlapMoves) {
  TimelineTransitionInspectorHeader header(timeline(), editedCut());
  EXPECT_EQ(header.shownTime(), QStringLiteral("4.00s"));
  // Each clip's file is exactly as long as the clip: neither has frames to spare past the cut.
  const auto lengths = [this](const QUuid&) -> std::optional<double> {
    return timeline().timeline().tracks.first().clips.first().sourceDuration;
  };
  const double before = timeline().timeline().tracks.first().clips.first().duration;
  timeline().createTransitionOverlap(clipA(), clipB(), trackID(), lengths);
  const Clip& outgoing = timeline().timeline().tracks.first().clips.first();
  ASSERT_LT(outgoing.duration, before);
  EXPECT_EQ(header.shownTime(), QString::number(outgoing.startTime + outgoing.duration, 'f', 2) + QLatin1Char('s'));
  EXPECT_NE(header.shownTime(), QStringLiteral("4.00s"));
}

// In a short inspector column the footage warning and its Make overlap button lie below the type
// tiles and the timing; the card brings them into view when the warning appears.
TEST_F(TransitionInspectorTest, TheFootageWarningAndItsRemedyAreBroughtIntoView) {
  TimelineTransitionInspectorCard card(*editor, editedCut());
  card.resize(360, 260);
  card.show();
  ASSERT_NE(card.editor()->overlay(), nullptr);
  ASSERT_TRUE(card.editor()->overlay()->showsWarningCard());
  QWidget* viewport = card.viewport();
  const auto inView = [&](const char* name) {
    auto* widget = card.editor()->overlay()->findChild<QWidget*>(QString::fromLatin1(name));
    if (!widget || !widget->isVisible()) return false;
    return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint()), widget->size()));
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return inView("transition-editor-make-overlap"); }, test::kHangMilliseconds));
  EXPECT_TRUE(inView("transition-editor-warning-title"));
  // What lies above stays in reach: the bar shows that the card goes on.
  EXPECT_TRUE(card.verticalScrollBar()->isVisible());
  EXPECT_GT(card.verticalScrollBar()->value(), 0);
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
