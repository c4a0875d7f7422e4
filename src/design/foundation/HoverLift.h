#pragma once

#include <QObject>
#include <QRectF>

#include <functional>

class QPainter;
class QVariantAnimation;
class QWidget;

namespace vorn {

// Makes a custom-painted tile rise towards the pointer: while lifted (hovered and enabled) the tile is drawn scaled
// by `scale` about its centre over a larger, darker shadow, with an optional faint light outline; at rest it is
// drawn at scale 1 over a small shadow. The owner tracks hover itself and passes the flags in; the lift only
// draws, easing between the two looks over 0.22 s (a fixed length, not scaled by the effects intensity).
//
// It scales the painter, so only what the tile paints itself grows: child widgets of the tile are not scaled.
struct HoverLiftOptions {
  bool isHovered = false;
  bool isEnabled = true;
  double scale = 1.0;
  double cornerRadius = 0.0;
  bool drawsHoverStroke = false;

  bool isLifted() const { return isHovered && isEnabled; }

  friend bool operator==(const HoverLiftOptions&, const HoverLiftOptions&) = default;
};

class HoverLift : public QObject {
 public:
  // `target` is repainted while the lift eases.
  explicit HoverLift(QWidget* target, HoverLiftOptions options = {});

  const HoverLiftOptions& options() const { return m_options; }
  // Repaints the target only for options that change its look (owners may set them on every paint).
  void setOptions(const HoverLiftOptions& options);
  // 0 at rest, 1 lifted, in between while easing.
  double progress() const { return m_progress; }

  // Draws the shadow, then `drawTile` into `tile` under the lift's scale, then the outline.
  void paint(QPainter& painter, const QRectF& tile, const std::function<void(QPainter&)>& drawTile) const;
  // The same for a given progress, for callers that keep no HoverLift object.
  static void paint(QPainter& painter, const QRectF& tile, const HoverLiftOptions& options, double progress,
                    const std::function<void(QPainter&)>& drawTile);

  static constexpr double kAnimationSeconds = 0.22;

 private:
  QWidget* m_target;
  HoverLiftOptions m_options;
  double m_progress = 0.0;
  QVariantAnimation* m_animation;
};

}  // namespace vorn
