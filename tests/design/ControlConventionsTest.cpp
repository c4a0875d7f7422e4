/*
 * Checks the pieces that controls share: effect durations, value bindings and drafts, environment
 * values inherited through the widget tree, the cursor and haptic helpers, soft shadows and the
 * dark palette. Several of these work on state that belongs to the whole process, namely the
 * shared hardware profile, the application's override cursor and the installed haptic performer.
 * The tests that change such state put it back, so that the order of tests does not matter. The
 * shadow tests draw into images and read the pixels.
 */
#include "design/foundation/ControlConventions.h"
#include "design/foundation/DarkLook.h"
#include "design/tokens/Palette.h"
#include "media/HardwareProfile.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vorn::VornFoundation {
namespace {

// Low intensities stop at 0.05 seconds: 0.15 at 0.2 would be 0.03 and is raised. Zero and near
// zero skip that floor and give 0.0001, which is as good as instant.
TEST(EffectsScaledDuration, ScalesWithIntensityAboveAFloorAndIsInstantWhenOff) {
  const struct {
    double k;
    double intensity;
    double seconds;
  } cases[] = {
      {0.15, 1.0, 0.15},   {0.15, 0.7, 0.105},    {0.15, 0.35, 0.0525}, {0.15, 0.2, 0.05},
      {0.15, 0.0, 0.0001}, {0.15, 0.001, 0.0001}, {0.22, 1.0, 0.22},    {0.22, 0.7, 0.154},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(effectsScaledDuration(c.k, c.intensity), c.seconds, 1e-9) << c.k << " at " << c.intensity;
  }
}

TEST(EffectsScaledDuration, ReadsTheSharedProfileWhenAsked) {
  HardwareProfile& profile = HardwareProfile::shared();
  // A destructor does the reset so that the shared profile returns to nominal however the test is
  // left.
  const struct Restore {
    ~Restore() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
  } restore;
  profile.handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  EXPECT_NEAR(effectsScaledDuration(), 0.15, 1e-9);
  EXPECT_EQ(effectsScaledMilliseconds(), 150);
  profile.handleMemoryPressureEvent(MemoryPressureLevel::warning);
  // The expected value is taken from the profile, so the test does not fix what intensity a
  // warning brings.
  EXPECT_NEAR(effectsScaledDuration(0.15), 0.15 * profile.effectsIntensity(), 1e-9);
  profile.handleMemoryPressureEvent(MemoryPressureLevel::critical);
  // Zero, and not the 50 milliseconds of the floor, shows that critical pressure counts as effects
  // off: 0.0001 seconds is 0 in whole milliseconds.
  EXPECT_EQ(effectsScaledMilliseconds(), 0);
}

// writeNumeric() returns whether it wrote. A difference of 0.0000005 is too small to count.
TEST(Binding, NumericWritesAreClampedAndSkipTinyChanges) {
  Binding<double> value = Binding<double>::stored(0.5);
  EXPECT_FALSE(writeNumeric(value, 0.5000005, 0, 1));
  EXPECT_DOUBLE_EQ(value.get(), 0.5);
  EXPECT_TRUE(writeNumeric(value, 3.0, 0, 1));
  EXPECT_DOUBLE_EQ(value.get(), 1.0);
  // The comparison comes after clamping: 2.0 becomes 1.0, which the binding already holds, so
  // nothing is written. NaN is refused as well.
  EXPECT_FALSE(writeNumeric(value, 2.0, 0, 1));
  EXPECT_FALSE(writeNumeric(value, std::nan(""), 0, 1));
  EXPECT_TRUE(writeNumeric(value, -1.0, 0, 1));
  EXPECT_DOUBLE_EQ(value.get(), 0.0);
  const Binding<double> fixed = Binding<double>::constant(0.25);
  fixed.set(0.9);
  EXPECT_DOUBLE_EQ(fixed.get(), 0.25);
}

TEST(DraftValue, OutsideChangeClearsTheDraftUnlessADragRuns) {
  Binding<double> bound = Binding<double>::stored(1.0);
  DraftValue<double> draft(bound);
  draft.setDraft(2.0);
  EXPECT_DOUBLE_EQ(draft.shown(), 2.0);
  // The binding has not changed since the draft was made, so there is nothing to report and the
  // draft stays.
  EXPECT_FALSE(draft.refresh());
  EXPECT_DOUBLE_EQ(draft.shown(), 2.0);

  draft.beginDrag();
  bound.set(5.0);
  // During a drag refresh() still reports the outside change, but it leaves the draft alone.
  EXPECT_TRUE(draft.refresh());
  EXPECT_DOUBLE_EQ(draft.shown(), 2.0) << "a running drag keeps its draft";
  draft.endDrag();

  // The change to 5.0 was already reported during the drag, so a new one is needed to show that
  // the draft is dropped once the drag has ended.
  bound.set(6.0);
  EXPECT_TRUE(draft.refresh());
  EXPECT_FALSE(draft.draft().has_value());
  EXPECT_DOUBLE_EQ(draft.shown(), 6.0);

  draft.setDraft(7.0);
  draft.commit(7.0);
  EXPECT_FALSE(draft.refresh()) << "the control's own write is not an outside change";
  EXPECT_DOUBLE_EQ(draft.shown(), 7.0);
}

// The default of -1 is a value no test here sets, so reading it means that no ancestor holds the
// key.
const EnvironmentKey<int> kTestDepthKey{"testDepth", -1};

TEST(ViewEnvironment, NearestAncestorWinsAndReparentingIsSeen) {
  QWidget outer;
  auto* inner = new QWidget(&outer);
  auto* leaf = new QWidget(inner);
  QWidget elsewhere;

  EXPECT_EQ(ViewEnvironment::value(leaf, kTestDepthKey), -1);
  ViewEnvironment::set(&outer, kTestDepthKey, 1);
  EXPECT_EQ(ViewEnvironment::value(leaf, kTestDepthKey), 1);
  ViewEnvironment::set(inner, kTestDepthKey, 2);
  EXPECT_EQ(ViewEnvironment::value(leaf, kTestDepthKey), 2);
  EXPECT_EQ(ViewEnvironment::value(&outer, kTestDepthKey), 1);

  int changes = 0;
  // Declared after the widgets, so it is destroyed before them.
  EnvironmentValue<int> watched(leaf, kTestDepthKey, [&changes] { ++changes; });
  EXPECT_EQ(watched.get(), 2);
  // Removing the nearer value uncovers the outer one, 1, instead of falling back to the default.
  ViewEnvironment::remove(inner, kTestDepthKey);
  EXPECT_EQ(watched.get(), 1);
  ViewEnvironment::set(&elsewhere, kTestDepthKey, 9);
  // The new parent's 9 must replace the value from the old chain, although no key was set on any
  // of leaf's old or new ancestors after the move.
  leaf->setParent(&elsewhere);
  EXPECT_EQ(watched.get(), 9);
  // The removal and the move each count once; extra notices are allowed.
  EXPECT_GE(changes, 2);

  int began = 0;
  ViewEnvironment::set(&elsewhere, Environment::valueEditingBegan, std::function<void()>([&began] { ++began; }));
  if (auto callback = ViewEnvironment::value(leaf, Environment::valueEditingBegan)) callback();
  EXPECT_EQ(began, 1);
  // A callback that is not set reads as an empty function, so callers test it before calling.
  EXPECT_FALSE(ViewEnvironment::value(&outer, Environment::valueEditingEnded));
}

// A view that rebuilds its content whenever the environment changes, deleting the children it had.
class RebuildingView final : public QWidget {
 public:
  // The first build happens here, so the count is already 1 before any change arrives.
  explicit RebuildingView(QWidget* parent) : QWidget(parent) { rebuild(); }
  int rebuilds = 0;

