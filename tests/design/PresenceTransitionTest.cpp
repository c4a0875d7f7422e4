// Views that come and go with a fade, a move or a scale: the steps run over the effects-scaled length, settle at
// once with less motion or effects off, keep a leaving view in place until it has gone, and reverse midway.

#include "DesktopAnimationsOff.h"
#include "ManualAnimationClock.h"
#include "ShownWindowFixture.h"

#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"
#include "design/keyboard/Hotkey.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "support/AccessibilityBus.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn::VornFoundation {
namespace {

// A plain block of one colour that counts the presses it gets.
class Block : public QWidget {
 public:
  explicit Block(QColor colour = Qt::white) : m_colour(colour) { setFixedSize(80, 40); }
  void setColour(QColor colour) {
    m_colour = colour;
    update();
  }
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }
  void mousePressEvent(QMouseEvent*) override { ++presses; }

 private:
  QColor m_colour;
};

// A view that fills itself with one colour through the palette, as panels and lists do: Qt counts it as opaque.
QWidget* filled(QColor colour, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  return widget;
}

// The share of pixels that differ between two pictures of the same size.
double differing(const QImage& one, const QImage& other) {
  const QImage a = one.convertToFormat(QImage::Format_RGB32);
  const QImage b = other.convertToFormat(QImage::Format_RGB32);
  if (a.size() != b.size()) return 1.0;
  qint64 count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 4 || std::abs(qGreen(p) - qGreen(q)) > 4 || std::abs(qBlue(p) - qBlue(q)) > 4) {
        ++count;
      }
    }
  }
  return double(count) / (double(a.width()) * a.height());
}

class PresenceTransitionTest : public ShownWindowFixture {
 protected:
  void TearDown() override {
    setReduceMotionProvider({});
    ShownWindowFixture::TearDown();
  }
  // A black ground, so a white view drawn faint reads grey.
  void blackWindow() {
    m_window.setAutoFillBackground(true);
    QPalette palette = m_window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_window.setPalette(palette);
  }
  // The window as it is on screen (its backing store) once the frame asked for is drawn, and drawn afresh.
  QImage onScreen() {
    QCoreApplication::processEvents();
    return m_window.screen()->grabWindow(m_window.winId()).toImage();
  }
  QImage afresh() { return m_window.grab().toImage(); }
  static double opacityOf(const QWidget* widget) {
    const auto* effect = qobject_cast<const PresenceEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  }
};

