#pragma once

#include "editor/CanvasAlignmentGuide.h"

#include <QLineF>
#include <QPointer>
#include <QWidget>

namespace vorn {

class CanvasState;

// Draws the snapping guides of the card drag in progress, every guide alike; takes no pointer input.
class CanvasAlignmentOverlay : public QWidget {
 public:
  explicit CanvasAlignmentOverlay(CanvasState& state, QWidget* parent = nullptr);

  // Where a guide lies in canvas (screen) coordinates under the given camera.
  static QLineF screenLine(const CanvasAlignmentGuide& guide, const QPointF& viewportOffset, double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<CanvasState> m_state;
};

}  // namespace vorn
