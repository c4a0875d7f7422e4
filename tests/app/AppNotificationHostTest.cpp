/*
 * Checks that notifications posted to a centre appear as toasts in the host widget, and that
 * clicks on those toasts travel back to the centre. The fixture joins a real centre to a real
 * host, and reads the result from the host's child widgets and from the dismissal reasons its
 * callbacks record. Its scheduler is never advanced, so nothing here leaves by timing out. Two
 * further tests cover the animation's length and the host's place inside MainWindow.
 */
#include "app/AppNotificationHost.h"

#include "app/AppNotificationCenter.h"
#include "app/MainWindow.h"
#include "design/surfaces/ActivityToast.h"

#include "FakeScheduler.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn {
namespace {

using Action = AppNotification::Action;
using Reason = AppNotification::DismissReason;
using VornFoundation::Surface::ActivityToast;

// The host alone over a centre of its own; in the application MainWindow builds it over Application's centre
// (ApplicationShellTest checks that one).
class AppNotificationHostTest : public ::testing::Test {
 protected:
  AppNotificationHostTest() : center(std::make_unique<test::FakeScheduler>()), host(&center) {}

  // The dismissal callback writes to the fixture's reasons, so the order of entries there is the
  // order in which notifications left.
  AppNotification make(const QString& id, QList<Action> actions = {}, bool dismissible = true) {
    AppNotification n(id, std::move(actions), dismissible,
                      [this, id](const Reason& r) { reasons.emplace_back(id, r); });
    n.message = QStringLiteral("Message of ") + id;
    return n;
  }

  // Returns a marker text when the toast is missing. An empty list therefore means a toast that is
  // there and has no buttons, which the "silent" check relies on.
  QStringList buttonTitles(const QString& id) {
    QStringList titles;
    auto* toast = host.findChild<ActivityToast*>(id);
    if (!toast) return {QStringLiteral("<no toast>")};
    for (auto* button : toast->actionButtons()) titles << button->accessibleName();
    return titles;
  }

  QStringList toastIDs() {
    QStringList ids;
    // Top to bottom, as they stand.
    QList<ActivityToast*> toasts = host.findChildren<ActivityToast*>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren returns widgets in child order, which need not be their order on screen, so
    // they are sorted by their top edge.
    std::sort(toasts.begin(), toasts.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (auto* toast : toasts) ids << toast->objectName();
    return ids;
  }

  // A toast with this id must be on display, since the lookup result is used directly. If no
  // button bears the title nothing is clicked, and the caller's own checks have to notice.
  void press(const QString& id, const QString& title) {
    for (auto* button : host.findChild<ActivityToast*>(id)->actionButtons()) {
      if (button->accessibleName() == title) QTest::mouseClick(button, Qt::LeftButton);
    }
    // Delivers events the click left in the queue before the caller looks at the result.
    QCoreApplication::processEvents();
  }

  // Must stay declared before host, which is given its address: members are built in this order
  // and destroyed in reverse, so the centre outlives the host.
  AppNotificationCenter center;
  AppNotificationHost host;
  std::vector<std::pair<QString, Reason>> reasons;
  int handled = 0;
};

TEST_F(AppNotificationHostTest, ShowsOneToastPerVisibleNotificationInOrder) {
  EXPECT_EQ(host.accessibleName(), QStringLiteral("Notifications"));
  EXPECT_TRUE(toastIDs().isEmpty());
  // The fourth waits, as three are shown at a time; it appears further down once "one" is
  // dismissed.
  for (const char* id : {"one", "two", "three", "four"}) center.post(make(id));
  EXPECT_EQ(toastIDs(), (QStringList{"one", "two", "three"}));

  AppNotification update = make("two");
  update.title = QStringLiteral("Uploading");
  update.progress = AppNotification::Progress::determinate(0.25);
  // Posting an id that is already shown updates its toast and keeps its place, so "two" still
  // stands before "three" at the end.
  center.post(update);
  auto* toast = host.findChild<ActivityToast*>("two");
  ASSERT_NE(toast, nullptr);
  ASSERT_NE(toast->titleLabel(), nullptr);
  EXPECT_EQ(toast->titleLabel()->text(), QStringLiteral("Uploading"));
  ASSERT_NE(toast->meterBar(), nullptr);
  EXPECT_EQ(toast->options().progress, VornFoundation::Surface::ToastProgress::determinate(0.25));

  center.dismiss("one", Reason::programmatic());
  EXPECT_EQ(toastIDs(), (QStringList{"two", "three", "four"}));
}

// Actions fill the two places in order, and Dismiss takes one that is left over. With one action
// that gives First and Dismiss; with three, Third and Dismiss are both left out although the
// notification is dismissible.
TEST_F(AppNotificationHostTest, OffersAtMostTwoButtonsWithDismissWhenThereIsRoom) {
  const Action first{"first", "First", Action::Role::primary, false, {}};
  const Action second{"second", "Second", Action::Role::secondary, false, {}};
  const Action third{"third", "Third", Action::Role::secondary, false, {}};
  center.post(make("none"));
  center.post(make("one", {first}));
  center.post(make("many", {first, second, third}));
  EXPECT_EQ(buttonTitles("none"), (QStringList{"Dismiss"}));
  EXPECT_EQ(buttonTitles("one"), (QStringList{"First", "Dismiss"}));
  EXPECT_EQ(buttonTitles("many"), (QStringList{"First", "Second"}));
  // Makes room among the three visible ones. Otherwise "silent" would wait without a toast and the
  // marker text would come back.
  center.dismiss("none", Reason::programmatic());
  center.post(make("silent", {}, false));
  EXPECT_TRUE(buttonTitles("silent").isEmpty());
}

TEST_F(AppNotificationHostTest, ButtonsDismissAndRunActionsThroughTheCentre) {
  center.post(make("plain"));
  // The true asks for dismissal along with the action, hence the recorded reason action("open")
  // beside the single handler run.
  center.post(make("act", {Action{"open", "Open", Action::Role::primary, true, [this] { ++handled; }}}));
  press("plain", "Dismiss");
  press("act", "Open");
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0], std::make_pair(QString("plain"), Reason::user()));
  EXPECT_EQ(reasons[1], std::make_pair(QString("act"), Reason::action("open")));
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(toastIDs().isEmpty());
}

