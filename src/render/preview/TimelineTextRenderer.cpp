/*
 * Lays out a title's text inside a frame and either paints it into a transparent picture or
 * reports the rectangle it covers. Both entry points go the same way: reject unusable input, build
 * a key, look in their own cache under the shared mutex, compute with the mutex released, then
 * lock again to store. They share layoutRect(), so the reported rectangle follows the painted
 * text. The caches live in one function-local static, reachable from every thread.
 */
#include "render/preview/TimelineTextRenderer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <mutex>

namespace vorn {

namespace {

// Compared with > before an insert, so a map grows to 32 entries; storing the next one empties it
// first and leaves a single entry.
constexpr int kCacheLimit = 31;
// 72 dots per inch, so a point of the style's font is one pixel.
constexpr int kDotsPerMeter = 2835;

// Everything the drawing depends on has to be a field here, or one title would be served the
// picture of another.
struct Key {
  QString string;
  TextStyleModifier::ResolvedStyle style;
  qint64 width = 0;
  qint64 height = 0;
  qint64 scale = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Found by QHash through argument-dependent lookup. It must cover no field that operator==
// ignores, since equal keys have to hash alike.
std::size_t qHash(const Key& key, std::size_t seed) {
  return qHashMulti(seed, key.string, key.style, key.width, key.height, key.scale);
}

struct Caches {
  std::mutex mutex;
  QHash<Key, Image> images;
  QHash<Key, QRectF> bounds;
};

Caches& caches() {
  static Caches instance;
  return instance;
}

// Trimming is for the test alone: the text is keyed and drawn with its surrounding spaces. The
// finite checks matter because infinity would pass the comparisons with zero.
bool usable(const QString& text, const QSizeF& size, double scale) {
  return !text.trimmed().isEmpty() && std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
         size.height() > 0 && std::isfinite(scale) && scale > 0;
}

// Call after usable() has accepted the input: std::llround gives no specified result for NaN or
// infinity.
Key makeKey(const QString& text, const TextStyleModifier::ResolvedStyle& style, const QSizeF& size, double scale) {
  return {text, style, qint64(std::llround(size.width())), qint64(std::llround(size.height())),
          qint64(std::llround(scale))};
}

// Font metrics depend on the resolution of the device they are taken for, so this one pixel
// carries the same dots per metre as the canvas in image(). If the two differed, text would be
// measured at one size and painted at another.
const QImage& measuringDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return image;
  }();
  return device;
}

// Where the text block sits in the frame, top-left origin: wrapped to the width between the
// paddings, placed by the alignment and centred vertically, cut to the frame.
QRectF layoutRect(const QString& text, const TextStyleModifier::ResolvedStyle& style, const QSizeF& size,
                  double scale) {
  const double width = size.width();
  const double height = size.height();
  const double padding = TimelineTextRenderer::kHorizontalPadding * scale;
  // Kept at 1 or more for frames narrower than their paddings: width 40 at scale 1 would give 40 -
  // 48 = -8.
  const double available = std::max(width - 2 * padding, 1.0);
  const QFont font = style.font(scale, QFont::Normal, 0);
  const QFontMetricsF metrics(font, &measuringDevice());
  // The height is practically unbounded, so only the width drives the wrapping and long text
  // reports its full height.
  const QRectF fitted = metrics.boundingRect(QRectF(0, 0, available, std::numeric_limits<int>::max() / 4.0),
                                             int(style.qtAlignment()) | Qt::TextWordWrap, text);
  const double tw = std::min(std::max(fitted.width(), 0.0), available);
  const double th = std::max(fitted.height(), 0.0);
  double x = padding;
  // Width 480, padding 24 and text 100 wide: centred, x = 24 + (480 - 148) / 2 = 190;
  // right-aligned, x = 24 + 332 = 356, which ends the text at 456, one padding short of the edge.
  if (style.alignment == TextStyleModifier::ResolvedStyle::Alignment::center) x += (width - (2 * padding + tw)) / 2;
  if (style.alignment == TextStyleModifier::ResolvedStyle::Alignment::right) x += width - (2 * padding + tw);
  // Negative for text taller than the frame: 300 in 270 gives -15, so it overflows equally at top
  // and bottom. The canvas clips that when painting, and textBounds() intersects it away.
  const double y = (height - th) / 2;
  return QRectF(x, y, tw, th);
}

}  // namespace

