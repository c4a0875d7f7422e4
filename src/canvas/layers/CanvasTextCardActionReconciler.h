#pragma once

#include "model/CanvasCard.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <memory>
#include <optional>

namespace vorn {

// Draws the "Open in Text Studio" button of the layer canvas on a text card: a pill 10 points inside the card's
// bottom-right corner, an expand glyph and a text-layer label, coloured by the hover and pressed states. It only
// draws; the canvas state hit-tests the same rectangle (textStudioButtonHitFrame). Cards smaller than 190 × 120
// points on screen get no button. The renderer coordinator calls it on every pass; unchanged inputs do nothing.
// Main thread only.
class CanvasTextCardActionReconciler {
 public:
  struct Input {
    std::optional<CanvasCard> card;
    bool isHovered = false;
    bool isPressed = false;
    QPointF viewportOffset;
    double zoom = 1;
    double contentsScale = 2;
  };

  struct PillColors {
    QColor background;
    QColor border;
  };

  static constexpr double kPillHeight = 26;
  static constexpr double kPillInset = 10;
  static constexpr double kGlyphSide = 11;

  static const QColor& inkColor();
  static PillColors pillColors(bool isHovered, bool isPressed);
  // The four bars of the expand glyph in a square box of side `side`.
  static QPainterPath expandGlyphPath(double side);

  explicit CanvasTextCardActionReconciler(std::shared_ptr<Layer> hostLayer);

  void apply(const Input& input);

  static std::size_t inputHash(const Input& input);

  // ---- Inspection ----
  const std::shared_ptr<Layer>& buttonLayer() const { return m_buttonLayer; }
  const std::shared_ptr<ShapeLayer>& iconLayer() const { return m_iconLayer; }
  const std::shared_ptr<TextLayer>& textLayer() const { return m_textLayer; }

 private:
  void setHidden(bool hidden);

  std::shared_ptr<Layer> m_hostLayer;
  std::shared_ptr<Layer> m_buttonLayer;
  std::shared_ptr<ShapeLayer> m_iconLayer;
  std::shared_ptr<TextLayer> m_textLayer;
  std::size_t m_lastInputHash = 0;
};

}  // namespace vorn