// The length is 0.22 times the intensity, with a floor: 0.7 gives 0.154, while 0.1 would give
// 0.022 and is raised to 0.05. Zero bypasses the floor and gives 0.0001.
TEST(AppNotificationHostAnimation, DurationScalesWithEffectsIntensity) {
  EXPECT_DOUBLE_EQ(AppNotificationHost::animationDuration(1.0), 0.22);
  EXPECT_DOUBLE_EQ(AppNotificationHost::animationDuration(0.7), 0.154);
  EXPECT_DOUBLE_EQ(AppNotificationHost::animationDuration(0.35), 0.077);
  EXPECT_DOUBLE_EQ(AppNotificationHost::animationDuration(0.1), 0.05);
  EXPECT_DOUBLE_EQ(AppNotificationHost::animationDuration(0), 0.0001);
}

TEST(MainWindow, IsTitledSizedAndHostsNotificationsAtTheBottomCentre) {
  // Declared before the window, which holds its address, so that it is destroyed after it.
  AppNotificationCenter center(std::make_unique<test::FakeScheduler>());
  MainWindow window(&center);
  // Larger than the minimum of 1200 by 760, so the size is not clamped.
  window.resize(1300, 800);
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorn Studio"));
  EXPECT_EQ(window.objectName(), QStringLiteral("vorn-main-window"));
  EXPECT_EQ(window.minimumSize(), QSize(1200, 760));

  AppNotification n("saved");
  n.message = QStringLiteral("Project saved");
  center.post(n);
  QWidget* host = window.notificationHost();
  QWidget* content = window.centralWidget();
  auto* toast = host->findChild<ActivityToast*>("saved");
  ASSERT_NE(toast, nullptr);
  // The card, not its shadow, keeps the gap to the bottom edge.
  const QRectF card = toast->cardRect().translated(toast->mapTo(content, QPoint()));
  // Both sides are in the central widget's coordinates. The card is a QRectF, whose bottom() is
  // exactly top plus height; an integer QRect would report one less.
  EXPECT_EQ(card.bottom(), content->height() - MainWindow::kNotificationBottomGap);
  // Halving whole pixels rounds, so the centres may differ by one.
  EXPECT_NEAR(host->geometry().center().x(), content->width() / 2, 1);
}

}  // namespace
}  // namespace vorn