TEST_F(PresenceTransitionTest, TheLengthFollowsTheEffectsAndTheMotionSetting) {
  const struct {
    const char* name;
    MemoryPressureLevel pressure;
    bool reduced;
    int milliseconds;
  } cases[] = {
      {"full effects", MemoryPressureLevel::nominal, false, 220},
      {"effects off", MemoryPressureLevel::critical, false, 0},
      {"less motion asked for", MemoryPressureLevel::nominal, true, 0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    HardwareProfile::shared().handleMemoryPressureEvent(each.pressure);
    setReduceMotionProvider([reduced = each.reduced] { return reduced; });
    EXPECT_EQ(presenceMilliseconds(0.22), each.milliseconds);
  }
}

TEST_F(PresenceTransitionTest, AViewFadesInAndStaysInPlaceWhileItFadesOut) {
  ManualAnimationClock clock;
  Block* block = place(new Block);
  block->hide();
  setPresent(block, true, PresenceTransition::fade(), 100);
  EXPECT_TRUE(block->isVisible());
  EXPECT_EQ(opacityOf(block), 0.0) << "the first frame is the absent one";
  clock.advanceBy(40);
  EXPECT_GT(opacityOf(block), 0.0);
  EXPECT_LT(opacityOf(block), 1.0);
  clock.advanceBy(100);
  EXPECT_EQ(block->graphicsEffect(), nullptr) << "a view in place draws without an effect";
  EXPECT_TRUE(isPresent(block));

  setPresent(block, false, PresenceTransition::fade(), 100);
  EXPECT_FALSE(isPresent(block));
  clock.advanceBy(40);
  EXPECT_TRUE(block->isVisible()) << "it keeps its place until it has gone";
  const double midway = opacityOf(block);
  EXPECT_GT(midway, 0.0);
  EXPECT_LT(midway, 1.0);
  // Coming back midway starts from where the fade had got to.
  setPresent(block, true, PresenceTransition::fade(), 100);
  EXPECT_DOUBLE_EQ(opacityOf(block), midway);
  clock.advanceBy(140);
  EXPECT_TRUE(block->isVisible()) << "the hide of the reversed step was dropped";
  EXPECT_EQ(block->graphicsEffect(), nullptr);
}

TEST_F(PresenceTransitionTest, WithoutLengthOrOffScreenAViewComesAndGoesAtOnce) {
  Block* block = place(new Block);
  setPresent(block, false, PresenceTransition::fade(), 0);
  EXPECT_TRUE(block->isHidden());
  setPresent(block, true, PresenceTransition::fade(), 0);
  EXPECT_TRUE(block->isVisible());
  EXPECT_EQ(block->graphicsEffect(), nullptr);

  QWidget offScreen;
  auto* other = new Block;
  other->setParent(&offScreen);
  setPresent(other, false, PresenceTransition::fade(), 100);
  EXPECT_TRUE(other->isHidden()) << "a view nobody sees does not wait for a fade";
}

TEST_F(PresenceTransitionTest, AMovedOrScaledViewIsDrawnPartOfTheWay) {
  const QRectF bounds(0, 0, 100, 40);
  PresenceEffect moved(PresenceTransition::fromBottom(40), 0.25);
  EXPECT_EQ(moved.transform(bounds).map(QPointF(0, 0)), QPointF(0, 30));
  EXPECT_DOUBLE_EQ(moved.opacity(), 0.25);
  EXPECT_TRUE(moved.boundingRectFor(bounds).contains(QRectF(0, 30, 100, 40))) << "the move is repainted";

  PresenceEffect grown(PresenceTransition::scaled(0.98, QPointF(0, 1)), 0.0);
  EXPECT_EQ(grown.transform(bounds).map(QPointF(0, 40)), QPointF(0, 40)) << "the anchor stays put";
  EXPECT_NEAR(grown.transform(bounds).map(QPointF(100, 0)).x(), 98, 1e-9);
  PresenceEffect settled(PresenceTransition::scaled(0.98, QPointF(0, 1)), 1.0);
  EXPECT_TRUE(settled.transform(bounds).isIdentity());
}

TEST_F(PresenceTransitionTest, AFadingViewIsDrawnFainter) {
  ManualAnimationClock clock;
  blackWindow();
  Block* block = place(new Block);
  block->hide();
  setPresent(block, true, PresenceTransition::fade(), 100);
  clock.advanceBy(30);
  const QPoint centre = block->geometry().center();
  const int grey = m_window.grab().toImage().pixelColor(centre).red();
  EXPECT_GT(grey, 0);
  EXPECT_LT(grey, 255);
  clock.advanceBy(120);
  EXPECT_EQ(m_window.grab().toImage().pixelColor(centre).red(), 255);
}

TEST_F(PresenceTransitionTest, ALeavingViewIsDrawnButRefusesThePointerTheFocusAndItsKeysUntilItIsBack) {
  ManualAnimationClock clock;
  HotkeyRegistry registry;
  ViewEnvironment::set(&m_window, Environment::hotkeyRegistry, QPointer<HotkeyRegistry>(&registry));
  auto* holder = place(new QWidget);
  holder->setFixedSize(200, 60);
  auto* block = new Block;
  auto* field = new QLineEdit(holder);
  block->setParent(holder);
  block->move(0, 0);
  field->setGeometry(100, 0, 80, 30);
  block->show();
  field->show();
  int fired = 0;
  HotkeyOptions key;
  key.key = U'k';
  key.bypassTypingContext = true;
  key.action = [&fired] { ++fired; };
  Hotkey::attach(holder, key);
  field->setFocus();
  QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));

  setPresent(holder, false, PresenceTransition::fade(), 100);
  clock.advanceBy(50);
  EXPECT_TRUE(holder->isVisible()) << "still drawn midway";
  click(block, QPoint(10, 10));
  EXPECT_EQ(block->presses, 0) << "a press on a leaving view does not reach it";
  EXPECT_FALSE(field->hasFocus());
  EXPECT_FALSE(registry.handle(k)) << "its shortcuts stopped when it started leaving";

  setPresent(holder, true, PresenceTransition::fade(), 100);
  clock.advanceBy(200);
  click(block, QPoint(10, 10));
  EXPECT_EQ(block->presses, 1) << "back in place it takes input again";
  EXPECT_TRUE(registry.handle(k));
  EXPECT_EQ(fired, 1);
  ViewEnvironment::remove(&m_window, Environment::hotkeyRegistry);
}

