/*
 * Checks where an overlay is placed, which input it lets through and how it closes. Placement is
 * tested first as plain geometry, then through hosts in a shown window. A transient host watches
 * outside input, asks to close by writing false to its binding and lets the input land, while a
 * blocking host swallows it. The last tests use an attachment, which builds its content when the
 * binding turns true and gives up its host when it turns false, both only on refresh(). Press
 * counters under and inside the overlay show where each event ended up.
 */
#include "OverlayTestSupport.h"
#include "ShownWindowFixture.h"
#include "design/interaction/EventShield.h"
#include "design/overlay/OverlayHost.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace vorn::VornFoundation {
namespace {

// One placement with its anchor, gap and overlay size, together with the top-left corner it should
// end at.
struct PlacementCase {
  const char* name;
  OverlayPlacement placement;
  QRectF anchor;
  double gap;
  QSizeF size;
  QPointF expected;  // after the clamp
};

TEST(OverlayPlacement, PlacesOnEachSideAndClampsIntoTheContainer) {
  const QSizeF container(400, 300);
  const QRectF a(100, 100, 40, 20);
  const QSizeF s(60, 30);
  const PlacementCase cases[] = {
      {"above", OverlayPlacement::above, a, 4, s, {90, 66}},
      {"below", OverlayPlacement::below, a, 4, s, {90, 124}},
      {"belowLeading", OverlayPlacement::belowLeading, a, 4, s, {100, 124}},
      {"belowTrailing", OverlayPlacement::belowTrailing, a, 4, s, {80, 124}},
      {"aboveLeading", OverlayPlacement::aboveLeading, a, 4, s, {100, 66}},
      {"aboveTrailing", OverlayPlacement::aboveTrailing, a, 4, s, {80, 66}},
      {"leading", OverlayPlacement::leading, a, 4, s, {36, 95}},
      {"trailing", OverlayPlacement::trailing, a, 4, s, {144, 95}},
      {"leadingTop", OverlayPlacement::leadingTop, a, 4, s, {36, 100}},
      {"trailingTop", OverlayPlacement::trailingTop, a, 4, s, {144, 100}},
      {"center ignores anchor and gap", OverlayPlacement::center, QRectF(0, 0, 10, 10), 50, s, {170, 135}},
      // An anchor at the right edge: shifted left to 8 points inside.
      {"below at the right edge", OverlayPlacement::below, QRectF(380, 50, 20, 20), 4, QSizeF(100, 40), {292, 74}},
      // 20 points from the top, 100 high above it: pinned at 8, overlapping the anchor (no flip).
      {"above near the top", OverlayPlacement::above, QRectF(100, 20, 40, 20), 4, QSizeF(60, 100), {90, 8}},
      {"centre of the container", OverlayPlacement::center, QRectF(300, 250, 20, 20), 3, QSizeF(100, 50), {150, 125}},
      {"wider than the container", OverlayPlacement::below, QRectF(100, 50, 40, 20), 4, QSizeF(500, 40), {8, 74}},
  };
  for (const PlacementCase& c : cases) {
    // Two steps: the raw corner first, then the clamp to 8 points inside the container. For
    // "above", x is 120 - 30 = 90 and y is 100 - 4 - 30 = 66. At the right edge the raw x is 390 -
    // 50 = 340, and 400 - 8 - 100 = 292 replaces it. An overlay wider than the container cannot
    // keep both margins, so the leading one wins, at 8.
    const QPointF origin =
        clampOverlayOrigin(overlayUnclampedOrigin(c.placement, c.anchor, c.gap, c.size, container), c.size, container);
    EXPECT_EQ(origin, c.expected) << c.name;
  }
}

class OverlayHostTest : public OverlayWindowFixture {
 protected:
  // An anchor button at (20, 20, 80, 30), a target button at (250, 200, 100, 60), a 100 × 60 content.
  OverlayHost* open(OverlayInteractionMode mode, bool keepsAnchorInteractive, bool escape = true) {
    anchorButton = new OverlayPressCounter(&window);
    anchorButton->setGeometry(20, 20, 80, 30);
    target = new OverlayPressCounter(&window);
    target->setGeometry(250, 200, 100, 60);
    // Children added to a shown window stay hidden until shown.
    anchorButton->show();
    target->show();
    content = new OverlayPressCounter(nullptr, QSize(100, 60));
    // The host gets the anchor as a rectangle and not as a widget, so these numbers must match the
    // anchor button's geometry. Below its leading edge with a gap of 4, the surface starts at (20,
    // 20 + 30 + 4) = (20, 54).
    auto* host = new OverlayHost({presented.binding(),
                                  QRectF(20, 20, 80, 30),
                                  std::nullopt,
                                  OverlayPlacement::belowLeading,
                                  4,
                                  {mode, escape},
                                  {},
                                  keepsAnchorInteractive},
                                 content, &window);
    showWindow();
    return host;
  }

