/*
 * Paints text into a transparent bitmap and keeps the result in a mutex-guarded hash keyed by all
 * that shapes it: text, style and rounded sizes. A request is checked, looked up, painted on a
 * miss and then stored.
 */
#include "render/frame/FrameTextRenderer.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace vorn {

namespace {

// Text keeps this fraction of the frame free at each side.
constexpr double kMarginFraction = 0.05;

}  // namespace

TextStyleModifier::ResolvedStyle FrameTextRenderer::resolvedStyle(const Clip& clip) {
  return TextStyleModifier::effectiveStyle(clip.modifiers);
}

std::optional<Image> FrameTextRenderer::image(const QString& text, const TextStyleModifier::ResolvedStyle& style,
                                              double width, double height, double scale) {
  if (text.trimmed().isEmpty() || !(width > 0) || !(height > 0)) return std::nullopt;
  // Painting uses these rounded values, so equal keys mean equal pictures: widths 1919.6 and
  // 1920.2 both draw at 1920.
  const Key key{text, style, qint64(std::llround(width)), qint64(std::llround(height)), qint64(std::llround(scale))};
  // Tested again after rounding, since a width of 0.4 passes the first test but becomes 0.
  if (key.width <= 0 || key.height <= 0 || key.width > 16384 || key.height > 16384) return std::nullopt;
  {
    // The lock is not held while painting; two threads missing the same key both paint, and the
    // later insert replaces an equal picture.
    std::lock_guard lock(m_mutex);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd()) return *cached;
  }
  QImage bitmap(int(key.width), int(key.height), QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull()) return std::nullopt;
  bitmap.fill(Qt::transparent);
  {
    // The scope ends the painter before the bitmap is converted.
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(style.font(double(key.scale), QFont::Normal, 0));
    const ModifierColor color = style.color.value_or(ModifierColor{1, 1, 1, 1});
    painter.setPen(QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)));
    // At 1920 by 1080 the margins are 96 and 54, leaving 1728 by 972 for the text.
    const double marginX = double(key.width) * kMarginFraction;
    const double marginY = double(key.height) * kMarginFraction;
    const QRectF area(marginX, marginY, double(key.width) - 2 * marginX, double(key.height) - 2 * marginY);
    painter.drawText(area, int(style.qtAlignment() | Qt::AlignVCenter | Qt::TextWordWrap), text);
  }
  const Image image = Image::fromQImage(bitmap);
  std::lock_guard lock(m_mutex);
  // A full cache is emptied whole, so no order of use is tracked.
  if (m_cache.size() >= kCacheLimit) m_cache.clear();
  m_cache.insert(key, image);
  return image;
}

}  // namespace vorn
