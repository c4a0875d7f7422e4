#pragma once

#include "design/foundation/ControlConventions.h"

#include <QImage>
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

namespace vorn::inspector {

// A frame of the inspected clip for editors that preview it. `fetch` may block and is called off the main thread;
// it gives a null image when there is no frame. `sourceKey` changes whenever the frame it would give changes.
struct InspectorSourceFrameProvider {
  QString sourceKey;
  std::function<QImage()> fetch;
};

// Set by the inspector on the editors of clip modifiers; each is absent (or false) by default.
namespace InspectorEnvironment {
// Starts a key colour pick in the viewer for the chroma key modifier with that id.
inline const VornFoundation::EnvironmentKey<std::function<void(QUuid)>> chromaKeyEyedropperRequester{
    "chromaKeyEyedropperRequester", {}};
// Shows that chroma key modifier's matte (true) or the keyed composite (false) in the preview.
inline const VornFoundation::EnvironmentKey<std::function<void(QUuid, bool)>> chromaKeyMatteRequester{
    "chromaKeyMatteRequester", {}};
// The project timeline's frame rate.
inline const VornFoundation::EnvironmentKey<std::optional<double>> projectFrameRate{"projectFrameRate", std::nullopt};
// The inspected clip's length in seconds.
inline const VornFoundation::EnvironmentKey<std::optional<double>> editingClipDuration{"editingClipDuration",
                                                                                       std::nullopt};
// Whether a transition at the clip's start (end) controls its fade-in (fade-out).
inline const VornFoundation::EnvironmentKey<bool> editingClipFadeInSuppressed{"editingClipFadeInSuppressed", false};
inline const VornFoundation::EnvironmentKey<bool> editingClipFadeOutSuppressed{"editingClipFadeOutSuppressed", false};
inline const VornFoundation::EnvironmentKey<std::optional<InspectorSourceFrameProvider>> sourceFrameProvider{
    "sourceFrameProvider", std::nullopt};
}  // namespace InspectorEnvironment

}  // namespace vorn::inspector