  CountingBinding<bool> presented{true};
  OverlayPressCounter* anchorButton = nullptr;
  OverlayPressCounter* target = nullptr;
  OverlayPressCounter* content = nullptr;
};

TEST_F(OverlayHostTest, TransientHostRegistersSurfaceAndObserverUnderOneLayer) {
  OverlayHost* host = open(OverlayInteractionMode::transient, false);
  EXPECT_EQ(host->surfaceFrame(), QRectF(20, 54, 100, 60));
  ASSERT_EQ(coordinator->entries().size(), 1);
  // value() returns a copy, whose life the const reference extends to the end of the test.
  const auto& entry = coordinator->entries().value(host->interactionID());
  EXPECT_EQ(entry.level, InteractionLevel::popup);
  // A transient host registers an observer, which sees outside input without stopping it, and no
  // blocker.
  EXPECT_TRUE(entry.passThroughObserver.has_value());
  EXPECT_FALSE(entry.blocker.has_value());
  EXPECT_EQ(entry.surfaces.size(), 1);
  // The mask takes input only over the surface.
  EXPECT_EQ(host->mask(), QRegion(20, 54, 100, 60));
  // The shadow is drawn outside that mask, under the surface.
  const QImage picture = window.grab().toImage();
  // Compares a pixel 12 below the middle of the surface's lower edge with one far off in the
  // corner. A lower grey value is darker, so the shadow must reach past the mask.
  EXPECT_LT(qGray(picture.pixel(70, 54 + 60 + 12)), qGray(picture.pixel(370, 10)));
}

// A content whose owner fixed or bounded its size is placed at that size, whatever its size hint says.
TEST_F(OverlayHostTest, TheSurfaceKeepsTheContentWithinItsSizeBounds) {
  OverlayHost* host = open(OverlayInteractionMode::transient, false);
  const struct {
    const char* name;
    QSize hint;
    std::function<void()> bound;
    QSizeF expected;
  } cases[] = {
      {"fixed smaller than the hint", {100, 160}, [&] { content->setFixedSize(80, 50); }, {80, 50}},
      {"minimum over the hint", {100, 40}, [&] { content->setMinimumSize(120, 70); }, {120, 70}},
      {"maximum under the hint", {150, 90}, [&] { content->setMaximumSize(110, 64); }, {110, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lifts the bounds of the case before, which would otherwise still limit this one.
    content->setMinimumSize(0, 0);
    content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    c.bound();
    content->setHint(c.hint);
    // The change of size is handled through posted events, so the new frame can be read only after
    // they have been delivered.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host->surfaceFrame().size(), c.expected);
  }
}

TEST_F(OverlayHostTest, TransientOutsidePressDismissesOnceAndStillLands) {
  open(OverlayInteractionMode::transient, false);
  click({40, 30});  // the anchor
  EXPECT_EQ(*presented.writes, 0);
  EXPECT_EQ(anchorButton->presses, 1);
  click({60, 80});  // the surface
  EXPECT_EQ(*presented.writes, 0);
  EXPECT_EQ(content->presses, 1);
  click({300, 230});  // the target outside
  EXPECT_EQ(*presented.writes, 1);
  EXPECT_FALSE(*presented.value);
  EXPECT_EQ(target->presses, 1);
  // Nothing in this test takes the host down, so the second press meets a host whose binding is
  // already false. It must not write again, and the press still lands.
  click({300, 230});
  EXPECT_EQ(*presented.writes, 1);
  EXPECT_EQ(target->presses, 2);
}

TEST_F(OverlayHostTest, TransientOutsideScrollDismisses) {
  open(OverlayInteractionMode::transient, false);
  scroll({300, 230});
  EXPECT_EQ(*presented.writes, 1);
  EXPECT_EQ(target->wheels, 1);
}

TEST_F(OverlayHostTest, BlockingHostSwallowsOutsideAndKeepsTheAnchorOnlyWhenAsked) {
  for (bool keepsAnchor : {false, true}) {
    SCOPED_TRACE(keepsAnchor);
    OverlayHost* host = open(OverlayInteractionMode::blocking, keepsAnchor);
    EXPECT_EQ(coordinator->entries().value(host->interactionID()).level, InteractionLevel::modal);
    // With a kept anchor the mask must leave a hole there. Without one, either the mask covers the
    // anchor or it is empty, which to Qt means that the widget is not masked at all; contains() is
    // false for an empty region, hence the second condition.
    EXPECT_EQ(host->mask().contains(QPoint(40, 30)), !keepsAnchor && !host->mask().isEmpty());
    click({300, 230});
    scroll({300, 230});
    EXPECT_EQ(target->presses + target->wheels, 0);
    click({40, 30});
    EXPECT_EQ(anchorButton->presses, keepsAnchor ? 1 : 0);
    click({60, 80});
    EXPECT_EQ(content->presses, 1);
    // Not even the presses outside asked to close: a blocking host leaves its binding alone.
    EXPECT_EQ(*presented.writes, 0);
    // The next pass makes its own host and buttons in the same window, and a host left over from
    // this one would go on blocking them.
    delete host;
    delete anchorButton;
    delete target;
  }
}

TEST_F(OverlayHostTest, EscapeDismissesOnlyInItsOwnWindowAndOnlyWhenAllowed) {
  QWidget other;
  auto* otherEdit = new QLineEdit(&other);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(200, 20, 100, 24);
  OverlayHost* host = open(OverlayInteractionMode::transient, false);
  edit->show();
  QTest::keyClick(otherEdit, Qt::Key_Escape);
  EXPECT_EQ(*presented.writes, 0);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(*presented.writes, 1);

  // Without escape the key goes on to the focused widget.
  OverlayHostOptions options = host->options();
  options.dismissal.escape = false;
  // The binding is set back to true as well. The first Escape left it false, and a host that is
  // already dismissed writes nothing, which would hide a wrong dismissal.
  host->setOptions(options);
  *presented.value = true;
  int seen = 0;
  // Counts the key presses that reach the watched widget and returns false, so each event goes on
  // as usual.
  struct KeyTap final : QObject {
    int* seen;
    explicit KeyTap(int* s) : seen(s) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) ++*seen;
      return false;
    }
  } tap(&seen);
  // Installed only now, so the first Escape is not in the count.
  edit->installEventFilter(&tap);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(*presented.writes, 1);
  EXPECT_EQ(seen, 1);
}

TEST_F(OverlayHostTest, ContentThatGrowsIsPlacedAgain) {
  OverlayHost* host = open(OverlayInteractionMode::transient, false);
  // The lambda is called at once and returns a copy of the current options with only the placement
  // changed.
  host->setOptions([&] {
    OverlayHostOptions options = host->options();
    options.placement = OverlayPlacement::center;
    return options;
  }());
  EXPECT_EQ(host->surfaceFrame(), QRectF(150, 120, 100, 60));
  // In the 400 × 300 window the centred corner moves from (150, 120) to ((400 - 200) / 2, (300 -
  // 100) / 2) = (100, 100).
  content->setHint(QSize(200, 100));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_EQ(host->surfaceFrame(), QRectF(100, 100, 200, 100));
  // The excluded areas follow the grown surface too. The order counts in this comparison: the
  // surface first, then the anchor.
  EXPECT_EQ(host->passThroughExcludedRects(), (QList<QRectF>{QRectF(100, 100, 200, 100), QRectF(20, 20, 80, 30)}));
}

// An attached overlay that holds the keyboard, opened from its focused button: its first control takes the focus,
// Tab and Shift+Tab go round its controls, and closing it gives the focus back to the button; a press outside that
// lands on a control leaves the focus there.
TEST_F(OverlayHostTest, AnAttachedOverlayThatHoldsTheKeyboardTakesItAndGivesItBack) {
  CountingBinding<bool> shown{false};
  auto* opener = new QPushButton(QStringLiteral("Open"), &window);
  opener->setGeometry(10, 10, 60, 24);
  auto* elsewhere = new QLineEdit(&window);
  elsewhere->setGeometry(300, 250, 80, 24);
  // The buttons go away with each closed overlay. The QPointers turn null then, and the builder
  // refills the list each time it runs.
  QList<QPointer<QPushButton>> controls;
  auto* attachment = new OverlayAttachment({shown.binding(),
                                            QRectF(10, 10, 60, 24),
                                            OverlayPlacement::below,
                                            4,
                                            {OverlayInteractionMode::transient, true},
                                            [&] {
                                              auto* content = new QWidget;
                                              auto* row = new QHBoxLayout(content);
                                              controls.clear();
                                              for (const char* title : {"One", "Two"}) {
                                                auto* button = new QPushButton(QString::fromLatin1(title), content);
                                                row->addWidget(button);
                                                controls << button;
                                              }
                                              return content;
                                            },
                                            true},
                                           &window);
  showWindow();
  window.activateWindow();
  // A widget has the keyboard focus only while its window is active, so the focus checks below
  // would fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  opener->setFocus(Qt::TabFocusReason);
  const auto open = [&] {
    *shown.value = true;
    attachment->refresh();
    ASSERT_TRUE(attachment->host());
    // The focus may arrive after refresh() has returned, so it is waited for, up to two seconds.
    // Both pointers are checked before use, since the list can be empty or hold a null.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controls.size() == 2 && controls.at(0) && controls.at(0)->hasFocus(); }, 2000))
        << "the overlay's first control did not take the focus";
  };
  open();
  QTest::keyClick(handle(), Qt::Key_Tab);
  EXPECT_TRUE(controls.at(1)->hasFocus());
  QTest::keyClick(handle(), Qt::Key_Tab);
  EXPECT_TRUE(controls.at(0)->hasFocus()) << "Tab left the overlay";
  // Shift+Tab on the first control wraps back to the last one.
  QTest::keyClick(handle(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(controls.at(1)->hasFocus()) << "Shift+Tab left the overlay";
  // Escape closes it, and the button that opened it has the focus again.
  QTest::keyClick(handle(), Qt::Key_Escape);
  // Escape only writes false to the binding. The host is let go when the owner refreshes.
  attachment->refresh();
  EXPECT_FALSE(attachment->host());
  EXPECT_TRUE(opener->hasFocus());

  // Opened again, then closed by a press on a field outside: the field keeps the focus the press gave it.
  open();
  click(elsewhere->geometry().center());
  attachment->refresh();
  EXPECT_FALSE(attachment->host());
  // Giving the focus back to the opener here would take it from the field the user has just
  // chosen.
  EXPECT_TRUE(elsewhere->hasFocus());
}

}  // namespace
}  // namespace vorn::VornFoundation

namespace vorn::VornFoundation {
namespace {

TEST_F(OverlayHostTest, AttachedOverlayComesAndGoesWithItsBinding) {
  CountingBinding<bool> shown{false};
  auto* panel = new QWidget(&window);
  // The overlay is placed inside this panel and not the whole window. Its raw x is 10 + 20 - 40 =
  // -10, which the clamp turns into 8, and its y is 10 + 20 + 4 = 34.
  panel->setGeometry(0, 0, 300, 200);
  int built = 0;
  auto* attachment = new OverlayAttachment({shown.binding(),
                                            QRectF(10, 10, 40, 20),
                                            OverlayPlacement::below,
                                            4,
                                            {OverlayInteractionMode::transient, true},
                                            [&] {
                                              ++built;
                                              return new OverlayPressCounter(nullptr, QSize(80, 40));
                                            }},
                                           panel);
  showWindow();
  EXPECT_FALSE(attachment->host());
  *shown.value = true;
  attachment->refresh();
  ASSERT_TRUE(attachment->host());
  EXPECT_EQ(attachment->host()->parentWidget(), panel);
  EXPECT_EQ(attachment->host()->surfaceFrame(), QRectF(0 + 8, 34, 80, 40));  // below, clamped to 8 from the left
  EXPECT_EQ(built, 1);
  // Escape writes false through the binding; the owner's refresh lets the host fade out.
  QTest::keyClick(handle(), Qt::Key_Escape);
  EXPECT_FALSE(*shown.value);
  // Taken before the refresh, after which the attachment no longer gives out the host although the
  // widget still exists for its fade.
  QPointer<OverlayHost> leaving = attachment->host();
  attachment->refresh();
  EXPECT_FALSE(attachment->host());
  ASSERT_TRUE(leaving);
  // While it fades, mouse input must pass through to what lies below.
  EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
  // A further refresh with the binding still false must not build the content again.
  attachment->refresh();
  EXPECT_EQ(built, 1);
}

}  // namespace
}  // namespace vorn::VornFoundation
