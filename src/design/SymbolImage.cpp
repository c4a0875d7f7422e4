#include "design/SymbolImage.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <memory>

static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace vorn {
namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/%1.svg").arg(name); }

QSvgRenderer* renderer(const QString& name) {
  static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
  static const bool loaded = (initSymbolResources(), true);
  Q_UNUSED(loaded);
  auto it = cache.find(name);
  if (it == cache.end()) {
    auto svg = std::make_shared<QSvgRenderer>(resourcePath(name));
    it = cache.insert(name, svg->isValid() ? svg : nullptr);
  }
  return it->get();
}

}  // namespace

bool SymbolImage::exists(const QString& name) { return renderer(name) != nullptr; }

bool SymbolImage::draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) {
  QSvgRenderer* svg = renderer(name);
  if (!svg || rect.isEmpty()) return false;
  // Render the black glyph into a mask at device resolution, then tint it.
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))),
                     std::max(1, int(std::ceil(rect.height() * scale))));
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    QSizeF fitted = QSizeF(svg->defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    const QRectF target((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    svg->render(&maskPainter, target);
  }
  // Symbols are black shapes whose white parts (the mark inside a filled circle or seal) are holes: the
  // tint must leave them open, so white takes away coverage as black gives it.
  for (int y = 0; y < mask.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) {
      const int alpha = qAlpha(row[x]);
      if (alpha != 0) row[x] = qRgba(0, 0, 0, std::max(0, alpha - qGray(row[x])));
    }
  }
  {
    QPainter maskPainter(&mask);
    maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    maskPainter.fillRect(mask.rect(), color);
  }
  mask.setDevicePixelRatio(scale);
  painter.drawImage(rect.topLeft(), mask);
  return true;
}

}  // namespace vorn
