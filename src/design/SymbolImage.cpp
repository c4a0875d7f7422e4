#include "design/SymbolImage.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace vorn {
namespace {

// At most this many bytes of tinted glyphs are kept; a glyph is a few kilobytes.
constexpr qsizetype kGlyphCacheBytes = 8 * 1024 * 1024;

// Guards the renderers and the kept glyphs: a view may draw a symbol into an image off the main thread.
QMutex& glyphMutex() {
  static QMutex mutex;
  return mutex;
}

QCache<QString, QImage>& glyphCache() {
  static QCache<QString, QImage> cache(kGlyphCacheBytes);
  return cache;
}

// Lettering draws in whatever fonts the application has: a glyph with lettering is kept for the fonts it was drawn
// with, counted by the changes of the application's fonts.
std::atomic<quint64>& fontChanges() {
  static std::atomic<quint64> changes{0};
  return changes;
}

// Under the glyph mutex.
void followFontChanges() {
  static QPointer<QGuiApplication> followed;
  if (!qGuiApp || followed == qGuiApp) return;
  followed = qGuiApp;
  ++fontChanges();
  QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [] { ++fontChanges(); });
}

QString resourcePath(const QString& name) { return QStringLiteral(":/symbols/%1.svg").arg(name); }

struct Symbol {
  std::shared_ptr<QSvgRenderer> svg;
  // A symbol with lettering draws it in whatever fonts the application has at that moment, so its pixels are kept
  // only while those fonts stay.
  bool hasText = false;
};

const Symbol* symbol(const QString& name) {
  static QHash<QString, Symbol> cache;
  static const bool loaded = (initSymbolResources(), true);
  Q_UNUSED(loaded);
  auto it = cache.find(name);
  if (it == cache.end()) {
    QFile file(resourcePath(name));
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    auto svg = std::make_shared<QSvgRenderer>(text);
    it = cache.insert(name, svg->isValid() ? Symbol{svg, text.contains("<text")} : Symbol{});
  }
  return it->svg ? &*it : nullptr;
}

// Renders the black glyph into a mask at device resolution, then tints it.
QImage tintedGlyph(QSvgRenderer& svg, const QSize& pixels, const QColor& color) {
  QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    QSizeF fitted = QSizeF(svg.defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    const QRectF target((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    svg.render(&maskPainter, target);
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
  return mask;
}

}  // namespace

bool SymbolImage::exists(const QString& name) {
  const QMutexLocker lock(&glyphMutex());
  return symbol(name) != nullptr;
}

bool SymbolImage::draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) {
  if (rect.isEmpty()) return false;
  const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))),
                     std::max(1, int(std::ceil(rect.height() * scale))));
  QImage glyph;
  {
    const QMutexLocker lock(&glyphMutex());
    const Symbol* found = symbol(name);
    if (!found) return false;
    // The same glyph is drawn again and again (every card of a list, every repaint of a control): its tinted pixels
    // are kept, since drawing the vector picture costs far more than copying them. Lettering costs the most: its
    // font is looked up anew at every drawing.
    QString key = name + QLatin1Char('/') + QString::number(pixels.width()) + QLatin1Char('x') +
                  QString::number(pixels.height()) + QLatin1Char('@') + QString::number(scale) + QLatin1Char('/') +
                  QString::number(quint64(color.rgba64()), 16);
    if (found->hasText) {
      followFontChanges();
      key += QLatin1String("/fonts ") + QString::number(fontChanges().load());
    }
    if (const QImage* kept = glyphCache().object(key)) {
      glyph = *kept;
    } else {
      glyph = tintedGlyph(*found->svg, pixels, color);
      glyph.setDevicePixelRatio(scale);
      glyphCache().insert(key, new QImage(glyph), std::min<qsizetype>(glyph.sizeInBytes(), kGlyphCacheBytes));
    }
  }
  painter.drawImage(rect.topLeft(), glyph);
  return true;
}

}  // namespace vorn
