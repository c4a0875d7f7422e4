/*
 * Checks the work ring on two levels: a plain model fed with hand-made item lists, and a real
 * widget that follows a registry of running work. The model tests pass successive lists to
 * update() and compare the resulting mode, while static helpers turn fractions and modes into
 * text. The widget tests let the registry read a clock owned by the fixture, so an item's age
 * changes when the test moves that clock. An item appears once it is 120 ms old and
 * revealDueWork() has run, which is why time moves through advance() wherever work should show.
 */
#include "editor/support/WorkIndicatorView.h"
#include "support/TestUuid.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Mode = WorkIndicatorModel::Mode;
using Item = WorkActivityRegistry::Item;

// The number fixes the UUID, so two calls with the same id describe one item at different moments,
// and a test can change its fraction alone.
Item workItem(int id, std::optional<double> fraction, const QString& label = QStringLiteral("Rendering preview")) {
  return Item{test::uuid(id), label, fraction, {}};
}

TEST(WorkIndicatorModel, TheShownFractionNeverMovesBackForTheSameItem) {
  WorkIndicatorModel model;
  model.update({workItem(1, 0.5)});
  model.update({workItem(1, 0.4)});
  EXPECT_EQ(model.mode, Mode::determinate(0.5, 0));
  EXPECT_EQ(WorkIndicatorModel::percentageText(0.4), QStringLiteral("40%")) << "the row shows the item's own fraction";

  // Another item becomes the reported one: it starts from its own fraction, not the earlier floor.
  model.update({workItem(1, 0.9), workItem(2, 0.2)});
  // The second argument counts the items besides the reported one: two items give 1. Item 1 is
  // reported, although item 2 has less progress.
  EXPECT_EQ(model.mode, Mode::determinate(0.9, 1));
  model.update({workItem(2, 0.2)});
  EXPECT_EQ(model.mode, Mode::determinate(0.2, 0));

  // With no fraction in the list there is nothing to pin a floor to, so no item is reported and
  // the mode carries just the count of further items.
  model.update({workItem(3, std::nullopt), workItem(4, std::nullopt)});
  EXPECT_EQ(model.mode, Mode::indeterminate(1));
  EXPECT_EQ(model.reportedItemID, std::nullopt);
  model.update({});
  // Comparing with a fresh model shows that an empty list clears the floor and the reported id as
  // well as the mode.
  EXPECT_EQ(model, WorkIndicatorModel());
}

TEST(WorkIndicatorModel, FractionsAreClampedAndPercentagesCutTowardZero) {
  struct Case {
    std::optional<double> fraction;
    double ring;
    QString percentage;
  };
  // Ring and text round differently: 0.999 keeps its place on the ring but reads 99%, so a nearly
  // finished task doesn't claim 100%. NaN needs its own row because it compares false with both
  // bounds and must still end at 0.
  const Case cases[] = {{1.7, 1.0, QStringLiteral("100%")},
                        {-0.2, 0.0, QStringLiteral("0%")},
                        {0.999, 0.999, QStringLiteral("99%")},
                        {std::numeric_limits<double>::quiet_NaN(), 0.0, QStringLiteral("0%")},
                        {std::nullopt, 0.0, QStringLiteral("\u2014")}};
  for (const Case& c : cases) {
    WorkIndicatorModel model;
    model.update({workItem(1, c.fraction)});
    // An item without a fraction has no ring value to compare, so that row checks the dash alone.
    EXPECT_DOUBLE_EQ(c.fraction ? model.mode.fraction : 0.0, c.ring);
    EXPECT_EQ(WorkIndicatorModel::percentageText(c.fraction), c.percentage);
  }
}

TEST(WorkIndicatorModel, HelpTextNamesOneTaskOrCountsThem) {
  const QList<Item> one{workItem(1, std::nullopt, QStringLiteral("Generating Captions"))};
  const QList<Item> three{workItem(1, 0.1), workItem(2, 0.2), workItem(3, std::nullopt)};
  EXPECT_EQ(WorkIndicatorModel::helpText(Mode::indeterminate(0), one), QStringLiteral("Generating Captions"));
  // The text counts the reported item too: 2 further items plus 1 make 3.
  EXPECT_EQ(WorkIndicatorModel::helpText(Mode::determinate(0.1, 2), three), QStringLiteral("3 tasks running"));
  // Either an idle mode or an empty list is enough to leave the help text out.
  EXPECT_EQ(WorkIndicatorModel::helpText(Mode::idle(), one), std::nullopt);
  EXPECT_EQ(WorkIndicatorModel::helpText(Mode::indeterminate(0), {}), std::nullopt);
}

