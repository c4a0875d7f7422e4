#pragma once

#include "design/foundation/ControlConventions.h"

#include <QPointer>
#include <QUrl>

#include <optional>

namespace vorn {
class WaveformCache;
}

namespace vorn::inspector {

// The part of a media file that the inspected clip plays, for editors that draw its sound.
struct EditingClipAudioSource {
  QUrl url;
  double sourceStart = 0;
  double sourceDuration = 0;

  friend bool operator==(const EditingClipAudioSource&, const EditingClipAudioSource&) = default;
};

namespace InspectorEnvironment {
// Set by the inspector on the editors of a clip or card with an audio file; absent otherwise.
inline const VornFoundation::EnvironmentKey<std::optional<EditingClipAudioSource>> editingClipAudioSource{
    "editingClipAudioSource", std::nullopt};
// The open project's waveform cache, shared with the other waveform views; absent outside a project.
inline const VornFoundation::EnvironmentKey<QPointer<WaveformCache>> waveformCache{"waveformCache", {}};
}  // namespace InspectorEnvironment

}  // namespace vorn::inspector
