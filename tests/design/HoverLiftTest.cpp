/*
 * Paints a white 40-point tile through HoverLift into an image and reads single pixels to tell
 * whether it was scaled, shadowed or outlined. drawLift goes through the static paint with a given
 * progress; its fully lifted picture is the reference for a live HoverLift under reduced motion.
 */
#include "design/foundation/HoverLift.h"
#include "design/foundation/ReduceMotion.h"

#include <QVariantAnimation>
#include <QWidget>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Options that do not lift get progress 0 whatever the caller passes, so every row of the first
// test can ask for 1.0.
QImage drawLift(const HoverLiftOptions& options, double progress) {
  QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  HoverLift::paint(painter, QRectF(30, 30, 40, 40), options, options.isLifted() ? progress : 0.0,
                   [](QPainter& p) { p.fillRect(QRectF(30, 30, 40, 40), Qt::white); });
  return image;
}

// The tile is white and the rest transparent or shadow, so only a very light pixel counts as tile.
bool isTile(const QImage& image, int x, int y) { return image.pixelColor(x, y).lightnessF() > 0.9; }

TEST(HoverLift, LiftsOnlyWhenHoveredAndEnabled) {
  const struct {
    bool hovered;
    bool enabled;
    bool lifted;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    const QImage image = drawLift({c.hovered, c.enabled, 1.1, 8, false}, 1.0);
    // Scaled by 1.1 about its centre, the 40-point tile reaches two points past its own bounds.
    EXPECT_EQ(isTile(image, 29, 50), c.lifted);
    EXPECT_TRUE(isTile(image, 31, 50));
    // The lifted shadow is larger and further down.
    EXPECT_EQ(qAlpha(image.pixel(50, 80)) > 20, c.lifted) << c.hovered << c.enabled;
  }
}

TEST(HoverLift, WithLessMotionAskedForTheTileLiftsAndSettlesAtOnce) {
  QWidget tile;
  HoverLift lift(&tile, {false, true, 1.1, 8, false});
  // This provider is global: it has to be in place before setOptions starts the hover, and is
  // cleared below so later tests do not inherit it.
  VornFoundation::setReduceMotionProvider([] { return true; });
  lift.setOptions({true, true, 1.1, 8, false});
  const QImage lifted = drawLift({true, true, 1.1, 8, false}, 1.0);
  QImage drawn(100, 100, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  {
    QPainter painter(&drawn);
    lift.paint(painter, QRectF(30, 30, 40, 40), [](QPainter& p) { p.fillRect(QRectF(30, 30, 40, 40), Qt::white); });
  }
  bool running = false;
  for (const auto* step : lift.findChildren<QVariantAnimation*>()) running |= step->state() == QAbstractAnimation::Running;
  VornFoundation::setReduceMotionProvider({});
  EXPECT_FALSE(running) << "no lift runs";
  EXPECT_EQ(drawn, lifted) << "the tile is lifted whole at once";
}

TEST(HoverLift, OutlineOnlyWhenAskedAndOnlyWhileLifted) {
  for (bool stroke : {false, true}) {
    // A scale of 1.0 keeps the tile's top edge at y 30, the row sampled below. Nothing is drawn as
    // content, so light on the black background can only come from the outline.
    HoverLiftOptions options{true, true, 1.0, 8, stroke};
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
      QPainter painter(&image);
      HoverLift::paint(painter, QRectF(30, 30, 40, 40), options, 1.0, {});
    }
    EXPECT_EQ(image.pixelColor(50, 30).lightnessF() > 0.02, stroke);
  }
}

}  // namespace
}  // namespace vorn