// A registry on a clock the test moves, and an indicator over it in a shown window.
struct WorkIndicatorViewTest : ::testing::Test {
  // Declared before the registry, whose clock callback reads it, so it holds a value before the
  // first reading.
  WorkActivityRegistry::Instant now{std::chrono::seconds(500)};
  WorkActivityRegistry registry{[this] { return now; }};
  QWidget window;
  // The window owns the view as its child. Members go in reverse order, so the window deletes the
  // view while the registry it points to still exists.
  WorkIndicatorView* view = new WorkIndicatorView(&registry, &window);

  void SetUp() override {
    window.resize(400, 200);
    view->move(300, 10);
    window.show();
  }
  // The clock moves on and the reveal timer goes off as it would at that instant.
  void advance(std::chrono::milliseconds by) {
    // No real time passes here. An inactive timer is respected, so a test can't reveal work that
    // the view isn't waiting for.
    now += by;
    if (view->revealTimer()->isActive()) view->revealDueWork();
  }
};

TEST_F(WorkIndicatorViewTest, WorkShorterThanTheRevealDelayNeverShows) {
  QSignalSpy changes(view, &WorkIndicatorView::modelChanged);
  auto ticket = registry.begin(QStringLiteral("Rendering preview"));
  ASSERT_TRUE(view->revealTimer()->isActive());
  EXPECT_EQ(view->revealTimer()->interval(), 120) << "it sleeps until the item comes of age";
  // The clock is moved directly, without a reveal, so the item ends at 100 ms, 20 ms short of the
  // delay.
  now += 100ms;
  registry.end(*ticket);
  EXPECT_FALSE(view->revealTimer()->isActive()) << "nothing left to wait for";
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(view->model().mode, Mode::idle());
  EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents)) << "an idle ring takes no clicks";
  EXPECT_EQ(view->accessibilityValue(), QStringLiteral("Idle"));
}

TEST_F(WorkIndicatorViewTest, TheRingShowsWorkOnceOldEnoughAndKeepsItsFloor) {
  auto ticket = registry.begin(QStringLiteral("Rendering preview"), 0.5);
  // The two steps pin the limit: at 119 ms the ring is still idle, at exactly 120 ms the item
  // counts as old enough.
  advance(119ms);
  EXPECT_EQ(view->model().mode, Mode::idle());
  advance(1ms);
  EXPECT_EQ(view->model().mode, Mode::determinate(0.5, 0));
  EXPECT_FALSE(view->revealTimer()->isActive());
  EXPECT_EQ(view->toolTip(), QStringLiteral("Rendering preview"));

  QTest::mouseClick(view, Qt::LeftButton);
  ASSERT_TRUE(view->isShowingList());
  ASSERT_NE(view->list(), nullptr);
  EXPECT_EQ(view->list()->objectName(), QStringLiteral("timeline-work-indicator-list"));
  // QRect::topRight() is the last pixel inside the rectangle, hence width() - 1. The list's
  // geometry is in window coordinates, so the view's point is mapped there first.
  EXPECT_EQ(view->list()->geometry().topRight(), view->mapTo(&window, QPoint(view->width() - 1, 32)));

  // Ring and list part ways on a step back: the ring holds its floor of 0.5 while the row shows
  // the item's own 40%.
  registry.update(*ticket, 0.4);
  EXPECT_DOUBLE_EQ(view->ringOptions().value, 0.5);
  EXPECT_EQ(view->list()->percentageTexts(), QStringList{QStringLiteral("40%")});

  // The last visible item ends: the ring dims and the list closes.
  registry.end(*ticket);
  EXPECT_EQ(view->model().mode, Mode::idle());
  EXPECT_FALSE(view->isShowingList());
}

TEST_F(WorkIndicatorViewTest, TwoTasksShowAPipAndTheCount) {
  auto first = registry.begin(QStringLiteral("Rendering preview"));
  now += 50ms;
  auto second = registry.begin(QStringLiteral("Generating Captions"));
  EXPECT_EQ(view->revealTimer()->interval(), 70) << "the earlier item comes of age first";
  advance(70ms);
  EXPECT_EQ(view->model().mode, Mode::indeterminate(0));
  // The second item began 50 ms later, so it is 70 ms old now and the timer is set again for the
  // remaining 50 ms.
  EXPECT_EQ(view->revealTimer()->interval(), 50);
  advance(50ms);
  EXPECT_EQ(view->model().mode, Mode::indeterminate(1));
  EXPECT_TRUE(view->ringOptions().showsPip);
  EXPECT_TRUE(view->ringOptions().indeterminate);
  EXPECT_EQ(view->accessibilityValue(), QStringLiteral("2 tasks running"));
}

}  // namespace
}  // namespace vorn
