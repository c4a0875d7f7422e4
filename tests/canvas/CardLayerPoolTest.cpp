/*
 * Checks a pool that hands out layers and takes them back for reuse. Recycling detaches a layer
 * from its parent and clears its contents, frame, transform and animations, but leaves other
 * properties such as opacity alone. Parked layers are reused last in, first out, up to a fixed
 * capacity.
 */
#include "canvas/layers/CardLayerPool.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CardLayerPool, NewLayersAreTrilinearAndRecyclingResetsAndDetaches) {
  CardLayerPool pool;
  const std::shared_ptr<Layer> fresh = pool.take();
  EXPECT_EQ(fresh->minificationFilter(), Layer::Filter::trilinear);
  EXPECT_EQ(fresh->magnificationFilter(), Layer::Filter::trilinear);
  EXPECT_TRUE(fresh->allowsEdgeAntialiasing());

  auto parent = std::make_shared<Layer>();
  parent->addSublayer(fresh);
  QImage snapshot(8, 8, QImage::Format_ARGB32_Premultiplied);
  snapshot.fill(Qt::red);
  fresh->setContents(snapshot);
  fresh->setFrame(QRectF(10, 20, 30, 40));
  fresh->setTransform(QTransform::fromScale(2, 2));
  fresh->setOpacity(0.5);
  LayerAnimation lift;
  lift.keyPath = QStringLiteral("transform.scale");
  lift.to = 1.1;
  fresh->addAnimation(lift, QStringLiteral("vorn.hoverLift.transform"));

  // The test still holds its own reference, so it can inspect the layer while it is parked.
  pool.recycle(fresh);
  EXPECT_EQ(fresh->superlayer(), nullptr);
  EXPECT_TRUE(parent->sublayers().empty());
  EXPECT_TRUE(fresh->contents().isNull());
  EXPECT_EQ(fresh->frame(), QRectF());
  EXPECT_TRUE(fresh->transform().isIdentity());
  EXPECT_FALSE(fresh->hasAnimations());
  EXPECT_DOUBLE_EQ(fresh->opacity(), 0.5) << "what the pool does not reset stays for the taker to set";
  // The same object comes back, not a new layer with equal values.
  EXPECT_EQ(pool.take(), fresh);
}

TEST(CardLayerPool, TheLastParkedComesFirstAndAtMost128AreKept) {
  CardLayerPool pool;
  auto a = std::make_shared<Layer>();
  auto b = std::make_shared<Layer>();
  pool.recycle(a);
  pool.recycle(b);
  EXPECT_EQ(pool.take(), b);
  EXPECT_EQ(pool.take(), a);

  for (std::size_t i = 0; i < CardLayerPool::kCapacity; ++i) pool.recycle(std::make_shared<Layer>());
  ASSERT_EQ(pool.parkedCount(), 128u);
  // The surplus layer gets a parent so that detaching can be seen even when the pool has no room
  // to keep it.
  auto parent = std::make_shared<Layer>();
  auto extra = std::make_shared<Layer>();
  parent->addSublayer(extra);
  pool.recycle(extra);
  EXPECT_EQ(pool.parkedCount(), 128u);
  EXPECT_EQ(extra->superlayer(), nullptr) << "the dropped layer is still detached";
  EXPECT_NE(pool.take(), extra);
}

}  // namespace
}  // namespace vorn
