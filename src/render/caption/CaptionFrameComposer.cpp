/*
 * Draws caption words into pictures and assembles them into frames. `captionImage` asks
 * `CaptionFrameState` which line and word are active, gets that line's pictures from
 * `lineRasterSet` and hands them to `composeLine`. On a cache miss `lineRasterSet` runs
 * `layoutLine` for the boxes and font, then `rasterizeLine` for the pictures, without holding the
 * cache's lock, and stores a drawing that was not cancelled. Threads share the raster cache and
 * the test hook, each behind its own mutex.
 */
#include "render/caption/CaptionFrameComposer.h"

#include "modifiers/text/TextFontCatalog.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkStop.h"
#include "render/filters/ColorFilters.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

namespace vorn {

namespace {

// Style sizes are multiplied by the frame's shorter side over this: a 1920 by 1080 frame gives 4,
// so a font size of 20 becomes 80 pixels.
constexpr double kReferenceHeight = 270;
// Word pictures are drawn this much larger than their boxes. It equals the pop effect's peak scale
// at full intensity, so the largest word is shown at its drawn size and not enlarged.
constexpr double kWordScale = 1.15;
// The pictures of a few hundred lines at a 1080p frame's size: a long talk's captions, played through, stay drawn.
constexpr qint64 kCacheBytes = 384ll * 1024 * 1024;
// Stroke copies lie on a circle around the text, here 30 degrees apart.
constexpr int kStrokeCopies = 12;
// 72 dots per inch, so a point is one pixel.
constexpr int kDotsPerMeter = 2835;

// Whatever changes a word's pixels belongs here and in `qHash`; a setting missing from the
// comparison would bring back pictures drawn with another value. Effect and intensity stay out
// because they act when a frame is composed.
struct PixelStyle {
  QString fontName;
  double fontSize = 0;
  CaptionStyleModifier::FontWeight fontWeight = CaptionStyleModifier::FontWeight::regular;
  double strokeWidth = 0;
  bool backgroundEnabled = false;
  ModifierColor fillColor, activeFillColor, strokeColor, backgroundColor;
  friend bool operator==(const PixelStyle&, const PixelStyle&) = default;
};

// A line's pictures depend on its words' texts (their times and emphasis only choose among them), the style's pixel
// settings and the rounded frame size, so a line drawn once is drawn again for none of its clip's other changes.
struct Key {
  QStringList words;
  PixelStyle style;
  // Rounded to whole pixels: widths of 1919.8 and 1920.2 share an entry, laid out for whichever
  // was asked for first.
  qint64 width = 0;
  qint64 height = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

std::size_t qHash(const Key& key, std::size_t seed) {
  const PixelStyle& s = key.style;
  return qHashMulti(seed, key.words, s.fontName, s.fontSize, int(s.fontWeight), s.strokeWidth, s.backgroundEnabled,
                    qHash(s.fillColor), qHash(s.activeFillColor), qHash(s.strokeColor), qHash(s.backgroundColor),
                    key.width, key.height);
}

struct CachedLine {
  CaptionRasterSet set;
  // Measured once when the line is stored, so that eviction subtracts exactly what insertion
  // added.
  qint64 bytes = 0;
};

// The drawn lines of every caption clip any frame has shown, least recently used first out once they pass their
// budget in bytes.
struct RasterCache {
  // Locked by the callers, not by the methods below. A method that locked it again would deadlock,
  // since std::mutex is not recursive.
  std::mutex mutex;
  QHash<Key, CachedLine> entries;
  // Holds each key of `entries` exactly once; the eviction loop relies on the two agreeing.
  QList<Key> order;  // least recently used first
  qint64 bytes = 0;

