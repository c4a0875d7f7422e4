// The library's controls ease what they show from one state to the next on the animation clock: midway the picture is
// neither the old look nor the new one, at the end it is the new one, and with animations turned off on the desktop
// the new look is there at once.

#include "DesktopAnimationsOff.h"
#include "ManualAnimationClock.h"
#include "ShownWindowFixture.h"

#include "design/controls/NumberStepper.h"
#include "design/shared/Avatar.h"

#include <QImage>

#include <functional>
#include <memory>

namespace vorn::VornFoundation {
namespace {

class ControlMotionTest : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }
};

// A control and a change of it a person makes happen.
struct Change {
  const char* name;
  std::function<QWidget*()> make;
  std::function<void(QWidget*)> change;
  int milliseconds;  // at full effects
};

std::shared_ptr<double> steppedValue = std::make_shared<double>(4);

const Change kChanges[] = {
    {"a stepper's new value",
     [] {
       *steppedValue = 4;
       return new NumberStepper(
           {QStringLiteral("Count"),
            Binding<double>([] { return *steppedValue; }, [](const double& v) { *steppedValue = v; }),
            0,
            100,
            1,
            std::nullopt,
            {},
            std::nullopt});
     },
     [](QWidget* stepper) {
       *steppedValue = 57;
       static_cast<NumberStepper*>(stepper)->refresh();
     },
     220},
    {"a stepper turned off",
     [] {
       return new NumberStepper(
           {QStringLiteral("Count"), Binding<double>::stored(4), 0, 100, 1, std::nullopt, {}, std::nullopt});
     },
     [](QWidget* stepper) { stepper->setEnabled(false); }, 150},
    {"an avatar button turned off",
     [] {
       return new AvatarButton({QStringLiteral("VS"), QImage(), QUrl(), 34, QStringLiteral("Account")}, nullptr);
     },
     [](QWidget* avatar) { avatar->setEnabled(false); }, 150},
};

TEST_F(ControlMotionTest, ADrawnChangeIsPartWayMidwayAndCompleteAtItsEnd) {
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    ManualAnimationClock clock;
    QWidget* control = place(change.make());
    const QImage before = control->grab().toImage();
    change.change(control);
    clock.advanceBy(change.milliseconds / 2);
    const QImage midway = control->grab().toImage();
    clock.advanceBy(change.milliseconds);
    const QImage after = control->grab().toImage();
    EXPECT_NE(before, after) << "the change shows";
    EXPECT_NE(midway, before) << "midway it has left the old look";
    EXPECT_NE(midway, after) << "and has not reached the new one";
    delete control;
  }
}

TEST_F(ControlMotionTest, WithAnimationsOffOnTheDesktopTheNewLookIsThereAtOnce) {
  DesktopAnimationsOff desktop;
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    ManualAnimationClock clock;
    QWidget* control = place(change.make());
    change.change(control);
    clock.advanceBy(0);  // the layout settles; no time passes
    const QImage atOnce = control->grab().toImage();
    clock.advanceBy(1000);
    const QImage later = control->grab().toImage();
    EXPECT_EQ(atOnce, later);
    delete control;
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
