#include "render/export/TimelineExport.h"

#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/WorkPools.h"
#include "platform/WorkStop.h"
#include "platform/image/PictureReader.h"
#include "platform/media/MediaReadability.h"
#include "render/color/ExportColorEncoding.h"
#include "render/export/CompositionAudioSource.h"
#include "render/export/CompositionFrameSource.h"
#include "render/export/ExportError.h"
#include "render/frame/FrameSourceIndex.h"
#include "render/frame/StillPicture.h"
#include "render/preview/Composition.h"
#include "render/preview/CompositionMediaFiles.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <exception>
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
      std::optional<QString> problem;
      if (path && fileAtPath(*path) == FileAtPath::regular) {
        problem = MediaReadability::mediaProblem(*path, files.open(*path), files.isPicture(*path));
        if (!problem) {
          const std::optional<double> runsOut = PreviewEngine::mediaRunsOutAt(clip, files.mediaSeconds(*path));
          if (!runsOut) continue;
          from = *runsOut;
        }
      }
      QString name = clip.name;
      if (name.isEmpty()) name = path ? QFileInfo(*path).fileName() : QStringLiteral("an unnamed clip");
      missing.push_back(
          {name, from, clip.startTime + clip.duration, videoEnabled, audible, problem.value_or(QString())});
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

// The export's cancel, or the end of the process's work: a preparation's photos stop at either.
bool preparationCancelled(const std::atomic<bool>* cancelled) { return WorkStop::joining(cancelled).stopRequested(); }

using PictureDecodeHook = std::function<void(const QString&)>;

struct PictureDecodeHookSlot {
  std::mutex mutex;
  std::shared_ptr<const PictureDecodeHook> hook;
};

PictureDecodeHookSlot& pictureDecodeHookSlot() {
  static PictureDecodeHookSlot slot;
  return slot;
}

std::shared_ptr<const PictureDecodeHook> pictureDecodeHook() {
  PictureDecodeHookSlot& slot = pictureDecodeHookSlot();
  std::lock_guard lock(slot.mutex);
  return slot.hook;
}

// The bytes `key`'s picture takes while it is decoded, read from its file's header: its whole decode (a 108 MP
// photograph's hundreds of megabytes, whatever size the export draws it at) beside what the still cache holds of it,
// its size as held at four bytes a pixel, sixteen for the floats that keep an HDR picture's light, eight for the half
// floats of a wide one's colours for an SDR output.
std::int64_t decodingBytesOf(const StillPictureCache::Key& key) {
  PictureReader reader(key.path);
  reader.setAutoTransform(true);
  const QSize upright = reader.uprightSize();
  if (upright.isEmpty()) return 0;
  const QSize held = StillPicture::fittedSize(upright, key.limit());
  const std::int64_t perPixel = key.keepsHdrLight ? 16 : key.keepsWideColour ? 8 : 4;
  return PictureReader::decodedBytes(reader.size(), reader.imageFormat()) +
         std::int64_t(held.width()) * held.height() * perPixel;
}

// The distinct pictures an export draws, decoded side by side into the still cache: each by whichever thread is free,
// the preparing thread among them, and the quick jobs' pool's, as many at once as their decodes fit the cache's budget
// together (one at least, whatever its size): a 108 MP HEIF's and a 50 MP DNG's side by side took an export to 2.4
// times the memory of their decodes in turn. The budget so also holds what is decoded ahead until its frames draw it. A decode starts only while the export is not cancelled and the process's work not ending; what
// is under way then runs to its end (a library's decode stops at its own next look, or not at all). The preparing
// thread alone hears what is done, in the order the decodes end.
class PictureDecodes {
 public:
  // What a decode came to: whether the picture decodes, and whether it was taken into sRGB's colours (the picture
  // itself is the cache's to keep, within its budget, and not held here), or what it threw.
  struct Done {
    std::size_t index = 0;
    bool decodes = false;
    bool narrowed = false;
    std::exception_ptr error;
  };

  PictureDecodes(std::vector<StillPictureCache::Key> keys, const std::atomic<bool>* cancelled)
      : m_keys(std::move(keys)), m_cancelled(cancelled) {
    m_bytes.reserve(m_keys.size());
    for (const StillPictureCache::Key& key : m_keys) m_bytes.push_back(decodingBytesOf(key));
    m_budget = StillPictureCache::shared().byteBudget();
  }

