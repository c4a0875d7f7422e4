#include "design/interaction/WindowInteractionCoordinator.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vorn::VornFoundation {
namespace {

using Coordinator = WindowInteractionCoordinator;
using Kind = InteractionEventKind;

Coordinator::Blocker makeBlocker(const QRectF& frame, bool swallowsScroll = true, QList<QRectF> holes = {},
                                 std::function<void()> click = {}) {
  return {frame, std::move(holes), swallowsScroll, std::move(click)};
}

Coordinator::PassThroughObserver makeObserver(std::function<void()> fire, QList<QRectF> excluded = {},
                                              bool onPointer = true, bool onScroll = true) {
  return {std::move(excluded), onPointer, onScroll, std::move(fire)};
}

const char* dispositionName(const InteractionDisposition& d) {
  switch (d.kind()) {
    case InteractionDisposition::Kind::surface:
      return "surface";
    case InteractionDisposition::Kind::backdrop:
      return "backdrop";
    case InteractionDisposition::Kind::base:
      return "base";
  }
  return "?";
}

// Windows are only identities to the coordinator; these are never shown.
class CoordinatorTest : public ::testing::Test {
 protected:
  QWidget m_window;
  QWidget m_otherWindow;
  const QWidget* w = &m_window;
  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  const QUuid c = QUuid::createUuid();
};

TEST(InteractionRectContains, MinimumEdgesInsideMaximumEdgesOutsideEmptyContainsNothing) {
  const struct {
    QRectF rect;
    QPointF point;
    bool inside;
  } cases[] = {
      {{10, 20, 30, 40}, {10, 20}, true},  // top-left corner
      {{10, 20, 30, 40}, {39.999, 59.999}, true},
      {{10, 20, 30, 40}, {40, 30}, false},  // right edge
      {{10, 20, 30, 40}, {20, 60}, false},  // bottom edge
      {{10, 20, 30, 40}, {9.999, 30}, false},
      {{40, 60, -30, -40}, {10, 20}, true},  // normalised first
      {{40, 60, -30, -40}, {40, 60}, false},
      {{10, 20, 0, 40}, {10, 30}, false},  // zero width
      {{10, 20, 30, 0}, {20, 20}, false},  // zero height
      {{}, {0, 0}, false},                 // null
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interactionRectContains(c.rect, c.point), c.inside)
        << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height() << " at " << c.point.x()
        << "," << c.point.y();
  }
}

TEST(InteractionLevelTest, RawValuesRoundTripAndOtherNumbersNameNoLevel) {
  for (int raw : {100, 400, 500, 600, 700}) EXPECT_EQ(int(*interactionLevelFromRaw(raw)), raw);
  for (int raw : {0, 99, 101, 450, 800, -100}) EXPECT_FALSE(interactionLevelFromRaw(raw)) << raw;
}

