#pragma once

#include "model/Clip.h"
#include "modifiers/text/TextStyleModifier.h"
#include "platform/image/Image.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace vorn {

// Draws the text of timeline text clips for the frame renderer: the clip's text in its resolved
// style, on a transparent frame of the render size, kept for reuse (at most 32 pictures). A narrow
// stand-in until the preview engine's timeline text renderer draws text for playback and frames
// alike. Thread-safe: pictures are painted into QImages, which Qt allows on any thread.
class FrameTextRenderer {
 public:
  static constexpr qsizetype kCacheLimit = 32;

  // The clip's last enabled "text.style", or the default style.
  static TextStyleModifier::ResolvedStyle resolvedStyle(const Clip& clip);

  // Nothing for text that is blank once trimmed, or a side that is not above 0. `scale` multiplies
  // the style's point size (the frame height over 270).
  std::optional<Image> image(const QString& text, const TextStyleModifier::ResolvedStyle& style, double width,
                             double height, double scale);

 private:
  struct Key {
    QString text;
    TextStyleModifier::ResolvedStyle style;
    qint64 width = 0;
    qint64 height = 0;
    qint64 scale = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  friend std::size_t qHash(const Key& key, std::size_t seed) {
    return qHashMulti(seed, key.text, key.style, key.width, key.height, key.scale);
  }

  std::mutex m_mutex;
  QHash<Key, Image> m_cache;
};

}  // namespace vorn
