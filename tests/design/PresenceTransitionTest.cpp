// Views that come and go with a fade, a move or a scale: the steps run over the effects-scaled length, settle at
// once with less motion or effects off, keep a leaving view in place until it has gone, and reverse midway.

#include "ManualAnimationClock.h"
#include "ShownWindowFixture.h"

#include "design/foundation/PresenceTransition.h"
#include "design/foundation/ReduceMotion.h"

#include <QImage>
#include <QPainter>

namespace vorn::VornFoundation {
namespace {

// A plain block of one colour.
class Block : public QWidget {
 public:
  Block() { setFixedSize(80, 40); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class PresenceTransitionTest : public ShownWindowFixture {
 protected:
  void TearDown() override {
    setReduceMotionProvider({});
    ShownWindowFixture::TearDown();
  }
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
  m_window.setAutoFillBackground(true);
  QPalette palette = m_window.palette();
  palette.setColor(QPalette::Window, Qt::black);
  m_window.setPalette(palette);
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

}  // namespace
}  // namespace vorn::VornFoundation