TEST_F(CoordinatorTest, DispositionFollowsLevelThenOrderSurfacesHolesAndScroll) {
  Coordinator coordinator;
  // a: a whole-window modal with a centred surface and a hole at the top left.
  coordinator.setBlocker(makeBlocker({0, 0, 400, 300}, true, {{0, 0, 50, 50}}), a, InteractionLevel::modal, w);
  coordinator.setSurface({100, 100, 200, 100}, QUuid::createUuid(), a, InteractionLevel::modal, w);
  // b: a popup registered before c, both over the right half; b lets scrolls through.
  coordinator.setBlocker(makeBlocker({200, 0, 200, 300}, false), b, InteractionLevel::popup, w);
  // c: a later modal at the bottom right: same level as a, so it wins over a, but stays under the popup b.
  coordinator.setBlocker(makeBlocker({0, 250, 400, 50}), c, InteractionLevel::modal, w);
  // Another window's layer covers everything there and nothing here.
  coordinator.setBlocker(makeBlocker({0, 0, 400, 300}), QUuid::createUuid(), InteractionLevel::notification,
                         &m_otherWindow);

  const struct {
    const char* what;
    QPointF point;
    Kind kind;
    InteractionDisposition expected;
  } cases[] = {
      {"own surface inside own whole-window blocker", {150, 150}, Kind::pointer, InteractionDisposition::surface(a)},
      {"own blocker outside the surface", {20, 150}, Kind::pointer, InteractionDisposition::backdrop(a)},
      {"hole of the modal falls to base", {10, 10}, Kind::pointer, InteractionDisposition::base()},
      {"popup above the earlier modal's surface", {250, 150}, Kind::pointer, InteractionDisposition::backdrop(b)},
      {"popup above the later modal", {250, 280}, Kind::pointer, InteractionDisposition::backdrop(b)},
      {"same level: the later modal owns the overlap", {100, 280}, Kind::pointer, InteractionDisposition::backdrop(c)},
      {"scroll through the popup reaches the surface below",
       {250, 150},
       Kind::scroll,
       InteractionDisposition::surface(a)},
      {"scroll through the popup reaches the later modal",
       {250, 280},
       Kind::scroll,
       InteractionDisposition::backdrop(c)},
      {"scroll in a swallowing blocker", {20, 150}, Kind::scroll, InteractionDisposition::backdrop(a)},
      {"outside every frame", {500, 500}, Kind::pointer, InteractionDisposition::base()},
      {"the surface's bottom edge is outside it", {150, 200}, Kind::pointer, InteractionDisposition::backdrop(a)},
  };
  for (const auto& c : cases) {
    const InteractionDisposition got = coordinator.disposition(c.point, w, c.kind);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << dispositionName(got) << " "
                               << got.layerID().toString().toStdString();
  }
}

TEST_F(CoordinatorTest, EntriesKeepTheirFirstOrderUntilEmptiedAndALevelChangeKeepsIt) {
  Coordinator coordinator;
  const QUuid surface = QUuid::createUuid();
  coordinator.setBlocker(makeBlocker({0, 0, 100, 100}), a, InteractionLevel::modal, w);
  coordinator.setBlocker(makeBlocker({0, 0, 100, 100}), b, InteractionLevel::modal, w);
  EXPECT_EQ(coordinator.disposition({50, 50}, w, Kind::pointer), InteractionDisposition::backdrop(b));

  // Re-registering a with new geometry or a new level keeps its order: b stays above at the same level.
  coordinator.setBlocker(makeBlocker({0, 0, 200, 200}), a, InteractionLevel::modal, w);
  coordinator.setSurface({0, 0, 10, 10}, surface, a, InteractionLevel::modal, w);
  EXPECT_EQ(coordinator.disposition({50, 50}, w, Kind::pointer), InteractionDisposition::backdrop(b));
  EXPECT_EQ(coordinator.entries()[a].presentationOrder, 1u);
  EXPECT_EQ(coordinator.nextPresentationOrder(), 2u);
  // A higher level lifts a above b regardless of order, and its order stays.
  coordinator.setBlocker(makeBlocker({0, 0, 200, 200}), a, InteractionLevel::popup, w);
  EXPECT_EQ(coordinator.disposition({50, 50}, w, Kind::pointer), InteractionDisposition::backdrop(a));
  EXPECT_EQ(coordinator.entries()[a].presentationOrder, 1u);
  EXPECT_EQ(coordinator.entries()[a].level, InteractionLevel::popup);
  const auto sorted = coordinator.sortedEntries();
  ASSERT_EQ(sorted.size(), 2u);
  EXPECT_EQ(sorted[0].first, a);
  EXPECT_EQ(sorted[1].first, b);

  // Removing one part keeps the entry while another part is left; removing the last drops it.
  coordinator.removeBlocker(a);
  ASSERT_TRUE(coordinator.entries().contains(a));
  coordinator.removeSurface(surface, a);
  EXPECT_FALSE(coordinator.entries().contains(a));
  // Back again, a is a new layer with a higher order: it now tops b at the same level.
  coordinator.setBlocker(makeBlocker({0, 0, 100, 100}), a, InteractionLevel::modal, w);
  EXPECT_EQ(coordinator.entries()[a].presentationOrder, 3u);
  EXPECT_EQ(coordinator.disposition({50, 50}, w, Kind::pointer), InteractionDisposition::backdrop(a));

  // Removing from unknown layers, or a part that is not there, changes nothing.
  const auto before = coordinator.entries().keys();
  coordinator.removeBlocker(c);
  coordinator.removeSurface(surface, c);
  coordinator.removePassThroughObserver(c);
  coordinator.removePassThroughObserver(b);
  EXPECT_EQ(coordinator.entries().keys(), before);
}

