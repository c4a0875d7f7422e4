/*
 * Builds the tool cursors by drawing one symbol twice on a transparent square: a black copy that
 * is blurred into a shadow, then a white copy over it. Drawing happens in device pixels at twice
 * the point size, and the finished pixmap is marked with that ratio so that hot spots can be given
 * in points. The doodle and eraser cursors are built on first call and kept, and since they hold
 * pixmaps, the application object must exist by then. The resize cursors need no drawing and map
 * to stock shapes.
 */
#include "canvas/board/CanvasToolCursors.h"

#include "design/foundation/VornIcon.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

constexpr double kToolCursorGlyphPointSize = 22;
constexpr double kToolCursorShadowAlpha = 0.55;
constexpr int kToolCursorShadowBlur = 2;
// Drawn at twice the point size so the cursor stays sharp on high-density screens.
constexpr int kToolCursorPixelRatio = 2;

// A box blur of the alpha channel, run twice, close enough to a Gaussian of the same radius for a
// cursor shadow and free of a graphics-effects dependency.
void blurToolCursorAlpha(QImage& image, int radius) {
  const int w = image.width();
  const int h = image.height();
  std::vector<int> alpha(static_cast<size_t>(w * h));
  // Reading and writing pixels as QRgb needs a 32-bit image format; the glyph layer passed in is
  // premultiplied ARGB32.
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y * w + x)] = qAlpha(line[x]);
  }
  std::vector<int> pass(alpha.size());
  // Each round averages along rows into pass, then down columns back into alpha, so a round ends
  // with its result in alpha. Positions past an edge take the edge pixel's value, which keeps the
  // divisor at 2 * radius + 1 everywhere. With radius 4, each mean covers 9 pixels.
  for (int round = 0; round < 2; ++round) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += alpha[static_cast<size_t>(y * w + std::clamp(x + k, 0, w - 1))];
        pass[static_cast<size_t>(y * w + x)] = sum / (2 * radius + 1);
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += pass[static_cast<size_t>(std::clamp(y + k, 0, h - 1) * w + x)];
        alpha[static_cast<size_t>(y * w + x)] = sum / (2 * radius + 1);
      }
    }
  }
  // Only the blurred alpha is kept; the colour becomes black, premultiplied to suit the image's
  // format.
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qPremultiply(qRgba(0, 0, 0, alpha[static_cast<size_t>(y * w + x)]));
  }
}

// Returns a 60 × 60 pixel layer (30 points at ratio 2). The painter is scaled, so the glyph size
// and offset are in points.
QImage toolCursorGlyphLayer(const QString& symbolName, const QColor& color, const QPointF& offset) {
  const int side = kToolCursorSide * kToolCursorPixelRatio;
  QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  QPainter painter(&layer);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(kToolCursorPixelRatio, kToolCursorPixelRatio);
  VornIcon(symbolName, kToolCursorGlyphPointSize, color)
      .paint(painter, QPointF(kToolCursorSide / 2.0, kToolCursorSide / 2.0) + offset);
  return layer;
}

}  // namespace

QCursor makeToolCursor(const QString& symbolName, bool centeredHotSpot) {
  if (!VornIcon::exists(symbolName)) return QCursor(Qt::ArrowCursor);
  // The shadow falls one point below the glyph.
  QImage shadow = toolCursorGlyphLayer(symbolName, Qt::black, QPointF(0, 1));
  // The blur works on device pixels, so the 2-point radius becomes 4.
  blurToolCursorAlpha(shadow, kToolCursorShadowBlur * kToolCursorPixelRatio);
  QImage image(shadow.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setOpacity(kToolCursorShadowAlpha);
    painter.drawImage(0, 0, shadow);
    painter.setOpacity(1);
    painter.drawImage(0, 0, toolCursorGlyphLayer(symbolName, Qt::white, QPointF()));
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  // Without the ratio the 60-pixel pixmap would show as a 60-point cursor, and the hot spots below
  // would miss their place on the glyph.
  pixmap.setDevicePixelRatio(kToolCursorPixelRatio);
  if (centeredHotSpot) return QCursor(pixmap, kToolCursorSide / 2, kToolCursorSide / 2);
  // The glyph box is centred on the square, so its corner lies at half the leftover space: a box
  // 22 wide would start at 4 and put the hot spot at x = 6.
  const QSizeF glyph = VornIcon::boxSize(kToolCursorGlyphPointSize);
  const double minX = (kToolCursorSide - glyph.width()) * 0.5;
  const double minY = (kToolCursorSide - glyph.height()) * 0.5;
  return QCursor(pixmap, static_cast<int>(std::lround(minX + 2)), static_cast<int>(std::lround(minY + 2)));
}

const QCursor& doodleIdleCursor() {
  static const QCursor cursor = makeToolCursor(QStringLiteral("pencil.tip"), false);
  return cursor;
}

const QCursor& doodleDrawingCursor() {
  static const QCursor cursor = makeToolCursor(QStringLiteral("pencil.tip.crop.circle"), false);
  return cursor;
}

const QCursor& eraserCursor() {
  static const QCursor cursor = makeToolCursor(QStringLiteral("eraser"), true);
  return cursor;
}

Qt::CursorShape regionBoardResizeCursor(CanvasRegionBoardResizeHandle handle) {
  switch (handle) {
    case CanvasRegionBoardResizeHandle::topLeft:
    case CanvasRegionBoardResizeHandle::bottomRight:
      return Qt::SizeFDiagCursor;
    case CanvasRegionBoardResizeHandle::top:
    case CanvasRegionBoardResizeHandle::bottom:
      return Qt::SizeVerCursor;
    case CanvasRegionBoardResizeHandle::topRight:
    case CanvasRegionBoardResizeHandle::bottomLeft:
      return Qt::SizeBDiagCursor;
    case CanvasRegionBoardResizeHandle::right:
    case CanvasRegionBoardResizeHandle::left:
      return Qt::SizeHorCursor;
  }
  // Reached only by a value outside the eight enumerators.
  return Qt::ArrowCursor;
}

}  // namespace vorn
