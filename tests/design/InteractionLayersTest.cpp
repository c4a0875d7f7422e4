#include "design/interaction/BlockingInteractionLayer.h"
#include "design/interaction/EventShield.h"
#include "design/interaction/InteractionSurface.h"
#include "design/interaction/PassThroughOutsideInteractionObserver.h"
#include "design/interaction/WindowInteractionHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::VornFoundation {
namespace {

// A widget that takes and counts the mouse and wheel events that reach it.
class EventCounter : public QWidget {
 public:
  explicit EventCounter(QWidget* parent = nullptr, QSize hint = QSize(100, 60)) : QWidget(parent), m_hint(hint) {}
  QSize sizeHint() const override { return m_hint; }
  void reset() { presses = rightPresses = moves = releases = wheels = 0; }

  int presses = 0, rightPresses = 0, moves = 0, releases = 0, wheels = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    (event->button() == Qt::LeftButton ? presses : rightPresses)++;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    ++moves;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    ++releases;
    event->accept();
  }
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }

 private:
  QSize m_hint;
};

// Counts the wheel events that reach a widget, handled or passed on.
class InteractionWheelTap final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Wheel) ++count;
    return false;
  }
  int count = 0;
};

// Counts the mouse events that get past the router: installed on the window's QWindow before the router is, it
// sees an event after the router has let it through.
class PastRouterTap final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        ++presses;
        break;
      case QEvent::MouseMove:  // drags only: QTest moves the pointer to where it presses first
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) ++moves;
        break;
      case QEvent::MouseButtonRelease:
        ++releases;
        break;
      default:
        break;
    }
    return false;
  }
  int presses = 0, moves = 0, releases = 0;
};

// A top-level window whose whole area is a base widget, with a coordinator in its environment; the router is
// optional so shield behaviour can be seen on its own.
class InteractionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.resize(400, 300);
    base = new EventCounter(&m_window);
    base->setGeometry(m_window.rect());
    coordinator = new WindowInteractionCoordinator(&m_window);
    ViewEnvironment::set(&m_window, Environment::windowInteractionCoordinator,
                         QPointer<WindowInteractionCoordinator>(coordinator));
  }

  void addRouter() { host = new WindowInteractionHost(coordinator, &m_window); }

  void showWindow() {
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
  }

  QWindow* handle() { return m_window.windowHandle(); }
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(handle(), button, {}, at); }
  void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseRelease(handle(), button, {}, at); }
  void drag(QPoint to) { QTest::mouseMove(handle(), to); }
  // QTest has no wheel, so the event is sent to the window. sendEvent() marks it as the program's own, and Qt
  // passes an ignored wheel up the parents only when it came from the platform; an application filter, which sees
  // it before the window's own filters, marks it as the platform's.
  void scroll(QPoint at) {
    struct FromPlatform final : QObject {
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel && watched->isWindowType()) QSpontaneKeyEvent::setSpontaneous(event);
        return false;
      }
    } fromPlatform;
    QCoreApplication::instance()->installEventFilter(&fromPlatform);
    QWheelEvent wheel(QPointF(at), QPointF(m_window.mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(handle(), &wheel);
    QCoreApplication::instance()->removeEventFilter(&fromPlatform);
  }

  QWidget m_window;
  EventCounter* base = nullptr;
  WindowInteractionCoordinator* coordinator = nullptr;
  WindowInteractionHost* host = nullptr;
};

// A modal over the base: a centred 100 × 60 card (150,120)-(250,180) on a whole-window blocking layer.
struct Modal {
  BlockingInteractionLayer* layer;
  EventCounter* card;
};

Modal addModal(QWidget* window, bool swallowsScroll, std::function<void()> onClick) {
  auto* card = new EventCounter(nullptr, QSize(100, 60));
  auto* layer = new BlockingInteractionLayer(
      {InteractionLevel::modal, swallowsScroll, std::move(onClick),
       [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, QColor(0, 0, 0, 120)); }},
      card, window);
  layer->show();
  return {layer, card};
}

