/*
 * Gathers what the modifier editors need to know about one timeline clip and publishes it in a
 * widget's environment. make() reads the clip, its track and the project into a plain value;
 * install() then sets that value on a widget together with callbacks that lead back to the editor.
 * The source frame's key carries the change count of its file, and install() keeps it current for
 * as long as the widget lives.
 */
#include "inspector/pane/InspectorClipEnvironment.h"

#include "canvas/cards/ImageThumbnailCache.h"
#include "canvas/cards/VideoThumbnailExtractor.h"
#include "editor/EditorState.h"
#include "inspector/sections/InspectorSubjectFacts.h"
#include "model/Clip.h"
#include "model/Track.h"
#include "platform/MediaFileWatch.h"

#include <QPointer>
#include <QWidget>

namespace vorn {

namespace {
// Passed as the size limit for image frames; video frames are asked for by thumbnail tier instead.
constexpr int kSourceFrameMaxPixels = 480;
}  // namespace

QString InspectorClipEnvironment::sourceKey(const QUuid& assetID, const QUrl& url, bool isImage,
                                            std::uint64_t fileChanges) {
  QString key = assetID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('|') + url.toString() +
                QLatin1Char('|') + (isImage ? QStringLiteral("img") : QStringLiteral("vid"));
  // A count of 0 adds nothing, so a file without counted changes has the same key as one whose
  // count was not given. With a count of 3 the key ends in "|img|3" or "|vid|3".
  if (fileChanges != 0) key += QLatin1Char('|') + QString::number(fileChanges);
  return key;
}

InspectorClipEnvironment InspectorClipEnvironment::make(EditorState& editor, const Clip& clip, const Track& track) {
  InspectorClipEnvironment values;
  values.duration = clip.duration;
  const std::optional<QUrl> url = editor.assetURL(clip.assetID);
  // Without a URL the audio source stays empty, while duration and fade flags are still filled in.
  if (url) values.audioSource = inspector::EditingClipAudioSource{*url, clip.sourceStartTime, clip.sourceDuration};
  const InspectorSubjectFacts::FadeSuppression fades = InspectorSubjectFacts::fadeSuppression(track, clip.id);
  values.fadeInSuppressed = fades.fadeIn;
  values.fadeOutSuppressed = fades.fadeOut;
  const bool isImage = clip.mediaKind == CardKind::image;
  const bool isVideo = clip.mediaKind == CardKind::video;
  // Having a URL is not enough: the asset must also be in the full project, or neither the file
  // nor the provider is set.
  if ((isImage || isVideo) && url && editor.fullProject().asset(clip.assetID)) {
    const QUuid assetID = clip.assetID;
    const QUrl file = *url;
    // The provider's lambda outlives this call, so it captures copies of the id and URL and not
    // the clip. The cache is held as a plain pointer and must live as long as the provider is
    // used.
    ImageThumbnailCache* thumbnails = editor.imageThumbnails();
    values.sourceFile = SourceFile{assetID, file, isImage};
    // Two keys go in: the first includes the file's change count and moves with it, the last
    // leaves it out and stays the same across changes.
    values.sourceFrameProvider = inspector::InspectorSourceFrameProvider{
        sourceKey(assetID, file, isImage, MediaFileWatch::shared().changesOf(MediaFileWatch::pathOf(file))),
        [assetID, file, isImage, thumbnails]() -> QFuture<std::optional<QImage>> {
          if (isImage) {
            return ImageThumbnailCache::orShared(thumbnails)
                .thumbnail(file, assetID, std::nullopt, kSourceFrameMaxPixels);
          }
          return VideoThumbnailExtractor::shared().thumbnail(file, assetID, VideoThumbnailTier::standard);
        },
        sourceKey(assetID, file, isImage)};
  }
  return values;
}

void InspectorClipEnvironment::install(QWidget* widget, EditorState& editor, const QUuid& clipID) const {
  using VornFoundation::ViewEnvironment;
  namespace Env = inspector::InspectorEnvironment;
  ViewEnvironment::set(widget, Env::editingClipAudioSource, audioSource);
  ViewEnvironment::set(widget, Env::editingClipDuration, std::optional<double>(duration));
  ViewEnvironment::set(widget, Env::editingClipFadeInSuppressed, fadeInSuppressed);
  ViewEnvironment::set(widget, Env::editingClipFadeOutSuppressed, fadeOutSuppressed);
  ViewEnvironment::set(widget, Env::inspectorSourceFrameProvider, sourceFrameProvider);
  // Using `widget` as the connection's context ends the connection when the widget is destroyed.
  if (sourceFrameProvider && sourceFile) {
    QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, widget,
                     [widget, provider = *sourceFrameProvider, file = *sourceFile](const QString& path) mutable {
                       // The signal reports any watched file, so changes to other paths are
                       // dropped here.
                       if (MediaFileWatch::pathOf(file.url) != path) return;
                       // The lambda owns copies of the provider and file, so this struct may be
                       // gone by now. Only the key is renewed; the frame function stays the same,
                       // and setting the value again publishes the new key.
                       provider.sourceKey =
                           sourceKey(file.assetID, file.url, file.isImage, MediaFileWatch::shared().changesOf(path));
                       ViewEnvironment::set(widget, Env::inspectorSourceFrameProvider,
                                            std::optional<inspector::InspectorSourceFrameProvider>(provider));
                     });
  }
  // The widget may outlive the editor; a request made after that does nothing.
  QPointer<EditorState> guard(&editor);
  ViewEnvironment::set(widget, Env::cropRotateEditRequester,
                       std::function<void(QUuid)>([guard, clipID](QUuid modifierID) {
                         if (guard) guard->requestCropRotateEdit(clipID, modifierID);
                       }));
  installChromaKeyRequesters(widget, editor);
}

// Captures only the editor, since the modifier's id comes with each request. It can therefore be
// used without a clip environment.
void installChromaKeyRequesters(QWidget* widget, EditorState& editor) {
  using VornFoundation::ViewEnvironment;
  namespace Env = inspector::InspectorEnvironment;
  QPointer<EditorState> guard(&editor);
  ViewEnvironment::set(widget, Env::chromaKeyEyedropperRequester,
                       std::function<void(const QUuid&)>([guard](const QUuid& modifierID) {
                         if (guard) guard->beginChromaKeyEyedropper(modifierID);
                       }));
  ViewEnvironment::set(widget, Env::chromaKeyMatteRequester,
                       std::function<void(const QUuid&, bool)>([guard](const QUuid& modifierID, bool show) {
                         if (guard) guard->setChromaKeyMatteView(modifierID, show);
                       }));
}

}  // namespace vorn
