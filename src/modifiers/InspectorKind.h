#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace vorn {

// The kind of subject the inspector is showing (the media kind of a clip or card, or a special
// lane). Modifier kinds declare which of these they are offered for.
enum class InspectorKind { video, image, audio, music, text, stickyNote, caption, adjustment, audioAdjustment, generic };

QString toString(InspectorKind kind);

inline std::size_t qHash(InspectorKind kind, std::size_t seed = 0) {
  return static_cast<std::size_t>(kind) ^ seed;
}

// The surface whose modifiers are edited: a timeline clip's or a canvas card's.
enum class ModifierSurface { timeline, canvas };

}  // namespace vorn