 protected:
  bool event(QEvent* event) override {
    // The children are deleted while the change is still being delivered, which is the case the
    // test below needs.
    if (event->type() == ViewEnvironment::changeEventType()) rebuild();
    return QWidget::event(event);
  }

 private:
  void rebuild() {
    // Direct children are enough, since each deletes its own. A recursive search would also list
    // the grandchildren, and they would be deleted twice.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* row = new QWidget(this);
    // A second level, so that a change walking down the tree loses both a child and a grandchild
    // of this view.
    new QWidget(row);
    ++rebuilds;
  }
};

TEST(ViewEnvironment, AChangeSurvivesAViewDeletingItsChildrenWhileTold) {
  QWidget window;
  auto* view = new RebuildingView(&window);
  auto* sibling = new QWidget(&window);
  int siblingChanges = 0;
  EnvironmentValue<int> watched(sibling, kTestDepthKey, [&siblingChanges] { ++siblingChanges; });

  ViewEnvironment::set(&window, kTestDepthKey, 3);
  ViewEnvironment::set(&window, kTestDepthKey, 4);

  // One build in the constructor and one for each of the two changes. The sibling must still hear
  // both, even though the view before it has deleted its children.
  EXPECT_EQ(view->rebuilds, 3);
  EXPECT_EQ(siblingChanges, 2);
  EXPECT_EQ(ViewEnvironment::value(view->findChild<QWidget*>(), kTestDepthKey), 4);
}

TEST(ControlCursor, PushesOnceAndPopsOnlyWhatItPushed) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    ControlCursor cursor;
    cursor.pop();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    cursor.push(Qt::OpenHandCursor);
    // A second push changes the shape of the cursor already pushed instead of stacking another, so
    // a single pop() clears it.
    cursor.push(Qt::ClosedHandCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    cursor.pop();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Left in place on purpose, for the destructor at the end of this block.
    cursor.push(Qt::SizeHorCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the destructor pops what is left";
}

TEST(HapticFeedback, DoesNothingUntilAPerformerIsInstalled) {
  HapticFeedback::perform(HapticFeedback::Pattern::alignment);
  std::vector<HapticFeedback::Pattern> seen;
  const HapticFeedback::Performer previous =
      HapticFeedback::replacePerformer([&seen](HapticFeedback::Pattern pattern) { seen.push_back(pattern); });
  HapticFeedback::perform(HapticFeedback::Pattern::levelChange);
  // The performer holds a reference to seen, so the previous one goes back before seen is
  // destroyed. The generic pattern that follows must not be recorded.
  HapticFeedback::replacePerformer(previous);
  HapticFeedback::perform(HapticFeedback::Pattern::generic);
  EXPECT_EQ(seen, std::vector<HapticFeedback::Pattern>{HapticFeedback::Pattern::levelChange});
}

TEST(SoftShadow, DrawsASoftEdgeBelowTheShapeAndNothingWhenClear) {
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    SoftShadow::paint(painter, QRectF(15, 15, 30, 30), 5, QColor(0, 0, 0, 200), 8, QPointF(0, 4));
  }
  EXPECT_GT(qAlpha(image.pixel(30, 30)), 150);
  // The shape ends at 45 and the offset moves its shadow down to 49, so row 50 is reached by the
  // blur alone.
  EXPECT_GT(qAlpha(image.pixel(30, 50)), 0) << "the shadow spreads below the shape";
  EXPECT_LT(qAlpha(image.pixel(30, 50)), qAlpha(image.pixel(30, 30)));
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

  QImage clear(20, 20, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  {
    QPainter painter(&clear);
    SoftShadow::paint(painter, QRectF(5, 5, 10, 10), 2, Qt::transparent, 4, QPointF(0, 1));
  }
  EXPECT_EQ(qAlpha(clear.pixel(10, 10)), 0);
}

// A widget rendered into a denser image scales its shadow picture on each paint; from the second paint on the
// scaled result is composited, to the same pixels, over an opaque or a half transparent backdrop, at an offset.
TEST(SoftShadow, RepeatedPaintsIntoADenserImageGiveTheSamePixels) {
  class ShadowWidget final : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      SoftShadow::paint(painter, QRectF(12.5, 9, 70, 26), 5, QColor(0, 0, 0, 66), 5, QPointF(0, 2));
    }
  };
  for (int alpha : {255, 110}) {
    SCOPED_TRACE("backdrop alpha " + std::to_string(alpha));
    QWidget window;
    window.resize(140, 80);
    auto* shadowed = new ShadowWidget(&window);
    // The widget sits away from the window's corner, so a shadow placed without that offset would
    // land elsewhere.
    shadowed->setGeometry(17, 11, 100, 50);
    const auto rendered = [&] {
      // Each pass starts from a freshly filled image; otherwise the shadows would add up and no
      // two passes could match. At ratio 2 the 140 by 80 window covers 280 by 160 pixels.
      QImage image(QSize(140, 80) * 2, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(2);
      image.fill(QColor(40, 120, 200, alpha));
      window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      return image;
    };
    const QImage first = rendered();
    // The match has to be exact, with no tolerance, for three passes after the first.
    for (int pass = 1; pass < 4; ++pass) EXPECT_TRUE(rendered() == first) << "pass " << pass;
  }
}

TEST(DarkLook, QtDrawnPartsTakeThePaletteColours) {
  const QPalette palette = darkPalette();
  EXPECT_EQ(palette.color(QPalette::Window), Palette::background());
  EXPECT_EQ(palette.color(QPalette::Base), Palette::backgroundDeep());
  EXPECT_EQ(palette.color(QPalette::Text), Palette::textPrimary());
  EXPECT_EQ(palette.color(QPalette::ToolTipBase), Palette::surfaceHighlight());
  EXPECT_EQ(palette.color(QPalette::Highlight), Palette::accent());
  // Disabled text has its own colour, so its group is named; the lookups above use the palette's
  // current group.
  EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), Palette::textTertiary());
}

}  // namespace
}  // namespace vorn::VornFoundation
