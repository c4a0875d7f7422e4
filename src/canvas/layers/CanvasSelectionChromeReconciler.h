#pragma once

#include "model/CanvasCard.h"
#include "platform/layers/ShapeLayer.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// One selection outline: a stroked shape layer whose path can also move, point by point, from the path it had
// to the one it has now (the hover lift grows the outline with its card).
class CanvasSelectionOutlineLayer : public ShapeLayer {
 public:
  // The path the "path" animation of this layer starts from; it runs to the layer's own path.
  void setAnimatedPathOrigin(const QPainterPath& from) { m_animatedPathOrigin = from; }
  // The path drawn at `time`: the model path, or the path between the origin and it while animated.
  QPainterPath presentedPath(double time) const;

  void drawContent(QPainter& painter, double time) const override;
  QRectF contentExtent(double time) const override;

 private:
  QPainterPath m_animatedPathOrigin;
};

// Draws the selection chrome of the layer canvas above the cards, in view coordinates: the marquee, then one
// outline per outlined card (selected cards, then cards picked as generation inputs, then the hovered card),
// following dragged cards by the live delta and the hover lift with a short animation, and fading new outlines
// in. The renderer coordinator calls it on every pass; a pass whose inputs did not change (camera movement alone
// does not count) does nothing. Main thread only.
class CanvasSelectionChromeReconciler {
 public:
  enum class Role { input, selected, hover };

  struct Input {
    std::optional<QRectF> marqueeRect;
    bool isPickingInputs = false;
    QList<CanvasCard> selectedCards;
    QList<CanvasCard> inputCards;
    QSet<QUuid> draggingCardIDs;
    // The card under the pointer that may get a hover outline.
    std::optional<CanvasCard> hoveredCard;
    // The canvas state's hovered id; it only enters the fingerprint.
    std::optional<QUuid> hoveredCardID;
    QPointF viewportOffset;
    double zoom = 1;
    // World units.
    QSizeF liveDragDelta{0, 0};
    // The visual scale of every card drawn at a scale other than 1.
    QHash<QUuid, double> visualScales;
    bool isCameraMoving = false;
  };

  // What the animations may cost now; the machine's hardware profile unless a test hands in its own.
  struct EffectsBudget {
    std::function<double()> effectsIntensity;
    std::function<bool()> isUnconstrained;
  };

  static constexpr double kSelectedLineWidth = 3.0;
  static constexpr double kHoverLineWidth = 2.25;
  static constexpr double kLiftDuration = 0.22;
  static constexpr double kAppearDuration = 0.08;

  static const QColor& inputColor();
  static QColor marqueeColor(bool isPickingInputs);
  static QColor strokeColor(Role role, CardKind kind);

  CanvasSelectionChromeReconciler(std::shared_ptr<ShapeLayer> marqueeLayer, std::shared_ptr<Layer> chromeLayer);

  void setEffectsBudget(EffectsBudget budget) { m_budget = std::move(budget); }
  void apply(const Input& input);

  static std::size_t inputHash(const Input& input);

  // ---- Inspection ----
  std::shared_ptr<CanvasSelectionOutlineLayer> outline(const QUuid& cardID) const { return m_mounted.value(cardID); }

 private:
  void updateMarquee(const Input& input);
  void reconcileOutlines(const Input& input);

  std::shared_ptr<ShapeLayer> m_marqueeLayer;
  std::shared_ptr<Layer> m_chromeLayer;
  QHash<QUuid, std::shared_ptr<CanvasSelectionOutlineLayer>> m_mounted;
  std::size_t m_lastInputHash = 0;
  EffectsBudget m_budget;
};

}  // namespace vorn
