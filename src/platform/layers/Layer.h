#pragma once

#include "platform/layers/LayerAnimation.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace vorn {

class Layer;
class LayerMipChain;

// What paints a layer tree (the host widget). The root layer of a shown tree knows its host and
// tells it of every change below it, so the host repaints only the rectangles that changed.
class LayerHost {
 public:
  virtual ~LayerHost() = default;
  // `layer` changed in a way that alters its picture or its subtree's.
  virtual void layerDidChange(Layer& layer) = 0;
  // `layer` (with its subtree) is about to leave the tree.
  virtual void layerWillDetach(Layer& layer) = 0;
  // Seconds on the clock animations are timed by.
  virtual double currentTime() const = 0;
};

// One node of our retained drawing tree, the stand-in for the system's animation layers. Geometry is
// y-down everywhere (there is no flipped geometry): a point p of the layer's bounds shows in its
// superlayer at position + transform(p − bounds.origin − anchorPoint × bounds.size). Drawing order
// within a layer: shadow, background, contents image, the subclass's own content, sublayers, border.
//
// Properties change without implicit animation; explicit animations are added by key and change only
// the presented value. Layers are shared (make them with std::make_shared): a parent holds its
// sublayers, a sublayer knows its parent weakly. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  enum class ContentsGravity { resize, resizeAspect };
  enum class Filter { nearest, linear, trilinear };

  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // ---- Identity ----------------------------------------------------------------------------------
  const QString& name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }

  // ---- Geometry -----------------------------------------------------------------------------------
  QRectF bounds() const { return m_bounds; }
  void setBounds(const QRectF& bounds);
  QPointF position() const { return m_position; }
  void setPosition(const QPointF& position);
  // In unit coordinates of the bounds; (0.5, 0.5) is the centre.
  QPointF anchorPoint() const { return m_anchorPoint; }
  void setAnchorPoint(const QPointF& anchor);
  QTransform transform() const { return m_transform; }
  void setTransform(const QTransform& transform);
  // The bounds as seen in the superlayer (the box around them under a non-axis transform).
  QRectF frame() const;
  // Sets bounds size and position so that the layer covers `frame` under its current transform's
  // absence; like the system's, meaningful while the transform is the identity.
  void setFrame(const QRectF& frame);

  // ---- Appearance ---------------------------------------------------------------------------------
  double opacity() const { return m_opacity; }
  void setOpacity(double opacity);
  bool isHidden() const { return m_hidden; }
  void setHidden(bool hidden);
  // Invalid colour: no background.
  QColor backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const QColor& color);
  double cornerRadius() const { return m_cornerRadius; }
  void setCornerRadius(double radius);
  double borderWidth() const { return m_borderWidth; }
  void setBorderWidth(double width);
  QColor borderColor() const { return m_borderColor; }
  void setBorderColor(const QColor& color);
  // Clips contents and sublayers to the (rounded) bounds.
  bool masksToBounds() const { return m_masksToBounds; }
  void setMasksToBounds(bool masks);
  // The mask's alpha, in this layer's coordinates, limits what this layer and its subtree show.
  const std::shared_ptr<Layer>& mask() const { return m_mask; }
  void setMask(std::shared_ptr<Layer> mask);
  bool allowsEdgeAntialiasing() const { return m_edgeAntialiasing; }
  void setAllowsEdgeAntialiasing(bool allows);
  // Draws this layer and its subtree with no colour saturation (in shades of grey), keeping their alpha.
  bool isGrayscale() const { return m_grayscale; }
  void setGrayscale(bool grayscale);

  // ---- Shadow -------------------------------------------------------------------------------------
  QColor shadowColor() const { return m_shadowColor; }
  void setShadowColor(const QColor& color);
  double shadowOpacity() const { return m_shadowOpacity; }
  void setShadowOpacity(double opacity);
  double shadowRadius() const { return m_shadowRadius; }
  void setShadowRadius(double radius);
  // Positive y casts the shadow downwards.
  QPointF shadowOffset() const { return m_shadowOffset; }
  void setShadowOffset(const QPointF& offset);
  // The shape that casts the shadow; the (rounded) bounds when none.
  const std::optional<QPainterPath>& shadowPath() const { return m_shadowPath; }
  void setShadowPath(std::optional<QPainterPath> path);

  // ---- Contents -----------------------------------------------------------------------------------
  const QImage& contents() const { return m_contents; }
  void setContents(const QImage& image);
  ContentsGravity contentsGravity() const { return m_contentsGravity; }
  void setContentsGravity(ContentsGravity gravity);
  // Pixels of the contents image per point.
  double contentsScale() const { return m_contentsScale; }
  void setContentsScale(double scale);
  Filter minificationFilter() const { return m_minificationFilter; }
  void setMinificationFilter(Filter filter);
  Filter magnificationFilter() const { return m_magnificationFilter; }
  void setMagnificationFilter(Filter filter);
  // The contents image reduced for drawing `onScreenPixels` large: with trilinear minification the
  // smallest level of the halving chain that is still at least that large (built on first need),
  // else the image itself.
  QImage contentsForDrawing(const QSizeF& onScreenPixels) const;
  // Asks for the layer's own content to be drawn again (subclasses that paint themselves).
  void setNeedsDisplay();

  // ---- Tree ---------------------------------------------------------------------------------------
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
  Layer* superlayer() const { return m_superlayer; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
  void removeFromSuperlayer();
  void removeAllSublayers();
  // The root of a shown tree is given its host; the host clears it when it lets go.
  void setHost(LayerHost* host) { m_host = host; }
  LayerHost* host() const;

  // ---- Explicit animations ------------------------------------------------------------------------
  // Replaces any animation under the same key. A zero beginTime becomes the host's current time.
  void addAnimation(LayerAnimation animation, const QString& key);
  void removeAnimation(const QString& key);
  void removeAllAnimations();
  const LayerAnimation* animation(const QString& key) const;
  std::vector<QString> animationKeys() const;
  bool hasAnimations() const { return !m_animations.empty(); }
  // True while any animation of this layer is unfinished at `time` (also when it starts later).
  bool hasRunningAnimations(double time) const;
  // Drops the animations that have ended by `time`; true when any was dropped.
  bool removeFinishedAnimations(double time);

  // ---- Presented values (model values with the animations at `time` applied) -----------------------
  double presentedOpacity(double time) const;
  QPointF presentedPosition(double time) const;
  QRectF presentedBounds(double time) const;
  QTransform presentedTransform(double time) const;
  QColor presentedBackgroundColor(double time) const;
  QColor presentedBorderColor(double time) const;
  double presentedCornerRadius(double time) const;
  double presentedBorderWidth(double time) const;
  double presentedShadowOpacity(double time) const;
  // Any animatable key, for subclasses with keys of their own.
  LayerAnimation::Value presentedValue(const QString& key, const LayerAnimation::Value& modelValue, double time) const;

  // Maps a point of this layer's bounds space into the superlayer's, with presented values.
  QTransform transformToSuperlayer(double time) const;
  // Maps this layer's bounds space into the root layer's.
  QTransform transformToRoot(double time) const;

  // ---- Drawing hooks ------------------------------------------------------------------------------
  // The subclass's own content, drawn in bounds space after the contents image.
  virtual void drawContent(QPainter& painter, double time) const;
  // The area, in bounds space, that the layer's own drawing may touch (shadow and sublayers aside).
  virtual QRectF contentExtent(double time) const;

  // Host bookkeeping: where the layer and its subtree were drawn last, in host pixels of the root.
  QRectF lastDrawnRect() const { return m_lastDrawnRect; }
  void setLastDrawnRect(const QRectF& rect) { m_lastDrawnRect = rect; }

 protected:
  // Subclass setters report through this.
  void changed();
  template <typename T>
  void assign(T& member, const T& value) {
    if (member == value) return;
    member = value;
    changed();
  }

 private:
  double hostTime() const;

  QString m_name;
  QRectF m_bounds;
  QPointF m_position;
  QPointF m_anchorPoint{0.5, 0.5};
  QTransform m_transform;
  double m_opacity = 1;
  bool m_hidden = false;
  QColor m_backgroundColor;
  double m_cornerRadius = 0;
  double m_borderWidth = 0;
  QColor m_borderColor = Qt::black;
  bool m_masksToBounds = false;
  bool m_grayscale = false;
  std::shared_ptr<Layer> m_mask;
  bool m_edgeAntialiasing = false;
  QColor m_shadowColor = Qt::black;
  double m_shadowOpacity = 0;
  double m_shadowRadius = 3;
  QPointF m_shadowOffset{0, 3};
  std::optional<QPainterPath> m_shadowPath;
  QImage m_contents;
  ContentsGravity m_contentsGravity = ContentsGravity::resize;
  double m_contentsScale = 1;
  Filter m_minificationFilter = Filter::linear;
  Filter m_magnificationFilter = Filter::linear;
  mutable std::shared_ptr<LayerMipChain> m_mipChain;
  std::vector<std::shared_ptr<Layer>> m_sublayers;
  Layer* m_superlayer = nullptr;
  LayerHost* m_host = nullptr;
  std::vector<std::pair<QString, LayerAnimation>> m_animations;
  QRectF m_lastDrawnRect;
};

// Groups layer changes so that the host works out what to repaint once, when the outermost
// transaction ends. There are no implicit animations to disable: properties never animate by
// themselves.
class LayerTransaction {
 public:
  LayerTransaction();
  ~LayerTransaction();
  LayerTransaction(const LayerTransaction&) = delete;
  LayerTransaction& operator=(const LayerTransaction&) = delete;

  static bool isOpen();
  // Called by hosts: run `flush` now when no transaction is open, else when the outermost one ends.
  static void whenCommitted(const void* owner, std::function<void()> flush);
  // Forgets a pending flush of `owner` (a host going away).
  static void forget(const void* owner);
};

}  // namespace vorn
