#include "platform/layers/LayerPainter.h"

#include "platform/layers/Layer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vorn {

namespace {

QPainterPath roundedBoundsPath(const QRectF& bounds, double radius) {
  QPainterPath path;
  if (radius > 0) {
    path.addRoundedRect(bounds, radius, radius);
  } else {
    path.addRect(bounds);
  }
  return path;
}

// Everything a layer's own drawing can touch in its bounds space: content, border and shadow.
QRectF ownExtent(const Layer& layer, double time) {
  QRectF extent = layer.contentExtent(time);
  if (layer.presentedShadowOpacity(time) > 0) {
    const QRectF caster = layer.shadowPath() ? layer.shadowPath()->boundingRect() : layer.presentedBounds(time);
    const double blur = std::max(layer.shadowRadius(), 0.0) * 2;
    extent |= caster.translated(layer.shadowOffset()).adjusted(-blur, -blur, blur, blur);
  }
  return extent;
}

// The shadow's blur is approximated by a few widening, fading outlines around the solid shape: the
// host has no GPU blur, and a soft edge is all the canvas asks of it.
void drawShadow(QPainter& painter, const Layer& layer, const QRectF& bounds, double radius, double time) {
  const double opacity = layer.presentedShadowOpacity(time);
  if (opacity <= 0 || !layer.shadowColor().isValid()) return;
  const QPainterPath shape = layer.shadowPath() ? *layer.shadowPath() : roundedBoundsPath(bounds, radius);
  QColor colour = layer.shadowColor();
  const double alpha = colour.alphaF() * std::clamp(opacity, 0.0, 1.0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(layer.shadowOffset());
  const double blur = std::max(layer.shadowRadius(), 0.0);
  constexpr int kRings = 4;
  if (blur > 0.5) {
    for (int ring = kRings; ring >= 1; --ring) {
      colour.setAlphaF(static_cast<float>(alpha / (kRings + 1)));
      painter.strokePath(shape, QPen(colour, blur * 2.0 * ring / kRings, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
  }
  colour.setAlphaF(static_cast<float>(alpha));
  painter.fillPath(shape, colour);
  painter.restore();
}

void drawContents(QPainter& painter, const Layer& layer, const QRectF& bounds, const QTransform& toDevice) {
  const QImage& image = layer.contents();
  if (image.isNull()) return;
  QRectF target = bounds;
  if (layer.contentsGravity() == Layer::ContentsGravity::resizeAspect) {
    const QSizeF fitted = QSizeF(image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
    target = QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  }
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSizeF onScreen = toDevice.mapRect(target).size() * dpr;
  const bool minifying = onScreen.width() < image.width() || onScreen.height() < image.height();
  const Layer::Filter filter = minifying ? layer.minificationFilter() : layer.magnificationFilter();
  const QImage drawn = layer.contentsForDrawing(onScreen);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, filter != Layer::Filter::nearest);
  painter.drawImage(target, drawn, QRectF(drawn.rect()));
}

// Sets every pixel to its luma; on premultiplied pixels the luma of the premultiplied components is the
// premultiplied luma, so alpha stays as it was.
void desaturate(QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = row[x];
      const int luma = (qRed(pixel) * 54 + qGreen(pixel) * 183 + qBlue(pixel) * 19) >> 8;
      row[x] = qRgba(luma, luma, luma, qAlpha(pixel));
    }
  }
}

class TreePainter {
 public:
  TreePainter(QPainter& painter, double time, const QRectF& dirty) : m_painter(painter), m_time(time), m_dirty(dirty) {}

  LayerPainter::Outcome outcome;

  // Draws `layer` given the transform from its superlayer's bounds space to the painter's
  // coordinates; returns the rectangle drawn (in the painter's coordinates).
  QRectF paint(Layer& layer, const QTransform& parentToDevice, double parentOpacity) {
    if (layer.hasAnimations()) {
      layer.removeFinishedAnimations(m_time);
      if (layer.hasRunningAnimations(m_time)) outcome.animatedLayers.push_back(layer.weak_from_this());
    }
    const double opacity = parentOpacity * std::clamp(layer.presentedOpacity(m_time), 0.0, 1.0);
    const QTransform toDevice = layer.transformToSuperlayer(m_time) * parentToDevice;
    if (layer.isHidden() || opacity <= 0 || !toDevice.isInvertible() || !std::isfinite(toDevice.m11())) {
      layer.setLastDrawnRect({});
      return {};
    }
    if (layer.mask() || layer.isGrayscale()) return paintGrouped(layer, toDevice, opacity);
    return paintBody(m_painter, layer, toDevice, opacity, true);
  }

 private:
  bool touchesDirty(const QRectF& rect) const { return m_dirty.isEmpty() || rect.intersects(m_dirty); }

  QRectF paintBody(QPainter& painter, Layer& layer, const QTransform& toDevice, double opacity, bool cull) {
    const QRectF bounds = layer.presentedBounds(m_time);
    const double radius = layer.presentedCornerRadius(m_time);
    QRectF drawn = toDevice.mapRect(ownExtent(layer, m_time));
    const bool drawOwn = !cull || touchesDirty(drawn);
    painter.save();
    painter.setTransform(toDevice);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::Antialiasing, layer.allowsEdgeAntialiasing() || radius > 0);
    if (drawOwn) {
      drawShadow(painter, layer, bounds, radius, m_time);
      const QColor background = layer.presentedBackgroundColor(m_time);
      if (background.isValid() && background.alpha() > 0) {
        if (radius > 0) {
          painter.fillPath(roundedBoundsPath(bounds, radius), background);
        } else {
          painter.fillRect(bounds, background);
        }
      }
    }
    painter.save();
    if (layer.masksToBounds()) painter.setClipPath(roundedBoundsPath(bounds, radius), Qt::IntersectClip);
    if (drawOwn) {
      drawContents(painter, layer, bounds, toDevice);
      painter.setRenderHint(QPainter::Antialiasing, true);
      layer.drawContent(painter, m_time);
    }
    QRectF children;
    for (const std::shared_ptr<Layer>& sublayer : std::vector<std::shared_ptr<Layer>>(layer.sublayers())) {
      if (&painter == &m_painter) {
        children |= paint(*sublayer, toDevice, opacity);
      } else {
        // Inside a masked group the sublayers draw into the group's own image.
        TreePainter inner(painter, m_time, {});
        children |= inner.paint(*sublayer, toDevice, opacity);
        for (auto& animated : inner.outcome.animatedLayers) outcome.animatedLayers.push_back(std::move(animated));
      }
    }
    painter.restore();
    if (layer.masksToBounds()) children &= toDevice.mapRect(bounds);
    drawn |= children;
    const double borderWidth = layer.presentedBorderWidth(m_time);
    const QColor borderColour = layer.presentedBorderColor(m_time);
    if (borderWidth > 0 && borderColour.isValid() && (!cull || touchesDirty(drawn))) {
      painter.setTransform(toDevice);
      painter.setRenderHint(QPainter::Antialiasing, true);
      const QRectF inset = bounds.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
      painter.setPen(QPen(borderColour, borderWidth));
      painter.setBrush(Qt::NoBrush);
      const double innerRadius = std::max(radius - borderWidth / 2, 0.0);
      painter.drawPath(roundedBoundsPath(inset, innerRadius));
    }
    painter.restore();
    layer.setLastDrawnRect(drawn);
    return drawn;
  }

  // A masked or grey layer draws with its subtree into an image of its own, which the mask's alpha then cuts and
  // which is then turned grey.
  QRectF paintGrouped(Layer& layer, const QTransform& toDevice, double opacity) {
    const QRectF full = toDevice.mapRect(ownExtent(layer, m_time)) | LayerPainter::subtreeRect(layer, toDevice, m_time);
    QRectF area = full;
    if (!m_dirty.isEmpty()) area &= m_dirty;
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty()) {
      layer.setLastDrawnRect(full);
      return full;
    }
    const double dpr = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1.0;
    const QTransform shift = QTransform::fromTranslate(-pixels.x(), -pixels.y());
    auto offscreen = [&](const std::function<void(QPainter&)>& draw) {
      QImage image((QSizeF(pixels.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      draw(painter);
      return image;
    };
    QImage body = offscreen([&](QPainter& painter) { paintBody(painter, layer, toDevice * shift, 1.0, false); });
    if (layer.mask()) {
      const QImage mask = offscreen([&](QPainter& painter) {
        TreePainter maskPainter(painter, m_time, {});
        maskPainter.paint(*layer.mask(), toDevice * shift, 1.0);
      });
      QPainter composer(&body);
      composer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      composer.drawImage(QPointF(0, 0), mask);
    }
    if (layer.isGrayscale()) desaturate(body);
    m_painter.save();
    m_painter.resetTransform();
    m_painter.setOpacity(opacity);
    m_painter.drawImage(QPointF(pixels.topLeft()), body);
    m_painter.restore();
    layer.setLastDrawnRect(full);
    return full;
  }

  QPainter& m_painter;
  double m_time;
  QRectF m_dirty;
};

}  // namespace

LayerPainter::Outcome LayerPainter::paint(QPainter& painter, Layer& root, double time, const QRectF& dirty) {
  TreePainter tree(painter, time, dirty);
  // Qt's raster engine hands every antialiased fill or transformed image of more than about a hundred spans to
  // its global thread pool, unless it already runs on one of that pool's threads, and waits for it: for a tree
  // of many small layers those hand-offs cost several times the drawing. The tree is drawn on a thread of that
  // pool instead, while this one waits, so each fill runs where it is asked for; the pixels are the same.
  const auto paintTree = [&] { tree.paint(root, painter.transform(), 1.0); };
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || pool->contains(QThread::currentThread())) {
    paintTree();
    return std::move(tree.outcome);
  }
  QSemaphore drawn;
  const auto draw = [&] {
    paintTree();
    drawn.release();
  };
  if (pool->tryStart(draw)) {
    drawn.acquire();
  } else {
    // Every thread of the pool is busy with long jobs: one more thread for the drawing, which would otherwise
    // wait for them.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(threads + 1);
    pool->start(draw);
    drawn.acquire();
    pool->setMaxThreadCount(threads);
  }
  return std::move(tree.outcome);
}

QRectF LayerPainter::subtreeRect(const Layer& layer, const QTransform& toDevice, double time) {
  if (layer.isHidden()) return {};
  QRectF rect = toDevice.mapRect(ownExtent(layer, time));
  QRectF children;
  for (const std::shared_ptr<Layer>& sublayer : layer.sublayers()) {
    children |= subtreeRect(*sublayer, sublayer->transformToSuperlayer(time) * toDevice, time);
  }
  if (layer.masksToBounds()) children &= toDevice.mapRect(layer.presentedBounds(time));
  return rect | children;
}

QRectF LayerPainter::rectInHost(const Layer& layer, double time) {
  const Layer* root = &layer;
  while (root->superlayer()) root = root->superlayer();
  const QTransform toHost = layer.transformToRoot(time) * root->transformToSuperlayer(time);
  return subtreeRect(layer, toHost, time);
}

}  // namespace vorn
