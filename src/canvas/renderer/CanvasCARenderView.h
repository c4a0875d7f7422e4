#pragma once

#include "canvas/layers/CanvasAppearancePalette.h"
#include "canvas/layers/CanvasExternalFileDrop.h"
#include "canvas/layers/CanvasMetalGridLayer.h"
#include "platform/CanvasDisplayTick.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/ShapeLayer.h"

#include <QPointer>
#include <QRect>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QDropEvent;
class QSettings;

namespace vorn {

class CanvasState;

// The widget that shows the canvas: it owns the layer tree the canvas reconcilers draw into (the dot
// grid, the world content under the camera, the screen overlay above), applies the camera, reports
// its frame in the window and takes files dragged in from other applications. The renderer
// coordinator attaches it to a canvas state, hands its layers to the reconcilers and calls
// applyCamera on every apply pass.
//
// A world point p is drawn at lastOffset + lastZoom × p, in the view's top-left, y-down points. The
// view takes no pointer input of its own yet.
class CanvasCARenderView : public LayerHostWidget {
 public:
  // Whether a higher interaction layer of the window (a surface or a blocker's backdrop) owns the
  // point, given in window coordinates. Unset: the window's interaction coordinator is asked
  // (`coveredByInteractionLayer`).
  using CoverageProbe = std::function<bool(const QWidget* window, const QPointF& windowPoint)>;

  // True when the interaction coordinator registered for the window gives anything but the base for a
  // pointer event at the point (also asked for scrolls); false without a window or a coordinator.
  static bool coveredByInteractionLayer(const QWidget* window, const QPointF& windowPoint);

  explicit CanvasCARenderView(QWidget* parent = nullptr);
  ~CanvasCARenderView() override;

  // ---- Layers -------------------------------------------------------------------------------------
  const std::shared_ptr<CanvasMetalGridLayer>& gridLayer() const { return m_gridLayer; }
  const std::shared_ptr<Layer>& contentLayer() const { return m_contentLayer; }
  const std::shared_ptr<Layer>& overlayLayer() const { return m_overlayLayer; }
  const std::shared_ptr<Layer>& regionBoardsLayer() const { return m_regionBoardsLayer; }
  const std::shared_ptr<Layer>& cardsLayer() const { return m_cardsLayer; }
  const std::shared_ptr<Layer>& generationLayer() const { return m_generationLayer; }
  const std::shared_ptr<Layer>& doodleLayer() const { return m_doodleLayer; }
  const std::shared_ptr<Layer>& dragProxyLayer() const { return m_dragProxyLayer; }
  const std::shared_ptr<ShapeLayer>& marqueeLayer() const { return m_marqueeLayer; }
  const std::shared_ptr<Layer>& selectionChromeLayer() const { return m_selectionChromeLayer; }
  const std::shared_ptr<Layer>& textCardActionLayer() const { return m_textCardActionLayer; }

  // ---- Camera -------------------------------------------------------------------------------------
  // Moves the world content to the camera and repaints the background in the palette the defaults
  // ask for now, all as one change. A non-finite zoom or offset keeps the last camera.
  void applyCamera(double zoom, const QPointF& offset, const QSizeF& size);
  double lastZoom() const { return m_lastZoom; }
  QPointF lastOffset() const { return m_lastOffset; }
  CanvasAppearancePalette lastPalette() const { return m_lastPalette; }
  // The view point where world point p is drawn now, and back.
  QPointF viewPoint(const QPointF& worldPoint) const;
  // Uses the canvas state's camera, with its zoom clamped to 0.15…2 as pointer handling does.
  static QPointF worldPoint(const QPointF& viewPoint, const CanvasState& state);

  // Where the palette is read from; the application's settings when unset.
  void setDefaults(QSettings* defaults) { m_defaults = defaults; }

  // ---- Attachment ---------------------------------------------------------------------------------
  void setInteractionState(CanvasState* state);
  CanvasState* interactionState() const;
  CanvasDisplayTick& planningDisplayTick() { return m_planningDisplayTick; }
  // Ends what the view is doing for its canvas state and lets the state go.
  void tearDownInteraction();

  void setCoverageProbe(CoverageProbe probe) { m_coverageProbe = std::move(probe); }
  // True when a higher interaction layer of the window owns this view point.
  bool isInteractionCovered(const QPointF& viewPoint) const;

  // ---- Callbacks to the host (each skipped when unset) -----------------------------------------------
  std::function<void(bool active, bool acceptable, const QPointF& viewPoint,
                     const CanvasExternalFileDrop::Preview& preview)>
      onExternalFileDragChanged;
  std::function<void(const QList<QUrl>& urls, const QPointF& viewPoint)> onExternalFileDrop;
  std::function<void()> onLayout;
  // The view's rectangle in its window, top-left origin; once per distinct rectangle.
  std::function<void(const QRect& frame)> onFrameInWindowChange;
  std::function<void()> onInteractionVisualStateChange;
  std::function<void(const QUuid& cardID)> onOpenMediaInPlayback;
  std::function<void(const QUuid& cardID)> onOpenTextStudio;

  std::optional<QRect> lastReportedFrameInWindow() const { return m_lastReportedFrameInWindow; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildLayerTree();
  void layoutLayers();
  void reportFrameInWindowIfChanged();
  void updateExternalFileDrag(QDropEvent* event);
  void endExternalFileDrag();

  std::shared_ptr<CanvasMetalGridLayer> m_gridLayer;
  std::shared_ptr<Layer> m_contentLayer;
  std::shared_ptr<Layer> m_overlayLayer;
  std::shared_ptr<Layer> m_regionBoardsLayer;
  std::shared_ptr<Layer> m_cardsLayer;
  std::shared_ptr<Layer> m_generationLayer;
  std::shared_ptr<Layer> m_doodleLayer;
  std::shared_ptr<Layer> m_dragProxyLayer;
  std::shared_ptr<ShapeLayer> m_marqueeLayer;
  std::shared_ptr<Layer> m_selectionChromeLayer;
  std::shared_ptr<Layer> m_textCardActionLayer;
  double m_lastZoom = 1;
  QPointF m_lastOffset{0, 0};
  CanvasAppearancePalette m_lastPalette = CanvasAppearancePalette::studio;
  QPointer<CanvasState> m_interactionState;
  CanvasDisplayTick m_planningDisplayTick;
  QSettings* m_defaults = nullptr;
  CoverageProbe m_coverageProbe;
  std::optional<QRect> m_lastReportedFrameInWindow;
  bool m_loggedNonFiniteCamera = false;
};

}  // namespace vorn