TEST_F(CoordinatorTest, OutsideInteractionFiresOnlyTheTopmostObserverOnce) {
  Coordinator coordinator;
  int firedA = 0, firedB = 0;
  const QRectF surfaceA(0, 0, 100, 100);
  // a: a popup with its own surface and an excluded opener button; b: a lower popup registered earlier.
  coordinator.setPassThroughObserver(makeObserver([&] { ++firedB; }), b, InteractionLevel::popup, w);
  coordinator.setPassThroughObserver(makeObserver([&] { ++firedA; }, {{200, 0, 20, 20}}), a, InteractionLevel::popup,
                                     w);
  coordinator.setSurface(surfaceA, QUuid::createUuid(), a, InteractionLevel::popup, w);

  const struct {
    const char* what;
    bool inOtherWindow;
    QPointF point;
    Kind kind;
    bool fired;
    int a, b;
  } steps[] = {
      {"inside a's surface", false, {50, 50}, Kind::pointer, false, 0, 0},
      {"inside a's excluded frame", false, {210, 10}, Kind::pointer, false, 0, 0},
      {"another window", true, {300, 300}, Kind::pointer, false, 0, 0},
      {"outside both: only the topmost", false, {300, 300}, Kind::pointer, true, 1, 0},
      {"a was removed: now b", false, {300, 300}, Kind::scroll, true, 1, 1},
      {"nothing left", false, {300, 300}, Kind::pointer, false, 1, 1},
  };
  for (const auto& step : steps) {
    const QWidget* window = step.inOtherWindow ? &m_otherWindow : w;
    EXPECT_EQ(coordinator.notifyOutsideInteraction(window, step.kind, step.point), step.fired) << step.what;
    EXPECT_EQ(firedA, step.a) << step.what;
    EXPECT_EQ(firedB, step.b) << step.what;
  }
  // a's surface keeps its entry after its observer fired; b's entry had nothing else and is gone.
  EXPECT_TRUE(coordinator.entries().contains(a));
  EXPECT_FALSE(coordinator.entries().contains(b));
}

TEST_F(CoordinatorTest, ATopmostObserverThatIgnoresTheKindShieldsTheOnesBelow) {
  const struct {
    bool topOnPointer, topOnScroll;
    Kind kind;
  } cases[] = {{true, false, Kind::scroll}, {false, true, Kind::pointer}};
  for (const auto& c : cases) {
    Coordinator coordinator;
    int below = 0, top = 0;
    coordinator.setPassThroughObserver(makeObserver([&] { ++below; }), a, InteractionLevel::modal, w);
    coordinator.setPassThroughObserver(makeObserver([&] { ++top; }, {}, c.topOnPointer, c.topOnScroll), b,
                                       InteractionLevel::popup, w);
    EXPECT_FALSE(coordinator.notifyOutsideInteraction(w, c.kind, {5, 5}));
    EXPECT_EQ(below + top, 0);
    EXPECT_TRUE(coordinator.entries()[b].passThroughObserver.has_value());
  }
}

