#pragma once

#include "editor/view/rail/RailItems.h"

#include <QSizeF>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace vorn {

// Fades an overlay widget in and out: its opacity eases to a target over a given time, at once when the time is
// below a millisecond (the effects budget is spent) or the widget is not on screen.
class RailOverlayFade {
 public:
  explicit RailOverlayFade(QWidget* target);

  double value() const { return m_value; }
  // `finished` runs once the target is reached (at once for a jump).
  void fadeTo(double target, double seconds, std::function<void()> finished = {});

 private:
  QWidget* m_target;
  double m_value = 1;
  QVariantAnimation* m_animation;
};

// The translucent card that follows the pointer while a rail tile is dragged over the canvas: a sticky note's yellow
// square, or a dark card with the kind's accent and symbol (the red microphone for a recording), at the canvas zoom.
// It lives in the canvas area's overlay and never takes input; the rail places and removes it.
class RailDragGhost : public QWidget {
 public:
  // Room around the card for its shadow.
  static constexpr int kShadowMargin = 20;

  RailDragGhost(CardKind kind, RailDrag::Intent intent, double canvasZoom, QWidget* parent = nullptr);

  CardKind kind() const { return m_kind; }
  RailDrag::Intent intent() const { return m_intent; }
  // The zoom the card is drawn at: the canvas zoom limited to 0.15…2.
  double zoom() const { return m_zoom; }
  QSizeF ghostSize() const { return RailDragGhostLook::baseSize(m_kind) * m_zoom; }

  void setLook(CardKind kind, RailDrag::Intent intent, double canvasZoom);
  // Centres the card on a point of the parent's coordinates.
  void centreOn(const QPointF& point);
  RailOverlayFade& fade() { return m_fade; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CardKind m_kind;
  RailDrag::Intent m_intent;
  double m_zoom;
  RailOverlayFade m_fade;
};

// The small dark bubble "Drag onto the canvas" with an arrow in the tile's accent, shown beside a tile that was
// clicked instead of dragged. It lives in the canvas area's overlay so the narrow rail never clips it, keeps its
// natural size and never takes input.
class RailTeachingTip : public QWidget {
 public:
  static constexpr int kShadowMargin = 12;

  explicit RailTeachingTip(QWidget* parent = nullptr);

  static QString text() { return QStringLiteral("Drag onto the canvas"); }
  const QColor& accent() const { return m_accent; }
  void setAccent(const QColor& accent);
  // The bubble's own size, without the shadow margin.
  QSizeF bubbleSize() const;
  // Places the bubble's leading edge at `leading` (the parent's coordinates), vertically centred on it.
  void placeAt(const QPointF& leading);
  RailOverlayFade& fade() { return m_fade; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_accent;
  RailOverlayFade m_fade;
};

}  // namespace vorn