TEST_F(PresenceTransitionTest, ADismissedViewMovesScalesAndFadesOutThenIsDeleted) {
  ManualAnimationClock clock;
  blackWindow();
  auto* holder = place(new QWidget);
  holder->setFixedSize(300, 200);
  QPointer<Block> block = new Block;
  block->setParent(holder);
  block->move(100, 80);
  block->show();
  const auto transition = PresenceTransition::fromBottom(40).scaledFrom(0.9, PresenceAnchor::centre);
  dismissPresence(block, transition, 200);
  EXPECT_FALSE(isPresent(block)) << "leaving from the call on";
  clock.advanceBy(100);
  ASSERT_TRUE(block);
  const PresenceEffect* drawn = presenceEffect(block);
  ASSERT_NE(drawn, nullptr);
  EXPECT_GT(drawn->opacity(), 0.0);
  EXPECT_LT(drawn->opacity(), 1.0);
  const QTransform midway = drawn->transform(QRectF(block->rect()));
  EXPECT_GT(midway.map(QPointF(40, 20)).y(), 20) << "on its way down";
  EXPECT_LT(midway.m11(), 1.0) << "and smaller";
  // What a person sees: below its place, fainter.
  const QImage picture = holder->grab().toImage();
  const QColor below = picture.pixelColor(block->mapTo(holder, midway.map(QPointF(40, 20)).toPoint()));
  EXPECT_GT(below.red(), 0);
  EXPECT_LT(below.red(), 255);
  clock.advanceBy(200);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(block.isNull()) << "deleted once it has gone";
}

TEST_F(PresenceTransitionTest, WithAnimationsOffOnTheDesktopEverythingChangesAtOnce) {
  ManualAnimationClock clock;
  EXPECT_FALSE(reducesMotion()) << "the tests' desktop animates";
  DesktopAnimationsOff desktop;
  EXPECT_TRUE(reducesMotion());
  EXPECT_EQ(motionMilliseconds(0.22), 0);
  Block* block = place(new Block);
  block->hide();
  setPresent(block, true, PresenceTransition::scaled(0.96, PresenceAnchor::centre), 220);
  EXPECT_TRUE(block->isVisible());
  EXPECT_EQ(block->graphicsEffect(), nullptr) << "in place at once";
  EasedValue value(block, 0.0);
  value.animateTo(1.0, 220);
  EXPECT_EQ(value.number(), 1.0) << "a value jumps to its target";
  QPointer<Block> leaving = place(new Block);
  blackWindow();
  dismissPresence(leaving, PresenceTransition::fade(), 220);
  // Gone at once for a person: nothing of it drawn, and a press passes it by; deleted once the loop turns.
  EXPECT_EQ(presenceProgress(leaving), 0.0);
  EXPECT_EQ(afresh().pixelColor(leaving->mapTo(&m_window, QPoint(10, 10))), QColor(Qt::black));
  click(leaving, QPoint(10, 10));
  EXPECT_EQ(leaving->presses, 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(leaving.isNull());
}

TEST_F(PresenceTransitionTest, ADimStaysAndAViewKeptOutOfSightIsDrawnAtNothing) {
  ManualAnimationClock clock;
  Block* block = place(new Block);
  easePresence(block, 0.5, PresenceTransition::fade(), 100);
  clock.advanceBy(50);
  ASSERT_NE(presenceEffect(block), nullptr);
  EXPECT_GT(presenceEffect(block)->opacity(), 0.5);
  clock.advanceBy(100);
  ASSERT_NE(presenceEffect(block), nullptr) << "the dim stays";
  EXPECT_EQ(presenceEffect(block)->opacity(), 0.5);
  easePresence(block, 0.0, PresenceTransition::fade(), 100);
  clock.advanceBy(200);
  EXPECT_TRUE(block->isVisible()) << "kept, and drawn at nothing";
  EXPECT_EQ(presenceProgress(block), 0.0);
  easePresence(block, 1.0, PresenceTransition::fade(), 100);
  clock.advanceBy(200);
  EXPECT_EQ(block->graphicsEffect(), nullptr);
}

// A layer that gives the keyboard home (the control it was about) as it starts leaving, as a side panel does.
class GivesKeyboardHome final : public QWidget {
 public:
  QPointer<QWidget> home;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == presenceLeavingEventType() && home) {
      const QWidget* focus = QApplication::focusWidget();
      if (focus && isAncestorOf(focus)) home->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::event(event);
  }
};

