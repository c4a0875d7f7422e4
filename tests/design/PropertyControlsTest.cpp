/*
 * Drives the property controls through a shown window and checks what they write, report and draw.
 * A test builds options around a binding that counts its writes, places the control, sends
 * pointer, key or accessibility input, and then compares the bound value, the haptics and the log
 * of editing callbacks. Effects are off by default, so looks settle at once, and a scoped
 * FullEffects turns the animations on where easing itself is tested. Pure arithmetic such as tick
 * counts, number text and the decay preview's generator is tested without a window.
 */
#include "ShownWindowFixture.h"

#include "design/controls/SegmentedControl.h"
#include "design/property/AngleDial.h"
#include "design/property/ClipFadeEnvelope.h"
#include "design/property/CompactVerticalFader.h"
#include "design/property/EnvironmentDecayPreview.h"
#include "design/property/PositionPad.h"
#include "design/property/PropertySlider.h"
#include "design/property/PropertySupport.h"
#include "design/property/ScrubbableValue.h"
#include "design/property/StraighteningDial.h"
#include "design/tokens/Palette.h"
#include "support/AccessibilityBus.h"

#include <QAbstractButton>
#include <QAction>
#include <QAccessible>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The platform entry point QTest itself sends pointer events through.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers modifiers, int timestamp);

namespace vorn::VornFoundation {
namespace {

using namespace Property;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Records the value-editing environment calls and the editing-changed callback in one ordered log.
struct EditLog {
  // One list for both sources, so a test can compare how environment calls and the editing
  // callback interleave.
  QStringList events;
  void install(QWidget* window) {
    // The function type is spelled out so that the lambda is stored as a std::function and not
    // under its own closure type. It captures `this`, so the log must stay at one address while
    // the window can still call it.
    ViewEnvironment::set<std::function<void()>>(window, Environment::valueEditingBegan,
                                                [this] { events << QStringLiteral("began"); });
    ViewEnvironment::set<std::function<void()>>(window, Environment::valueEditingEnded,
                                                [this] { events << QStringLiteral("ended"); });
  }
  std::function<void(bool)> editingChanged() {
    // `true` opens a drag and `false` closes it, logged as "editing" and "done" to keep them apart
    // from the environment's "began" and "ended".
    return [this](bool editing) { events << (editing ? QStringLiteral("editing") : QStringLiteral("done")); };
  }
};

class PropertyControlsTest : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    // Runs after the base set-up and before any control is placed, so that controls placed later
    // find the callbacks on their window.
    m_log.install(&m_window);
  }
  // Override cursors form a stack owned by the application, not by a widget. A test that stops
  // halfway through a hover would leave its cursor to the next test, so the whole stack is emptied
  // here.
  void TearDown() override {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    ShownWindowFixture::TearDown();
  }
  void doubleClick(const QWidget* widget, QPoint point) {
    // Sent to the native window and not to the widget, so Qt's own dispatch picks the receiver.
    // The sequence contains two full presses, which is why controls that drag on a press log two
    // drags before the reset.
    QTest::mouseDClick(m_window.windowHandle(), Qt::LeftButton, {}, inWindow(widget, point));
  }
  // Tells only whether an override cursor is set: two stacked cursors also give 1.
  int cursorDepth() const { return QGuiApplication::overrideCursor() ? 1 : 0; }

  EditLog m_log;
};

// Runs the effects at full intensity for one scope; the fixture settles everything at once otherwise.
struct FullEffects {
  // The profile is shared by the whole process, so the destructor has to put the reduced level
  // back. Without it, later expectations of settled looks would meet running animations.
  FullEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
  ~FullEffects() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
};

