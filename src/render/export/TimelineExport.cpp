#include "render/export/TimelineExport.h"

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/media/MediaReadability.h"
#include "render/color/ExportColorEncoding.h"
#include "render/export/CompositionAudioSource.h"
#include "render/export/CompositionFrameSource.h"
#include "render/export/ExportError.h"
#include "render/frame/FrameSourceIndex.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <utility>

namespace vorn {

namespace {

// The media clips the composition build would draw or mix whose file is not there, or is there but holds
// nothing this build can decode (the build leaves such a clip out just the same), judged by the same
// switches the build reads (a track's visibility, mute and solo; a clip's own enable and mute). Each is
// named as the timeline shows it. A file that ends before its clip does (cut short, or replaced by a
// shorter one) is missing for the rest of the clip, which the build leaves black and silent.
std::vector<ExportMissingMedia> findMissingMedia(const Timeline& timeline,
                                                 const PreviewEngine::AssetURLResolver& resolveAssetURL) {
  std::vector<ExportMissingMedia> missing;
  CompositionMediaFiles files;
  const bool anySolo =
      std::any_of(timeline.tracks.begin(), timeline.tracks.end(), [](const Track& track) { return track.isSolo; });
  for (const Track& track : timeline.tracks) {
    const bool audioEnabled = !track.isMuted && (!anySolo || track.isSolo);
    const bool audioTrack = track.type == Track::TrackType::audio;
    const bool videoEnabled = !audioTrack && track.isVisible;
    for (const Clip& clip : track.clips) {
      if (!clip.isEnabled) continue;
      if (audioTrack ? clip.kind == ClipKind::adjustment : clip.kind != ClipKind::media) continue;
      const bool audible = audioEnabled && !clip.audioMuted;
      if (!videoEnabled && !audible) continue;
      const std::optional<QString> path =
          resolveAssetURL ? PreviewEngine::localPath(resolveAssetURL(clip.assetID)) : std::nullopt;
      double from = clip.startTime;
      // Judged from what the composition build read of the file (kept for the file in the state it is in), so
      // the check neither opens its container again nor hands a movie to the picture readers; only a regular
      // file is read at all.
      if (path && fileAtPath(*path) == FileAtPath::regular &&
          !MediaReadability::mediaProblem(*path, files.open(*path), files.isPicture(*path))) {
        const std::optional<double> runsOut = PreviewEngine::mediaRunsOutAt(clip, files.mediaSeconds(*path));
        if (!runsOut) continue;
        from = *runsOut;
      }
      QString name = clip.name;
      if (name.isEmpty()) name = path ? QFileInfo(*path).fileName() : QStringLiteral("an unnamed clip");
      missing.push_back({name, from, clip.startTime + clip.duration, videoEnabled, audible});
    }
  }
  return missing;
}

using PicturePreparedHook = std::function<void(const std::atomic<bool>*)>;

struct PicturePreparedHookSlot {
  std::mutex mutex;
  std::shared_ptr<const PicturePreparedHook> hook;
};

PicturePreparedHookSlot& picturePreparedHookSlot() {
  static PicturePreparedHookSlot slot;
  return slot;
}

std::shared_ptr<const PicturePreparedHook> picturePreparedHook() {
  PicturePreparedHookSlot& slot = picturePreparedHookSlot();
  std::lock_guard lock(slot.mutex);
  return slot.hook;
}

bool preparationCancelled(const std::atomic<bool>* cancelled) {
  return cancelled && cancelled->load(std::memory_order_relaxed);
}

}  // namespace

void TimelineExport::setPicturePreparedHook(std::function<void(const std::atomic<bool>* cancelled)> hook) {
  PicturePreparedHookSlot& slot = picturePreparedHookSlot();
  std::lock_guard lock(slot.mutex);
  slot.hook = hook ? std::make_shared<const PicturePreparedHook>(std::move(hook)) : nullptr;
}

TimelineExport::TimelineExport(const Timeline& timeline, const ExportOptions& options,
                               const PreviewEngine::AssetURLResolver& resolveAssetURL,
                               const std::atomic<bool>* cancelled)
    : m_options(options) {
  // The composition is built at the export's own frame size, not the project's, so that every layer is
  // placed and conformed for the frame that is written.
  const ExportOptions normalized = options.normalized();
  m_renderSize = normalized.outputDimensions();
  Timeline sized = timeline;
  sized.settings.resolution = {m_renderSize.width(), m_renderSize.height()};
  auto built = PreviewEngine::buildComposition(sized, resolveAssetURL, cancelled);
  if (preparationCancelled(cancelled)) throw ExportError::cancelled();
  if (auto* error = std::get_if<CompositionError>(&built)) throw ExportError::exportFailed(error->description);
  m_result = std::move(std::get<CompositionResult>(built));
  if (!m_options.projectFrameRate) m_options.projectFrameRate = framesPerSecond(timeline.settings.frameRate);
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (auto path = PreviewEngine::localPath(resolveAssetURL(clip.assetID))) m_sourcePaths.append(*path);
    }
  }
  m_missingMedia = findMissingMedia(timeline, resolveAssetURL);
  if (m_result.compositorConfig) {
    // A still is judged by the decode its frames draw: with its light kept for an HDR movie and its wide colours for
    // a wide one, as the compositor asks for it, so that the picture is decoded once and not again for the check
    // alone.
    const std::optional<MultiTrackCompositor::ExportRenderConfig> drawn =
        CompositionFrameSource::renderConfig(normalized);
    const bool keepsHdrLight = drawn && isHDR(drawn->colorSpace);
    for (const Track& track : timeline.tracks) {
      for (const Clip& clip : track.clips) {
        const auto still = m_result.compositorConfig->stillImages.constFind(clip.id);
        if (still == m_result.compositorConfig->stillImages.constEnd() || !still->pictureKey()) continue;
        StillPictureCache::Key key = *still->pictureKey();
        key.keepsHdrLight = keepsHdrLight;
        key.hdrOutputPeakNits = keepsHdrLight ? ExportColorEncoding::outputPeakNits(drawn->colorSpace) : 0;
        key.keepsWideColour = drawn && drawn->keepsWideColour();
        const QString name = clip.name.isEmpty() ? QFileInfo(key.path).fileName() : clip.name;
        m_stillClips.push_back({key, {name, clip.startTime, clip.startTime + clip.duration, true, false}});
      }
    }
  }
  if (m_result.videoComposition && m_result.compositorConfig) {
    m_frames = std::make_unique<CompositionFrameSource>(m_result, CompositionFrameSource::renderConfig(normalized));
  }
  m_audio = std::make_unique<CompositionAudioSource>(m_result.composition, m_result.audioMix);
}

