/*
 * Checks the segmented control that picks a curve channel: its sizes and names, and what a click
 * does. The selector reads and writes a counting binding, so a test can tell a repeated or missing
 * write from a correct final value.
 */
#include "ShownWindowFixture.h"
#include "design/property/CurveChannelSelector.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace vorn::VornFoundation::Property {
namespace {

class CurveChannelSelectorTest : public ShownWindowFixture {
 protected:
  CurveChannelSelector* makeSelector() { return place(new CurveChannelSelector({m_channel.binding(), 44, 3, 34})); }
  // Starts at all, the channel of segment 0, so a click on that segment is a choice that changes
  // nothing.
  CountingBinding<CurveChannel> m_channel{CurveChannel::all};
};

TEST_F(CurveChannelSelectorTest, SizeAndIdentifiers) {
  CurveChannelSelector* selector = makeSelector();
  // The options give 44, 3 and 34: 4 * 44 + 2 * 3 = 182 across, and 34 high.
  EXPECT_GE(selector->width(), 182);
  EXPECT_EQ(selector->height(), 34);
  EXPECT_EQ(selector->minimumSizeHint(), QSize(182, 34));
  EXPECT_EQ(selector->objectName(), QStringLiteral("vorn-foundation-curve-channel-selector"));
  const char* ids[] = {"vorn-foundation-curve-channel-all", "vorn-foundation-curve-channel-red",
                       "vorn-foundation-curve-channel-green", "vorn-foundation-curve-channel-blue"};
  ASSERT_EQ(selector->segmentButtons().size(), 4);
  for (int i = 0; i < 4; ++i) {
    QAbstractButton* segment = selector->segmentButtons()[i];
    EXPECT_EQ(segment->objectName().toStdString(), ids[i]);
    EXPECT_GE(segment->width(), 44);
    EXPECT_EQ(segment->focusPolicy(), Qt::TabFocus);
  }
  // At the minimum width there is no slack, yet no segment may shrink below 44.
  selector->resize(182, 34);
  for (QAbstractButton* segment : selector->segmentButtons()) EXPECT_GE(segment->width(), 44);
}

TEST_F(CurveChannelSelectorTest, ChoosingWritesOnceAndPlaysOneHaptic) {
  CurveChannelSelector* selector = makeSelector();
  auto segment = [&](int i) { return selector->segmentButtons()[i]; };
  // Choosing the current channel again must neither write nor play a haptic.
  click(segment(0), segment(0)->rect().center());
  EXPECT_EQ(*m_channel.writes, 0);
  EXPECT_TRUE(m_haptics.isEmpty());

  click(segment(2), segment(2)->rect().center());
  EXPECT_EQ(*m_channel.value, CurveChannel::green);
  EXPECT_EQ(*m_channel.writes, 1);
  EXPECT_EQ(m_haptics, QList<HapticFeedback::Pattern>{HapticFeedback::Pattern::alignment});
  EXPECT_EQ(segment(2)->property("accessibilitySelected").toBool(), true);
  EXPECT_EQ(segment(0)->property("accessibilitySelected").toBool(), false);

  // Disabling dims the fill and makes a click on another segment leave the binding alone.
  selector->setEnabled(false);
  EXPECT_EQ(selector->fillOpacity(), 0.6);
  click(segment(3), segment(3)->rect().center());
  EXPECT_EQ(*m_channel.value, CurveChannel::green);
  EXPECT_EQ(*m_channel.writes, 1);
}

}  // namespace
}  // namespace vorn::VornFoundation::Property
