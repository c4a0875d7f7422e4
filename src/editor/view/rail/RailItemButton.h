#pragma once

#include "editor/view/rail/RailItems.h"

#include <QPointF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vorn {

class FloatingLabRail;

// One entry of the floating lab rail, drawn by its action: a draggable tile for card kinds and recording, the import
// button, or a tool toggle. It reports hover and its press to the rail, which owns every decision; a tile keeps the
// mouse grab of its press for the whole drag while the rail draws the ghost in the canvas overlay. To assistive
// technology it is a button whose press does what a click does.
class RailItemButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  RailItemButton(FloatingLabRail* rail, RailItem item, QWidget* parent);

  const RailItem& item() const { return m_item; }
  const RailAction& action() const { return m_item.action; }
  bool isPressed() const { return m_pressPoint.has_value(); }
  // The opacity the entry's look calls for (tiles dim while their drag runs).
  double faceOpacity() const;
  // The opacity it is drawn at, easing towards faceOpacity() with the rail's quick ease.
  double shownOpacity() const { return m_shownOpacity; }
  // Eases towards the look the rail's state now calls for.
  void refreshLook();
  // Forgets the press in progress, so its release does nothing.
  void abandonPress();
  // What a click (a press released without a drag) does: a tile teaches its drag, a tool toggles, the import
  // button opens the panel.
  void click();
  // A press from the keyboard (Space, Return) or from assistive technology: a tile places its card at the centre
  // of the canvas, the others do what a click does.
  void activate();
  QString accessibilityValue() const { return {}; }
  Q_INVOKABLE void performAccessibilityAction(const QString& name);
  // Replays the teaching nudge of the symbol.
  void playNudge();
  double nudgeOffset() const { return m_nudgeOffset; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  FloatingLabRail* m_rail;
  RailItem m_item;
  // Where the press began, in the canvas area's coordinates; none when no press runs.
  std::optional<QPointF> m_pressPoint;
  double m_nudgeOffset = 0;
  QVariantAnimation* m_nudge;
  double m_shownOpacity = -1;
  double m_targetOpacity = -1;
  QVariantAnimation* m_fade;
};

}  // namespace vorn
