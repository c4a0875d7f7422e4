#pragma once

#include "model/CaptionTranscript.h"
#include "model/Clip.h"
#include "modifiers/text/CaptionStyleModifier.h"
#include "platform/image/Image.h"
#include "render/caption/CaptionFrameState.h"
#include "render/caption/CaptionRasterSet.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QUuid>

#include <atomic>
#include <functional>
#include <optional>

namespace vorn {

// Turns a caption clip into pictures of its words and, at any moment, into one frame-size picture
// of the line being spoken, animated word by word. Laying out and drawing the words is the costly
// stage (a long talk's lines take seconds): each line is drawn when a frame first shows it, once per
// words, pixel style and rounded render size, and kept in a cache bounded in bytes, so that a clip's
// lines nobody looks at are never drawn. Composing an instant only moves, scales, fades and crops the
// prepared word pictures. Text is drawn with QPainter into QImages, which works on any thread; the
// cache is behind a mutex.
class CaptionFrameComposer {
 public:
  struct LineLayout {
    QList<QRectF> rects;  // frame pixels, origin top-left, y down
    QFont font;
    double strokeRadius = 0;
  };

  // The last enabled "caption.style" of the clip, resolved; the default style without one.
  static CaptionStyleModifier::ResolvedStyle resolvedCaptionStyle(const Clip& clip);
  // The raster set of every line of the clip's transcript that has words, by line id; empty when
  // there is nothing to draw. Effect and intensity always come from `style`. Drawing a long transcript takes
  // seconds: once `cancelled` is set it stops at the next word and answers nothing (nor keeps what it drew).
  static QHash<QUuid, CaptionRasterSet> rasterSets(const Clip& clip, const CaptionStyleModifier::ResolvedStyle& style,
                                                   double width, double height,
                                                   const std::atomic<bool>* cancelled = nullptr);
  // The raster set of one line, drawn unless the cache holds it; nothing for a line without words, a size that
  // draws nothing, or a drawing `cancelled` cut short (which is not kept).
  static std::optional<CaptionRasterSet> lineRasterSet(const CaptionLine& line,
                                                       const CaptionStyleModifier::ResolvedStyle& style, double width,
                                                       double height, const std::atomic<bool>* cancelled = nullptr);
  // Whether a frame of that size draws something of the clip, a line of its transcript having words; draws nothing.
  static bool hasLinesToDraw(const Clip& clip, double width, double height);
  // Word boxes of one line at 78 % of the frame height, shrunk to fit between the side margins.
  static LineLayout layoutLine(const CaptionLine& line, const CaptionStyleModifier::ResolvedStyle& style, double width,
                               double height);
  static QRectF lineBounds(const QList<QRectF>& rects);
  // Stops at the next word once `cancelled` is set, the set then holding only the words drawn before.
  static CaptionRasterSet rasterizeLine(const CaptionLine& line, const LineLayout& layout,
                                        const CaptionStyleModifier::ResolvedStyle& style,
                                        const std::atomic<bool>* cancelled = nullptr);
  // The frame-size picture of the line at an instant; nothing when no word is visible.
  static std::optional<Image> composeLine(const CaptionRasterSet& set, const CaptionFrameState& state,
                                          CaptionEffect effect, double intensity, double width, double height);
  // All of the above for one clip at a time of its transcript, drawing only the line spoken then; nothing once
  // `cancelled` is set.
  static std::optional<Image> captionImage(const Clip& clip, double time, double width, double height,
                                           const std::atomic<bool>* cancelled = nullptr);
  static Image fading(const Image& image, double opacity);

  // How many lines the raster cache holds (for tests).
  static int cachedKeyCount();
  // For tests: called on the drawing thread after each word is drawn, with the flag that cancels the drawing (null
  // when nothing can), so that a test can hold the drawing at a known word. Null to remove.
  static void setWordDrawnHook(std::function<void(const std::atomic<bool>* cancelled)> hook);
};

}  // namespace vorn
