#pragma once

#include "model/Clip.h"
#include "modifiers/text/TextStyleModifier.h"
#include "platform/image/Image.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

// Turns the string of a timeline text clip into a transparent picture of the whole frame, laid out
// as its text style says (24 × scale pixels of padding at the sides, aligned left, centre or right,
// centred vertically), and measures where the text sits so the program monitor can draw handles
// around it. Drawn with QPainter into a QImage, so it runs on any thread; the two process-wide
// caches (32 entries each, emptied whole when full) are behind one mutex.
class TimelineTextRenderer {
 public:
  static constexpr double kHorizontalPadding = 24;
  // Style sizes are points of a 270-pixel-high frame; taller frames scale them up in proportion.
  static constexpr double kReferenceHeight = 270;

  // The scale every renderer of a frame passes for its size (height / 270, never rounded), so the
  // preview and the export draw a title alike at any size.
  static double renderScale(const QSizeF& renderSize) { return renderSize.height() / kReferenceHeight; }

  // The last enabled "text.style" of the clip, resolved; the default style without one.
  static TextStyleModifier::ResolvedStyle resolvedTextStyle(const Clip& clip);
  // Nothing for text that is empty once trimmed, or a size or scale that is not positive and finite.
  static std::optional<Image> image(const QString& text, const TextStyleModifier::ResolvedStyle& style,
                                    const QSizeF& renderSize, double scale);
  // The rectangle the text occupies in that picture, in frame pixels with the origin at the top-left
  // and y down; the whole frame when the text fits nowhere.
  static std::optional<QRectF> textBounds(const QString& text, const TextStyleModifier::ResolvedStyle& style,
                                          const QSizeF& renderSize, double scale);

  // Entries of the two caches (for tests).
  static int cachedImageCount();
  static int cachedBoundsCount();
};

}  // namespace vorn
