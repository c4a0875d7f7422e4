/*
 * Tests popups from the portal alone, driven by a hand-moved countdown, through the pure geometry
 * calculation, up to popups attached to a trigger in a shown window. In the window tests a bool
 * binding holds the wanted state, refresh() brings the portal in line with it, and the container
 * provides a host for the active item. Closing through the portal travels the other way and writes
 * false to the binding. Hosts go away through deferred deletion, so the tests flush DeferredDelete
 * events before they check that one is gone or start another round.
 */
#include "OverlayTestSupport.h"
#include "ShownWindowFixture.h"
#include "design/overlay/Popup.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vorn::VornFoundation {
namespace {

using namespace std::chrono_literals;

// A countdown that only moves when the test advances it.
class ManualCountdown final : public PopupCountdownTimer {
 public:
  // A second start replaces the pending callback and begins the full delay again, with no time
  // carried over.
  void start(std::chrono::nanoseconds delay, std::function<void()> callback) override {
    m_callback = std::move(callback);
    m_remaining = delay;
  }
  void cancel() override { m_callback = {}; }
  bool isPending() const override { return static_cast<bool>(m_callback); }
  // Time passed while nothing is pending is not saved up. The callback fires once the remaining
  // time reaches zero: of a 100 ms delay, a step of 99 leaves 1 ms and stays quiet, a step of 100
  // fires.
  void advance(std::chrono::nanoseconds step) {
    if (!m_callback) return;
    m_remaining -= step;
    if (m_remaining > 0ns) return;
    // Moved out and cleared before the call, so isPending() is already false inside the callback
    // and a start() made from there is not wiped afterwards. The explicit reset is needed because
    // a moved-from std::function has an unspecified state.
    auto callback = std::move(m_callback);
    m_callback = {};
    callback();
  }