  // Hands the rest out to `helpers` jobs of the quick jobs' pool. The jobs share this object's state with it, so
  // one that starts after the preparation has ended finds nothing left and ends.
  static void startHelpers(const std::shared_ptr<PictureDecodes>& decodes, int helpers) {
    for (int i = 0; i < helpers; ++i) {
      workpools::quickJobs().start([decodes] {
        while (decodes->decodeNext(false)) {
        }
      });
    }
  }

  // On the preparing thread, once it has heard enough: no decode starts any more, and those under way are waited for,
  // so that none runs on once the preparation has ended.
  void end() {
    std::unique_lock lock(m_mutex);
    m_ended = true;
    m_changed.wait(lock, [&] { return m_running == 0; });
  }

  // On the preparing thread: the next decode ended, decoding one itself while it may; none once every picture has
  // been heard of, or none is left to start and none is under way (cancelled, or the work ending).
  std::optional<Done> next() {
    for (;;) {
      {
        std::unique_lock lock(m_mutex);
        if (!m_done.empty()) {
          Done done = std::move(m_done.front());
          m_done.erase(m_done.begin());
          return done;
        }
        if (m_next >= m_keys.size() || stopped()) {
          m_changed.wait(lock, [&] { return !m_done.empty() || m_running == 0; });
          if (m_done.empty()) return std::nullopt;
          continue;
        }
      }
      decodeNext(true);
    }
  }

 private:
  bool stopped() const { return m_ended || preparationCancelled(m_cancelled); }

  // Takes the next picture once it fits beside those under way and decodes it; false when none is left to take. The
  // preparing thread (`preparing`; false for the helpers) waits for room rather than return, as it has nothing else to
  // do.
  bool decodeNext(bool preparing) {
    std::size_t index = 0;
    {
      std::unique_lock lock(m_mutex);
      const auto fits = [&] { return m_running == 0 || m_inFlight + m_bytes[m_next] <= m_budget; };
      for (;;) {
        if (m_next >= m_keys.size() || stopped()) return false;
        if (fits()) break;
        // No room: a helper leaves it to the threads decoding; the preparing thread waits for one of them to end, or
        // for one to be heard of.
        if (!preparing) return false;
        m_changed.wait(lock, [&] { return m_next >= m_keys.size() || fits() || !m_done.empty(); });
        if (!m_done.empty()) return true;
      }
      index = m_next++;
      ++m_running;
      m_inFlight += m_bytes[index];
    }
    Done done;
    done.index = index;
    try {
      if (const std::shared_ptr<const PictureDecodeHook> hook = pictureDecodeHook()) (*hook)(m_keys[index].path);
      const std::optional<StillPictureCache::Picture> picture = StillPictureCache::shared().picture(m_keys[index]);
      done.decodes = picture.has_value();
      done.narrowed = picture && picture->narrowed;
    } catch (...) {
      // Thrown on the preparing thread, as the decode would have thrown there.
      done.error = std::current_exception();
    }
    {
      std::lock_guard lock(m_mutex);
      --m_running;
      m_inFlight -= m_bytes[index];
      m_done.push_back(std::move(done));
    }
    m_changed.notify_all();
    return true;
  }

  const std::vector<StillPictureCache::Key> m_keys;
  const std::atomic<bool>* const m_cancelled;
  std::vector<std::int64_t> m_bytes;
  std::int64_t m_budget = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::size_t m_next = 0;
  int m_running = 0;
  std::int64_t m_inFlight = 0;
  std::vector<Done> m_done;
  bool m_ended = false;
};

}  // namespace

void TimelineExport::setPictureDecodeHook(std::function<void(const QString& path)> hook) {
  PictureDecodeHookSlot& slot = pictureDecodeHookSlot();
  std::lock_guard lock(slot.mutex);
  slot.hook = hook ? std::make_shared<const PictureDecodeHook>(std::move(hook)) : nullptr;
}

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

TimelineExport::~TimelineExport() {
  // A picture decoded with its HDR light or its wide colours kept is drawn by exports alone, in floats of four times
  // an 8-bit picture's bytes: kept once the export has ended, the pictures of a slide show held hundreds of megabytes
  // that nothing would draw again.
  for (const StillClip& still : m_stillClips) {
    if (still.picture.keepsHdrLight || still.picture.keepsWideColour) StillPictureCache::shared().letGo(still.picture);
  }
}