// Where an eased look is heading and how long it takes to get there.
void expectEasing(const PropertySupport::EasedState& look, double end, const char* what) {
  SCOPED_TRACE(what);
  // A failed ASSERT leaves this helper only, and the calling test carries on. The trace adds
  // `what` to the message, since many calls share these lines.
  ASSERT_EQ(look.animation()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(look.animation()->duration(), 150);
  EXPECT_DOUBLE_EQ(look.animation()->endValue().toDouble(), end);
  EXPECT_EQ(look.animation()->easingCurve().type(), QEasingCurve::OutCubic);
}

void expectSettled(const PropertySupport::EasedState& look, double level, const char* what) {
  SCOPED_TRACE(what);
  // A stopped animation is not enough on its own, so the level is compared as well: a look that
  // never moved would also be idle.
  EXPECT_NE(look.animation()->state(), QAbstractAnimation::Running);
  EXPECT_DOUBLE_EQ(look.level(), level);
}

PropertySliderOptions sliderOptions(Binding<double> value, double lower, double upper, double step) {
  // Filled by position, so the order must match the struct's declaration. The tests change single
  // fields by name afterwards, which keeps each of them down to the setting it is about.
  return {QStringLiteral("Amount"),
          std::move(value),
          lower,
          upper,
          step,
          std::nullopt,
          std::nullopt,
          std::nullopt,
          std::nullopt,
          PropertySliderTrackStyle::stepped,
          2,
          {},
          true,
          PropertySliderDensity::regular,
          PropertySliderLayout::automatic,
          std::nullopt};
}

QPoint trackPoint(const PropertySliderBase* slider, double trackX) {
  const QRectF track = slider->trackRect();
  // `trackX` counts from the track's left edge, as xForValue() gives it. Rounding to a whole pixel
  // can shift the value a little, so tests on a fine grid compare with a tolerance.
  return QPointF(track.left() + trackX, track.center().y()).toPoint();
}

// ---- arithmetic shared by the controls ----

TEST(PropertySupportTest, TickCountsStayWithinTwoToThirteen) {
  // A span holds span / step + 1 ticks: 1 over 0.25 gives 5. 100 over 1 would give 101 and is
  // capped at 13, while 0.1 over 1 is raised to 2. A step of zero or less gives no ticks.
  const struct {
    double span, step;
    int ticks;
  } cases[] = {{100, 1, 13},
               {1, 0.25, 5},
               {0.1, 1, 2},
               {1, 0, 0},
               {1, -1, 0},
               // A huge span over a tiny step does not overflow an integer conversion.
               {1e300, 1e-300, 13},
               {kInf, 1, 13},
               {kNaN, 1, 2}};
  for (const auto& c : cases) EXPECT_EQ(PropertySupport::tickCount(c.span, c.step), c.ticks) << c.span << " " << c.step;
}

TEST(PropertySupportTest, NumberTextAndGuardedConversions) {
  // A negative number of decimals counts as zero, so 2.6 becomes "3".
  EXPECT_EQ(PropertySupport::numberText(2.6, -1), QStringLiteral("3"));
  // The sign survives rounding to zero. The position pad's spoken value relies on the same form,
  // "-0.00".
  EXPECT_EQ(PropertySupport::numberText(-0.001, 2), QStringLiteral("-0.00"));
  EXPECT_EQ(PropertySupport::roundedIndex(kNaN), 0);
  // The limit is 2 to the power 53, up to which a double holds every integer exactly. Not-a-number
  // becomes index 0, so no input reaches an undefined conversion.
  EXPECT_EQ(PropertySupport::roundedIndex(1e300), std::int64_t(9007199254740992LL));
  // Halves round away from zero: -2.5 gives -3, not -2.
  EXPECT_EQ(PropertySupport::roundedIndex(-2.5), -3);
  // Not-a-number takes the lower bound. The dials' snapping tests further down expect the same.
  EXPECT_EQ(PropertySupport::clampToRange(kNaN, -1, 1), -1);
}

TEST(PropertySupportTest, GradientColourMixesSrgbComponentsBetweenStops) {
  const QGradientStops blackWhite{{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}};
  // The tolerance allows for 8-bit channels: half of 255 is 127.5, and a rounding of half a unit
  // is just under 0.002.
  EXPECT_NEAR(PropertySupport::gradientColorAt(blackWhite, 0.5, Qt::red).redF(), 0.5, 0.002);
  // The stops begin at 0.2 and end at 0.8, so 0.0 and 1.0 lie outside them and must take the
  // nearest stop's colour. Not-a-number takes the first one.
  const QGradientStops inner{{0.2, QColor(255, 0, 0)}, {0.8, QColor(0, 0, 255)}};
  const struct {
    double f;
    QColor expected;
  } cases[] = {{0.0, QColor(255, 0, 0)},
               {0.2, QColor(255, 0, 0)},
               {0.8, QColor(0, 0, 255)},
               {1.0, QColor(0, 0, 255)},
               {kNaN, QColor(255, 0, 0)}};
  for (const auto& c : cases)
    EXPECT_EQ(PropertySupport::gradientColorAt(inner, c.f, Qt::green).rgba(), c.expected.rgba()) << c.f;
  // With no stops at all the fallback colour is returned.
  EXPECT_EQ(PropertySupport::gradientColorAt({}, 0.5, Qt::green), QColor(Qt::green));
}

// ---- property slider ----

TEST_F(PropertyControlsTest, SliderThumbJumpsToThePressAndFollowsTheDragInOneEdit) {
  CountingBinding<double> value(0.0);
  auto options = sliderOptions(value.binding(), 0, 10, 4);
  options.trackStyle = PropertySliderTrackStyle::unipolar;
  auto* slider = place(new PropertySlider(options));
  slider->setFixedWidth(400);
  // The layout has to be applied before trackRect() and xForValue() are read, or the points would
  // belong to the old width.
  m_layout->activate();
  // The travel's end maps to 12 on the step grid, which is clamped to 10.
  press(slider, trackPoint(slider, slider->trackRect().width() - 1));
  EXPECT_DOUBLE_EQ(*value.value, 10);
  move(slider, trackPoint(slider, slider->xForValue(4)));
  release(slider, trackPoint(slider, slider->xForValue(4)));
  EXPECT_DOUBLE_EQ(*value.value, 4);
  // The press, the move and the release make one edit, whatever number of values were written on
  // the way.
  EXPECT_EQ(m_log.events, QStringList({"began", "ended"}));
}

TEST_F(PropertyControlsTest, SliderWithoutContinuousCommitsWritesOnceWhenTheDragEnds) {
  CountingBinding<double> value(0.0);
  auto options = sliderOptions(value.binding(), 0, 100, 1);
  options.commitsContinuously = false;
  auto* slider = place(new PropertySlider(options));
  press(slider, trackPoint(slider, slider->xForValue(20)));
  move(slider, trackPoint(slider, slider->xForValue(50)));
  // While the drag lasts the new value lives in the slider's draft: currentValue() shows about 50
  // and the binding still holds 0.
  EXPECT_EQ(*value.writes, 0);
  EXPECT_NEAR(slider->currentValue(), 50, 1);
  release(slider, trackPoint(slider, slider->xForValue(50)));
  EXPECT_EQ(*value.writes, 1);
  EXPECT_NEAR(*value.value, 50, 1);
  // The draft is dropped with the commit, so the slider reads the binding again.
  EXPECT_FALSE(slider->hasDraft());
}

TEST_F(PropertyControlsTest, SliderDisabledMidDragEndsTheEditAndDropsTheDraft) {
  CountingBinding<double> value(0.0);
  auto options = sliderOptions(value.binding(), 0, 100, 1);
  options.commitsContinuously = false;
  auto* slider = place(new PropertySlider(options));
  press(slider, trackPoint(slider, slider->xForValue(30)));
  // Disabling ends the edit at once, without waiting for a release, and discards the draft of
  // about 30 instead of writing it.
  slider->setEnabled(false);
  EXPECT_EQ(m_log.events, QStringList({"began", "ended"}));
  EXPECT_FALSE(slider->hasDraft());
  // The late release must find no drag: neither a write nor a second "ended" may follow.
  release(slider, trackPoint(slider, slider->xForValue(30)));
  EXPECT_EQ(*value.writes, 0);
  EXPECT_EQ(m_log.events.size(), 2);
}

TEST_F(PropertyControlsTest, SliderResetPlaysTheHapticEvenWhenNothingChanges) {
  CountingBinding<double> value(5.0);
  auto options = sliderOptions(value.binding(), 0, 10, 1);
  options.defaultValue = 5.0;
  auto* slider = place(new PropertySlider(options));
  slider->performAccessibilityAction(QStringLiteral("Reset to default"));
  // The value already equals the default of 5, so nothing is written, but the user still gets the
  // haptic as an answer.
  EXPECT_EQ(*value.writes, 0);
  EXPECT_EQ(m_haptics.size(), 1);
  // A double click drags at the clicked point for each press, then resets.
  doubleClick(slider, trackPoint(slider, slider->xForValue(9)));
  EXPECT_DOUBLE_EQ(*value.value, 5);
  EXPECT_EQ(m_haptics.size(), 2);
  // The two pairs are the drags of the two presses. Neither reset adds an entry, neither the
  // accessibility action nor the one after the double click.
  EXPECT_EQ(m_log.events, QStringList({"began", "ended", "began", "ended"}));
}

TEST_F(PropertyControlsTest, SliderTextsFollowDecimalsFormatAndUnit) {
  auto options = sliderOptions(Binding<double>::stored(2.6), 0, 10, 0);
  options.decimals = -1;
  options.unit = QStringLiteral("dB");
  auto* slider = place(new PropertySlider(options));
  EXPECT_EQ(slider->valueText(), QStringLiteral("3"));
  // The unit is joined on for the spoken value only, while valueText() stays a bare number.
  EXPECT_EQ(slider->accessibilityValue(), QStringLiteral("3 dB"));
  options.format = [](double v) { return QStringLiteral("%1x").arg(v); };
  slider->setOptions(options);
  // A custom format replaces both the decimals and the unit: 2.6 reads "2.6x", with no "dB" after
  // it.
  EXPECT_EQ(slider->accessibilityValue(), QStringLiteral("2.6x"));
  EXPECT_EQ(slider->objectName(), QStringLiteral("vorn-foundation-property-slider-amount"));
}

TEST_F(PropertyControlsTest, CompactSliderFallsBackToTheStackedArrangementWhenTheRowDoesNotFit) {
  auto options = sliderOptions(Binding<double>::stored(0.5), 0, 1, 0);
  options.density = PropertySliderDensity::modifierCompact;
  auto* slider = place(new PropertySlider(options));
  slider->setFixedWidth(400);
  // isStacked() follows the laid-out width, so the layout is applied after each change of width.
  m_layout->activate();
  EXPECT_FALSE(slider->isStacked());
  slider->setFixedWidth(150);
  m_layout->activate();
  EXPECT_TRUE(slider->isStacked());
  // The height depends on the width. A parent layout has to ask for it again on a resize, or the
  // stacked form would be cut off.
  EXPECT_GT(slider->heightForWidth(150), slider->heightForWidth(400));
}

TEST_F(PropertyControlsTest, SliderOutsideChangeClearsTheDraftOnlyBetweenDrags) {
  CountingBinding<double> value(0.0);
  auto options = sliderOptions(value.binding(), 0, 100, 1);
  options.commitsContinuously = false;
  auto* slider = place(new PropertySlider(options));
  press(slider, trackPoint(slider, slider->xForValue(40)));
  *value.value = 70;
  slider->refresh();
  // The drag owns the value while it lasts: 70 arrives from outside, yet the draft near 40 stays
  // and is what the release commits.
  EXPECT_TRUE(slider->hasDraft());
  release(slider, trackPoint(slider, slider->xForValue(40)));
  *value.value = 10;
  slider->refresh();
  // With the drag over, the next outside value, 10, is shown straight away.
  EXPECT_DOUBLE_EQ(slider->currentValue(), 10);
}

// ---- gradient track slider ----

GradientTrackSliderOptions gradientOptions(Binding<double> value) {
  // Positional like the other option builders. The range is -1 to 1 on a grid of 0.01, drawn from
  // black to white, with the detent at 0.
  return {QStringLiteral("Tint"),
          std::move(value),
          -1,
          1,
          QGradientStops{{0.0, QColor(0, 0, 0)}, {1.0, QColor(255, 255, 255)}},
          0.01,
          0.0,
          PropertySliderTrackStyle::centered,
          2,
          {},
          true,
          PropertySliderDensity::regular,
          std::nullopt,
          std::nullopt,
          std::nullopt,
          std::nullopt,
          std::nullopt,
          GradientTrackSliderOptions::HeaderVisibility::labelAndValue,
          0.0};
}

TEST_F(PropertyControlsTest, GradientDetentPullsNearbyValuesWithOneHapticOnArrival) {
  CountingBinding<double> value(0.5);
  auto* slider = place(new GradientTrackSlider(gradientOptions(value.binding())));
  // 0.01 is a valid grid value of its own, yet it lies near enough to the detent to be pulled to
  // 0. 0.3 lies outside the pull and keeps its value to within about one step.
  EXPECT_DOUBLE_EQ(slider->valueAtTrackX(slider->xForValue(0.01)), 0.0);
  EXPECT_NEAR(slider->valueAtTrackX(slider->xForValue(0.3)), 0.3, 0.011);
  press(slider, trackPoint(slider, slider->xForValue(0.5)));
  move(slider, trackPoint(slider, slider->xForValue(0.01)));
  EXPECT_DOUBLE_EQ(*value.value, 0.0);
  EXPECT_EQ(m_haptics.size(), 1);
  move(slider, trackPoint(slider, slider->xForValue(0.0)));
  release(slider, trackPoint(slider, slider->xForValue(0.0)));
  // The haptic marks the arrival. Moving on from 0.01 to 0.0 stays inside the detent, and the
  // release adds nothing either.
  EXPECT_EQ(m_haptics.size(), 1);
}

TEST_F(PropertyControlsTest, GradientValueTextSignsPositiveValuesAndTheSwatchFloatsWhileDragging) {
  const struct {
    // Only values above zero get an explicit plus: zero reads "0.00" and negatives keep their own
    // sign.
    double value;
    const char* text;
  } cases[] = {{0.25, "+0.25"}, {0.0, "0.00"}, {-0.25, "-0.25"}};
  auto binding = Binding<double>::stored(0.0);
  auto* slider = place(new GradientTrackSlider(gradientOptions(binding)));
  for (const auto& c : cases) {
    binding.set(c.value);
    slider->refresh();
    EXPECT_EQ(slider->valueText(), QString::fromUtf8(c.text));
  }
  // The argument is a position along the gradient, not a slider value. Halfway from black to white
  // is 127.5, rounded to 128; the value 0.5 on this range would sit at three quarters.
  EXPECT_EQ(slider->colorAt(0.5).name(), QColor(128, 128, 128).name());
  EXPECT_EQ(slider->swatch(), nullptr);
  press(slider, trackPoint(slider, slider->xForValue(0.5)));
  ASSERT_NE(slider->swatch(), nullptr);
  // Parented to the window, because a child of the slider would be clipped to the slider's own
  // frame.
  EXPECT_EQ(slider->swatch()->parentWidget(), &m_window);
  // The swatch sits above the track, reaching out of the control's frame.
  EXPECT_LT(slider->swatch()->geometry().top(),
            slider->mapTo(&m_window, QPoint(0, 0)).y() + int(slider->trackRect().top()));
  release(slider, trackPoint(slider, slider->xForValue(0.5)));
  // Gone right after the release only because effects are off here. At full intensity it fades out
  // first.
  EXPECT_EQ(slider->swatch(), nullptr);
  auto options = gradientOptions(binding);
  options.formatValue = [](double) { return QStringLiteral("warm"); };
  slider->setOptions(options);
  EXPECT_EQ(slider->valueText(), QStringLiteral("warm"));
}

// ---- scrubbable value ----

TEST_F(PropertyControlsTest, ScrubFollowsTheAnchorNotTheClampedHistory) {
  // One point moves the value by one step of 0.01, counted from the press. 30 points ask for 1.2
  // and show 1.00, and back at 5 points the value is 0.9 + 0.05 = 0.95. Adding each move to the
  // clamped value would give 0.75 there.
  CountingBinding<double> value(0.9);
  auto* scrub = place(new ScrubbableValue(
      {value.binding(), 0, 1, 0.01, std::nullopt, 2, QStringLiteral("Offset"), true, std::nullopt}));
  const QPoint start(10, 13);
  press(scrub, start);
  const struct {
    int dx;
    const char* shown;
  } steps[] = {{30, "1.00"}, {20, "1.00"}, {5, "0.95"}};
  for (const auto& s : steps) {
    move(scrub, start + QPoint(s.dx, 0));
    EXPECT_EQ(scrub->numberText(), QString::fromUtf8(s.shown)) << s.dx;
  }
  release(scrub, start + QPoint(5, 0));
  EXPECT_NEAR(*value.value, 0.95, 1e-9);
  EXPECT_EQ(m_log.events, QStringList({"began", "ended"}));
}

TEST_F(PropertyControlsTest, ScrubPressWithoutMovingChangesNothingAndTheCursorIsReturned) {
  CountingBinding<double> value(0.5);
  auto* scrub = place(new ScrubbableValue(
      {value.binding(), 0, 1, 0.01, QStringLiteral("px"), 2, QStringLiteral("Offset"), false, std::nullopt}));
  // A press alone is not an edit yet; the edit begins with the movement. A plain click therefore
  // logs nothing and writes nothing.
  click(scrub, QPoint(10, 13));
  EXPECT_TRUE(m_log.events.isEmpty());
  EXPECT_EQ(*value.writes, 0);
  // Enter and leave are sent by hand so that the hover cursor is tested without depending on where
  // the real pointer is.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(scrub, &enter);
  EXPECT_EQ(cursorDepth(), 1);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(scrub, &leave);
  EXPECT_EQ(cursorDepth(), 0);
  QCoreApplication::sendEvent(scrub, &enter);
  // No leave event follows here, so disabling has to take the cursor back by itself, or it would
  // stay on for the whole application.
  scrub->setEnabled(false);
  EXPECT_EQ(cursorDepth(), 0);
  EXPECT_EQ(scrub->accessibilityValue(), QStringLiteral("0.50 px"));
}

// ---- position pad ----

PositionPadOptions padOptions(Binding<double> x, Binding<double> y, std::function<void(bool)> changed) {
  // Both axes share the range -1 to 1 and rest at 0.
  return {std::move(x), std::move(y), -1, 1, 0, 0, std::move(changed), true, std::nullopt};
}

TEST_F(PropertyControlsTest, PadMapsPointsToBothAxes) {
  CountingBinding<double> x(0.0);
  CountingBinding<double> y(0.0);
  auto* pad = place(new PositionPad(padOptions(x.binding(), y.binding(), m_log.editingChanged())));
  // On 200 by 100 points x runs left to right and y bottom to top: (150, 25) gives 150 / 200 * 2 -
  // 1 = 0.5 and 1 - 25 / 100 * 2 = 0.5. (-20, 130) lies outside and is held at -1 on both axes.
  pad->setFixedSize(200, 100);
  m_layout->activate();
  const struct {
    QPoint point;
    double x, y;
  } cases[] = {{{150, 25}, 0.5, 0.5}, {{-20, 130}, -1, -1}, {{200, 0}, 1, 1}};
  for (const auto& c : cases) {
    // Each case starts at the centre, so the drag has to carry the value to the point itself, even
    // when that point is outside the pad.
    press(pad, QPoint(100, 50));
    move(pad, c.point);
    release(pad, c.point);
    EXPECT_DOUBLE_EQ(*x.value, c.x);
    EXPECT_DOUBLE_EQ(*y.value, c.y);
  }
  *x.value = 0.5;
  *y.value = -0.25;
  // The bound values were changed directly, which the pad does not notice until it is refreshed.
  pad->refresh();
  EXPECT_EQ(pad->accessibilityValue(), QStringLiteral("X +0.50, Y -0.25"));
  *x.value = -0.004;
  pad->refresh();
  EXPECT_TRUE(pad->accessibilityValue().startsWith(QStringLiteral("X -0.00")));
}

TEST_F(PropertyControlsTest, PadDoubleClickDragsForEachPressThenResetsOnce) {
  CountingBinding<double> x(0.3);
  CountingBinding<double> y(0.3);
  auto* pad = place(new PositionPad(padOptions(x.binding(), y.binding(), m_log.editingChanged())));
  pad->setFixedSize(200, 100);
  m_layout->activate();
  doubleClick(pad, QPoint(150, 25));
  // Two complete drags, one for each press, and then a last "began" from the reset, which does not
  // open a drag and so logs no "editing" or "done".
  EXPECT_EQ(m_log.events, QStringList({"began", "editing", "done", "began", "editing", "done", "began"}));
  EXPECT_DOUBLE_EQ(*x.value, 0);
  EXPECT_DOUBLE_EQ(*y.value, 0);
  EXPECT_EQ(m_haptics.size(), 1);
  pad->setEnabled(false);
  pad->performAccessibilityAction(QStringLiteral("Center position"));
  // The disabled pad ignores the accessibility action, so the count stays at the one haptic of the
  // double click.
  EXPECT_EQ(m_haptics.size(), 1);
}

TEST_F(PropertyControlsTest, PadDisabledMidDragCancelsOnceAndWritesNothing) {
  CountingBinding<double> x(0.0);
  CountingBinding<double> y(0.0);
  auto options = padOptions(x.binding(), y.binding(), m_log.editingChanged());
  options.commitsContinuously = false;
  auto* pad = place(new PositionPad(options));
  press(pad, QPoint(10, 10));
  pad->setEnabled(false);
  release(pad, QPoint(10, 10));
  // "done" comes from the disabling and not from the release that follows, which would otherwise
  // log it twice.
  EXPECT_EQ(m_log.events, QStringList({"began", "editing", "done"}));
  EXPECT_EQ(*x.writes + *y.writes, 0);
}

// ---- angle dial ----

AngleDialOptions dialOptions(Binding<double> value, std::function<void(bool)> changed) {
  // Whole degrees from -180 to 180, resting at 0. The formatter rounds for display only.
  return {std::move(value),
          QStringLiteral("Rotation"),
          -180,
          180,
          1,
          0,
          [](double v) { return QString::asprintf("%.0f°", v); },
          std::move(changed),
          true,
          std::nullopt};
}

TEST_F(PropertyControlsTest, AngleDialSnapsToItsGridAndReachesTheRangeEnd) {
  auto* dial = place(new AngleDial(dialOptions(Binding<double>::stored(0), {})));
  // Shift snaps to multiples of 15: 7 / 15 is below a half and gives 0, 8 / 15 is above it and
  // gives 15, and -175 goes to -180. Without Shift 2.5 rounds up to 3, 500 is held at 180, and
  // not-a-number takes the lower bound.
  const struct {
    double x;
    bool shift;
    double snapped;
  } cases[] = {{7, true, 0},    {8, true, 15},     {-175, true, -180},
               {2.5, false, 3}, {500, false, 180}, {kNaN, false, -180}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dial->snapped(c.x, c.shift), c.snapped) << c.x;
  auto options = dialOptions(Binding<double>::stored(0), {});
  // 100 is not a multiple of 40; the grid point past it is clamped back to the bound.
  options.lower = 0;
  options.upper = 100;
  options.step = 40;
  dial->setOptions(options);
  EXPECT_DOUBLE_EQ(dial->snapped(100, false), 100);
  EXPECT_DOUBLE_EQ(dial->snapped(500, false), 100);
  EXPECT_EQ(dial->objectName(), QStringLiteral("vorn-foundation-angle-dial-rotation"));
}

TEST_F(PropertyControlsTest, AngleDialDragUpRaisesAndDisablingEndsOnceWithoutACursor) {
  CountingBinding<double> value(0.0);
  auto* dial = place(new AngleDial(dialOptions(value.binding(), m_log.editingChanged())));
  const QPoint centre(dial->width() / 2, 32);
  press(dial, centre);
  // Up is a smaller y. Ten points up give 30 degrees, so the dial turns 3 degrees for each point.
  move(dial, centre - QPoint(0, 10));
  EXPECT_DOUBLE_EQ(*value.value, 30);
  EXPECT_EQ(cursorDepth(), 1);
  ASSERT_NE(dial->tooltip(), nullptr);
  // Like the slider's swatch, the tooltip belongs to the window, so it can reach outside the dial.
  EXPECT_EQ(dial->tooltip()->parentWidget(), &m_window);
  // One call has to undo everything the drag set up: the edit, the override cursor and the
  // tooltip. The release after it must change nothing.
  dial->setEnabled(false);
  release(dial, centre - QPoint(0, 10));
  EXPECT_EQ(m_log.events, QStringList({"began", "editing", "done"}));
  EXPECT_EQ(cursorDepth(), 0);
  EXPECT_EQ(dial->tooltip(), nullptr);
}

TEST_F(PropertyControlsTest, AngleDialHoldingShiftDragsOnTheFifteenDegreeGrid) {
  CountingBinding<double> value(0.0);
  auto* dial = place(new AngleDial(dialOptions(value.binding(), {})));
  const QPoint centre(dial->width() / 2, 32);
  // Shift is read from the application's modifier state, which the pointer events carry.
  QTest::mousePress(m_window.windowHandle(), Qt::LeftButton, Qt::ShiftModifier, inWindow(dial, centre));
  // QTest's move drops the modifiers; the platform's own move carries Shift like a real one.
  const QPointF to = inWindow(dial, centre - QPoint(0, 3));
  // The mask keeps the millisecond clock within a positive int, which the event's timestamp
  // parameter needs.
  qt_handleMouseEvent(m_window.windowHandle(), to, m_window.windowHandle()->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, QEvent::MouseMove, Qt::ShiftModifier,
                      int(QDateTime::currentMSecsSinceEpoch() & 0x3fffffff));
  // Checked first, so that a Shift lost on the way shows up here and not as a wrong angle below.
  ASSERT_TRUE(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
  EXPECT_DOUBLE_EQ(dial->displayedValue(), 15);  // 9 degrees up, snapped to 15
  QTest::mouseRelease(m_window.windowHandle(), Qt::LeftButton, Qt::ShiftModifier,
                      inWindow(dial, centre - QPoint(0, 3)));
  EXPECT_DOUBLE_EQ(*value.value, 15);
}

// ---- straightening dial ----

StraighteningDialOptions straightenOptions(Binding<double> value, std::function<void(bool)> changed) {
  // The 6 is the number of points for one degree, and 1.2 is the distance from zero within which
  // the angle snaps to 0.
  return {std::move(value), -45, 45, 1, 0, true, 6, 1.2, {}, std::move(changed), std::nullopt};
}

TEST_F(PropertyControlsTest, StraighteningQuantisesWithTheZeroSnap) {
  auto* dial = place(new StraighteningDial(straightenOptions(Binding<double>::stored(0), {})));
  // The snap comes before the grid and includes its limit: 0.7 would round to 1 and 1.2 to 1, but
  // both give 0, while -1.3 is outside and rounds to -1. 47 is held at 45.
  const struct {
    double x, angle;
  } cases[] = {{-1.2, 0}, {1.2, 0}, {0.7, 0}, {-1.3, -1}, {47, 45}, {12.4, 12}, {kNaN, -45}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dial->quantised(c.x), c.angle) << c.x;
  EXPECT_EQ(dial->accessibilityValue(), QStringLiteral("+0°"));
  EXPECT_EQ(dial->objectName(), QStringLiteral("vorn-foundation-straightening-dial"));
}

TEST_F(PropertyControlsTest, StraighteningDragOfSixPointsRightLowersByOneDegree) {
  // Both commit modes must end with the same value, log and single write; they differ only in when
  // that write happens.
  for (const bool continuous : {true, false}) {
    m_log.events.clear();
    CountingBinding<double> value(10.0);
    auto options = straightenOptions(value.binding(), m_log.editingChanged());
    options.commitsContinuously = continuous;
    auto* dial = place(new StraighteningDial(options));
    dial->setFixedWidth(240);
    m_layout->activate();
    press(dial, QPoint(100, 17));
    move(dial, QPoint(106, 17));
    // Dragging right lowers the angle: 10 - 6 / 6 = 9.
    EXPECT_DOUBLE_EQ(dial->displayedAngle(), 9);
    EXPECT_EQ(*value.writes, continuous ? 1 : 0);
    ASSERT_NE(dial->valueLabel(), nullptr);
    EXPECT_EQ(dial->valueLabel()->parentWidget(), &m_window);
    release(dial, QPoint(106, 17));
    EXPECT_DOUBLE_EQ(*value.value, 9);
    // In the continuous mode the write came with the move, and the release must not repeat the
    // same value.
    EXPECT_EQ(*value.writes, 1);
    EXPECT_EQ(m_log.events, QStringList({"began", "editing", "done"}));
    // Deleted inside the loop so that the next dial has the window's layout to itself.
    delete dial;
  }
}

TEST_F(PropertyControlsTest, StraighteningZeroDetentPlaysOncePerArrival) {
  CountingBinding<double> value(5.0);
  auto* dial = place(new StraighteningDial(straightenOptions(value.binding(), {})));
  dial->setFixedWidth(240);
  m_layout->activate();
  press(dial, QPoint(100, 17));
  move(dial, QPoint(124, 17));  // 5 - 4 = 1 → 0
  move(dial, QPoint(128, 17));  // still 0
  // The second move asks for 5 - 28 / 6, about 0.3, which is still the same 0. Only the first
  // arrival is felt.
  EXPECT_EQ(m_haptics.size(), 1);
  move(dial, QPoint(100, 17));  // back to 5
  move(dial, QPoint(127, 17));  // 0 again
  // Leaving to 5 arms the detent again, so 5 - 27 / 6 = 0.5, snapped to 0, counts as a new
  // arrival.
  EXPECT_EQ(m_haptics.size(), 2);
  release(dial, QPoint(127, 17));
  EXPECT_EQ(m_haptics.size(), 2);
}

TEST_F(PropertyControlsTest, StraighteningDrawsOnlyTheVisibleTicksOfAnyRange) {
  const struct {
    double lower, upper, angle;
    bool drawsTicks;
  } cases[] = {{-45, 45, 0, true}, {-100000, 100000, 50000, true}, {-kInf, kInf, 0, true}, {kNaN, kNaN, 0, false}};
  for (const auto& c : cases) {
    auto options = straightenOptions(Binding<double>::stored(c.angle), {});
    options.lower = c.lower;
    options.upper = c.upper;
    auto* dial = place(new StraighteningDial(options));
    dial->setFixedWidth(240);
    m_layout->activate();
    dial->repaint();
    // 240 points at 6 points a degree show 40 ticks, with 3 more allowed at the edges. Looping
    // over a whole range of 200000 degrees would fail here.
    EXPECT_LE(dial->paintedTickCount(), 240 / 6 + 3) << c.lower;
    EXPECT_EQ(dial->paintedTickCount() > 0, c.drawsTicks) << c.lower;
    delete dial;
  }
}

// ---- compact vertical fader ----

CompactVerticalFaderOptions faderOptions(Binding<double> value, double lower, double upper, double step) {
  // Positional again. The formatter always prints a sign, and the fill style colours the level by
  // where it lies.
  return {std::move(value),
          QStringLiteral("Low"),
          lower,
          upper,
          step,
          0.0,
          std::nullopt,
          [](double v) { return QString::asprintf("%+.1f", v); },
          std::nullopt,
          36,
          88,
          CompactVerticalFaderOptions::FillStyle::bySign,
          true};
}

TEST_F(PropertyControlsTest, FaderFillColourFollowsTheSign) {
  auto binding = Binding<double>::stored(0);
  auto* fader = place(new CompactVerticalFader(faderOptions(binding, -12, 6, 0.1)));
  // Above zero, down to the bottom, and the bottom itself are three separate looks: -11.9 still
  // has the middle colour, and only the lower bound of -12 changes it.
  const struct {
    double value;
    QColor colour;
  } cases[] = {{3, Palette::danger()}, {0, Palette::warning()}, {-11.9, Palette::warning()}, {-12, Palette::info()}};
  for (const auto& c : cases) {
    binding.set(c.value);
    fader->refresh();
    EXPECT_EQ(fader->fillColor(), c.colour) << c.value;
  }
  EXPECT_EQ(fader->objectName(), QStringLiteral("vorn-compact-vertical-fader-low"));
}

TEST_F(PropertyControlsTest, FaderTicksOncePerGridStepAndNotOnCommit) {
  CountingBinding<double> value(0.0);
  auto* fader = place(new CompactVerticalFader(faderOptions(value.binding(), -12, 6, 1)));
  const QRectF rail = fader->railRect();
  // The inverse of the fader's mapping over its range of 18: the upper bound 6 lies at the rail's
  // top, -12 at its bottom, and 3 at one sixth of the height from the top.
  auto railPoint = [&](double v) {
    return QPointF(rail.center().x(), rail.top() + rail.height() * (1 - (v + 12) / 18)).toPoint();
  };
  press(fader, railPoint(0));
  move(fader, railPoint(0) + QPoint(0, 1));  // starts the drag, lands on the current value
  EXPECT_TRUE(m_haptics.isEmpty());
  move(fader, railPoint(3));
  move(fader, railPoint(6));
  // The haptic belongs to a change of grid step between two moves, not to each step passed: going
  // from 0 to 3 skips two steps and still ticks once.
  EXPECT_EQ(m_haptics.size(), 2);
  // Released above the rail, the position is held at the top value 6. It is already the current
  // value, so the commit is silent.
  release(fader, QPoint(railPoint(6).x(), int(rail.top()) - 5));
  EXPECT_DOUBLE_EQ(*value.value, 6);
  EXPECT_EQ(m_haptics.size(), 2);
  EXPECT_EQ(m_log.events, QStringList({"began"}));
}

TEST_F(PropertyControlsTest, FaderWithATinyStepTicksForEveryChangeWithoutOverflow) {
  const struct {
    double lower, upper;
    int haptics;
  } cases[] = {
      // A step below 1e-6 counts on a 1e-6 grid: every change ticks.
      {0, 1, 2},
      // Grid indices beyond any integer saturate instead of overflowing: the value stays finite and in range.
      {-1e300, 1e300, 0},
  };
  for (const auto& c : cases) {
    m_haptics.clear();
    // The middle of the range, which matches the press at the rail's centre. Halving each bound
    // first keeps the sum small.
    CountingBinding<double> value(c.lower / 2 + c.upper / 2);
    auto* fader = place(new CompactVerticalFader(faderOptions(value.binding(), c.lower, c.upper, 1e-9)));
    const QPoint centre = fader->railRect().center().toPoint();
    press(fader, centre);
    move(fader, centre + QPoint(0, -10));
    move(fader, centre + QPoint(0, -20));
    release(fader, centre + QPoint(0, -20));
    EXPECT_EQ(m_haptics.size(), c.haptics) << c.upper;
    // Checked in both cases, as a step of 1e-9 over a range of 2e300 would break any plain
    // conversion to an index.
    EXPECT_TRUE(std::isfinite(*value.value));
    EXPECT_LE(*value.value, c.upper);
    delete fader;
  }
}

TEST_F(PropertyControlsTest, FaderResetPrefersDefaultThenNeutralThenMiddle) {
  const struct {
    // The middle of -12 to 18 is 3, which differs from both 1 and 2, so each outcome can come from
    // one source only. The start at -5 makes every reset a real change.
    std::optional<double> defaultValue, neutralValue;
    double expected;
  } cases[] = {{2.0, 1.0, 2.0}, {std::nullopt, 1.0, 1.0}, {std::nullopt, std::nullopt, 3.0}};
  for (const auto& c : cases) {
    m_haptics.clear();
    CountingBinding<double> value(-5.0);
    auto options = faderOptions(value.binding(), -12, 18, 0.1);
    options.defaultValue = c.defaultValue;
    options.neutralValue = c.neutralValue;
    auto* fader = place(new CompactVerticalFader(options));
    doubleClick(fader, QPoint(fader->width() / 2, 4));
    EXPECT_NEAR(*value.value, c.expected, 1e-9);
    // The whole list is compared: exactly one alignment haptic, with no tick from the two presses
    // of the double click.
    EXPECT_EQ(m_haptics, QList<HapticFeedback::Pattern>({HapticFeedback::Pattern::alignment}));
    delete fader;
  }
}

// A slider or fader a click has focused moves with the arrows, Page Up and Page Down, Home and End, ahead of a
// window shortcut on the same key; a slider without a grid moves by a hundredth of its range.
TEST_F(PropertyControlsTest, SlidersAndFadersMoveWithTheKeysOnceClicked) {
  // Bound to the same key as one of the steps below. Qt normally gives such a key to the shortcut
  // first, so the focused control has to claim it.
  QAction stepBack(QStringLiteral("Step Back"));
  stepBack.setShortcut(QKeySequence(Qt::Key_Left));
  int shortcutFired = 0;
  QObject::connect(&stepBack, &QAction::triggered, [&] { ++shortcutFired; });
  m_window.addAction(&stepBack);
  // The keys build on each other, so the order matters: 50, 51, 52, 51, 50, then a page of 10 up
  // and down, then the two ends.
  const struct {
    Qt::Key key;
    double expected;
  } keys[] = {{Qt::Key_Right, 51}, {Qt::Key_Up, 52},     {Qt::Key_Left, 51}, {Qt::Key_Down, 50},
              {Qt::Key_PageUp, 60}, {Qt::Key_PageDown, 50}, {Qt::Key_End, 100}, {Qt::Key_Home, 0}};
  // A step of 0 means no grid. A hundredth of the range 0 to 100 is 1, so the same expected values
  // hold for both passes.
  for (const double step : {1.0, 0.0}) {
    SCOPED_TRACE(step);
    CountingBinding<double> value(0.0);
    auto* slider = place(new PropertySlider(sliderOptions(value.binding(), 0, 100, step)));
    slider->setFixedWidth(400);
    m_layout->activate();
    // The focus belongs to the active window.
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    click(slider, trackPoint(slider, slider->xForValue(50)));
    ASSERT_TRUE(slider->hasFocus());
    // The click lands on a whole pixel and need not give exactly 50. The value is then set to 50
    // so that the key steps can be compared exactly.
    ASSERT_NEAR(*value.value, 50, 0.5);
    *value.value = 50;
    slider->refresh();
    for (const auto& k : keys) {
      QTest::keyClick(slider, k.key);
      EXPECT_NEAR(*value.value, k.expected, 1e-9) << QKeySequence(k.key).toString().toStdString();
    }
    delete slider;
  }
  CountingBinding<double> level(0.0);
  auto* fader = place(new CompactVerticalFader(faderOptions(level.binding(), -12, 6, 0.5)));
  click(fader, fader->railRect().center().toPoint());
  ASSERT_TRUE(fader->hasFocus());
  *level.value = 0;
  fader->refresh();
  // Here one key moves 0.5 and a page moves 2. Left and Right act like Down and Up, although the
  // fader is vertical.
  const struct {
    Qt::Key key;
    double expected;
  } faderKeys[] = {{Qt::Key_Up, 0.5},        {Qt::Key_Down, 0},     {Qt::Key_Left, -0.5}, {Qt::Key_Right, 0},
                   {Qt::Key_PageUp, 2},      {Qt::Key_PageDown, 0}, {Qt::Key_End, 6},     {Qt::Key_Home, -12}};
  for (const auto& k : faderKeys) {
    QTest::keyClick(fader, k.key);
    EXPECT_NEAR(*level.value, k.expected, 1e-9) << QKeySequence(k.key).toString().toStdString();
  }
  EXPECT_EQ(shortcutFired, 0) << "the focused control's keys never reach the window's shortcut";
}

// The value reaches assistive technology as a number too: its range and a keyboard step, and a new number set
// through it lands on the grid.
TEST_F(PropertyControlsTest, SlidersAndFadersCarryTheValueInterface) {
  CountingBinding<double> value(2.0);
  auto* slider = place(new PropertySlider(sliderOptions(value.binding(), 0, 10, 0.5)));
  CountingBinding<double> level(-3.0);
  auto* fader = place(new CompactVerticalFader(faderOptions(level.binding(), -12, 6, 1)));
  const struct {
    QWidget* control;
    // `set` is what assistive technology asks for and `landed` is what remains: 7.3 on a grid of
    // 0.5 goes to 7.5, and 40 is held at the upper bound 6.
    double current, minimum, maximum, step, set, landed;
    CountingBinding<double>* bound;
  } cases[] = {{slider, 2, 0, 10, 0.5, 7.3, 7.5, &value}, {fader, -3, -12, 6, 1, 40, 6, &level}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(c.control);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    QAccessibleValueInterface* number = element->valueInterface();
    ASSERT_TRUE(number);
    EXPECT_DOUBLE_EQ(number->currentValue().toDouble(), c.current);
    EXPECT_DOUBLE_EQ(number->minimumValue().toDouble(), c.minimum);
    EXPECT_DOUBLE_EQ(number->maximumValue().toDouble(), c.maximum);
    EXPECT_DOUBLE_EQ(number->minimumStepSize().toDouble(), c.step);
    number->setCurrentValue(c.set);
    // The bound value is read as well as the interface, to show that the number went through the
    // binding and was not merely stored in the element.
    EXPECT_DOUBLE_EQ(*c.bound->value, c.landed);
    EXPECT_DOUBLE_EQ(number->currentValue().toDouble(), c.landed);
  }
}

// On the accessibility bus a slider and a fader carry the value interface: a screen reader reads the number and its
// range and sets a new one.
TEST_F(PropertyControlsTest, SlidersAndFadersCarryTheirNumberOnTheBus) {
  // Outside a bus session the test hands itself over to a run inside one and returns that result.
  // Everything below therefore runs only where a bus is present.
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  CountingBinding<double> value(2.0);
  auto* slider = place(new PropertySlider(sliderOptions(value.binding(), 0, 10, 0.5)));
  CountingBinding<double> level(-3.0);
  place(new CompactVerticalFader(faderOptions(level.binding(), -12, 6, 1)));
  slider->setFixedWidth(300);
  test::AtSpiReader bus;
  const std::optional<test::AtSpiNode> app = bus.application();
  // Fatal, because the lookups below dereference `app`. The reader's own error text goes into the
  // message.
  ASSERT_TRUE(app) << bus.error().toStdString();
  const struct {
    const char* name;
    double current, minimum, maximum, set, landed;
    CountingBinding<double>* bound;
  } cases[] = {{"Amount", 2, 0, 10, 7.3, 7.5, &value}, {"Low", -3, -12, 6, 2, 2, &level}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Found by role and name, as a screen reader would, so a change to either label breaks the
    // lookup as well as the reading.
    const std::optional<test::AtSpiNode> control = bus.find(*app, QStringLiteral("slider"), QString::fromUtf8(c.name));
    ASSERT_TRUE(control) << bus.dump(*app).toStdString();
    EXPECT_TRUE(bus.interfaces(*control).contains(QStringLiteral("org.a11y.atspi.Value")));
    EXPECT_EQ(bus.currentValue(*control), c.current);
    EXPECT_EQ(bus.minimumValue(*control), c.minimum);
    EXPECT_EQ(bus.maximumValue(*control), c.maximum);
    ASSERT_TRUE(bus.setCurrentValue(*control, c.set));
    // Read in this process after the call over the bus, which ties the remote number to the local
    // binding.
    EXPECT_DOUBLE_EQ(*c.bound->value, c.landed);
    EXPECT_EQ(bus.currentValue(*control), c.landed);
  }
}

// ---- clip fade envelope ----

ClipFadeEnvelopeOptions envelopeOptions(Binding<double> in, Binding<double> out, double duration,
                                        std::function<void(bool)> changed) {
  // The curve starts as linear and its selector is shown. Tests that follow the curve or hide the
  // selector build the options themselves.
  return {std::move(in), std::move(out), Binding<FadeCurve>::stored(FadeCurve::linear),
          duration,      true,           std::move(changed),
          true,          std::nullopt};
}

TEST_F(PropertyControlsTest, FadeEnvelopeLimitsEachFadeByTheOther) {
  CountingBinding<double> in(0.0);
  CountingBinding<double> out(1.0);
  auto* envelope = place(new ClipFadeEnvelope(envelopeOptions(in.binding(), out.binding(), 5, m_log.editingChanged())));
  envelope->setFixedWidth(320);
  m_layout->activate();
  const QRectF column = envelope->handleColumn(ClipFadeEnvelope::Handle::fadeIn);
  const QPoint grab = column.center().toPoint();
  press(envelope, grab);
  // The pointer goes to the far right, which alone would ask for the full 5 s. The other fade
  // already takes 1 s, so 4 s remain.
  move(envelope, QPoint(envelope->width() - 2, grab.y()));
  release(envelope, QPoint(envelope->width() - 2, grab.y()));
  EXPECT_NEAR(*in.value, 4.0, 1e-9);
  EXPECT_EQ(m_log.events, QStringList({"began", "editing", "done"}));
  // A length that is zero, negative or not finite falls back to 0.1 s, so later divisions by the
  // duration have a usable number.
  const struct { double duration, expected; } durations[] = {{0, 0.1}, {-3, 0.1}, {kNaN, 0.1}, {kInf, 0.1}, {5, 5}};
  for (const auto& d : durations) {
    envelope->setOptions(envelopeOptions(in.binding(), out.binding(), d.duration, {}));
    EXPECT_DOUBLE_EQ(envelope->effectiveDuration(), d.expected) << d.duration;
  }
}

TEST_F(PropertyControlsTest, FadeEnvelopeHandlesAreAdjustableElementsOfTheirOwn) {
  CountingBinding<double> in(1.0);
  CountingBinding<double> out(3.8);
  auto* envelope = place(new ClipFadeEnvelope(envelopeOptions(in.binding(), out.binding(), 5, m_log.editingChanged())));
  envelope->setFixedWidth(320);
  m_layout->activate();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(envelope);
  ASSERT_NE(accessible, nullptr);
  // The curve selector comes first, followed by the fade-in and fade-out handles, which is why the
  // loop below reads child i + 1.
  ASSERT_EQ(accessible->childCount(), 3);
  EXPECT_EQ(accessible->child(0)->object(), envelope->curveSelector());
  const struct {
    ClipFadeEnvelope::Handle handle;
    const char* name;
    const char* value;
  } handles[] = {{ClipFadeEnvelope::Handle::fadeIn, "Fade In", "1.0 s"},
                 {ClipFadeEnvelope::Handle::fadeOut, "Fade Out", "3.8 s"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(handles[i].name);
    QAccessibleInterface* child = accessible->child(i + 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->object(), envelope->handleElement(handles[i].handle));
    EXPECT_EQ(child->role(), QAccessible::Slider);
    EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(handles[i].name));
    EXPECT_EQ(child->text(QAccessible::Value), QString::fromUtf8(handles[i].value));
    EXPECT_EQ(child->text(QAccessible::Description), QStringLiteral("Drag horizontally to adjust duration"));
    ASSERT_NE(child->actionInterface(), nullptr);
    EXPECT_EQ(child->actionInterface()->actionNames(), QStringList({QAccessibleActionInterface::increaseAction(),
                                                                    QAccessibleActionInterface::decreaseAction()}));
    // The element lies over its handle's column, where a pointer would grab it.
    EXPECT_EQ(child->rect().center(),
              envelope->mapToGlobal(envelope->handleColumn(handles[i].handle).toAlignedRect().center()));
  }
  // Steps of 0.1 s (a twentieth of the clip, at most 0.1 s), each fade limited by what the other leaves of the 5 s
  // clip; no drag callbacks run.
  QAccessibleActionInterface* fadeOut = accessible->child(2)->actionInterface();
  QAccessibleActionInterface* fadeIn = accessible->child(1)->actionInterface();
  // The fade in of 1.0 s leaves 4.0 s: 3.8 goes to 3.9, then to 4.0, and the third step is held
  // there.
  fadeOut->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_NEAR(*out.value, 3.9, 1e-9);
  fadeOut->doAction(QAccessibleActionInterface::increaseAction());
  fadeOut->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_NEAR(*out.value, 4.0, 1e-9);
  EXPECT_EQ(accessible->child(2)->text(QAccessible::Value), QStringLiteral("4.0 s"));
  fadeIn->doAction(QAccessibleActionInterface::decreaseAction());
  fadeIn->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_NEAR(*in.value, 0.8, 1e-9);
  EXPECT_EQ(accessible->child(1)->text(QAccessible::Value), QStringLiteral("0.8 s"));
  // Accessibility steps write straight to the bindings and open no edit, unlike a drag of the same
  // handle.
  EXPECT_TRUE(m_log.events.isEmpty());
  envelope->setEnabled(false);
  fadeIn->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_NEAR(*in.value, 0.8, 1e-9) << "a disabled envelope is not adjusted";
  envelope->setEnabled(true);
  envelope->setOptions(
      {in.binding(), out.binding(), Binding<FadeCurve>::stored(FadeCurve::linear), 5, false, {}, true, std::nullopt});
  EXPECT_EQ(accessible->childCount(), 2) << "without the selector only the handles remain";
}

TEST_F(PropertyControlsTest, FadeEnvelopeEasesItsHandlesAndMovesItsRampsToANewCurve) {
  CountingBinding<double> in(1.0);
  CountingBinding<double> out(1.0);
  auto curve = Binding<FadeCurve>::stored(FadeCurve::linear);
  auto* envelope = place(new ClipFadeEnvelope({in.binding(), out.binding(), curve, 5, true, {}, true, std::nullopt}));
  envelope->setFixedWidth(320);
  m_layout->activate();
  const auto fadeIn = ClipFadeEnvelope::Handle::fadeIn;
  const QPoint grab = envelope->handleColumn(fadeIn).center().toPoint();
  // 80 points to the right is clear of the fade-in column and, with both fades at 1 s, still short
  // of the fade-out one. Moving there ends the hover without starting another.
  const QPoint away(grab.x() + 80, grab.y());
  press(envelope, grab);
  expectSettled(envelope->activeLook(fadeIn), 1.0, "dragged, effects off");
  release(envelope, grab);
  expectSettled(envelope->activeLook(fadeIn), 0.0, "released, effects off");
  curve.set(FadeCurve::easeIn);
  envelope->refresh();
  EXPECT_NE(envelope->curveAnimation()->state(), QAbstractAnimation::Running) << "effects off draw the curve at once";
  // The pointer must be off the handle before effects come on, or the move back would start no
  // hover animation.
  move(envelope, away);
  {
    FullEffects full;
    move(envelope, grab);
    expectEasing(envelope->hoverLook(fadeIn), 1.0, "hovered");
    press(envelope, grab);
    expectEasing(envelope->activeLook(fadeIn), 1.0, "dragged");
    release(envelope, grab);
    expectEasing(envelope->activeLook(fadeIn), 0.0, "released");
    move(envelope, away);
    expectEasing(envelope->hoverLook(fadeIn), 0.0, "left");
    EXPECT_FALSE(envelope->hoverLook(ClipFadeEnvelope::Handle::fadeOut).target());
    // The selector writes the curve; the ramps move to it over the state duration.
    envelope->curveSelector()->segmentButtons()[int(FadeCurve::easeOut)]->click();
    EXPECT_EQ(curve.get(), FadeCurve::easeOut);
    ASSERT_EQ(envelope->curveAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(envelope->curveAnimation()->duration(), 150);
    // The end value is a progress from the old curve to the new one, so 1.0 means the new curve is
    // fully drawn.
    EXPECT_DOUBLE_EQ(envelope->curveAnimation()->endValue().toDouble(), 1.0);
  }
}

TEST_F(PropertyControlsTest, FadeEnvelopeClickWithoutMovingMovesTheFadeToThePointer) {
  CountingBinding<double> in(1.0);
  CountingBinding<double> out(0.0);
  auto* envelope = place(new ClipFadeEnvelope(envelopeOptions(in.binding(), out.binding(), 5, m_log.editingChanged())));
  envelope->setFixedWidth(320);
  m_layout->activate();
  const QRectF column = envelope->handleColumn(ClipFadeEnvelope::Handle::fadeIn);
  // Ten points beside the handle's centre but still within its column, so that the click must move
  // the fade and not merely leave it in place.
  const QPoint point(int(column.center().x()) + 10, int(column.center().y()));
  click(envelope, point);
  // The usable width is 320 less 10 on either side, so 300 points stand for 5 s. A pointer at x =
  // 80 would give 70 / 300 * 5, about 1.17 s.
  EXPECT_NEAR(*in.value, (point.x() - 10.0) / 300.0 * 5, 1e-9);
  EXPECT_EQ(m_log.events, QStringList({"began", "editing", "done"}));
}

TEST_F(PropertyControlsTest, FadeEnvelopeOverlappingColumnsGiveThePointerToTheFadeOutHandle) {
  auto* envelope =
      place(new ClipFadeEnvelope(envelopeOptions(Binding<double>::stored(2.4), Binding<double>::stored(2.4), 5, {})));
  envelope->setFixedWidth(320);
  m_layout->activate();
  const QRectF in = envelope->handleColumn(ClipFadeEnvelope::Handle::fadeIn);
  const QRectF out = envelope->handleColumn(ClipFadeEnvelope::Handle::fadeOut);
  // The fades leave 0.2 s between them, 12 points on this width, so the two grab columns overlap.
  // The test means nothing without that, hence the fatal check.
  ASSERT_TRUE(in.intersects(out));
  EXPECT_EQ(envelope->handleAt(in.intersected(out).center()), ClipFadeEnvelope::Handle::fadeOut);
  // One point inside the left edge only the fade-in column is present, so that handle can still be
  // reached.
  EXPECT_EQ(envelope->handleAt(QPointF(in.left() + 1, in.center().y())), ClipFadeEnvelope::Handle::fadeIn);
}

TEST_F(PropertyControlsTest, FadeEnvelopeAtNoWidthKeepsItsGeometryFinite) {
  ClipFadeEnvelope envelope(envelopeOptions(Binding<double>::stored(1), Binding<double>::stored(1), 5, {}));
  // With no width the usable width would be negative, so the column and the painting are checked
  // for a control that a layout has squeezed to nothing.
  envelope.resize(0, envelope.sizeHint().height());
  const QRectF column = envelope.handleColumn(ClipFadeEnvelope::Handle::fadeOut);
  EXPECT_TRUE(std::isfinite(column.left()));
  QImage image(10, 200, QImage::Format_ARGB32_Premultiplied);
  envelope.render(&image);
}

// Below the control: a clear window, or a wash that is opaque or half transparent, so that stored pixels meet
// every kind of pixel they may be composited over.
QImage envelopeBackdrop(QSize size, double ratio, int kind) {
  // The image has size * ratio device pixels and is then told its ratio, so that the painting
  // below can go on in the control's own units.
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  if (kind == 0) return image;
  QPainter painter(&image);
  QLinearGradient wash(0, 0, size.width(), size.height());
  wash.setColorAt(0, QColor(30, 120, 200, kind == 1 ? 255 : 110));
  wash.setColorAt(1, QColor(220, 90, 40, kind == 1 ? 255 : 60));
  painter.fillRect(QRectF(QPointF(0, 0), size), wash);
  return image;
}

// The picture is stored on its second paint of the same look and composited after: every paint gives exactly the
// pixels of the first, drawn in place, whatever lies below, with labels in the rounded corners or away from them,
// hovered, dragged or disabled.
TEST_F(PropertyControlsTest, FadeEnvelopeStoredPictureGivesThePixelsDrawnInPlace) {
  using Handle = ClipFadeEnvelope::Handle;
  // Sent straight to the control: it stays out of the window, which would paint it between the renders.
  const auto send = [](ClipFadeEnvelope* envelope, QEvent::Type type, Handle handle) {
    // The point is taken from the current geometry, so a case whose options have changed still
    // hits its handle.
    const QPointF point = envelope->handleColumn(handle).center();
    QMouseEvent event(type, point, envelope->mapToGlobal(point),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(envelope, &event);
  };
  const struct {
    const char* name;
    double in, out;
    // Brings the control into the state under test. It is empty where the plain look is meant, so
    // it is checked before each call.
    std::function<void(ClipFadeEnvelope*)> setUp;
  } cases[] = {
      {"fades inside", 1, 2, {}},
      {"no fades: labels in the corners", 0, 0, {}},
      {"whole clip faded out", 0, 5, {}},
      {"hovered", 1, 2, [&](ClipFadeEnvelope* e) { send(e, QEvent::MouseMove, Handle::fadeOut); }},
      {"dragged", 0, 2, [&](ClipFadeEnvelope* e) { send(e, QEvent::MouseButtonPress, Handle::fadeIn); }},
      {"disabled", 1, 2, [](ClipFadeEnvelope* e) { e->setEnabled(false); }},
  };
  for (const auto& c : cases) {
    ClipFadeEnvelope envelope(envelopeOptions(Binding<double>::stored(c.in), Binding<double>::stored(c.out), 5, {}));
    envelope.resize(320, envelope.sizeHint().height());
    if (c.setUp) c.setUp(&envelope);
    for (double ratio : {1.0, 2.0}) {
      for (int backdrop : {0, 1, 2}) {
        SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(ratio) + " over backdrop " +
                     std::to_string(backdrop));
        // Larger than the control and rendered at an offset, so that backdrop also surrounds it
        // and pixels painted outside its frame would show in the comparison.
        const QSize size = envelope.size() + QSize(6, 10);
        const auto rendered = [&] {
          QImage image = envelopeBackdrop(size, ratio, backdrop);
          envelope.render(&image, QPoint(3, 5));
          return image;
        };
        // This is the reference. It has to be the first paint of the look, which the check below
        // confirms: nothing is stored yet.
        const QImage inPlace = rendered();
        EXPECT_FALSE(envelope.hasStoredPicture());
        // The first pass makes the stored picture and the second one uses it. Both must match the
        // reference exactly, with no tolerance.
        for (int pass = 1; pass < 3; ++pass) EXPECT_TRUE(rendered() == inPlace) << "pass " << pass;
        EXPECT_TRUE(envelope.hasStoredPicture());
        // Another look is drawn in place, and stored only when it repeats.
        envelope.setOptions(
            envelopeOptions(Binding<double>::stored(c.in + 0.5), Binding<double>::stored(c.out), 5, {}));
        if (c.setUp) c.setUp(&envelope);
        rendered();
        EXPECT_FALSE(envelope.hasStoredPicture());
        // Returning to the first look, after a single paint of the other, leaves nothing stored,
        // so the next ratio or backdrop again begins with a paint in place.
        envelope.setOptions(envelopeOptions(Binding<double>::stored(c.in), Binding<double>::stored(c.out), 5, {}));
        if (c.setUp) c.setUp(&envelope);
      }
    }
  }
}

// ---- environment decay preview ----

QImage previewImage(const EnvironmentDecayPreviewOptions& options, QSize size) {
  Property::EnvironmentDecayPreview preview(options);
  preview.resize(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A fresh image holds undefined pixels, and the panel may not cover its corners, so equal
  // pictures could differ without this fill.
  image.fill(Qt::transparent);
  preview.render(&image);
  return image;
}

TEST(EnvironmentDecayPreviewTest, EqualSettingsDrawTheSamePictureAndSeedsTellThemApart) {
  const EnvironmentDecayPreviewOptions base{3.5, 0.3, 30, 20, QStringLiteral("Reverb decay preview")};
  // Two separate previews are painted, so the picture may depend on the settings only and not on
  // time or on a shared random state.
  EXPECT_EQ(previewImage(base, {240, 54}), previewImage(base, {240, 54}));
  EnvironmentDecayPreviewOptions other = base;
  other.diffusion = 31;
  EXPECT_NE(EnvironmentDecayPreview::tailPath(base, 240, 54), EnvironmentDecayPreview::tailPath(other, 240, 54));
  EnvironmentDecayPreviewOptions outOfRange = base;
  outOfRange.diffusion = 400;
  EnvironmentDecayPreviewOptions clamped = base;
  // 400 and 100 must give the same path, which shows that the limit is applied before the seed and
  // the shape are worked out.
  clamped.diffusion = 100;
  EXPECT_EQ(EnvironmentDecayPreview::tailPath(outOfRange, 240, 54),
            EnvironmentDecayPreview::tailPath(clamped, 240, 54));
  // Not-a-number reads as the lower bound instead of reaching an undefined integer conversion.
  EnvironmentDecayPreviewOptions broken = base;
  broken.decay = kNaN;
  EnvironmentDecayPreviewOptions lowest = base;
  // 0.05 is the lowest decay, and a decay that is not a number has to produce the very same seed.
  lowest.decay = 0.05;
  EXPECT_EQ(EnvironmentDecayPreview::seed(broken), EnvironmentDecayPreview::seed(lowest));
}

TEST(EnvironmentDecayPreviewTest, TinyPreviewShowsOnlyThePanel) {
  const EnvironmentDecayPreviewOptions base{3.5, 0.3, 30, 20, QStringLiteral("Reverb decay preview")};
  // One size is too low and the other too narrow. Either is enough to leave out the tail, and the
  // centre pixel then shows the bare panel.
  for (const QSize size : {QSize(240, 20), QSize(20, 54)}) {
    EXPECT_TRUE(EnvironmentDecayPreview::tailPath(base, size.width(), size.height()).isEmpty());
    const QImage image = previewImage(base, size);
    EXPECT_EQ(image.pixelColor(size.width() / 2, size.height() / 2).rgb(), Palette::panel().rgb());
  }
  EXPECT_FALSE(EnvironmentDecayPreview::tailPath(base, 240, 54).isEmpty());
}

TEST(EnvironmentDecayPreviewTest, GeneratorFollowsThePublishedXorshiftStar) {
  XorShift64Star generator(1);
  // x = 1 → 1 ^ (1 << 25) = 0x2000001 → ^ (>> 27) unchanged; times the multiplier, top 53 bits.
  const std::uint64_t state = 0x2000001ULL;
  // The product wraps at 64 bits. Shifting by 11 leaves 53 bits, as many as a double holds
  // exactly, and the scale brings them into the range from 0 up to but not including 1.
  const double expected = double((state * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
  EXPECT_DOUBLE_EQ(generator.next(), expected);
}

TEST_F(PropertyControlsTest, SliderHoverDragAndEnabledLooksSettleWithEffectsOffAndEaseAtFullIntensity) {
  auto binding = Binding<double>::stored(0.0);
  const std::function<PropertySliderBase*()> makers[] = {
      [&] { return new PropertySlider(sliderOptions(binding, -1, 1, 0.1)); },
      [&] { return new GradientTrackSlider(gradientOptions(binding)); },
  };
  // Both sliders share the base class, so one sequence covers them. The class name in the trace
  // tells which one failed.
  for (const auto& make : makers) {
    PropertySliderBase* slider = place(make());
    SCOPED_TRACE(slider->metaObject()->className());
    const QPoint middle = trackPoint(slider, slider->xForValue(0.0));
    press(slider, middle);
    expectSettled(slider->activeLook(), 1.0, "pressed, effects off");
    expectSettled(slider->dragLook(), 1.0, "pressed, effects off");
    release(slider, middle);
    expectSettled(slider->dragLook(), 0.0, "released, effects off");
    slider->setEnabled(false);
    expectSettled(slider->enabledLook(), 0.0, "disabled, effects off");
    slider->setEnabled(true);
    // The look has to be idle before effects come on. From here the move to the middle is a real
    // change and starts the animation.
    move(slider, QPoint(1, 1));
    {
      FullEffects full;
      move(slider, middle);
      expectEasing(slider->activeLook(), 1.0, "hover");
      press(slider, middle);
      expectEasing(slider->dragLook(), 1.0, "drag starts");
      release(slider, middle);
      expectEasing(slider->dragLook(), 0.0, "drag ends");
      slider->setEnabled(false);
      expectEasing(slider->enabledLook(), 0.0, "disabled");
      // The pointer has not moved: disabling alone has to end the hover.
      expectEasing(slider->activeLook(), 0.0, "hover lost with the enabled state");
      slider->setEnabled(true);
      expectEasing(slider->enabledLook(), 1.0, "enabled again");
      // An explicit end lands on the target.
      slider->enabledLook().animation()->setCurrentTime(150);
      expectSettled(slider->enabledLook(), 1.0, "enabled animation completed");
    }
    delete slider;
  }
}

TEST_F(PropertyControlsTest, GradientSwatchFadesInWhenADragStartsAndIsRemovedOnceFadedOut) {
  // Must be in force before the press, since with effects off there would be no fade to look at.
  FullEffects full;
  auto binding = Binding<double>::stored(0.0);
  auto* slider = place(new GradientTrackSlider(gradientOptions(binding)));
  const QPoint middle = trackPoint(slider, slider->xForValue(0.0));
  press(slider, middle);
  expectEasing(slider->swatchLook(), 1.0, "fade in");
  EXPECT_NE(slider->swatch(), nullptr);
  slider->swatchLook().animation()->setCurrentTime(150);
  expectSettled(slider->swatchLook(), 1.0, "faded in");
  release(slider, middle);
  expectEasing(slider->swatchLook(), 0.0, "fade out");
  EXPECT_NE(slider->swatch(), nullptr) << "the swatch stays while it fades out";
  slider->swatchLook().animation()->setCurrentTime(150);
  // The removal hangs on the end of the fade: the swatch is deleted when the animation finishes,
  // not when the button is released.
  EXPECT_EQ(slider->swatch(), nullptr);
}

TEST_F(PropertyControlsTest, PadsDialsFadersAndScrubbableValueEaseTheirHoverAndDragLooks) {
  using Look = const PropertySupport::EasedState* (*)(const QWidget*);
  CountingBinding<double> x(0.0);
  CountingBinding<double> y(0.0);
  CountingBinding<double> value(0.5);
  // Each entry pairs a maker with plain functions that fetch the looks. The casts are valid
  // because an entry's functions are only given the widget from its own maker.
  const struct {
    const char* name;
    std::function<QWidget*()> make;
    Look hover;
    Look drag;  // null: one look for hover and drag together
  } controls[] = {
      {"pad", [&] { return new PositionPad(padOptions(x.binding(), y.binding(), {})); },
       [](const QWidget* w) { return &static_cast<const PositionPad*>(w)->hoverLook(); },
       [](const QWidget* w) { return &static_cast<const PositionPad*>(w)->dragLook(); }},
      {"scrubbable value",
       [&] {
         return new ScrubbableValue(
             {value.binding(), 0, 1, 0.01, std::nullopt, 2, QStringLiteral("Offset"), true, std::nullopt});
       },
       [](const QWidget* w) { return &static_cast<const ScrubbableValue*>(w)->hoverLook(); },
       [](const QWidget* w) { return &static_cast<const ScrubbableValue*>(w)->scrubLook(); }},
      {"fader", [&] { return new CompactVerticalFader(faderOptions(value.binding(), -12, 18, 0.1)); },
       [](const QWidget* w) { return &static_cast<const CompactVerticalFader*>(w)->hoverLook(); },
       [](const QWidget* w) { return &static_cast<const CompactVerticalFader*>(w)->dragLook(); }},
      {"angle dial", [&] { return new AngleDial(dialOptions(value.binding(), {})); },
       [](const QWidget* w) { return &static_cast<const AngleDial*>(w)->hoverLook(); },
       [](const QWidget* w) { return &static_cast<const AngleDial*>(w)->dragLook(); }},
      {"straightening dial", [&] { return new StraighteningDial(straightenOptions(value.binding(), {})); },
       [](const QWidget* w) { return &static_cast<const StraighteningDial*>(w)->activeLook(); }, nullptr},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* control = place(c.make());
    const QPoint start = control->rect().center();
    // Far enough from the start to count as a drag on controls that ignore a press without
    // movement.
    const QPoint moved = start + QPoint(8, 8);
    // Falls back to the hover look for the control that has a single one, so the first check can
    // be written once for all entries.
    const auto drag = [&] { return c.drag ? c.drag(control) : c.hover(control); };
    press(control, start);
    move(control, moved);
    expectSettled(*drag(), 1.0, "dragging, effects off");
    release(control, moved);
    // Skipped for a shared look: the pointer is still over the control after the release, so that
    // look rightly stays on.
    if (c.drag) expectSettled(*drag(), 0.0, "released, effects off");
    // The window's far corner lies outside the control, so the hover has to end before the pass
    // with effects begins.
    QTest::mouseMove(m_window.windowHandle(), QPoint(m_window.width() - 2, m_window.height() - 2));
    expectSettled(*c.hover(control), 0.0, "pointer gone, effects off");
    {
      FullEffects full;
      move(control, start);
      expectEasing(*c.hover(control), 1.0, "hover");
      if (c.drag) {
        press(control, start);
        move(control, moved);
        expectEasing(*drag(), 1.0, "drag");
        release(control, moved);
        expectEasing(*drag(), 0.0, "drag ends");
      }
      QTest::mouseMove(m_window.windowHandle(), QPoint(m_window.width() - 2, m_window.height() - 2));
      expectEasing(*c.hover(control), 0.0, "pointer gone");
    }
    delete control;
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
