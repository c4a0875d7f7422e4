/*
 * Shows the equalizer editor in a window over a stored modifier that records the edits made to it,
 * then compares the widgets with the stored parameters. Each band's gain is a double under a key
 * made from its frequency, and the widgets list the bands as 80, 250, 1000, 4000 and 12000 Hz, so
 * index 2 means 1000 Hz. Clicks and drags travel through the binding into the stored modifier, and
 * the curve and the reset button follow.
 */
#include "ModifierEditorTestSupport.h"

#include "design/property/CompactVerticalFader.h"
#include "inspector/modifiers/audio/AudioEQModifierView.h"
#include "modifiers/ModifierParameterReading.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::CountingModifier;

struct EQFixture {
  // Declared first and so destroyed last: the window, with the editor bound to this modifier, goes
  // before it.
  CountingModifier stored;
  std::unique_ptr<QWidget> window;
  // Owned by the window as a child widget, so it is not deleted here.
  AudioEQModifierView* view = nullptr;

  explicit EQFixture(ModifierParameterBag bag) : stored(QStringLiteral("audio.eq"), std::move(bag)) {
    window = stored.host();
    auto* layout = new QVBoxLayout(window.get());
    view = new AudioEQModifierView(stored.binding(), window.get());
    layout->addWidget(view);
    window->resize(280, 260);
    window->show();
  }
};

// Bands that are not named stay out of the bag, and each value keeps its type, so a test can set
// up missing and mistyped bands.
ModifierParameterBag bands(std::initializer_list<std::pair<const char*, ModifierValue>> values) {
  ModifierParameterBag bag;
  for (const auto& [key, value] : values) bag.setValue(QString::fromLatin1(key), value);
  return bag;
}

TEST(AudioEQEditorTest, FlatnessDecidesTheResetButton) {
  struct Case {
    ModifierParameterBag bag;
    bool flat;
  };
  // A gain counts as flat below 0.05 in either direction: 0.04 passes, and 0.05 itself does not.
  // The integer 6 is not read as a gain, so that band counts as zero and the curve as flat.
  const Case cases[] = {
      {{}, true},
      {bands({{"band_80", ModifierValue::makeDouble(0.04)}, {"band_1000", ModifierValue::makeDouble(-0.04)}}), true},
      {bands({{"band_4000", ModifierValue::makeDouble(0.05)}}), false},
      {bands({{"band_250", ModifierValue::makeDouble(-0.05)}}), false},
      {bands({{"band_250", ModifierValue::makeInt(6)}}), true}};
  for (const Case& c : cases) {
    EQFixture fixture(c.bag);
    EXPECT_EQ(fixture.view->isFlat(), c.flat);
    EXPECT_EQ(fixture.view->resetButton()->isEnabled(), !c.flat);
  }
}

TEST(AudioEQEditorTest, AnIntegerBandReadsZeroEverywhere) {
  EQFixture fixture(bands({{"band_250", ModifierValue::makeInt(6)}}));
  EXPECT_EQ(fixture.view->currentGains(), QList<double>({0, 0, 0, 0, 0}));
  // Index 1 is the 250 Hz band, the one stored with the wrong type.
  EXPECT_EQ(fixture.view->faders()[1]->shownValue(), 0.0);
  EXPECT_EQ(fixture.view->faders()[1]->accessibilityValue().isEmpty(), false);
}

TEST(AudioEQEditorTest, ResetWritesEveryBandOnceAfterOneBegin) {
  // The start mixes a proper gain, an integer and three missing bands; after the reset all five
  // must hold a double zero.
  EQFixture fixture(bands({{"band_80", ModifierValue::makeDouble(3)}, {"band_1000", ModifierValue::makeInt(2)}}));
  QTest::mouseClick(fixture.view->resetButton(), Qt::LeftButton);
  // A single write carries all five bands, not one write for each.
  EXPECT_EQ(fixture.stored.events, QStringList({"began", "write"}));
  // Formatting a whole double gives no decimals, so 12000.0 leads to the key band_12000.
  for (double frequency : {80.0, 250.0, 1000.0, 4000.0, 12000.0})
    EXPECT_EQ(fixture.stored.modifier.parameters.value(QStringLiteral("band_%1").arg(frequency)),
              ModifierValue::makeDouble(0.0))
        << frequency;
  EXPECT_FALSE(fixture.view->resetButton()->isEnabled());
}

