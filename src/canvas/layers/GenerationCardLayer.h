#pragma once

#include "model/CanvasCard.h"
#include "platform/layers/GradientLayer.h"
#include "platform/layers/ShapeLayer.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace vorn {

// The placeholder of a card being generated, drawn by the layer canvas as one layer: the dark card surface with a
// faint conic rainbow wash turning once every 6 s, a still picture of the sparkle, the prompt and the credit pill,
// a 1.5-point rainbow ring along the inside of the edge turning once every 2 s, and a soft violet glow. The
// turning is done by repeating layer animations, so the application does no per-frame work beyond repainting
// those layers. The generation-cards reconciler makes one per generating card. Main thread only.
class GenerationCardLayer : public Layer {
 public:
  // What the content picture was made from.
  struct ContentKey {
    std::optional<QString> prompt;
    std::optional<qint64> credits;
    QSizeF size;
    double scale = 0;
    friend bool operator==(const ContentKey&, const ContentKey&) = default;
  };

  static constexpr double kCornerRadius = 16;
  static constexpr double kRingWidth = 1.5;
  static constexpr double kWashPeriod = 6;
  static constexpr double kRingPeriod = 2;
  static inline const QString kWashRotationKey = QStringLiteral("vorn.generation.wash.rotation");
  static inline const QString kRingRotationKey = QStringLiteral("vorn.generation.border.rotation");

  // The picture of the content (sparkle, prompt, pill) for a card of `size` points, at `scale` pixels per point
  // (at least 1); transparent where nothing is drawn.
  static QImage renderContent(const std::optional<QString>& prompt, const std::optional<qint64>& credits,
                              const QSizeF& size, double scale);

  GenerationCardLayer();

  // Places the layer on `frame` (the card's world rectangle when none) and makes the content picture again only
  // when the prompt, the credit estimate, the size or the scale changed.
  virtual void configure(const CanvasCard& card, const std::optional<QRectF>& frame, double scale);

  // ---- Inspection ----
  const std::optional<ContentKey>& contentKey() const { return m_contentKey; }
  const std::shared_ptr<Layer>& backgroundLayer() const { return m_backgroundLayer; }
  const std::shared_ptr<GradientLayer>& washGradientLayer() const { return m_washGradientLayer; }
  const std::shared_ptr<Layer>& contentLayer() const { return m_contentLayer; }
  const std::shared_ptr<Layer>& borderClipLayer() const { return m_borderClipLayer; }
  const std::shared_ptr<GradientLayer>& borderGradientLayer() const { return m_borderGradientLayer; }
  const std::shared_ptr<ShapeLayer>& borderMaskLayer() const { return m_borderMaskLayer; }

 private:
  void ensureRotations();
  void layoutSublayers();

  std::shared_ptr<Layer> m_backgroundLayer;
  std::shared_ptr<GradientLayer> m_washGradientLayer;
  std::shared_ptr<Layer> m_contentLayer;
  std::shared_ptr<Layer> m_borderClipLayer;
  std::shared_ptr<GradientLayer> m_borderGradientLayer;
  std::shared_ptr<ShapeLayer> m_borderMaskLayer;
  std::optional<ContentKey> m_contentKey;
};

}  // namespace vorn
