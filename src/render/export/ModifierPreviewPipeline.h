#pragma once

#include "model/Modifier.h"

#include <QImage>
#include <QList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vorn {

// The still previews of canvas cards: a card's source bitmap run through the same modifier kernels
// as the timeline, at time zero, kept in one process-wide cache of the 64 most recently used
// previews. Any thread; the cache lock is never held while rendering.
class ModifierPreviewPipeline {
 public:
  static constexpr int kCapacity = 64;

  // Identifies one preview. `content` is the card's content fingerprint (which covers its modifiers
  // and their parameters) as the canvas hashes it.
  struct Key {
    QUuid cardID;
    std::uint64_t content = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  // The enabled modifiers whose kernel applies to stills, in list order.
  static QList<Modifier> previewableModifiers(const QList<Modifier>& modifiers);
  // The same with the kernels that apply to live playback.
  static QList<Modifier> playbackModifiers(const QList<Modifier>& modifiers);
  // The cached preview, counting as a use; never renders. Nothing when no modifier is previewable.
  static std::optional<QImage> cachedPreview(const QImage& source, const QList<Modifier>& modifiers,
                                             const QUuid& cardID, std::uint64_t content);
  // The cached preview, or a new one rendered and cached; the source itself when no modifier is
  // previewable (nothing cached) or when the render fails (cached as it is).
  static QImage render(const QImage& source, const QList<Modifier>& modifiers, const QUuid& cardID,
                       std::uint64_t content);
};

std::size_t qHash(const ModifierPreviewPipeline::Key& key, std::size_t seed = 0);

}  // namespace vorn