TEST(AudioEQEditorTest, CurvePointsSpanTheInsetAndLabelsNameTheBands) {
  const QList<QPointF> points = EQResponseCurve::points({12, 0, -12, 0, 24}, 12, QSizeF(200, 56));
  // Five bands over a width of 200 get columns of 40, with points at their centres: 20, 60, 100.
  // The height of 56 less an inset of 6 at each edge leaves 22 either side of the middle at 28, so
  // a gain of 12 lands at 28 - 22 = 6.
  EXPECT_EQ(points[0], QPointF(20, 6));
  EXPECT_EQ(points[1], QPointF(60, 28));
  EXPECT_EQ(points[2], QPointF(100, 50));
  EXPECT_EQ(points[4].y(), -16);  // beyond the range: cut off by the panel's clip
  // A range of zero cannot scale the gains, so the points stay on the middle line.
  EXPECT_EQ(EQResponseCurve::points({5, 5}, 0, QSizeF(100, 56))[0].y(), 28);
  EXPECT_TRUE(EQResponseCurve::smoothPath({}).isEmpty());
  EXPECT_EQ(EQResponseCurve::smoothPath({{1, 2}, {5, 6}}).currentPosition(), QPointF(5, 6));

  const std::pair<double, QString> labels[] = {{80, "80"}, {250, "250"}, {1000, "1k"}, {4000, "4k"}, {12000, "12k"}};
  for (const auto& [frequency, label] : labels) EXPECT_EQ(AudioEQModifierView::shortBandLabel(frequency), label);
  EXPECT_EQ(AudioEQModifierView::bandName(80), "80 Hz");
  EXPECT_EQ(AudioEQModifierView::bandName(12000), "12 kHz");
}

TEST(AudioEQEditorTest, DraggingABandReshapesTheCurveLiveAsOneGesture) {
  EQFixture fixture({});
  auto* fader = fixture.view->faders()[2];
  const QRectF rail = fader->railRect();
  const QPoint start = rail.center().toPoint();
  QTest::mousePress(fader, Qt::LeftButton, {}, start);
  // A quarter of the way down the rail lies above its centre, which must give a positive gain
  // while the button is still held.
  QTest::mouseMove(fader, QPoint(start.x(), int(rail.top() + rail.height() * 0.25)));
  const double during = fixture.view->curve()->gains()[2];
  EXPECT_GT(during, 0.0);
  // One pixel below the top stays on the rail and is higher than the first move, so the gain has
  // to grow.
  QTest::mouseMove(fader, QPoint(start.x(), int(rail.top() + 1)));
  QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(start.x(), int(rail.top() + 1)));
  EXPECT_GT(fixture.view->curve()->gains()[2], during);
  // The fader opens the gesture once; the host closes it, so the whole drag is one undo step.
  ASSERT_GE(fixture.stored.events.size(), 3);
  EXPECT_EQ(fixture.stored.events.first(), "began") << fixture.stored.events.join(' ').toStdString();
  EXPECT_EQ(fixture.stored.events.count("began"), 1);
  // The fallback of 99 would show up as a mismatch if the band were missing or not stored as a
  // double.
  EXPECT_EQ(fixture.view->curve()->gains()[2], readDouble(fixture.stored.modifier.parameters, "band_1000", 99));
  EXPECT_TRUE(fixture.view->resetButton()->isEnabled());
}

}  // namespace
}  // namespace vorn::inspector
