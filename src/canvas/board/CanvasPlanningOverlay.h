#pragma once

#include "design/foundation/ShapeRasterCache.h"
#include "model/CanvasPlanningHandles.h"
#include "model/CanvasRegionBoard.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QTimer;

namespace vorn {

class CanvasState;
class RegionTitleEditor;

// The planning layer drawn over the canvas: region-board titles (with a pill behind a hovered title), the
// resize handles of the selected board, planning arrows with their heads, handles and control guide, and
// the halo around cards and boards near an arrow end being placed. Boards' fills and outlines belong to
// the canvas layers. The overlay takes no pointer input; while a title is edited it places the title
// editor over the title, as a sibling above it so that the editor alone takes input.
class CanvasPlanningOverlay final : public QWidget {
 public:
  explicit CanvasPlanningOverlay(CanvasState& state, QWidget* parent = nullptr);
  ~CanvasPlanningOverlay() override;

  // Titles are drawn and measured in this font.
  static QFont titleFont();
  // The title shown on the canvas: "Shots  ·  3 items", or the bare title without members.
  static QString regionBoardTitleText(const CanvasRegionBoard& board);
  // The title pill in canvas coordinates for a camera (zoom limited to 0.15…2): 24 high, the measured
  // title plus 12 wide within 72…280, 6 right of and 4 below the board's top-left corner.
  static QRectF regionBoardTitleRect(const CanvasRegionBoard& board, const QPointF& offset, double zoom);
  // Where the title editor stands: 240 × 26 at the pill's origin, narrower on a narrow canvas and kept
  // 8 points inside the known canvas edges; empty when there is no room.
  static QRectF titleEditorFrame(const CanvasRegionBoard& board, const QPointF& offset, double zoom,
                                 const QSizeF& screenSize);
  static Qt::CursorShape resizeCursor(CanvasRegionBoardResizeHandle handle);
  // The handles a selected board of this screen size shows: the bottom-right one under 24 points, the
  // corners under 48, else all eight.
  static QList<CanvasRegionBoardResizeHandle> resizeHandles(const QSizeF& screenSize);
  // The halo's strength at a distance in points from a card or board: 1 within 14, fading to none at 34.
  static double haloIntensity(double distance);

  struct ArrowStroke {
    QColor color;
    double opacity = 1;
    double width = 2;
  };
  // How an arrow's body and head are stroked.
  static ArrowStroke arrowStroke(bool selected, bool active);

  // The editor while a title is edited, else none.
  RegionTitleEditor* titleEditor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refreshTitleEditor();

  // Where the layer is drawn for the camera's offset: the offset itself, or while the camera pans by fractions of
  // a pixel (from the second such step in quick succession), on each axis it moves along, the nearest quarter of a
  // device pixel (half, when it moves along both).
  QPointF drawnOffset(const QPointF& offset, double zoom);

  QPointer<CanvasState> m_state;
  QPointer<RegionTitleEditor> m_titleEditor;
  std::optional<QPointF> m_paintedOffset;
  double m_paintedZoom = 0;
  // Running while steps by fractions follow each other closely (a pan); once they stop, a layer last drawn on
  // the grid is painted once more, exactly where the camera is.
  QTimer* m_panSettle = nullptr;
  bool m_drawnOnGrid = false;
  // The arrows' bodies and heads: paints over an unchanged camera (a card animating below) or a pan composite
  // them instead of stroking hundreds of curves again.
  VornFoundation::ShapeRasterCache m_shapes{4096, qint64(24) << 20};
};

}  // namespace vorn