TEST_F(CoordinatorTest, CallbacksRunAfterTheCoordinatorUpdatedAndMayRegisterAgain) {
  Coordinator coordinator;
  int fired = 0;
  std::function<void()> again;
  again = [&] {
    ++fired;
    // The observer is already gone when it runs, so putting it back here sticks.
    EXPECT_FALSE(coordinator.entries().contains(a));
    coordinator.setPassThroughObserver(makeObserver(again), a, InteractionLevel::popup, w);
  };
  coordinator.setPassThroughObserver(makeObserver(again), a, InteractionLevel::popup, w);
  EXPECT_TRUE(coordinator.notifyOutsideInteraction(w, Kind::pointer, {1, 1}));
  EXPECT_TRUE(coordinator.notifyOutsideInteraction(w, Kind::pointer, {1, 1}));
  EXPECT_EQ(fired, 2);

  int clicks = 0;
  coordinator.setBlocker(makeBlocker({0, 0, 100, 100}, true, {},
                                     [&] {
                                       ++clicks;
                                       coordinator.removeBlocker(b);  // a click that closes its own layer
                                     }),
                         b, InteractionLevel::modal, w);
  EXPECT_TRUE(coordinator.handleBackdropPrimaryClick(w, {50, 50}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(coordinator.entries().contains(b));
  // Not a backdrop any more: no click, false.
  EXPECT_FALSE(coordinator.handleBackdropPrimaryClick(w, {50, 50}));
  // A backdrop without an action still answers true.
  coordinator.setBlocker(makeBlocker({0, 0, 100, 100}), c, InteractionLevel::modal, w);
  EXPECT_TRUE(coordinator.handleBackdropPrimaryClick(w, {50, 50}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(CoordinatorTest, CoverageNeedsAStrictlyHigherLayerOfARegisteredCoordinator) {
  auto coordinator = std::make_unique<Coordinator>();
  coordinator->setBlocker(makeBlocker({0, 0, 100, 100}, false), a, InteractionLevel::modal, w);
  coordinator->setSurface({200, 0, 50, 50}, QUuid::createUuid(), b, InteractionLevel::popup, w);
  EXPECT_FALSE(Coordinator::isCovered(w, Kind::pointer, InteractionLevel::editorBarrier, {50, 50}))
      << "no coordinator registered for the window yet";
  WindowInteractionRegistry::registerCoordinator(coordinator.get(), w);

  const struct {
    const char* what;
    const QWidget* window;
    Kind kind;
    InteractionLevel level;
    QPointF point;
    bool covered;
  } cases[] = {
      {"backdrop above the timeline", w, Kind::pointer, InteractionLevel::editorBarrier, {50, 50}, true},
      {"same level is not covered", w, Kind::pointer, InteractionLevel::modal, {50, 50}, false},
      {"higher level is not covered", w, Kind::pointer, InteractionLevel::popup, {50, 50}, false},
      {"scroll passes a non-swallowing blocker", w, Kind::scroll, InteractionLevel::editorBarrier, {50, 50}, false},
      {"a surface covers too", w, Kind::scroll, InteractionLevel::modal, {210, 10}, true},
      {"base", w, Kind::pointer, InteractionLevel::editorBarrier, {150, 150}, false},
      {"no window", nullptr, Kind::pointer, InteractionLevel::editorBarrier, {50, 50}, false},
      {"a window without a coordinator",
       &m_otherWindow,
       Kind::pointer,
       InteractionLevel::editorBarrier,
       {50, 50},
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Coordinator::isCovered(c.window, c.kind, c.level, c.point), c.covered) << c.what;
  }

  // The table holds the coordinator weakly: once it is gone the lookup says so and drops the slot.
  coordinator.reset();
  EXPECT_TRUE(WindowInteractionRegistry::hasSlot(w));
  EXPECT_EQ(Coordinator::registered(w), nullptr);
  EXPECT_FALSE(WindowInteractionRegistry::hasSlot(w));
  EXPECT_FALSE(Coordinator::isCovered(w, Kind::pointer, InteractionLevel::editorBarrier, {50, 50}));
}

TEST_F(CoordinatorTest, UnregisteringAStaleCoordinatorLeavesTheNewerRegistration) {
  Coordinator first, second;
  WindowInteractionRegistry::registerCoordinator(&first, w);
  WindowInteractionRegistry::registerCoordinator(&second, w);
  EXPECT_EQ(Coordinator::registered(w), &second);
  WindowInteractionRegistry::unregisterCoordinator(&first, w);
  EXPECT_EQ(Coordinator::registered(w), &second);
  WindowInteractionRegistry::unregisterCoordinator(&second, &m_otherWindow);
  EXPECT_EQ(Coordinator::registered(w), &second);
  WindowInteractionRegistry::unregisterCoordinator(&second, w);
  EXPECT_EQ(Coordinator::registered(w), nullptr);
  EXPECT_FALSE(WindowInteractionRegistry::hasSlot(w));
}

}  // namespace
}  // namespace vorn::VornFoundation
