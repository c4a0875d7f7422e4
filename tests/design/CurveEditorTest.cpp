#include "ShownWindowFixture.h"
#include "design/property/CurveEditor.h"

#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vorn::VornFoundation::Property {

// Failures show the anchors, not the bytes.
void PrintTo(const EaseCurve& curve, std::ostream* out) {
  for (const QPointF& a : curve.anchors()) *out << '(' << a.x() << ", " << a.y() << ") ";
}

namespace {

class CurveEditorTest : public ShownWindowFixture {
 protected:
  CurveEditor* makeEditor(QList<QPointF> anchors) {
    m_curve = CountingBinding<EaseCurve>(EaseCurve(std::move(anchors)));
    ViewEnvironment::set(&m_window, Environment::valueEditingBegan,
                         std::function<void()>([this] { m_calls.push_back("began"); }));
    ViewEnvironment::set(&m_window, Environment::valueEditingEnded, std::function<void()>([this] {
      m_calls.push_back("ended with " + std::to_string(*m_curve.writes) + " writes");
    }));
    return place(new CurveEditor({m_curve.binding(), Qt::red, {}, 160, std::nullopt}));
  }
  // The editor point of an anchor, rounded to a pixel.
  static QPoint at(const CurveEditor* editor, QPointF anchor) { return editor->pointFor(anchor).toPoint(); }

  CountingBinding<EaseCurve> m_curve{EaseCurve()};
  std::vector<std::string> m_calls;
};

TEST_F(CurveEditorTest, AClickOnEmptySpaceAddsAnAnchorThere) {
  CurveEditor* editor = makeEditor({{0, 0}, {1, 1}});
  EXPECT_EQ(editor->accessibilityValue(), QStringLiteral("2 anchors"));
  click(editor, QPoint(80, 80));
  EXPECT_EQ(*m_curve.value, EaseCurve({{0, 0}, {0.5, 0.5}, {1, 1}}));
  EXPECT_EQ(*m_curve.writes, 1);
  EXPECT_TRUE(m_calls.empty());
  EXPECT_EQ(m_haptics, QList<HapticFeedback::Pattern>{HapticFeedback::Pattern::alignment});
  EXPECT_EQ(editor->selectedIndex(), 1);
  EXPECT_EQ(editor->inputLevel(), 128);
  EXPECT_EQ(editor->outputLevel(), 128);
  EXPECT_EQ(editor->accessibilityValue(), QStringLiteral("3 anchors"));
}

TEST_F(CurveEditorTest, AClickInTheMarginPinsToTheEdgesAndADragAddsNothing) {
  CurveEditor* editor = makeEditor({{0.5, 0.9}, {1, 1}});
  click(editor, QPoint(4, 156));
  EXPECT_EQ(m_curve.value->anchors().first(), QPointF(0, 0));
  const int writes = *m_curve.writes;
  press(editor, QPoint(60, 120));
  move(editor, QPoint(63, 123));
  release(editor, QPoint(63, 123));
  EXPECT_EQ(*m_curve.writes, writes);
}

TEST_F(CurveEditorTest, ADraggedAnchorPinsReSortsAndKeepsItsDragPosition) {
  CurveEditor* editor = makeEditor({{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}});
  press(editor, at(editor, {0.25, 0.25}));
  EXPECT_EQ(m_calls, std::vector<std::string>{"began"});
  // Past the neighbour at 0.5: the moved anchor now stands at position 2.
  move(editor, at(editor, {0.75, 0.25}));
  EXPECT_EQ(*m_curve.writes, 0);
  EXPECT_EQ(editor->activeIndex(), 2);
  EXPECT_EQ(editor->selectedIndex(), 2);
  EXPECT_EQ(editor->displayedCurve().anchors()[2].x(), 0.75);
  // The same drag now moves whatever stands at its starting position 1 (the anchor at 0.5), here beyond the edges.
  release(editor, QPoint(200, 170));
  EXPECT_EQ(*m_curve.writes, 1);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 1 writes"}));
  ASSERT_EQ(m_curve.value->anchors().size(), 4);
  // The last move took the anchor at 0.5 to (1, 0), pinned at the edges; the release moved what then stood at
  // position 1 (the first dragged anchor) to the same place.
  EXPECT_EQ(*m_curve.value, EaseCurve({{0, 0}, {1, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(editor->activeIndex(), std::nullopt);
}

TEST_F(CurveEditorTest, DoubleClickRemovesOnlyAboveTwoAnchors) {
  CurveEditor* editor = makeEditor({{0, 0}, {0.5, 0.7}, {1, 1}});
  QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(editor, at(editor, {0.5, 0.7})));
  EXPECT_EQ(*m_curve.value, EaseCurve::straightLine());
  EXPECT_EQ(editor->selectedIndex(), std::nullopt);
  EXPECT_EQ(m_haptics.count(HapticFeedback::Pattern::alignment), 1);
  const int writes = *m_curve.writes;
  QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(editor, at(editor, {1, 1})));
  EXPECT_EQ(m_curve.value->anchors().size(), 2);
  EXPECT_EQ(*m_curve.writes, writes);
}

TEST_F(CurveEditorTest, DisablingMidDragEndsTheEditOnceAndWritesNothing) {
  CurveEditor* editor = makeEditor({{0, 0}, {0.5, 0.5}, {1, 1}});
  press(editor, at(editor, {0.5, 0.5}));
  move(editor, at(editor, {0.5, 0.9}));
  editor->setEnabled(false);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 0 writes"}));
  EXPECT_EQ(editor->displayedCurve(), *m_curve.value);
  release(editor, at(editor, {0.5, 0.9}));
  EXPECT_EQ(*m_curve.writes, 0);
  EXPECT_EQ(m_calls.size(), 2u);
}

TEST_F(CurveEditorTest, ResetReturnsToTheStraightLineBetweenTheEditingCalls) {
  CurveEditor* editor = makeEditor({{0, 0.2}, {1, 1}});
  editor->resetChannel();
  EXPECT_EQ(*m_curve.value, EaseCurve::straightLine());
  EXPECT_EQ(m_calls, (std::vector<std::string>{"began", "ended with 1 writes"}));
  editor->resetChannel();
  EXPECT_EQ(*m_curve.writes, 1);
  EXPECT_EQ(m_haptics.size(), 1);
}

}  // namespace
}  // namespace vorn::VornFoundation::Property
