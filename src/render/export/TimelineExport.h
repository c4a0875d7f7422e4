#pragma once

#include "model/Timeline.h"
#include "render/export/ExportEngine.h"
#include "render/preview/CompositionResult.h"
#include "render/preview/PreviewEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class CompositionAudioSource;
class CompositionFrameSource;

// An export of a timeline: the composition built once, with the pictures drawn by the compositor's composition
// reader and the sound by the mix reader. The request it makes is then run with ExportEngine::run on a worker
// thread; this object must outlive that run. Its build judges every clip's file (each photo's structure is walked the
// first time its file is judged), so the editor and the agent build it on a worker, with the asset files resolved
// beforehand on the main thread (resolvedNow).
class TimelineExport {
 public:
  // On the thread the resolver may be called on. The frame size is the options' output size (the timeline's own
  // resolution is replaced by it). Throws ExportError when the composition cannot be built, ExportError::cancelled()
  // once `cancelled` is set (the build, its captions' drawing among it, stops at its next step).
  TimelineExport(const Timeline& timeline, const ExportOptions& options,
                 const PreviewEngine::AssetURLResolver& resolveAssetURL, const std::atomic<bool>* cancelled = nullptr);
  // Lets go of the pictures the still cache holds for this export alone (those with their HDR light or wide colours
  // kept).
  ~TimelineExport();

  // Of the export's progress, the part its still pictures' decoding takes when there are any.
  static constexpr double kPicturesShareOfProgress = 0.1;

  // Any thread. The still pictures the export draws are decoded here (the still cache keeps them for the frames
  // that draw them), side by side on this thread and the quick jobs' pool as far as they fit the cache's budget
  // together: a picture file that reads as one but does not decode is missing media, named by its clip. A slide show
  // of camera photos takes seconds to decode: once `cancelled` is set (or the process's work ends) no further picture
  // starts, and it fails with ExportError::cancelled() once those under way have ended; `onProgress` hears each
  // distinct picture decoded as the first part of the export's progress (kPicturesShareOfProgress); the request
  // carries both, its own progress following on from there.
  ExportRequest request(const QString& outputPath, const std::atomic<bool>* cancelled = nullptr,
                        std::function<void(double)> onProgress = {}) const;

  // For tests: called on the preparing thread after each distinct picture `request` decodes, with the flag that
  // cancels the preparation (null when nothing can), so that a test can hold it at a known picture. Null to remove.
  static void setPicturePreparedHook(std::function<void(const std::atomic<bool>* cancelled)> hook);
  // For tests: called on the thread that decodes one of the pictures `request` decodes, as its decode starts, with the
  // picture's path, so that a test can see which decodes run side by side. Null to remove.
  static void setPictureDecodeHook(std::function<void(const QString& path)> hook);

  // The media clips of the timeline that an export would draw or mix whose file is not there. On the thread the
  // resolver may be called on.
  static std::vector<ExportMissingMedia> missingMedia(const Timeline& timeline,
                                                      const PreviewEngine::AssetURLResolver& resolveAssetURL);
  // Whether the sound of any clip of the timeline reaches the export's mix: a media clip on a track that sounds (its
  // mute, and solo anywhere), enabled and not muted itself, whose file reads and holds a sound stream. When none does,
  // the export's file has no sound stream. On the thread the resolver may be called on; reads what the build reads of
  // each file (kept for the file in the state it is in).
  static bool anyClipSounds(const Timeline& timeline, const PreviewEngine::AssetURLResolver& resolveAssetURL);
  // What `resolveAssetURL` answers now for the asset of every clip of the timeline, as a resolver any thread may call
  // (none for none): the editor's own resolver reads the live editor, which only the main thread may touch.
  static PreviewEngine::AssetURLResolver resolvedNow(const Timeline& timeline,
                                                     const PreviewEngine::AssetURLResolver& resolveAssetURL);
  const CompositionResult& composition() const { return m_result; }

 private:
  CompositionResult m_result;
  ExportOptions m_options;
  QSize m_renderSize;
  QStringList m_sourcePaths;
  std::vector<ExportMissingMedia> m_missingMedia;
  // The clips drawn from a picture file, as they are named when it does not decode.
  struct StillClip {
    StillPictureCache::Key picture;
    ExportMissingMedia named;
  };
  std::vector<StillClip> m_stillClips;
  std::unique_ptr<CompositionFrameSource> m_frames;
  std::unique_ptr<CompositionAudioSource> m_audio;
};

}  // namespace vorn
