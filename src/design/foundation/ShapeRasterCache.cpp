#include "design/foundation/ShapeRasterCache.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn::VornFoundation {
namespace {

// Where a shape lands in device pixels: the painter's uniform scale, the whole-pixel part of its device origin
// and the fraction that decides how the shape meets the pixel grid.
struct DevicePlacement {
  double scale = 1;
  double wholeX = 0;
  double wholeY = 0;
  double fractionX = 0;
  double fractionY = 0;
};

std::optional<DevicePlacement> exactPlacement(const QPainter& painter) {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return std::nullopt;
  const QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()) return std::nullopt;
  const double ratio = engine->paintDevice()->devicePixelRatio();
  if (ratio < 1 || ratio != std::round(ratio)) return std::nullopt;
  if (painter.opacity() != 1 || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return std::nullopt;
  }
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0) return std::nullopt;
  DevicePlacement placement;
  placement.scale = device.m11();
  placement.wholeX = std::floor(device.dx());
  placement.wholeY = std::floor(device.dy());
  placement.fractionX = device.dx() - placement.wholeX;
  placement.fractionY = device.dy() - placement.wholeY;
  return placement;
}

// The smallest rectangle of `within` holding every pixel of `image` that is not fully transparent; empty when
// there is none. Composited source-over, the pixels outside it leave the target as it is.
QRect coveredBounds(const QImage& image, const QRect& within) {
  int left = within.right() + 1, right = within.left() - 1, top = within.bottom() + 1, bottom = within.top() - 1;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int first = within.left();
    while (first <= within.right() && line[first] == 0) ++first;
    if (first > within.right()) continue;
    int last = within.right();
    while (line[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < left) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

ShapeRasterCache::Key::Key(std::initializer_list<double> values) : m_values(values) {}

ShapeRasterCache::Key& ShapeRasterCache::Key::operator<<(double value) {
  m_values.push_back(value);
  return *this;
}

ShapeRasterCache::Key& ShapeRasterCache::Key::operator<<(const QColor& colour) {
  // Both halves, so that colours differing only in their low bits stay apart.
  const quint64 rgba = colour.rgba64();
  m_values.push_back(double(rgba >> 32));
  m_values.push_back(double(rgba & 0xffffffffu));
  return *this;
}

ShapeRasterCache::Key& ShapeRasterCache::Key::operator<<(const QRectF& rect) {
  m_values.insert(m_values.end(), {rect.x(), rect.y(), rect.width(), rect.height()});
  return *this;
}

ShapeRasterCache::Key& ShapeRasterCache::Key::operator<<(const QBrush& brush) {
  *this << double(brush.style());
  if (brush.style() == Qt::SolidPattern) return *this << brush.color();
  m_boundToPlace = true;
  const QGradient* gradient = brush.gradient();
  if (brush.style() != Qt::LinearGradientPattern || !gradient || !brush.transform().isIdentity()) {
    return *this << std::nan("");
  }
  const auto* linear = static_cast<const QLinearGradient*>(gradient);
  *this << linear->start().x() << linear->start().y() << linear->finalStop().x() << linear->finalStop().y()
        << double(gradient->spread()) << double(gradient->coordinateMode()) << double(gradient->interpolationMode());
  for (const QGradientStop& stop : gradient->stops()) *this << stop.first << stop.second;
  return *this;
}

size_t ShapeRasterCache::IdentityHash::operator()(const std::vector<double>& identity) const {
  size_t seed = identity.size();
  for (double value : identity) seed = qHash(value, seed) ^ (seed * 1099511628211ull);
  return seed;
}

ShapeRasterCache::ShapeRasterCache(int capacity, qint64 byteBudget)
    : m_capacity(std::max(1, capacity)), m_byteBudget(std::max<qint64>(0, byteBudget)) {}

void ShapeRasterCache::paint(QPainter& painter, const QPointF& anchor, const QRectF& bounds, const Key& key,
                             const std::function<void(QPainter&)>& draw) {
  painter.save();
  painter.translate(anchor);
  paintShape(painter, bounds, key, false, draw);
  painter.restore();
}

void ShapeRasterCache::paint(QPainter& painter, const QRectF& bounds, const Key& key,
                             const std::function<void(QPainter&)>& draw) {
  paintShape(painter, bounds, key, false, draw);
}

void ShapeRasterCache::paintLine(QPainter& painter, const QLineF& line, const QPen& pen) {
  const double reach = pen.widthF() + 1;
  const QRectF bounds = QRectF(line.p1(), line.p2()).normalized().adjusted(-reach, -reach, reach, reach);
  Key key{-1,
          line.x1(),
          line.y1(),
          line.x2(),
          line.y2(),
          pen.widthF(),
          double(pen.capStyle()),
          double(pen.style()),
          double(pen.isCosmetic())};
  key << pen.brush();
  paintShape(painter, bounds, key, true, [&](QPainter& p) {
    p.setPen(pen);
    p.drawLine(line);
  });
}

void ShapeRasterCache::paintShape(QPainter& painter, const QRectF& bounds, const Key& key, bool hairlinesCompose,
                                  const std::function<void(QPainter&)>& draw) {
  const auto drawDirectly = [&] {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.restore();
  };
  const std::optional<DevicePlacement> placement = exactPlacement(painter);
  if (!placement || bounds.isEmpty()) {
    drawDirectly();
    return;
  }
  const QTransform local(placement->scale, 0, 0, placement->scale, placement->fractionX, placement->fractionY);
  // Two pixels of margin around the antialiased edge.
  const QRect pixels = local.mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2);
  if (qint64(pixels.width()) * pixels.height() * 4 > m_byteBudget / 4) {
    drawDirectly();
    return;
  }
  // A shape bound to its place is drawn on a canvas reaching it, under the painter's whole device transform; that
  // canvas (four bytes a pixel) may take at most four times the budget.
  const QPoint whole(int(placement->wholeX), int(placement->wholeY));
  const QRect placed = pixels.translated(whole);
  if (key.boundToPlace() &&
      (placed.left() < 0 || placed.top() < 0 || qint64(placed.right() + 1) * (placed.bottom() + 1) > m_byteBudget)) {
    drawDirectly();
    return;
  }
  std::vector<double> identity = key.values();
  identity.insert(identity.end(),
                  {placement->scale, placement->fractionX, placement->fractionY, double(int(painter.renderHints())),
                   double(pixels.x()), double(pixels.y()), double(pixels.width()), double(pixels.height())});
  if (key.boundToPlace()) identity.insert(identity.end(), {double(whole.x()), double(whole.y())});
  auto indexed = m_index.find(identity);
  std::list<Entry>::iterator found;
  if (indexed == m_index.end()) {
    // Stored from its second paint: a shape seen once (a zoom step, a pan by a fraction) is not stored, so
    // that a view whose shapes all change costs what it did without the store.
    if (m_seenOnce.erase(identity) == 0) {
      if (int(m_seenOnce.size()) >= 2 * m_capacity) m_seenOnce.clear();
      m_seenOnce.insert(std::move(identity));
      drawDirectly();
      return;
    }
    Entry entry{std::move(identity), pixels, QImage(), QPoint(), false};
    QImage canvas = key.boundToPlace()
                        ? QImage(placed.right() + 1, placed.bottom() + 1, QImage::Format_ARGB32_Premultiplied)
                        : QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    const QRect kept = key.boundToPlace() ? placed : QRect(QPoint(0, 0), pixels.size());
    bool hairline = false;
    {
      QPainter layer(&canvas);
      layer.setCompositionMode(QPainter::CompositionMode_Source);
      layer.fillRect(kept, Qt::transparent);
      layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
      layer.setRenderHints(painter.renderHints());
      layer.setPen(Qt::NoPen);
      layer.setTransform(key.boundToPlace() ? local * QTransform::fromTranslate(whole.x(), whole.y())
                                            : local * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
      draw(layer);
      // A pen no wider than a device pixel goes to Qt's cosmetic stroker, which may blend a pixel twice where
      // segments meet; stored, that pixel would composite differently. Such a shape is always drawn in place.
      const QPen used = layer.pen();
      const double penPixels = used.isCosmetic() ? used.widthF() : used.widthF() * placement->scale;
      hairline = !hairlinesCompose && used.style() != Qt::NoPen && penPixels <= 1;
    }
    if (!hairline) {
      // Only the pixels the shape covers are kept and composited: a curve's box is mostly empty.
      const QRect covered = coveredBounds(canvas, kept);
      if (covered.isEmpty()) {
        entry.coversNothing = true;
      } else {
        entry.image = canvas.copy(covered);
        entry.origin = key.boundToPlace() ? covered.topLeft() - whole : pixels.topLeft() + covered.topLeft();
      }
    }
    m_bytes += entry.image.sizeInBytes();
    m_entries.push_front(std::move(entry));
    m_index.emplace(m_entries.front().identity, m_entries.begin());
    while (m_entries.size() > 1 && (int(m_entries.size()) > m_capacity || m_bytes > m_byteBudget)) {
      m_bytes -= m_entries.back().image.sizeInBytes();
      m_index.erase(m_entries.back().identity);
      m_entries.pop_back();
    }
    found = m_entries.begin();
  } else {
    found = indexed->second;
    if (found != m_entries.begin()) m_entries.splice(m_entries.begin(), m_entries, found);
  }
  if (found->coversNothing) return;
  if (found->image.isNull()) {
    drawDirectly();
    return;
  }
  // Composite in device pixels, one to one, whatever offset a redirected painter carries (a child widget painted
  // into its window, or rendered into an image).
  painter.save();
  painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
  if (!painter.deviceTransform().isIdentity()) {
    painter.restore();
    drawDirectly();
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPoint(int(placement->wholeX), int(placement->wholeY)) + found->origin, found->image);
  painter.restore();
}

}  // namespace vorn::VornFoundation