TextStyleModifier::ResolvedStyle TimelineTextRenderer::resolvedTextStyle(const Clip& clip) {
  return TextStyleModifier::effectiveStyle(clip.modifiers);
}

std::optional<Image> TimelineTextRenderer::image(const QString& text, const TextStyleModifier::ResolvedStyle& style,
                                                 const QSizeF& renderSize, double scale) {
  if (!usable(text, renderSize, scale)) return std::nullopt;
  const Key key = makeKey(text, style, renderSize, scale);
  Caches& cache = caches();
  {
    std::lock_guard lock(cache.mutex);
    // The result is copied while the lock is held, because another thread's insert or clear would
    // invalidate the iterator.
    if (auto it = cache.images.constFind(key); it != cache.images.constEnd()) return *it;
  }

  // Drawn outside the lock: text layout is the slow part, and two renders of one key agree.
  const int pixelsW = int(std::ceil(renderSize.width()));
  const int pixelsH = int(std::ceil(renderSize.height()));
  QImage canvas(pixelsW, pixelsH, QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull()) return std::nullopt;
  canvas.setDotsPerMeterX(kDotsPerMeter);
  canvas.setDotsPerMeterY(kDotsPerMeter);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(style.font(scale, QFont::Normal, 0));
    const QColor colour = style.color ? QColor::fromRgbF(float(style.color->red), float(style.color->green),
                                                         float(style.color->blue), float(style.color->alpha))
                                      : QColor(Qt::white);
    painter.setPen(colour);
    const QRectF rect = layoutRect(text, style, renderSize, scale);
    // The rectangle is already centred vertically, so the text starts at its top.
    painter.drawText(rect, int(style.qtAlignment()) | Qt::AlignTop | Qt::TextWordWrap, text);
  }
  const Image picture = Image::fromQImage(canvas).cropped({0, 0, renderSize.width(), renderSize.height()});

  std::lock_guard lock(cache.mutex);
  if (cache.images.size() > kCacheLimit) cache.images.clear();
  // If another thread stored this key in the meantime, its entry is replaced by an equal picture.
  cache.images.insert(key, picture);
  return picture;
}

std::optional<QRectF> TimelineTextRenderer::textBounds(const QString& text,
                                                       const TextStyleModifier::ResolvedStyle& style,
                                                       const QSizeF& renderSize, double scale) {
  if (!usable(text, renderSize, scale)) return std::nullopt;
  const Key key = makeKey(text, style, renderSize, scale);
  Caches& cache = caches();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.bounds.constFind(key); it != cache.bounds.constEnd()) return *it;
  }
  const QRectF frame(0, 0, renderSize.width(), renderSize.height());
  const QRectF cut = layoutRect(text, style, renderSize, scale).intersected(frame);
  // An empty cut happens when the text lies outside the frame: at width 20 and scale 1,
  // left-aligned text starts at x = 24.
  const QRectF result = cut.isEmpty() ? frame : cut;
  std::lock_guard lock(cache.mutex);
  if (cache.bounds.size() > kCacheLimit) cache.bounds.clear();
  cache.bounds.insert(key, result);
  return result;
}

// Takes the mutex itself, which is not recursive, so it must not be called with the lock held.
int TimelineTextRenderer::cachedImageCount() {
  std::lock_guard lock(caches().mutex);
  return int(caches().images.size());
}

int TimelineTextRenderer::cachedBoundsCount() {
  std::lock_guard lock(caches().mutex);
  return int(caches().bounds.size());
}

}  // namespace vorn