 private:
  std::function<void()> m_callback;
  std::chrono::nanoseconds m_remaining{0};
};

// The second rectangle is left null on purpose: the portal then uses the anchor as the interactive
// anchor, which a test below checks. Without a delay the item never closes on hover.
PopupOverlayItem item(const QString& id, std::function<void()> onDismiss = {},
                      std::optional<std::uint64_t> delay = std::nullopt) {
  return {id,    QRectF(10, 10, 50, 20),    QRectF(), OverlayPlacement::below, 3, std::move(onDismiss), {}, false,
          delay, [] { return new QWidget; }, {}};
}

class PopupPortalTest : public ::testing::Test {
 protected:
  // The portal owns the countdown; this pointer only lets the tests advance it. It must be
  // declared before the portal, whose initialiser reads it.
  ManualCountdown* countdown = new ManualCountdown;
  PopupPortal portal{std::unique_ptr<PopupCountdownTimer>(countdown)};
};

TEST_F(PopupPortalTest, PresentingAnotherOwnerDismissesTheFirstBeforeReturning) {
  int aDismissed = 0;
  bool idleWhenTold = false;
  // The callback runs inside present(B) and records what the portal reports at that moment: A is
  // already gone and B is not yet active.
  portal.present(item(QStringLiteral("A"), [&] {
    ++aDismissed;
    idleWhenTold = !portal.isPresented() && !portal.activeItem();
  }));
  // Hover belongs to the owner, so the flag set for A must not carry over to B.
  portal.setAnchorHovered(true, QStringLiteral("A"));
  portal.present(item(QStringLiteral("B")));
  EXPECT_EQ(aDismissed, 1);
  EXPECT_TRUE(idleWhenTold);
  EXPECT_TRUE(portal.isPresenting(QStringLiteral("B")));
  EXPECT_FALSE(portal.isAnchorHovered());
}

TEST_F(PopupPortalTest, TheSameOwnerReplacesItsItemWithoutACallback) {
  int dismissed = 0;
  QSignalSpy presentedChanges(&portal, &PopupPortal::isPresentedChanged);
  portal.present(item(QStringLiteral("A"), [&] { ++dismissed; }));
  portal.setSurfaceHovered(true, QStringLiteral("A"));
  // Same id with a new anchor, as when a trigger moves. The surface hover set above has to survive
  // the replacement, and isPresentedChanged fires only for the first opening.
  PopupOverlayItem moved = item(QStringLiteral("A"), [&] { ++dismissed; });
  moved.anchor = QRectF(40, 40, 50, 20);
  portal.present(moved, false);
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(portal.activeItem()->anchor, QRectF(40, 40, 50, 20));
  EXPECT_EQ(portal.activeItem()->interactiveAnchor, QRectF(40, 40, 50, 20));  // absent means the anchor
  EXPECT_TRUE(portal.isSurfaceHovered());
  EXPECT_EQ(presentedChanges.count(), 1);
}

TEST_F(PopupPortalTest, ADismissalNamingAnotherOwnerIsIgnored) {
  int dismissed = 0;
  portal.present(item(QStringLiteral("A"), [&] { ++dismissed; }));
  portal.dismiss(QStringLiteral("B"));
  EXPECT_TRUE(portal.isPresenting(QStringLiteral("A")));
  EXPECT_EQ(dismissed, 0);
  // With no id the dismissal applies to whichever item is active; repeating it on an empty portal
  // must not call onDismiss again.
  portal.dismiss();
  EXPECT_FALSE(portal.isPresented());
  EXPECT_EQ(dismissed, 1);
  portal.dismiss();
  EXPECT_EQ(dismissed, 1);
}

// The portal has to drop A before it calls onDismiss. Clearing the item after the callback would
// throw away C, which the callback has just presented.
TEST_F(PopupPortalTest, AnOnDismissThatPresentsLeavesTheNewItemActive) {
  portal.present(item(QStringLiteral("A"), [&] { portal.present(item(QStringLiteral("C"))); }));
  portal.dismiss(QStringLiteral("A"));
  EXPECT_TRUE(portal.isPresenting(QStringLiteral("C")));
  EXPECT_TRUE(portal.isPresented());
}

// One scripted event. A staleAnchor step reports anchor hover for owner B while A is the one
// presented.
struct HoverStep {
  enum Kind { anchor, surface, staleAnchor, advanceMs } kind;
  int value;  // the hover flag, or milliseconds
};

// A null delayNs turns the hover countdown off; openAtEnd says whether A is still presented after
// the last step.
struct HoverCase {
  const char* name;
  std::optional<std::uint64_t> delayNs;
  std::vector<HoverStep> steps;
  bool openAtEnd;
};

// Leaving the anchor or the surface starts the countdown, and entering the surface stops it. In
// the case that closes a full delay after the surface is left, 50 ms pass, the surface is entered
// and left, and 99 ms more leave it open although 149 ms have gone by since the anchor was left;
// at 100 ms it closes. A report of leaving counts even if no entry came before it.
TEST_F(PopupPortalTest, HoverCountdownClosesOnlyAfterThePointerHasLeftBoth) {
  const std::uint64_t d = 100'000'000;  // 100 ms
  const HoverCase cases[] = {
      {"no delay never closes",
       std::nullopt,
       {{HoverStep::anchor, 1}, {HoverStep::anchor, 0}, {HoverStep::advanceMs, 10'000}},
       true},
      {"anchor left: closes after the delay",
       d,
       {{HoverStep::anchor, 1}, {HoverStep::anchor, 0}, {HoverStep::advanceMs, 100}},
       false},
      {"anchor left: open just before the delay", d, {{HoverStep::anchor, 0}, {HoverStep::advanceMs, 99}}, true},
      {"onto the surface in time stays open",
       d,
       {{HoverStep::anchor, 1},
        {HoverStep::anchor, 0},
        {HoverStep::advanceMs, 50},
        {HoverStep::surface, 1},
        {HoverStep::advanceMs, 1000}},
       true},
      {"surface left: closes a full delay after",
       d,
       {{HoverStep::anchor, 0},
        {HoverStep::advanceMs, 50},
        {HoverStep::surface, 1},
        {HoverStep::surface, 0},
        {HoverStep::advanceMs, 99}},
       true},
      {"surface left: then closes",
       d,
       {{HoverStep::anchor, 0},
        {HoverStep::advanceMs, 50},
        {HoverStep::surface, 1},
        {HoverStep::surface, 0},
        {HoverStep::advanceMs, 100}},
       false},
      {"a stale owner's report starts nothing", d, {{HoverStep::staleAnchor, 0}, {HoverStep::advanceMs, 1000}}, true},
  };
  for (const HoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one portal, and some end with A open. Presenting the same id would then only
    // replace the item and keep its hover state, so each case starts from a closed portal.
    portal.dismiss();
    portal.present(item(QStringLiteral("A"), {}, c.delayNs));
    for (const HoverStep& step : c.steps) {
      switch (step.kind) {
        case HoverStep::anchor:
          portal.setAnchorHovered(step.value != 0, QStringLiteral("A"));
          break;
        case HoverStep::surface:
          portal.setSurfaceHovered(step.value != 0, QStringLiteral("A"));
          break;
        case HoverStep::staleAnchor:
          portal.setAnchorHovered(step.value != 0, QStringLiteral("B"));
          // Checked right after the report, because the final check alone would not show that a
          // countdown had started.
          EXPECT_FALSE(portal.isHoverCountdownPending());
          break;
        case HoverStep::advanceMs:
          countdown->advance(std::chrono::milliseconds(step.value));
          break;
      }
    }
    EXPECT_EQ(portal.isPresenting(QStringLiteral("A")), c.openAtEnd);
  }
}

// The gap is the vertical offset's size less the trigger's height of 28, never below zero: 31
// gives 3, -40 gives 12 above, -30 gives 2 above, and 10 gives 0. A horizontal offset shifts the
// anchor while the interactive anchor stays on the trigger.
TEST(PopupGeometry, DerivesPlacementGapAndAnchorFromAlignmentAndOffset) {
  const QRectF trigger(10, 100, 200, 28);
  struct Case {
    const char* name;
    Qt::Alignment alignment;
    QSizeF offset;
    PopupItemGeometry expected;
  } cases[] = {
      {"picker list", Qt::AlignLeft | Qt::AlignTop, {0, 31}, {trigger, trigger, OverlayPlacement::belowLeading, 3}},
      {"above", Qt::AlignLeft | Qt::AlignBottom, {0, -40}, {trigger, trigger, OverlayPlacement::aboveLeading, 12}},
      {"never negative", Qt::AlignLeft | Qt::AlignTop, {0, 10}, {trigger, trigger, OverlayPlacement::belowLeading, 0}},
      {"width moves only the anchor",
       Qt::AlignLeft | Qt::AlignTop,
       {20, 31},
       {trigger.translated(20, 0), trigger, OverlayPlacement::belowLeading, 3}},
      {"trailing", Qt::AlignRight | Qt::AlignTop, {0, 31}, {trigger, trigger, OverlayPlacement::belowTrailing, 3}},
      {"centre below", Qt::AlignCenter, {0, 0}, {trigger, trigger, OverlayPlacement::below, 0}},
      {"centre above", Qt::AlignCenter, {0, -30}, {trigger, trigger, OverlayPlacement::above, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Popup::itemGeometry(trigger, c.alignment, c.offset), c.expected) << c.name;
}

// A window whose content is a portal container holding a trigger at (20, 40, 120, 28).
class AnchoredPopupTest : public OverlayWindowFixture {
 protected:
  // The container covers the whole window, base widget included, so a press that reaches base has
  // passed through it. The window is shown last, once everything is in place.
  void SetUp() override {
    OverlayWindowFixture::SetUp();
    portal = new PopupPortal(std::unique_ptr<PopupCountdownTimer>(new ManualCountdown));
    auto* content = new QWidget;
    trigger = new OverlayPressCounter(content);
    trigger->setGeometry(20, 40, 120, 28);
    container = new PopupPortalContainer(portal, content, &window);
    container->setGeometry(window.rect());
    showWindow();
  }
  // Opens nothing while the binding is false. The offset of 31 is the trigger's height of 28 plus
  // a gap of 3, and the content asks for 90 × 40.
  Popup* attach() {
    return Popup::attach(
        trigger, {presented.binding(), Qt::AlignLeft | Qt::AlignTop, QSizeF(0, 31), {}, false, std::nullopt, false, [] {
                    return new OverlayPressCounter(nullptr, QSize(90, 40));
                  }});
  }

  PopupPortal* portal = nullptr;
  PopupPortalContainer* container = nullptr;
  OverlayPressCounter* trigger = nullptr;
  CountingBinding<bool> presented{false};
};

TEST_F(AnchoredPopupTest, FollowsTheTriggerWithOneReplacementPerChange) {
  Popup* popup = attach();
  *presented.value = true;
  // Setting the value behind the binding tells nobody; refresh() makes the popup read it.
  popup->refresh();
  ASSERT_TRUE(portal->isPresenting(popup->popupID()));
  EXPECT_EQ(portal->activeItem()->anchor, QRectF(20, 40, 120, 28));
  ASSERT_TRUE(container->host());
  // Left edge on the trigger's, top at 40 + 28 + 3 = 71, size from the content's hint.
  EXPECT_EQ(container->host()->surfaceFrame(), QRectF(20, 71, 90, 40));
  EXPECT_EQ(container->layer()->objectName(), QStringLiteral("popup-portal-overlay-layer"));
  EXPECT_EQ(container->layer()->accessibleName(), QStringLiteral("Popup overlay"));

  // Created after the opening, so it counts only the replacements that follow.
  QSignalSpy replacements(portal, &PopupPortal::activeItemChanged);
  trigger->move(30, 60);
  EXPECT_EQ(replacements.count(), 1);
  EXPECT_EQ(portal->activeItem()->anchor, QRectF(30, 60, 120, 28));
  trigger->setGeometry(30, 60, 120, 28);  // unchanged
  trigger->parentWidget()->move(0, 0);    // an ancestor that does not move
  EXPECT_EQ(replacements.count(), 1);
  // A change of size counts like a move, since the anchor is the trigger's whole rectangle.
  trigger->resize(140, 28);
  EXPECT_EQ(replacements.count(), 2);
}

TEST_F(AnchoredPopupTest, EscapeOrAnOutsidePressClosesThroughThePortal) {
  Popup* popup = attach();
  for (bool byEscape : {true, false}) {
    *presented.value = true;
    popup->refresh();
    ASSERT_TRUE(portal->isPresented());
    // The counter adds up over both rounds, so each round compares with its own starting value.
    const int writes = *presented.writes;
    if (byEscape)
      QTest::keyClick(&window, Qt::Key_Escape);
    else
      click({300, 250});
    EXPECT_FALSE(portal->isPresented());
    EXPECT_EQ(*presented.writes, writes + 1);
    EXPECT_FALSE(*presented.value);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(base->presses, 0);  // the outside press landed on the container's content, not under it
}

// The effects-off round comes first because the fixture's SetUp has already reported critical
// memory pressure; the second round reports nominal to bring the effects back.
TEST_F(AnchoredPopupTest, FadesInAndOutOverTheScaledLengthOrSettlesAtOnceWithEffectsOff) {
  Popup* popup = attach();
  for (bool effects : {false, true}) {
    SCOPED_TRACE(effects ? "effects on" : "effects off");
    if (effects) {
      HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
      // The 200 ms expected below is the length at full intensity.
      ASSERT_EQ(HardwareProfile::shared().effectsIntensity(), 1.0);
    }
    *presented.value = true;
    popup->refresh();
    ASSERT_TRUE(container->host());
    QWidget* surface = container->host()->surface();
    auto* fadeIn = surface->findChild<QVariantAnimation*>(QStringLiteral("vornPresence"));
    if (effects) {
      ASSERT_TRUE(fadeIn);
      EXPECT_EQ(fadeIn->state(), QAbstractAnimation::Running);
      EXPECT_EQ(fadeIn->duration(), 200);
      EXPECT_EQ(fadeIn->startValue().toDouble(), 0.0);
      EXPECT_EQ(fadeIn->endValue().toDouble(), 1.0);
      ASSERT_TRUE(surface->graphicsEffect());
      // Jumps to the end instead of waiting, which finishes the animation at once.
      fadeIn->setCurrentTime(fadeIn->duration());
    } else {
      EXPECT_FALSE(fadeIn);
    }
    EXPECT_FALSE(surface->graphicsEffect());  // a settled popup draws without an effect

    // Moving the trigger replaces the item: the new host appears where it belongs without fading again.
    trigger->move(trigger->x() + 5, trigger->y());
    ASSERT_TRUE(container->host());
    EXPECT_FALSE(container->host()->surface()->findChild<QVariantAnimation*>(QStringLiteral("vornPresence")));
    // Deletes the host that the move replaced, leaving the current one to be watched below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The container reports no host as soon as the popup closes, even while the old one still
    // fades, so it is held here. QPointer turns null when the host is deleted.
    QPointer<OverlayHost> leaving = container->host();
    *presented.value = false;
    popup->refresh();
    ASSERT_FALSE(portal->isPresented());
    EXPECT_FALSE(container->host());
    if (effects) {
      ASSERT_TRUE(leaving);
      auto* fadeOut = leaving->surface()->findChild<QVariantAnimation*>(QStringLiteral("vornPresence"));
      ASSERT_TRUE(fadeOut);
      EXPECT_EQ(fadeOut->duration(), 200);
      EXPECT_EQ(fadeOut->endValue().toDouble(), 0.0);
      // While it fades, presses reach the content under it.
      EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
      EXPECT_TRUE(container->layer()->testAttribute(Qt::WA_TransparentForMouseEvents));
      // Flushing in the middle of the fade proves that the host is not yet queued for deletion;
      // only the end of the fade may queue it.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      ASSERT_TRUE(leaving);
      fadeOut->setCurrentTime(fadeOut->duration());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving);
  }
}

// Destroying the trigger closes the popup and writes the binding exactly once. The direct delete
// also takes the trigger out of its parent, so the window does not delete it a second time.
TEST_F(AnchoredPopupTest, RemovingTheTriggerClosesItOnce) {
  Popup* popup = attach();
  *presented.value = true;
  popup->refresh();
  ASSERT_TRUE(portal->isPresented());
  delete trigger;
  EXPECT_FALSE(portal->isPresented());
  EXPECT_EQ(*presented.writes, 1);
}

}  // namespace
}  // namespace vorn::VornFoundation

namespace vorn::VornFoundation {
namespace {

// A window that lends its popup layer to an ancestor (so its own layers can lie between content and popups) keeps
// its popups' rectangles in the container's coordinates: the surface moves by the container's place in the host,
// and the layer follows the host's size.
TEST(PopupPortalLayerHost, ALentLayerOffsetsTheAnchorsByTheContainersPlace) {
  QWidget host;
  host.resize(640, 480);
  auto* portal = new PopupPortal;
  auto* container = new PopupPortalContainer(portal, new QWidget, &host);
  container->setGeometry(30, 50, 500, 360);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  container->setLayerHost(&host);
  ASSERT_EQ(container->layer()->parentWidget(), &host);
  // The layer takes the host's full 640 × 480 rather than the container's 500 × 360.
  EXPECT_EQ(container->layer()->geometry(), host.rect());

  PopupOverlayItem item;
  item.id = QStringLiteral("picker");
  item.anchor = QRectF(10, 10, 120, 28);
  item.content = [] { return new OverlayPressCounter(nullptr, QSize(90, 40)); };
  portal->present(item);
  ASSERT_TRUE(container->host());
  // The item's anchor at (10, 10) is in the container's coordinates; adding the container's place
  // (30, 50) gives (40, 60), with the size unchanged.
  EXPECT_EQ(container->host()->options().anchor, QRectF(40, 60, 120, 28));
  // Centred under the moved anchor.
  EXPECT_EQ(container->host()->surfaceFrame().topLeft(), QPointF(40 + (120 - 90) / 2, 60 + 28));

  // Only the host is resized, so the layer must follow it and not the container.
  host.resize(700, 500);
  EXPECT_EQ(container->layer()->geometry(), QRect(0, 0, 700, 500));
  portal->dismiss();
}

}  // namespace
}  // namespace vorn::VornFoundation
