#pragma once

#include "inspector/InspectorEnvironment.h"

#include <QUrl>
#include <QUuid>

#include <cstdint>

#include <optional>

class QWidget;

namespace vorn {

class EditorState;
struct Clip;
struct Track;

// The facts about one selected timeline clip that the inspector hands to the modifier editors around that clip's
// modifier list (fade, audio and look editors read them), and the chroma key requests that reach the editor.
struct InspectorClipEnvironment {
  std::optional<inspector::EditingClipAudioSource> audioSource;
  double duration = 0;
  bool fadeInSuppressed = false;
  bool fadeOutSuppressed = false;
  std::optional<inspector::InspectorSourceFrameProvider> sourceFrameProvider;
  // The file the provider's frame is of.
  struct SourceFile {
    QUuid assetID;
    QUrl url;
    bool isImage = false;
  };
  std::optional<SourceFile> sourceFile;

  // The values of `clip` on `track`: the audio source when its asset has a URL; fades suppressed only on a video
  // lane where a transition sits at the clip's start or end; a frame provider for video and image media with a
  // file.
  static InspectorClipEnvironment make(EditorState& editor, const Clip& clip, const Track& track);
  // The sourceKey of a provider: the asset id in upper case, the URL and "img" or "vid", joined by "|", and once the
  // file is followed, the state it is in (MediaFileWatch::changesOf) after one more "|".
  static QString sourceKey(const QUuid& assetID, const QUrl& url, bool isImage, std::uint64_t fileChanges = 0);

  // Sets the values, the crop-and-rotate requester of the clip `clipID` and the chroma key requesters on `widget`,
  // for everything below it. The provider's key follows its file on disk, so that the editors fetch its frame again
  // once it changed.
  void install(QWidget* widget, EditorState& editor, const QUuid& clipID) const;
};

// Sets the two chroma key requesters on `widget`: they start the editor's key-colour pick and switch its matte view.
void installChromaKeyRequesters(QWidget* widget, EditorState& editor);

}  // namespace vorn
