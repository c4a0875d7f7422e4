#pragma once

#include "design/foundation/ControlConventions.h"

#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <functional>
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

// Installed by the inspector for the inspected clip: opens the crop and rotate dialog for the modifier with that
// id. Absent by default, and the crop editor's button then does nothing.
inline const VornFoundation::EnvironmentKey<std::function<void(QUuid)>> cropRotateEditRequester{
    "cropRotateEditRequester", {}};
// The pixel size of the picture the inspected clip or card shows, set when it has one; absent otherwise. The crop
// editor fits aspect presets to the picture's shape with it.
inline const VornFoundation::EnvironmentKey<std::optional<QSize>> editingSourcePixelSize{"editingSourcePixelSize",
                                                                                         std::nullopt};
}  // namespace InspectorEnvironment

}  // namespace vorn::inspector
