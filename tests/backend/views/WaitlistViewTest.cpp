#include "backend/views/WaitlistView.h"
#include "design/ManualAnimationClock.h"
#include "design/foundation/PresenceTransition.h"
#include "support/ScriptedSignInHost.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

class WaitlistViewTest : public ::testing::Test {
 protected:
  void build(double intensity) {
    host.intensity = intensity;
    view = std::make_unique<WaitlistView>(&host);
    view->resize(900, 700);
    view->show();
    // The entrance starts on showing; read it before the event loop runs, since a short one may end while the
    // window is still being exposed on a busy machine.
    shownEntrance = view->entranceAnimation();
    shownDuration = shownEntrance ? shownEntrance->duration() : -1;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  test::ScriptedSignInHost host;
  std::unique_ptr<WaitlistView> view;
  QVariantAnimation* shownEntrance = nullptr;
  int shownDuration = -1;
};

TEST_F(WaitlistViewTest, TheWholePaddedButtonSignsOut) {
  build(0);
  QAbstractButton* button = view->differentAccountButton();
  ASSERT_EQ(button, view->findChild<QAbstractButton*>(QStringLiteral("waitlist-different-account-button")));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Sign in with a different account"));
  // Inside the padding above the text, and below it: both are the button.
  for (const QPoint point : {QPoint(4, 2), QPoint(button->width() - 4, button->height() - 2)}) {
    host.calls.clear();
    QTest::mouseClick(button, Qt::LeftButton, {}, point);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("signOut")});
  }
  EXPECT_GE(button->height(), 16 + 12);
}

TEST_F(WaitlistViewTest, TheColumnGrowsFrom97PercentAsItFadesIn) {
  VornFoundation::ManualAnimationClock clock;
  build(1);
  clock.advanceBy(160);
  const VornFoundation::PresenceEffect* entering = VornFoundation::presenceEffect(view->content());
  ASSERT_NE(entering, nullptr);
  EXPECT_GT(entering->opacity(), 0.0);
  EXPECT_LT(entering->opacity(), 1.0);
  const double scale = entering->transform(QRectF(view->content()->rect())).m11();
  EXPECT_GT(scale, WaitlistView::kEntranceScale);
  EXPECT_LT(scale, 1.0);
  clock.advanceBy(400);
  EXPECT_EQ(view->content()->graphicsEffect(), nullptr) << "in place it draws as it is";
}

TEST_F(WaitlistViewTest, TheEntranceLastsAsLongAsTheEffectsIntensityAllows) {
  struct Case {
    double intensity;
    double seconds;
  };
  for (const Case& c : {Case{1, 0.32}, Case{0.7, 0.224}, Case{0.1, 0.05}, Case{0, 0.0001}}) {
    SCOPED_TRACE(c.intensity);
    EXPECT_NEAR(WaitlistView::entranceSeconds(c.intensity), c.seconds, 1e-9);
    build(c.intensity);
    EXPECT_TRUE(view->appeared());
    if (c.intensity == 0) {
      // Shown at once: no animation and no effect left on the content.
      EXPECT_EQ(shownEntrance, nullptr);
      EXPECT_EQ(view->content()->graphicsEffect(), nullptr);
    } else {
      ASSERT_NE(shownEntrance, nullptr);
      EXPECT_EQ(shownDuration, qRound(c.seconds * 1000));
    }
  }
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return view->content()->graphicsEffect() == nullptr; }, test::kHangMilliseconds));
}

TEST_F(WaitlistViewTest, OnlyTheContentColumnReachesAssistiveTechnology) {
  build(0);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(view.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Waitlist"));
  EXPECT_EQ(view->objectName(), QStringLiteral("waitlist-root"));
  // The artwork and the shade are painted, not children: the column is the one element, holding the texts and
  // the button.
  ASSERT_EQ(root->childCount(), 1);
  QAccessibleInterface* column = root->child(0);
  EXPECT_EQ(column->object(), view->content());
  QStringList names;
  std::function<void(QAccessibleInterface*)> collect = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      names << child->text(QAccessible::Name);
      collect(child);
    }
  };
  collect(column);
  EXPECT_TRUE(names.contains(QStringLiteral("Sign in with a different account")));
  EXPECT_TRUE(names.contains(QStringLiteral("We'll reach out when a spot opens up for you.")));
}

}  // namespace
}  // namespace vorn