// A view that goes at once while the keyboard is in it (let go of, or dismissed with no motion or the desktop's
// animations off) is told it leaves first, as a motion's start tells it, so that a layer giving the keyboard home
// does so; one that does not hands the keyboard on to the next control, as a hide does, rather than leaving it
// nowhere.
TEST_F(PresenceTransitionTest, AViewGoingAtOnceWithTheKeyboardInItLetsItsLayerGiveTheKeyboardHome) {
  const struct {
    const char* name;
    bool givesHome;
    std::function<void(QWidget*)> go;
  } cases[] = {
      {"let go of", false, [](QWidget* view) { letGo(view); }},
      {"let go of, giving it home", true, [](QWidget* view) { letGo(view); }},
      {"dismissed without motion, giving it home", true,
       [](QWidget* view) { dismissPresence(view, PresenceTransition::fade(), 0); }},
      {"dismissed with animations off, giving it home", true,
       [](QWidget* view) {
         DesktopAnimationsOff desktop;
         dismissPresence(view, PresenceTransition::fade(), 220);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* home = place(new QLineEdit);
    auto* going = new GivesKeyboardHome;
    if (c.givesHome) going->home = home;
    auto* field = new QLineEdit(going);
    (new QVBoxLayout(going))->addWidget(field);
    place(going);
    auto* next = place(new QLineEdit);
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QPointer<QWidget> guard(going);
    c.go(going);
    EXPECT_TRUE(c.givesHome ? home->hasFocus() : next->hasFocus())
        << "the keyboard is on " << (QApplication::focusWidget() == field ? "the going field"
                                     : QApplication::focusWidget() == next ? "the next control"
                                     : QApplication::focusWidget() == home ? "its home"
                                                                           : "something else");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    delete home;
    delete next;
  }
}

// A view that goes for good, with its parts, while a screen reader listens as Orca does: every event it hears names
// an element that still answers when it asks, in the event's own handler. A hide would tell it of each part
// stopping to show, and the parts are deleted by the time it asks; a cross-fade's picture goes the same way.
TEST_F(PresenceTransitionTest, WhatGoesTellsAScreenReaderOnlyOfElementsThatStillAnswer) {
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  ManualAnimationClock clock;
  auto* holder = place(new QWidget);
  holder->setFixedSize(300, 200);
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  // A panel of a few named controls over the holder.
  const auto panel = [&] {
    auto* made = new QWidget(holder);
    made->setGeometry(holder->rect());
    auto* column = new QVBoxLayout(made);
    for (const char* name : {"Rename", "Duplicate", "Delete"}) {
      auto* inner = new QWidget(made);
      auto* row = new QVBoxLayout(inner);
      row->addWidget(new QPushButton(QString::fromLatin1(name), inner));
      column->addWidget(inner);
    }
    made->show();
    return made;
  };
  const struct {
    const char* way;
    std::function<void(QWidget*)> go;
  } ways[] = {
      {"let go of", [](QWidget* view) { letGo(view); }},
      {"dismissed at once", [](QWidget* view) { dismissPresence(view, PresenceTransition::fade(), 0); }},
      {"dismissed with a fade", [](QWidget* view) { dismissPresence(view, PresenceTransition::fade(), 120); }},
      {"a cross-fade's picture", [](QWidget* view) { crossFade(view, PresenceTransition::fade(), 120); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    QPointer<QWidget> view = panel();
    (void)bus.heardEvents();
    bus.forgetHeardEvents();
    way.go(view);
    clock.advanceBy(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList gone;
    for (const test::AtSpiHeardEvent& event : bus.heardEvents()) {
      if (!event.answered) gone << event.spoken();
    }
    EXPECT_EQ(gone.join(u'\n').toStdString(), "");
    if (view && !view->findChildren<QWidget*>(QStringLiteral("vornFormerLook")).isEmpty())
      ADD_FAILURE() << "the picture stayed";
    delete view.data();
  }
}

// A view hidden from assistive technology (the editor's section not in front) tells a screen reader nothing of what
// it holds: not a part changing its description, nor a part built and thrown away there (a loading card), which it
// would ask about once gone. Shown to it again, the view's parts are heard as before.
TEST_F(PresenceTransitionTest, AViewHiddenFromAssistiveTechnologyTellsNothingOfWhatItHolds) {
  if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
  auto* section = place(new QWidget);
  section->setFixedSize(300, 200);
  auto* column = new QVBoxLayout(section);
  auto* status = new QPushButton(QStringLiteral("Status"), section);
  column->addWidget(status);
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  ASSERT_TRUE(bus.listenAsScreenReader()) << bus.error().toStdString();
  const std::optional<test::AtSpiNode> statusNode = bus.nodeOf(status);
  ASSERT_TRUE(statusNode);
  const auto heardOfStatus = [&] {
    int count = 0;
    for (const test::AtSpiHeardEvent& event : bus.heardEvents()) count += event.source == *statusNode;
    return count;
  };

  setAccessibilityHidden(section, true);
  (void)bus.heardEvents();
  bus.forgetHeardEvents();
  status->setAccessibleDescription(QStringLiteral("Reading the project"));
  auto* card = new QPushButton(QStringLiteral("Loading"), section);
  card->show();
  card->setAccessibleDescription(QStringLiteral("Opening media"));
  delete card;
  QStringList heard;
  for (const test::AtSpiHeardEvent& event : bus.heardEvents()) heard << event.spoken();
  EXPECT_EQ(heard.join(u'\n').toStdString(), "") << "heard from a view hidden from assistive technology";

  setAccessibilityHidden(section, false);
  (void)bus.heardEvents();
  bus.forgetHeardEvents();
  status->setAccessibleDescription(QStringLiteral("Ready"));
  EXPECT_EQ(heardOfStatus(), 1) << "a part of the view shown again was not heard";
}

TEST_F(PresenceTransitionTest, ACrossFadeLaysTheOldLookOverTheNewOneUntilItHasFaded) {
  ManualAnimationClock clock;
  Block* block = place(new Block(Qt::black));
  const QPoint centre = block->rect().center();
  crossFade(block, PresenceTransition::fade(), 100);
  block->setColour(Qt::white);
  clock.advanceBy(30);
  const int midway = block->grab().toImage().pixelColor(centre).red();
  EXPECT_GT(midway, 0) << "the new look shows through";
  EXPECT_LT(midway, 255) << "under the old one, still fading";
  clock.advanceBy(200);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(block->grab().toImage().pixelColor(centre).red(), 255);
  EXPECT_TRUE(block->findChildren<QWidget*>().isEmpty()) << "the old look is gone";
}

TEST_F(PresenceTransitionTest, EveryFrameOfAFadeOrAMoveIsDrawnWholeOverWhatLiesBeneathAndLeavesNothingBehind) {
  ManualAnimationClock clock;
  blackWindow();
  auto* stage = place(new QWidget);
  stage->setFixedSize(300, 200);
  // Two sections stacked on a ground of their own, each an opaque panel inside a plain holder, the upper one out of
  // sight.
  filled(QColor(30, 30, 30), stage)->setGeometry(0, 0, 300, 120);
  auto* lower = new QWidget(stage);
  auto* upper = new QWidget(stage);
  for (auto [holder, colour] : {std::pair{lower, QColor(220, 40, 40)}, std::pair{upper, QColor(40, 60, 220)}}) {
    holder->setGeometry(0, 0, 300, 120);
    filled(colour, holder)->setGeometry(10, 10, 280, 100);
    holder->show();
  }
  // An opaque strip beneath, and a banner with an opaque inside that comes up over it from below.
  filled(QColor(60, 200, 60), stage)->setGeometry(0, 130, 300, 70);
  auto* banner = new QWidget(stage);
  banner->setGeometry(40, 140, 220, 40);
  filled(QColor(240, 240, 240), banner)->setGeometry(0, 0, 220, 40);
  banner->hide();
  for (QWidget* child : stage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child != banner) child->show();
  }
  easePresence(upper, 0.0, PresenceTransition::fade(), 0);
  clock.advanceBy(0);
  ASSERT_LT(differing(onScreen(), afresh()), 0.001);

  struct Step {
    const char* name;
    std::function<void()> start;
  };
  const Step steps[] = {
      {"a cross-fade of the sections",
       [&] {
         easePresence(lower, 0.0, PresenceTransition::fade(), 200);
         easePresence(upper, 1.0, PresenceTransition::fade(), 200);
       }},
      {"a banner coming up from below", [&] { setPresent(banner, true, PresenceTransition::fromBottom(60), 200); }},
      {"the banner going down again", [&] { setPresent(banner, false, PresenceTransition::fromBottom(60), 200); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.start();
    for (int frame = 0; frame < 5; ++frame) {
      SCOPED_TRACE(frame);
      clock.advanceBy(frame == 0 ? 0 : 30);
      EXPECT_LT(differing(onScreen(), afresh()), 0.001) << "what is on screen is the frame, all of it";
    }
    clock.advanceBy(400);
    EXPECT_LT(differing(onScreen(), afresh()), 0.001) << "nothing is left behind";
  }
}

// A view that paints its own ground in one colour, as a canvas or a page does.
class Ground : public QWidget {
 public:
  explicit Ground(QWidget* parent = nullptr) : QWidget(parent) {}
  void setColour(QColor colour) {
    m_colour = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

 private:
  QColor m_colour = QColor(200, 200, 40);
};

TEST_F(PresenceTransitionTest, WhatLiesBeneathAViewOnItsWayChangesOnScreenWhileTheMotionStandsStill) {
  ManualAnimationClock clock;
  blackWindow();
  const struct {
    const char* name;
    PresenceTransition transition;
  } cases[] = {
      {"sliding in", PresenceTransition::fromTrailing(120)},
      {"fading in", PresenceTransition::fade()},
      {"growing", PresenceTransition::scaled(0.8, PresenceAnchor::centre)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* stage = place(new QWidget);
    stage->setFixedSize(300, 200);
    auto* beneath = new Ground(stage);
    beneath->setGeometry(0, 0, 300, 200);
    beneath->show();
    // An opaque body inside a plain holder, as panels are built.
    auto* panel = new QWidget(stage);
    panel->setGeometry(160, 20, 120, 160);
    filled(QColor(40, 60, 220), panel)->setGeometry(0, 0, 120, 160);
    panel->hide();
    setPresent(panel, true, c.transition, 200);
    clock.advanceBy(0);
    clock.advanceBy(40);
    ASSERT_TRUE(isPresenceAnimating(panel));
    QImage seen = onScreen();
    ASSERT_LT(differing(seen, afresh()), 0.001) << "the step is drawn whole";
    // The clock stands still, so no step draws again, and what lies beneath changes by itself (a picture that
    // arrives), under the place the panel has not reached yet and where it shows through.
    beneath->setColour(QColor(230, 120, 30));
    seen = onScreen();
    EXPECT_LT(differing(seen, afresh()), 0.001) << "the change beneath is on screen, all of it";
    clock.advanceBy(400);
    seen = onScreen();
    EXPECT_LT(differing(seen, afresh()), 0.001) << "nothing is left behind";
    m_layout->removeWidget(stage);
    delete stage;
  }
}

TEST_F(PresenceTransitionTest, ACrossFadeThatResizesEasesTheHeightWithTheOldLookOverTheNewRows) {
  ManualAnimationClock clock;
  blackWindow();
  auto* list = place(new QWidget);
  list->setFixedWidth(200);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const auto addRow = [&](QColor colour) {
    QWidget* row = filled(colour, list);
    row->setFixedHeight(30);
    rows->addWidget(row);
    row->show();
    return row;
  };
  addRow(Qt::red);
  addRow(Qt::red);
  m_layout->activate();
  QTest::qWait(0);
  const int before = list->height();
  ASSERT_EQ(before, 60);
  const QImage oldLook = list->grab().toImage();

  crossFadeResizing(list, PresenceTransition::fade(), 100);
  // The change: two rows more.
  QWidget* third = addRow(Qt::green);
  addRow(Qt::green);
  clock.advanceBy(0);
  QWidget* former = list->findChild<QWidget*>(QStringLiteral("vornFormerLook"));
  ASSERT_NE(former, nullptr);
  EXPECT_EQ(list->children().last(), former) << "the old look lies over the rows that came after it";
  EXPECT_EQ(list->height(), before) << "the first frame keeps the height";
  EXPECT_LT(differing(list->grab().toImage(), oldLook), 0.001) << "and shows the old look";

  clock.advanceBy(40);
  EXPECT_GT(list->height(), before);
  EXPECT_LT(list->height(), 120) << "on its way";
  EXPECT_EQ(third->height(), 30) << "a new row is whole, not squeezed";

  clock.advanceBy(200);
  EXPECT_EQ(list->height(), 120);
  EXPECT_EQ(list->minimumHeight(), 0) << "its own limits are back";
  EXPECT_EQ(list->maximumHeight(), QWIDGETSIZE_MAX);
}

// What a field's owner asks for as the keyboard focus leaves the field (its look cross-fades, a badge goes, a border
// eases), and what of it had started, looked at there and then.
class MotionOnFocusLeaving final : public QObject {
 public:
  MotionOnFocusLeaving(QWidget* field, QWidget* badge)
      : m_field(field), m_badge(badge), m_border(new EasedValue(field, 0.0)) {
    field->installEventFilter(this);
  }
  std::optional<bool> crossFaded;
  std::optional<bool> badgeMoved;
  std::optional<bool> borderEased;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_field && event->type() == QEvent::FocusOut) {
      crossFade(m_field, PresenceTransition::fade(), 100);
      crossFaded = m_field->findChild<QWidget*>(QStringLiteral("vornFormerLook"), Qt::FindDirectChildrenOnly) != nullptr;
      setPresent(m_badge, false, PresenceTransition::fade(), 100);
      badgeMoved = isPresenceAnimating(m_badge);
      m_border->animateTo(1.0, 100);
      borderEased = m_border->isAnimating();
    }
    return false;
  }

 private:
  QWidget* m_field;
  QWidget* m_badge;
  EasedValue* m_border;  // the field's
};

// The focus leaves a field as its window goes (hidden, or destroyed while shown): nothing starts moving in a window
// that nobody will see again, and a window being destroyed takes no new views. Within a shown window the same
// leaving moves everything as usual.
TEST_F(PresenceTransitionTest, NoMotionStartsInAWindowThatIsGoing) {
  ManualAnimationClock clock;
  enum class Ending { focusMovesOn, windowHidden, windowDestroyed };
  const struct {
    const char* name;
    Ending ending;
    bool moves;
  } cases[] = {
      {"the focus moves to another field", Ending::focusMovesOn, true},
      {"the window is hidden", Ending::windowHidden, false},
      {"the window is destroyed while shown", Ending::windowDestroyed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<QWidget>();
    window->resize(400, 200);
    auto* layout = new QVBoxLayout(window.get());
    auto* field = new QLineEdit(window.get());
    auto* other = new QLineEdit(window.get());
    auto* badge = new Block;
    layout->addWidget(field);
    layout->addWidget(other);
    layout->addWidget(badge);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->hasFocus());
    // Outlives the window, so that what it saw can be read after a destruction.
    MotionOnFocusLeaving watcher(field, badge);
    switch (c.ending) {
      case Ending::focusMovesOn:
        other->setFocus(Qt::TabFocusReason);
        break;
      case Ending::windowHidden:
        window->hide();
        break;
      case Ending::windowDestroyed:
        window.reset();
        break;
    }
    ASSERT_TRUE(watcher.crossFaded.has_value()) << "the focus never left the field";
    EXPECT_EQ(*watcher.crossFaded, c.moves);
    EXPECT_EQ(watcher.badgeMoved, c.moves);
    EXPECT_EQ(watcher.borderEased, c.moves);
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
