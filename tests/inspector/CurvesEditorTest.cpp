/*
 * Checks how stored curve data turns into the curves of the on-screen control and back, and what
 * an edit in the control writes. The four channels are stored together under one key, so changing
 * one of them rewrites the whole value, and the other three have to come through unchanged. Which
 * channel is selected is state of the view and never reaches the bag in these tests.
 */
#include "VisualEditorTestSupport.h"

#include "design/property/CurveChannelSelector.h"
#include "design/property/CurveEditor.h"
#include "inspector/modifiers/visual/CurvesModifierView.h"
#include "modifiers/visual/CurvesModifier.h"

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using VornFoundation::Property::CurveChannel;
using VornFoundation::Property::CurveChannels;
using VornFoundation::Property::EaseCurve;
using CurvesEditor = testing::ShownEditor<CurvesModifierView>;

QList<CurvePoint> points(std::initializer_list<std::pair<double, double>> list) {
  QList<CurvePoint> result;
  for (auto [x, y] : list) result.append(CurvePoint{x, y});
  return result;
}

// The straight diagonal, on which output equals input.
const QList<CurvePoint> kIdentity = points({{0, 0}, {1, 1}});

TEST(CurvesEditorTest, MissingOrMistypedCurvesReadAsIdentityOnAllFourChannels) {
  const struct {
    const char* name;
    ModifierParameterBag bag;
  } cases[] = {{"fresh", CurvesModifier::shared().defaultParameters()},
               {"missing", {}},
               {"number", bagOf({{"curves", ModifierValue::makeDouble(3)}})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurvesEditor editor(QStringLiteral("image.curves"), c.bag);
    EXPECT_EQ(editor.view->selectedChannel(), CurveChannel::all);
    // Converts the stored value separately from the view, because the control displays only the
    // selected channel and the other three would go unchecked.
    const CurveChannels shown = CurvesModifierView::channels(CurvesModifier::curves(editor.stored.modifier));
    for (const EaseCurve* curve : {&shown.all, &shown.red, &shown.green, &shown.blue})
      EXPECT_EQ(*curve, EaseCurve::straightLine());
    EXPECT_EQ(editor.view->editor()->displayedCurve(), EaseCurve::straightLine());
  }
}

TEST(CurvesEditorTest, StoredPointsShowInOrderAndGoBackAsTheControlHoldsThem) {
  // The master and green points are listed from right to left. The control's curves hold their
  // anchors ordered by x, so both come out reversed.
  const CurveData stored{points({{1, 1}, {0.5, 0.7}, {0, 0}}), kIdentity, points({{0.8, 0.2}, {0.2, 0.9}}), kIdentity};
  const CurveChannels channels = CurvesModifierView::channels(stored);
  EXPECT_EQ(channels.all.anchors(), (QList<QPointF>{{0, 0}, {0.5, 0.7}, {1, 1}}));
  EXPECT_EQ(channels.green.anchors(), (QList<QPointF>{{0.2, 0.9}, {0.8, 0.2}}));
  // Nothing is dropped or clamped on the way back.
  const CurveData back = CurvesModifierView::curveData(CurveChannels{
      EaseCurve({{-0.2, 1.4}, {0.5, 0.5}}), EaseCurve({{0.3, 0.3}}), EaseCurve(), EaseCurve::straightLine()});
  // Points outside the unit square survive, a single point stays single, and an empty curve gives
  // an empty list instead of the identity.
  EXPECT_EQ(back.master, points({{-0.2, 1.4}, {0.5, 0.5}}));
  EXPECT_EQ(back.red, points({{0.3, 0.3}}));
  EXPECT_TRUE(back.green.isEmpty());
  EXPECT_EQ(back.blue, kIdentity);
}

TEST(CurvesEditorTest, AnEditOfOneChannelRewritesAllFourListsAndChannelChoiceWritesNothing) {
  // Five uneven points, so that resetting, resampling or reordering the master curve would show in
  // the comparison below.
  const QList<CurvePoint> master = points({{0, 0.1}, {0.25, 0.3}, {0.5, 0.5}, {0.75, 0.8}, {1, 0.9}});
  CurvesEditor editor(QStringLiteral("image.curves"),
                      bagOf({{"curves", ModifierValue::makeCurve({master, kIdentity, kIdentity, kIdentity})},
                             {"other", ModifierValue::makeInt(1)}}));
  auto* control = editor.view->editor();
  ASSERT_NE(control->channelSelector(), nullptr);
  // Moves away from the starting channel, back and away again; none of these changes may count as
  // an edit.
  control->options().channelSelection->set(CurveChannel::red);
  control->options().channelSelection->set(CurveChannel::all);
  control->options().channelSelection->set(CurveChannel::red);
  EXPECT_EQ(editor.view->selectedChannel(), CurveChannel::red);
  EXPECT_TRUE(editor.stored.writes.isEmpty());

  // A click on empty space adds an anchor to the red curve.
  const QPoint empty = control->pointFor(QPointF(0.5, 0.9)).toPoint();
  // The red curve is still the diagonal and passes through (0.5, 0.5), so a click at (0.5, 0.9) is
  // well away from the curve and its end points.
  QTest::mouseClick(control, Qt::LeftButton, {}, empty);
  // Press and release together make a single write. The test stops here otherwise, since the
  // checks below rely on that edit.
  ASSERT_EQ(editor.stored.writes.size(), 1);
  const CurveData written = CurvesModifier::curves(editor.stored.modifier);
  EXPECT_EQ(written.master, master);
  // The two end points and the new anchor.
  EXPECT_EQ(written.red.size(), 3);
  EXPECT_EQ(written.green, kIdentity);
  EXPECT_EQ(written.blue, kIdentity);
  // Unrelated keys in the bag are not lost when the curves are rewritten.
  EXPECT_EQ(editor.bag().value(QStringLiteral("other")), ModifierValue::makeInt(1));
}

}  // namespace
}  // namespace vorn::inspector