std::vector<ExportMissingMedia> TimelineExport::missingMedia(const Timeline& timeline,
                                                             const PreviewEngine::AssetURLResolver& resolveAssetURL) {
  return findMissingMedia(timeline, resolveAssetURL);
}

bool TimelineExport::anyClipSounds(const Timeline& timeline, const PreviewEngine::AssetURLResolver& resolveAssetURL) {
  if (!resolveAssetURL) return false;
  CompositionMediaFiles files;
  const bool anySolo =
      std::any_of(timeline.tracks.begin(), timeline.tracks.end(), [](const Track& track) { return track.isSolo; });
  for (const Track& track : timeline.tracks) {
    if (track.isMuted || (anySolo && !track.isSolo)) continue;
    const bool audioTrack = track.type == Track::TrackType::audio;
    for (const Clip& clip : track.clips) {
      if (!clip.isEnabled || clip.audioMuted) continue;
      if (audioTrack ? clip.kind == ClipKind::adjustment : clip.kind != ClipKind::media) continue;
      const std::optional<QString> path = PreviewEngine::localPath(resolveAssetURL(clip.assetID));
      // A picture is drawn, never heard, whatever FFmpeg would make of its file.
      if (!path || fileAtPath(*path) != FileAtPath::regular || files.isPicture(*path)) continue;
      if (MediaReadability::mediaProblem(*path, files.open(*path), false)) continue;
      if (!files.tracks(*path, CompositionMediaType::audio).isEmpty()) return true;
    }
  }
  return false;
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
    std::vector<StillPictureCache::Key> pictures;
    QSet<StillPictureCache::Key> distinct;
    for (const StillClip& still : m_stillClips) {
      if (only && !(still.named.start <= *only && *only < still.named.end)) continue;
      drawn.push_back(&still);
      if (!distinct.contains(still.picture)) {
        distinct.insert(still.picture);
        pictures.push_back(still.picture);
      }
    }
    if (preparationCancelled(cancelled)) throw ExportError::cancelled();
    const std::shared_ptr<const PicturePreparedHook> prepared = picturePreparedHook();
    // What each distinct picture decoded to.
    QHash<StillPictureCache::Key, PictureDecodes::Done> decoded;
    std::exception_ptr failed;
    if (!pictures.empty()) {
      const auto decodes = std::make_shared<PictureDecodes>(pictures, cancelled);
      PictureDecodes::startHelpers(decodes,
                                   std::min(int(pictures.size()) - 1, workpools::quickJobs().maxThreadCount()));
      while (const std::optional<PictureDecodes::Done> done = decodes->next()) {
        if (preparationCancelled(cancelled)) break;
        if (done->error) {
          failed = done->error;
          break;
        }
        decoded.insert(pictures[done->index], *done);
        if (onProgress) onProgress(kPicturesShareOfProgress * double(decoded.size()) / double(pictures.size()));
        if (prepared) (*prepared)(cancelled);
        if (preparationCancelled(cancelled)) break;
      }
      decodes->end();
    }
    if (failed) std::rethrow_exception(failed);
    if (preparationCancelled(cancelled)) throw ExportError::cancelled();
    for (const StillClip* still : drawn) {
      const auto found = decoded.constFind(still->picture);
      // Not decoded at all: the process's work ended first.
      if (found == decoded.constEnd()) throw ExportError::cancelled();
      if (!found->decodes) request.missingMedia.push_back(still->named);
      const QString file = QFileInfo(still->picture.path).fileName();
      if (found->narrowed && !request.narrowedColours.contains(file)) request.narrowedColours.append(file);
    }
    if (preparationCancelled(cancelled)) throw ExportError::cancelled();
    if (!request.narrowedColours.isEmpty()) {
      qCWarning(logMedia).noquote() << QStringLiteral("Export takes pictures into sRGB's colours → %1")
                                           .arg(request.narrowedColours.join(QStringLiteral(", ")));
    }
    if (onProgress && !pictures.empty()) {
      request.onProgress = [onProgress](double fraction) {
        onProgress(kPicturesShareOfProgress + (1 - kPicturesShareOfProgress) * fraction);
      };
    }
  }
  return request;
}

}  // namespace vorn
