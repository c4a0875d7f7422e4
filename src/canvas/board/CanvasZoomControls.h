#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vorn {

class CanvasState;

// The floating zoom bar of a canvas area: zoom out, the truncated zoom percentage (actual size), zoom in and
// zoom to fit. Every action changes the camera about the centre of the area (fit frames all cards) and eases
// from the old camera to the new one over the effects-scaled animation length. A drag that starts on the
// bar stays on it, so it never pans the canvas or starts a selection below.
class CanvasZoomControlsBar : public QWidget {
 public:
  CanvasZoomControlsBar(CanvasState& state, QWidget* parent = nullptr);

  // The size of the canvas area the actions centre on.
  void setScreenSize(const QSizeF& size) { m_screenSize = size; }
  QSizeF screenSize() const { return m_screenSize; }
  // The widget whose coordinates are the canvas space; while set, the bar reports its rectangle there
  // as chrome.
  void setCanvasArea(QWidget* area);

  QString percentageText() const;
  void zoomOut();
  void actualSize();
  void zoomIn();
  void zoomToFit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  template <typename Change>
  void animateViewport(Change change);
  void reportFrame();

  QPointer<CanvasState> m_state;
  QSizeF m_screenSize;
  QPointer<QWidget> m_canvasArea;
  QVariantAnimation* m_animation = nullptr;
};

}  // namespace vorn