  void markRecentlyUsed(const Key& key) {
    order.removeOne(key);
    order.append(key);
  }
  void insert(const Key& key, CachedLine line) {
    // Two threads may draw the same line at once. The earlier entry's bytes and its place in the
    // order go first, or the line would be counted twice.
    if (const auto old = entries.constFind(key); old != entries.constEnd()) {
      bytes -= old->bytes;
      order.removeOne(key);
    }
    bytes += line.bytes;
    entries.insert(key, std::move(line));
    order.append(key);
    // The newest line stays even when it alone exceeds the budget, so the loop ends with at least
    // one entry.
    while (bytes > kCacheBytes && order.size() > 1) {
      const Key oldest = order.takeFirst();
      bytes -= entries.value(oldest).bytes;
      entries.remove(oldest);
    }
  }
  void clear() {
    entries.clear();
    order.clear();
    bytes = 0;
  }
};

using WordDrawnHook = std::function<void(const std::atomic<bool>*)>;

// A shared pointer lets a drawing that already fetched the hook keep it alive while another thread
// replaces or removes it.
struct WordDrawnHookSlot {
  std::mutex mutex;
  std::shared_ptr<const WordDrawnHook> hook;
};

WordDrawnHookSlot& wordDrawnHookSlot() {
  static WordDrawnHookSlot slot;
  return slot;
}

// Hands out a copy of the pointer, so the hook runs after the lock is released and may block
// without holding up `setWordDrawnHook`.
std::shared_ptr<const WordDrawnHook> wordDrawnHook() {
  WordDrawnHookSlot& slot = wordDrawnHookSlot();
  std::lock_guard lock(slot.mutex);
  return slot.hook;
}

// The drawing's cancel, or the end of the process's work: a long transcript's words stop at either.
bool drawingCancelled(const std::atomic<bool>* cancelled) { return WorkStop::joining(cancelled).stopRequested(); }

RasterCache& rasterCache() {
  static RasterCache cache;
  // Registered once, on the first use of the cache. The callback locks the mutex itself, so it
  // must not run on a thread that already holds it. Being declared after `cache`, the registration
  // is destroyed before it.
  static const processkeeps::Registration forgettable([] {
    std::lock_guard lock(cache.mutex);
    cache.clear();
  });
  return cache;
}

// Counts four bytes a pixel for both pictures of each word: 230 by 69 pixels make 63,480 bytes, so
// such a word counts 126,960.
qint64 bytesOf(const CaptionRasterSet& set) {
  qint64 bytes = 0;
  for (const CaptionWordRaster& word : set.words) {
    for (const Image* picture : {&word.base, &word.active}) {
      const ImageRect extent = picture->extent();
      bytes += qint64(std::ceil(extent.width)) * qint64(std::ceil(extent.height)) * 4;
    }
  }
  return bytes;
}

QFont::Weight qtWeight(CaptionStyleModifier::FontWeight weight) {
  switch (weight) {
    case CaptionStyleModifier::FontWeight::regular:
      return QFont::Normal;
    case CaptionStyleModifier::FontWeight::medium:
      return QFont::Medium;
    case CaptionStyleModifier::FontWeight::semibold:
      return QFont::DemiBold;
    case CaptionStyleModifier::FontWeight::bold:
      return QFont::Bold;
    case CaptionStyleModifier::FontWeight::heavy:
      return QFont::Black;
  }
  return QFont::Normal;
}

QColor toQColor(const ModifierColor& color) {
  return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

QFont captionFont(const CaptionStyleModifier::ResolvedStyle& style, double pixelSize) {
  return TextFontCatalog::font(TextFontCatalog::face(style.fontName), pixelSize, qtWeight(style.fontWeight));
}

// A QImage at 72 dpi: fonts set in points then measure and draw in pixels.
QImage pointImage(int width, int height) {
  // A side of zero would give a null image, which cannot be painted on.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGBA8888_Premultiplied);
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  // QImage leaves new pixels uninitialised, so they have to be cleared before anything is blended
  // over them.
  image.fill(Qt::transparent);
  return image;
}

// Measures against a 72 dpi image so that the result matches what is later drawn on one. The
// height is the font's, not the text's, which gives words with and without descenders equal boxes.
QSizeF naturalSize(const QString& text, const QFont& font) {
  static const QImage device = pointImage(1, 1);
  const QFontMetricsF metrics(font, &device);
  return {metrics.horizontalAdvance(text), metrics.height()};
}

struct Placement {
  QList<QRectF> rects;
  double strokeRadius = 0;
};

// Sets the words in one row of equally high boxes. Margins and padding scale separately because
// shrinking a line reduces its font, padding and stroke but leaves the margins alone.
Placement placeWords(const CaptionLine& line, const CaptionStyleModifier::ResolvedStyle& style, const QFont& font,
                     double width, double height, double marginScale, double paddingScale) {
  QList<QSizeF> sizes;
  double maxH = 0;
  double sum = 0;
  for (const CaptionWord& word : line.words) {
    const QSizeF size = naturalSize(word.text, font);
    sizes.append(size);
    maxH = std::max(maxH, size.height());
    sum += size.width();
  }
  const int n = int(sizes.size());
  const double full = naturalSize(line.text(), font).width();
  // The space between words is what the whole line measures beyond its words: 170 for the line and
  // 100 + 60 for two words leave a gap of 10. Kerning can make the difference negative, hence the
  // lower limit of zero.
  const double gap = n >= 2 ? std::max(0.0, (full - sum) / (n - 1)) : 0;
  const double s = paddingScale * style.strokeWidth;
  // Both paddings are totals for two sides, so the pill extends 6 units above and below the text
  // and 10 to its left and right, before the stroke is added.
  const double padV = style.backgroundEnabled ? 12 * paddingScale : 0;
  const double padH = style.backgroundEnabled ? 20 * paddingScale : 0;
  const double boxH = maxH + padV + 2 * s;
  const double extra = padH + 2 * s;
  const double total = sum + gap * std::max(n - 1, 0) + extra * n;
  const double m = 24 * marginScale;
  // Centres a line that fits between the margins and starts a wider one at the left margin. With
  // width 1080 and m = 96, a total of 600 starts at 240, while a total of 1000 starts at 96 and
  // runs past the right margin.
  const double x0 = std::min(std::max(m, width - m - total), std::max(m, (width - total) / 2));
  // Puts the box's middle at 78 % of the height unless that would push it past the bottom or top.
  // In a frame 1080 high, a box of 100 starts at 842.4 - 50 = 792.4.
  const double y = std::min(std::max(0.0, height - boxH), std::max(0.0, 0.78 * height - 0.5 * boxH));
  Placement placement;
  placement.strokeRadius = s;
  double x = x0;
  for (const QSizeF& size : sizes) {
    placement.rects.append(QRectF(x, y, size.width() + extra, boxH));
    x += size.width() + extra + gap;
  }
  return placement;
}

// A word's two pictures, in the style's fill colour and in its active colour. They differ only in the fill: the pill
// and the stroke's copies under it, most of the drawing (each copy lays out and fills the glyphs' outlines again), are
// drawn once and the fill over a copy of them for each, the very operations one painter would make for each picture
// alone.
struct WordPictures {
  Image base;
  Image active;
};

WordPictures renderWord(const QString& text, const QRectF& box, const QFont& font,
                        const CaptionStyleModifier::ResolvedStyle& style, double strokeRadius) {
  const double w = std::max(box.width(), 1.0);
  const double h = std::max(box.height(), 1.0);
  // Rounded up so that a fractional last column or row of the box still has pixels.
  const int pixelsW = std::max(1, int(std::ceil(w * kWordScale)));
  const int pixelsH = std::max(1, int(std::ceil(h * kWordScale)));
  const auto prepare = [](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(kWordScale, kWordScale);
  };
  QImage under = pointImage(pixelsW, pixelsH);
  QPointF origin;
  {
    // This painter must end with the block: an image takes one active painter at a time, and the
    // fills open their own.
    QPainter painter(&under);
    prepare(painter);
    if (style.backgroundEnabled) {
      QPainterPath pill;
      pill.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
      painter.fillPath(pill, toQColor(style.backgroundColor));
    }
    painter.setFont(font);
    const QFontMetricsF metrics(font, &under);
    const double textWidth = metrics.horizontalAdvance(text);
    // `drawText` expects the baseline, so the ascent is added to the centred top edge: a box 60
    // high with a font height of 40 and an ascent of 32 puts it at 10 + 32 = 42.
    origin = QPointF((w - textWidth) / 2, (h - metrics.height()) / 2 + metrics.ascent());
    if (strokeRadius > 0) {
      painter.setPen(toQColor(style.strokeColor));
      for (int k = 0; k < kStrokeCopies; ++k) {
        const double angle = 2 * std::numbers::pi * k / kStrokeCopies;
        // The box was widened and heightened by twice the stroke radius, which leaves room for
        // these offsets on each side.
        painter.drawText(origin + QPointF(strokeRadius * std::cos(angle), strokeRadius * std::sin(angle)), text);
      }
    }
  }
  // Takes the image by value, so the caller decides whether the layer is copied or given up. The
  // inner block ends the painter before the pixels are converted.
  const auto filled = [&](QImage image, const ModifierColor& fill) {
    {
      QPainter painter(&image);
      prepare(painter);
      painter.setFont(font);
      painter.setPen(toQColor(fill));
      painter.drawText(origin, text);
    }
    return Image::fromQImage(image);
  };
  // The copy for the first fill is made as its painter begins, the second fill taking the layer itself.
  Image base = filled(under, style.fillColor);
  Image active = filled(std::move(under), style.activeFillColor);
  return {std::move(base), std::move(active)};
}

}  // namespace

CaptionStyleModifier::ResolvedStyle CaptionFrameComposer::resolvedCaptionStyle(const Clip& clip) {
  return CaptionStyleModifier::effectiveStyle(clip.modifiers);
}

QRectF CaptionFrameComposer::lineBounds(const QList<QRectF>& rects) {
  // An empty list gives a rectangle of width 0, which `layoutLine` takes as fitting.
  if (rects.isEmpty()) return {};
  QRectF bounds = rects.first();
  for (const QRectF& rect : rects) bounds = bounds.united(rect);
  return bounds;
}

// Lays the line out at its full size, then shrinks the font and measures again until the row fits
// between the margins. The search can stop earlier at its size or round limits, so the returned
// boxes may still be too wide.
CaptionFrameComposer::LineLayout CaptionFrameComposer::layoutLine(const CaptionLine& line,
                                                                  const CaptionStyleModifier::ResolvedStyle& style,
                                                                  double width, double height) {
  const double f = std::min(width, height) / kReferenceHeight;
  const double start = style.fontSize * f;
  QFont font = captionFont(style, start);
  Placement placement = placeWords(line, style, font, width, height, f, f);
  const double available = width - 48 * f;
  if (available > 0 && available < lineBounds(placement.rects).width()) {
    // The first lower limit follows the frame: a height of 1080 gives about 30.9 pixels.
    double floor = std::max(height * 0.02 / 0.7, 1.0);
    double current = start;
    int rounds = 0;
    while (available < lineBounds(placement.rects).width() && rounds < 24) {
      if (current <= floor) {
        // A line still too wide at that limit gets one more chance with the limit lowered to 1
        // pixel. The `continue` counts no round but cannot repeat, as the limit is then no longer
        // above 1.
        if (floor > 1) {
          floor = 1;
          continue;
        }
        break;
      }
      const double boundsWidth = lineBounds(placement.rects).width();
      // Scales by the missing width and takes one percent more, because glyph widths need not
      // shrink in exact proportion. From 80 pixels, with 1728 available and 2400 used, the next
      // size is 80 * 0.72 * 0.99, about 57.
      const double next = std::max(current * available / boundsWidth * 0.99, floor);
      // Steps of 0.02 pixels or less end the search, which would otherwise spend its rounds on no
      // visible change.
      if (next >= current - 0.02) break;
      font = captionFont(style, next);
      placement = placeWords(line, style, font, width, height, f, f * next / start);
      current = next;
      ++rounds;
    }
  }
  return {placement.rects, font, placement.strokeRadius};
}

CaptionRasterSet CaptionFrameComposer::rasterizeLine(const CaptionLine& line, const LineLayout& layout,
                                                     const CaptionStyleModifier::ResolvedStyle& style,
                                                     const std::atomic<bool>* cancelled) {
  CaptionRasterSet set;
  set.lineID = line.id;
  set.effect = style.effect;
  set.intensity = style.intensity;
  // Fetched once per line, so a hook set while the line is being drawn takes effect from the next
  // line.
  const std::shared_ptr<const WordDrawnHook> drawn = wordDrawnHook();
  for (int i = 0; i < line.words.size() && i < layout.rects.size(); ++i) {
    if (drawingCancelled(cancelled)) break;
    const CaptionWord& word = line.words[i];
    const QRectF& box = layout.rects[i];
    WordPictures pictures = renderWord(word.text, box, layout.font, style, layout.strokeRadius);
    set.words.append({std::move(pictures.base), std::move(pictures.active), box, word.isEmphasized});
    // Runs after the word is stored and before the next cancel check, so a flag set inside the
    // hook stops the drawing at exactly this word.
    if (drawn) (*drawn)(cancelled);
  }
  return set;
}

namespace {

// Infinity would pass the comparisons with zero, so finiteness is tested separately, before a size
// is rounded or divided.
bool isDrawable(double width, double height) {
  return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

}  // namespace

bool CaptionFrameComposer::hasLinesToDraw(const Clip& clip, double width, double height) {
  if (!clip.captionTranscript || !isDrawable(width, height)) return false;
  return std::any_of(clip.captionTranscript->lines.cbegin(), clip.captionTranscript->lines.cend(),
                     [](const CaptionLine& line) { return !line.words.isEmpty(); });
}

std::optional<CaptionRasterSet> CaptionFrameComposer::lineRasterSet(const CaptionLine& line,
                                                                    const CaptionStyleModifier::ResolvedStyle& style,
                                                                    double width, double height,
                                                                    const std::atomic<bool>* cancelled) {
  if (line.words.isEmpty() || !isDrawable(width, height)) return std::nullopt;
  Key key{{},
          {style.fontName, style.fontSize, style.fontWeight, style.strokeWidth, style.backgroundEnabled,
           style.fillColor, style.activeFillColor, style.strokeColor, style.backgroundColor},
          qint64(std::llround(width)),
          qint64(std::llround(height))};
  key.words.reserve(line.words.size());
  for (const CaptionWord& word : line.words) key.words.append(word.text);
  // The line's own id, emphasis and animation on the pictures drawn for its words.
  const auto asLine = [&](CaptionRasterSet set) {
    // The pictures may have been drawn for another line with the same words, so these fields are
    // overwritten on hits too. `set` is a copy, and the cache's own entry keeps its values.
    set.lineID = line.id;
    set.effect = style.effect;
    set.intensity = style.intensity;
    for (int i = 0; i < set.words.size() && i < line.words.size(); ++i) set.words[i].isEmphasized = line.words[i].isEmphasized;
    return set;
  };
  RasterCache& cache = rasterCache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.constFind(key); it != cache.entries.constEnd()) {
      // Reorders `order` alone, so `it` still points into `entries`. The set is copied before the
      // lock is released, after which another thread could evict it.
      cache.markRecentlyUsed(key);
      return asLine(it->set);
    }
  }
  // Drawn outside the lock; a second drawing of the same key simply replaces the first.
  CaptionRasterSet set = rasterizeLine(line, layoutLine(line, style, width, height), style, cancelled);
  // A drawing cut short is nobody's to keep.
  if (drawingCancelled(cancelled)) return std::nullopt;
  {
    std::lock_guard lock(cache.mutex);
    cache.insert(key, CachedLine{set, bytesOf(set)});
  }
  return asLine(std::move(set));
}

QHash<QUuid, CaptionRasterSet> CaptionFrameComposer::rasterSets(const Clip& clip,
                                                                const CaptionStyleModifier::ResolvedStyle& style,
                                                                double width, double height,
                                                                const std::atomic<bool>* cancelled) {
  if (!hasLinesToDraw(clip, width, height)) return {};
  QHash<QUuid, CaptionRasterSet> sets;
  for (const CaptionLine& line : clip.captionTranscript->lines) {
    if (drawingCancelled(cancelled)) return {};
    if (std::optional<CaptionRasterSet> set = lineRasterSet(line, style, width, height, cancelled))
      sets.insert(line.id, std::move(*set));
  }
  // Catches a cancel during the last line, which would otherwise return a hash lacking that line
  // as if it were complete.
  if (drawingCancelled(cancelled)) return {};
  return sets;
}

Image CaptionFrameComposer::fading(const Image& image, double opacity) {
  return ColorFilters::colorMatrix(image, ColorMatrix::alphaScale(float(std::clamp(opacity, 0.0, 1.0))));
}

std::optional<Image> CaptionFrameComposer::composeLine(const CaptionRasterSet& set, const CaptionFrameState& state,
                                                       CaptionEffect effect, double intensity, double width,
                                                       double height) {
  // Written as negated comparisons so that a NaN size is refused as well.
  if (!(width > 0) || !(height > 0) || set.words.isEmpty()) return std::nullopt;
  const double f = std::min(intensity, 1.0);
  // Empty before the line's first word starts. Every word then counts as upcoming, which build-up
  // and karaoke hide.
  const std::optional<int> a = state.activeWordIndex;
  const double q = state.progress;
  std::optional<Image> stack;
  for (int i = 0; i < set.words.size(); ++i) {
    const CaptionWordRaster& word = set.words[i];
    double scale = 1, opacity = 1, wipe = 1;
    bool useActive = false;
    // At zero intensity the effect is skipped, and words stand still at full opacity in their base
    // or emphasis colour.
    if (intensity > 0) {
      const bool before = a && i < *a;
      const bool current = a && i == *a;
      switch (effect) {
        case CaptionEffect::pop:
          if (current) {
            useActive = true;
            // Rises to 1 over the first 30 % of the word and falls back to 0 by its end. At full
            // intensity, progress 0.15 gives a scale of 1.075, 0.3 gives 1.15 and 0.65 gives 1.075
            // again.
            const double bump = q < 0.3 ? q / 0.3 : 1 - (q - 0.3) / 0.7;
            scale = 1 + 0.15 * f * bump;
          }
          break;
        case CaptionEffect::highlight:
          useActive = current;
          break;
        case CaptionEffect::buildUp:
          if (current) {
            useActive = true;
            // The fade is complete after a quarter of the word. Intensity sets where it starts: at
            // 0.5 the word begins half visible and reaches 0.75 at progress 0.125.
            opacity = (1 - f) + f * std::min(4 * q, 1.0);
          } else if (!before) {
            opacity = 0;
          }
          break;
        case CaptionEffect::karaokeWipe:
          if (before) {
            useActive = true;
          } else if (current) {
            useActive = true;
            wipe = q;
          } else {
            wipe = 0;
          }
          break;
        case CaptionEffect::none:
          break;
      }
    }
    if (!(opacity > 0) || !(wipe > 0)) continue;
    // Comes after the effect so that emphasis wins: an emphasized word keeps the active colour
    // before, during and after its turn.
    if (word.isEmphasized) useActive = true;
    const Image& picture = useActive ? word.active : word.base;
    const ImageRect extent = picture.extent();
    const double cx = extent.x + extent.width / 2;
    const double cy = extent.y + extent.height / 2;
    // The picture's centre moves to the origin before scaling, so a word grows around its own
    // middle. Dividing by `kWordScale` brings a resting word back to its box size. Boxes count y
    // downwards and images upwards, so with a height of 1080 a centre at 842.4 lands at 237.6.
    const AffineTransform place =
        AffineTransform::translation(-cx, -cy)
            .concatenating(AffineTransform::scale(scale / kWordScale, scale / kWordScale))
            .concatenating(AffineTransform::translation(word.rect.center().x(), height - word.rect.center().y()));
    Image placed = picture.transformed(place);
    if (opacity < 1) placed = fading(placed, opacity);
    if (wipe < 1) {
      // Keeps the left part of the box: at progress 0.25 a box 200 wide shows its first 50 pixels.
      placed = placed.cropped(
          {word.rect.left(), height - word.rect.bottom(), std::max(0.0, wipe * word.rect.width()), word.rect.height()});
    }
    stack = stack ? placed.compositedOver(*stack) : placed;
  }
  if (!stack) return std::nullopt;
  // The transparent ground extends the picture to the whole frame, beyond the area the words
  // cover.
  return stack->compositedOver(Image::constantColor(0, 0, 0, 0)).cropped({0, 0, width, height});
}

std::optional<Image> CaptionFrameComposer::captionImage(const Clip& clip, double time, double width, double height,
                                                        const std::atomic<bool>* cancelled) {
  if (!clip.captionTranscript || !isDrawable(width, height)) return std::nullopt;
  const CaptionFrameState state = CaptionFrameState::at(*clip.captionTranscript, time);
  if (!state.lineID) return std::nullopt;
  const QList<CaptionLine>& lines = clip.captionTranscript->lines;
  const auto line =
      std::find_if(lines.cbegin(), lines.cend(), [&](const CaptionLine& each) { return each.id == *state.lineID; });
  if (line == lines.cend()) return std::nullopt;
  const std::optional<CaptionRasterSet> set =
      lineRasterSet(*line, resolvedCaptionStyle(clip), width, height, cancelled);
  if (!set) return std::nullopt;
  return composeLine(*set, state, set->effect, set->intensity, width, height);
}

void CaptionFrameComposer::setWordDrawnHook(std::function<void(const std::atomic<bool>* cancelled)> hook) {
  WordDrawnHookSlot& slot = wordDrawnHookSlot();
  std::lock_guard lock(slot.mutex);
  // An empty function is stored as a null pointer; wrapped, it would pass the caller's null check
  // and throw when called.
  slot.hook = hook ? std::make_shared<const WordDrawnHook>(std::move(hook)) : nullptr;
}

int CaptionFrameComposer::cachedKeyCount() {
  RasterCache& cache = rasterCache();
  std::lock_guard lock(cache.mutex);
  // Lines with equal words, pixel style and rounded size share one key and count once.
  return int(cache.entries.size());
}

}  // namespace vorn