TimelineExport::~TimelineExport() = default;

std::vector<ExportMissingMedia> TimelineExport::missingMedia(const Timeline& timeline,
                                                             const PreviewEngine::AssetURLResolver& resolveAssetURL) {
  return findMissingMedia(timeline, resolveAssetURL);
}

PreviewEngine::AssetURLResolver TimelineExport::resolvedNow(const Timeline& timeline,
                                                            const PreviewEngine::AssetURLResolver& resolveAssetURL) {
  if (!resolveAssetURL) return nullptr;
  return
      [urls = FrameSourceIndex::assetURLsOf(timeline, resolveAssetURL)](const QUuid& assetID) -> std::optional<QUrl> {
        const auto found = urls.constFind(assetID);
        if (found == urls.constEnd()) return std::nullopt;
        return *found;
      };
}

ExportRequest TimelineExport::request(const QString& outputPath, const std::atomic<bool>* cancelled,
                                      std::function<void(double)> onProgress) const {
  ExportRequest request;
  request.cancelled = cancelled;
  request.onProgress = onProgress;
  request.options = m_options;
  request.outputPath = outputPath;
  // The end of what the export draws and plays, in the timeline's seconds rather than the composition's ticks, so
  // that every frame that starts before it is written. A clip left out for its missing media still takes its
  // place: the export lasts to its end, as the timeline does, instead of stopping short where the media ends.
  request.duration = m_result.contentEnd > 0 ? m_result.contentEnd : m_result.timelineDuration.seconds();
  for (const ExportMissingMedia& item : m_missingMedia) request.duration = std::max(request.duration, item.end);
  request.renderSize = m_renderSize;
  request.frames = m_frames.get();
  request.audio = m_audio.get();
  request.sourcePaths = m_sourcePaths;
  request.missingMedia = m_missingMedia;
  if (m_options.outputType != ExportOutputType::audio) {
    // A still export draws one time: only the pictures there are decoded.
    const std::optional<double> only = m_options.outputType == ExportOutputType::image
                                           ? std::optional<double>(ExportEngine::stillTime(m_options, request.duration))
                                           : std::nullopt;
    std::vector<const StillClip*> drawn;
    QSet<StillPictureCache::Key> pictures;
    for (const StillClip& still : m_stillClips) {
      if (only && !(still.named.start <= *only && *only < still.named.end)) continue;
      drawn.push_back(&still);
      pictures.insert(still.picture);
    }
    const std::shared_ptr<const PicturePreparedHook> prepared = picturePreparedHook();
    QSet<StillPictureCache::Key> decoded;
    for (const StillClip* still : drawn) {
      if (preparationCancelled(cancelled)) throw ExportError::cancelled();
      const bool first = !decoded.contains(still->picture);
      const std::optional<StillPictureCache::Picture> picture = StillPictureCache::shared().picture(still->picture);
      if (!picture) request.missingMedia.push_back(still->named);
      const QString file = QFileInfo(still->picture.path).fileName();
      if (picture && picture->narrowed && !request.narrowedColours.contains(file)) request.narrowedColours.append(file);
      if (!first) continue;
      decoded.insert(still->picture);
      if (onProgress) onProgress(kPicturesShareOfProgress * double(decoded.size()) / double(pictures.size()));
      if (prepared) (*prepared)(cancelled);
    }
    if (preparationCancelled(cancelled)) throw ExportError::cancelled();
    if (!request.narrowedColours.isEmpty()) {
      qCWarning(logMedia).noquote() << QStringLiteral("Export takes pictures into sRGB's colours → %1")
                                           .arg(request.narrowedColours.join(QStringLiteral(", ")));
    }
    if (onProgress && !pictures.isEmpty()) {
      request.onProgress = [onProgress](double fraction) {
        onProgress(kPicturesShareOfProgress + (1 - kPicturesShareOfProgress) * fraction);
      };
    }
  }
  return request;
}

}  // namespace vorn