TEST_F(InteractionWindow, RouterConsumesABackdropPressWithItsDragsAndReleaseAndClicksOnce) {
  PastRouterTap passed;
  m_window.winId();  // makes the QWindow now, so the tap goes on before the router
  handle()->installEventFilter(&passed);
  addRouter();
  int clicks = 0;
  const Modal modal = addModal(&m_window, true, [&] { ++clicks; });
  showWindow();
  ASSERT_EQ(WindowInteractionCoordinator::registered(&m_window), coordinator);
  ASSERT_EQ(modal.card->geometry(), QRect(150, 120, 100, 60));

  press({20, 20});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(host->capturedButtons(), Qt::MouseButtons(Qt::LeftButton));
  // While captured, the button's events are consumed even over the card.
  drag({40, 40});
  drag({200, 150});
  release({200, 150});
  EXPECT_EQ(host->capturedButtons(), Qt::MouseButtons());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(passed.presses + passed.moves + passed.releases, 0);
  EXPECT_EQ(modal.card->presses + modal.card->moves + modal.card->releases, 0);
  EXPECT_EQ(base->presses + base->moves + base->releases, 0);

  // A right press is captured and consumed without a click.
  press({20, 250}, Qt::RightButton);
  EXPECT_EQ(host->capturedButtons(), Qt::MouseButtons(Qt::RightButton));
  release({20, 250}, Qt::RightButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(passed.presses + passed.moves + passed.releases, 0);
  EXPECT_EQ(base->rightPresses + base->releases, 0);

  // A press on the card is the card's.
  press({200, 150});
  drag({210, 160});
  release({210, 160});
  EXPECT_EQ(passed.presses, 1);
  EXPECT_EQ(passed.moves, 1);
  EXPECT_EQ(passed.releases, 1);
  EXPECT_EQ(modal.card->presses, 1);
  EXPECT_EQ(modal.card->moves, 1);
  EXPECT_EQ(modal.card->releases, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(host->capturedButtons(), Qt::MouseButtons());
}

TEST_F(InteractionWindow, ScrollsOverABackdropEndThereOnlyWhenSwallowed) {
  addRouter();
  InteractionWheelTap windowTap;
  m_window.installEventFilter(&windowTap);
  for (bool swallows : {true, false}) {
    const Modal modal = addModal(&m_window, swallows, {});
    showWindow();
    windowTap.count = 0;
    // Let through, the wheel reaches the shield, which passes it up to the layer's parent.
    scroll({20, 20});
    EXPECT_EQ(windowTap.count, swallows ? 0 : 1) << "swallows " << swallows;
    EXPECT_EQ(base->wheels, 0);
    scroll({200, 150});
    EXPECT_EQ(modal.card->wheels, 1) << "swallows " << swallows;
    delete modal.layer;
    EXPECT_TRUE(coordinator->entries().isEmpty());
  }
}

TEST_F(InteractionWindow, AnObserverFiresOnceOnAnOutsidePressThatStillLands) {
  addRouter();
  const QUuid popupID = QUuid::createUuid();
  auto* popup = new EventCounter(&m_window);
  popup->setGeometry(200, 20, 150, 100);
  InteractionSurface::attach(popup, popupID, InteractionLevel::popup);
  int closes = 0;
  auto* observer = new PassThroughOutsideInteractionObserver(
      {popupID, InteractionLevel::popup, {QRectF(0, 0, 40, 20)}, true, true, [&] { ++closes; }}, &m_window);
  observer->setGeometry(10, 260, 300, 30);  // the excluded rectangle is at its top left: (10,260)-(50,280)
  showWindow();

  press({220, 40});  // on the popup: inside
  release({220, 40});
  press({20, 265});  // on the excluded opener
  release({20, 265});
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(popup->presses, 1);
  EXPECT_EQ(base->presses, 1);

  press({100, 200});  // outside: fires, and the base still gets the press
  release({100, 200});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(base->presses, 2);
  EXPECT_EQ(base->releases, 2);
  // One-shot: the next outside press finds no observer and no drag or release ever fires one.
  press({110, 210});
  drag({120, 220});
  release({120, 220});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(base->presses, 3);
  EXPECT_FALSE(coordinator->entries()[popupID].passThroughObserver);

  // Its owner puts it back by updating it.
  observer->setOptions(observer->options());
  scroll({100, 200});
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(base->wheels, 1);
}

TEST_F(InteractionWindow, AnObserverRegistersOnlyWhileShownSizedAndGivenAnAction) {
  const QUuid id = QUuid::createUuid();
  auto* observer =
      new PassThroughOutsideInteractionObserver({id, InteractionLevel::popup, {}, true, true, [] {}}, &m_window);
  observer->setGeometry(0, 0, 50, 50);
  auto registered = [&] { return coordinator->entries().contains(id); };
  EXPECT_FALSE(registered()) << "not on screen yet";
  showWindow();
  EXPECT_TRUE(registered());
  observer->resize(0, 50);
  EXPECT_FALSE(registered());
  observer->resize(50, 50);
  EXPECT_TRUE(registered());
  observer->hide();
  EXPECT_FALSE(registered());
  observer->show();
  EXPECT_TRUE(registered());
  observer->setOptions({id, InteractionLevel::popup, {}, true, true, {}});
  EXPECT_FALSE(registered());
  observer->setOptions({id, InteractionLevel::popup, {}, true, true, [] {}});
  EXPECT_TRUE(registered());
  const QUuid other = QUuid::createUuid();
  observer->setOptions({other, InteractionLevel::popup, {}, true, true, [] {}});
  EXPECT_FALSE(registered());
  EXPECT_TRUE(coordinator->entries().contains(other));
  delete observer;
  EXPECT_TRUE(coordinator->entries().isEmpty());
}

TEST_F(InteractionWindow, RouterLeavesOtherButtonsAndBaseAloneAndANewerRouterKeepsTheSlot) {
  addRouter();
  showWindow();
  press({20, 20});
  release({20, 20});
  EXPECT_EQ(base->presses, 1);
  EXPECT_EQ(base->releases, 1);

  // A second router of another coordinator takes over the window; the first one's going leaves it in place.
  WindowInteractionCoordinator newer;
  auto* newerHost = new WindowInteractionHost(&newer, &m_window);
  EXPECT_EQ(WindowInteractionCoordinator::registered(&m_window), &newer);
  delete host;
  host = nullptr;
  EXPECT_EQ(WindowInteractionCoordinator::registered(&m_window), &newer);
  delete newerHost;
  EXPECT_EQ(WindowInteractionCoordinator::registered(&m_window), nullptr);
}

TEST_F(InteractionWindow, ShieldWithoutRouterTakesItsAreaButNotItsHoles) {
  int clicks = 0;
  auto* shield = new EventShield({std::nullopt,
                                  InteractionLevel::modal,
                                  false,
                                  {QRectF(10, 10, 40, 40), QRectF(300, 200, 50, 50)},
                                  [&] { ++clicks; }},
                                 &m_window);
  shield->setGeometry(m_window.rect());
  showWindow();

  const auto& entry = coordinator->entries()[shield->interactionID()];
  ASSERT_TRUE(entry.blocker);
  EXPECT_EQ(entry.blocker->frame, QRectF(0, 0, 400, 300));
  EXPECT_EQ(entry.blocker->passthroughFrames, (QList<QRectF>{QRectF(10, 10, 40, 40), QRectF(300, 200, 50, 50)}));
  EXPECT_EQ(entry.windowID, &m_window);

  const struct {
    const char* what;
    QPoint at;
    Qt::MouseButton button;
    int clicks, basePresses;
  } cases[] = {
      {"left press in the first hole", {20, 20}, Qt::LeftButton, 0, 1},
      {"left press in the second hole", {320, 220}, Qt::LeftButton, 0, 2},
      {"left press on the shield", {200, 100}, Qt::LeftButton, 1, 2},
      {"right press on the shield", {200, 100}, Qt::RightButton, 1, 2},
      {"middle press on the shield", {200, 100}, Qt::MiddleButton, 1, 2},
  };
  for (const auto& c : cases) {
    press(c.at, c.button);
    drag(c.at + QPoint(5, 5));
    release(c.at + QPoint(5, 5), c.button);
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(base->presses, c.basePresses) << c.what;
  }
  EXPECT_EQ(base->rightPresses, 0);
  EXPECT_EQ(base->releases, 2);
  EXPECT_EQ(base->moves, 2);

  // Without swallowing, a wheel goes on to the shield's parent; with it, the wheel ends at the shield.
  InteractionWheelTap windowTap;
  m_window.installEventFilter(&windowTap);
  scroll({200, 100});
  EXPECT_EQ(windowTap.count, 1);
  auto options = shield->options();
  options.swallowsScroll = true;
  shield->setOptions(options);
  scroll({200, 100});
  EXPECT_EQ(windowTap.count, 1);
  EXPECT_EQ(base->wheels, 0);
}

TEST_F(InteractionWindow, ShieldRegistrationFollowsGeometryIdAndLife) {
  auto* first = new EventShield({std::nullopt, InteractionLevel::modal, true, {}, {}}, &m_window);
  auto* second = new EventShield({std::nullopt, InteractionLevel::modal, true, {}, {}}, &m_window);
  first->setGeometry(0, 0, 200, 200);
  second->setGeometry(100, 100, 200, 200);
  showWindow();
  WindowInteractionRegistry::registerCoordinator(coordinator, &m_window);
  const QUuid firstID = first->interactionID(), secondID = second->interactionID();
  auto owner = [&](QPointF at) { return coordinator->disposition(at, &m_window, InteractionEventKind::pointer); };
  EXPECT_EQ(owner({150, 150}), InteractionDisposition::backdrop(secondID)) << "the later shield owns the overlap";
  EXPECT_TRUE(isInteractionLayerHit({150, 150}, &m_window));
  EXPECT_FALSE(isInteractionLayerHit({350, 50}, &m_window));
  EXPECT_FALSE(isInteractionLayerHit({150, 150}, nullptr));
  QWidget elsewhere;
  EXPECT_FALSE(isInteractionLayerHit({150, 150}, &elsewhere));

  // Resizing and moving update the frame in place; the order stays.
  first->setGeometry(50, 50, 300, 240);
  EXPECT_EQ(coordinator->entries()[firstID].blocker->frame, QRectF(50, 50, 300, 240));
  EXPECT_EQ(owner({150, 150}), InteractionDisposition::backdrop(secondID));
  // A move of an ancestor moves the frame in the window.
  auto* holder = new QWidget(&m_window);
  holder->setGeometry(0, 0, 100, 100);
  auto* nested = new EventShield({std::nullopt, InteractionLevel::popup, true, {QRectF(0, 0, 5, 5)}, {}}, holder);
  nested->setGeometry(10, 10, 20, 20);
  holder->show();
  holder->move(30, 40);
  EXPECT_EQ(coordinator->entries()[nested->interactionID()].blocker->frame, QRectF(40, 50, 20, 20));
  EXPECT_EQ(coordinator->entries()[nested->interactionID()].blocker->passthroughFrames,
            QList<QRectF>{QRectF(40, 50, 5, 5)});
  const QUuid nestedID = nested->interactionID();
  delete holder;
  EXPECT_FALSE(coordinator->entries().contains(nestedID));

  // A level change alone keeps the registration and its order.
  auto options = first->options();
  options.level = InteractionLevel::popup;
  first->setOptions(options);
  EXPECT_EQ(coordinator->entries()[firstID].level, InteractionLevel::popup);
  EXPECT_EQ(coordinator->entries()[firstID].presentationOrder, 1u);
  // An id change removes the old blocker first.
  const QUuid named = QUuid::createUuid();
  options.interactionID = named;
  first->setOptions(options);
  EXPECT_FALSE(coordinator->entries().contains(firstID));
  EXPECT_TRUE(coordinator->entries()[named].blocker);

  // Hidden keeps the last registration; leaving the window or dying removes it.
  second->hide();
  EXPECT_TRUE(coordinator->entries().contains(secondID));
  second->setParent(nullptr);
  EXPECT_FALSE(coordinator->entries().contains(secondID));
  delete second;
  delete first;
  EXPECT_TRUE(coordinator->entries().isEmpty());
}

TEST_F(InteractionWindow, SurfacesReportTheirWindowRectangleAndHandDownTheirLayer) {
  const QUuid layer = QUuid::createUuid();
  auto* one = new QWidget(&m_window);
  auto* two = new QWidget(&m_window);
  auto* inner = new QWidget(one);
  auto* outside = new QWidget(&m_window);
  one->setGeometry(10, 20, 100, 50);
  two->setGeometry(200, 20, 100, 50);
  InteractionSurface* oneSurface = InteractionSurface::attach(one, layer, InteractionLevel::popup);
  InteractionSurface* twoSurface = InteractionSurface::attach(two, layer, InteractionLevel::popup);
  showWindow();
  auto surfaces = [&] { return coordinator->entries().value(layer).surfaces; };
  EXPECT_EQ(surfaces().size(), 2);
  EXPECT_EQ(surfaces().value(oneSurface->surfaceID()), QRectF(10, 20, 100, 50));

  const auto context = ViewEnvironment::value(inner, Environment::interactionContext);
  ASSERT_TRUE(context);
  EXPECT_EQ(*context, (InteractionContext{layer, InteractionLevel::popup}));
  EXPECT_FALSE(ViewEnvironment::value(outside, Environment::interactionContext));

  one->move(30, 40);
  EXPECT_EQ(surfaces().value(oneSurface->surfaceID()), QRectF(30, 40, 100, 50));
  one->resize(60, 60);
  EXPECT_EQ(surfaces().value(oneSurface->surfaceID()), QRectF(30, 40, 60, 60));
  one->hide();
  one->move(0, 0);
  EXPECT_EQ(surfaces().value(oneSurface->surfaceID()), QRectF(30, 40, 60, 60)) << "hidden keeps its last rectangle";

  // A level change keeps the layer's order.
  const auto order = coordinator->entries()[layer].presentationOrder;
  twoSurface->setLayer(layer, InteractionLevel::notification);
  EXPECT_EQ(coordinator->entries()[layer].level, InteractionLevel::notification);
  EXPECT_EQ(coordinator->entries()[layer].presentationOrder, order);

  one->setParent(nullptr);  // left its window
  EXPECT_EQ(surfaces().size(), 1);
  delete one;
  delete two;
  EXPECT_FALSE(coordinator->entries().contains(layer));
}

}  // namespace
}  // namespace vorn::VornFoundation
