#pragma once

#include "design/foundation/ControlConventions.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {
class ModifierPickerHost;
class WaveformCache;
}  // namespace vorn

namespace vorn::inspector {

// The part of a media file that the inspected clip plays, for editors that draw its sound.
struct EditingClipAudioSource {
  QUrl url;
  double sourceStart = 0;
  double sourceDuration = 0;

  friend bool operator==(const EditingClipAudioSource&, const EditingClipAudioSource&) = default;
};

// One still of the inspected clip's media. `sourceKey` names the frame (asset id | URL | img or vid), so a reader
// fetches again exactly when it changes; `fetch` may be called from any thread, finishes off the main thread and
// gives nothing when the media is unreadable. `mediaKey` names the media whatever state its file is in: a provider
// under another sourceKey but the same mediaKey is of the same file changed on disk, whose earlier frame a reader
// shows until the new one is there; empty for a provider that says nothing of it.
struct InspectorSourceFrameProvider {
  QString sourceKey;
  std::function<QFuture<std::optional<QImage>>()> fetch;
  QString mediaKey;
};

namespace InspectorEnvironment {
// Set by the inspector on the editors of a clip or card with an audio file; absent otherwise.
inline const VornFoundation::EnvironmentKey<std::optional<EditingClipAudioSource>> editingClipAudioSource{
    "editingClipAudioSource", std::nullopt};
// The open project's waveform cache, shared with the other waveform views; absent outside a project.
inline const VornFoundation::EnvironmentKey<QPointer<WaveformCache>> waveformCache{"waveformCache", {}};

// Set by the inspector pane on everything inside it: the pane's add-modifier picker. Absent outside a pane, where
// add buttons do nothing.
inline const VornFoundation::EnvironmentKey<QPointer<ModifierPickerHost>> modifierPickerHost{"modifierPickerHost", {}};
// Set around the modifier list of one selected timeline clip; editors elsewhere see the defaults.
inline const VornFoundation::EnvironmentKey<std::optional<InspectorSourceFrameProvider>> inspectorSourceFrameProvider{
    "inspectorSourceFrameProvider", std::nullopt};
inline const VornFoundation::EnvironmentKey<std::optional<double>> editingClipDuration{"editingClipDuration",
                                                                                       std::nullopt};
// Whether a transition joins the previous clip into the clip's start (in) or its end to the next clip (out).
inline const VornFoundation::EnvironmentKey<bool> editingClipFadeInSuppressed{"editingClipFadeInSuppressed", false};
inline const VornFoundation::EnvironmentKey<bool> editingClipFadeOutSuppressed{"editingClipFadeOutSuppressed", false};
// The chroma key editor's requests: pick the key colour for a modifier; show (true) or hide its matte.
inline const VornFoundation::EnvironmentKey<std::function<void(const QUuid&)>> chromaKeyEyedropperRequester{
    "chromaKeyEyedropperRequester", {}};
inline const VornFoundation::EnvironmentKey<std::function<void(const QUuid&, bool)>> chromaKeyMatteRequester{
    "chromaKeyMatteRequester", {}};

// Installed by the inspector for the inspected clip: opens the crop and rotate dialog for the modifier with that
// id. Absent by default, and the crop editor's button then does nothing.
inline const VornFoundation::EnvironmentKey<std::function<void(QUuid)>> cropRotateEditRequester{
    "cropRotateEditRequester", {}};
// The pixel size of the picture the inspected clip or card shows, set when it has one; absent otherwise. The crop
// editor fits aspect presets to the picture's shape with it.
inline const VornFoundation::EnvironmentKey<std::optional<QSize>> editingSourcePixelSize{"editingSourcePixelSize",
                                                                                         std::nullopt};
// The project timeline's frame rate, for editors that compare a clip's rate with it; absent outside a project.
inline const VornFoundation::EnvironmentKey<std::optional<double>> projectFrameRate{"projectFrameRate", std::nullopt};
}  // namespace InspectorEnvironment

}  // namespace vorn::inspector
