#pragma once

#include <QRectF>
#include <QTransform>

#include <memory>
#include <vector>

class QPainter;

namespace vorn {

class Layer;

// Draws a layer tree with QPainter at one moment of the animation clock. The host widget uses it for
// its paint events; benchmarks and tests can draw into an image with it directly.
class LayerPainter {
 public:
  struct Outcome {
    // Layers with animations still to run; the host keeps its display link going while any exist.
    std::vector<std::weak_ptr<Layer>> animatedLayers;
  };

  // Draws `root` placed by its own position, anchor and transform in the painter's coordinates.
  // `dirty` (painter coordinates, empty for everything) skips drawing what lies outside it; every
  // layer's last drawn rectangle is brought up to date either way. The drawing runs on a thread of Qt's
  // global pool while the caller waits, so nothing else may touch the tree meanwhile.
  static Outcome paint(QPainter& painter, Layer& root, double time, const QRectF& dirty = {});

  // Where `layer` and its subtree would be drawn now, in the coordinates `toDevice` maps its
  // bounds space into.
  static QRectF subtreeRect(const Layer& layer, const QTransform& toDevice, double time);
  // The same in the root's placement coordinates (the host widget's), for a layer of a tree.
  static QRectF rectInHost(const Layer& layer, double time);
};

}  // namespace vorn
