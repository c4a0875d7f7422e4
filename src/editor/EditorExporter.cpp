#include "editor/EditorExporter.h"

#include "platform/WorkPools.h"
#include "render/export/ExportEngine.h"
#include "render/export/TimelineExport.h"

#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

EditorExporter timelineEngineExporter() {
  return [](EditorExportJob job) {
    // The build judges the file of every clip (a photo's is walked whole the first time), so it is made on the
    // worker; the resolver holds on to the editor, which must not be touched off the main thread, so the asset files
    // are resolved here.
    const PreviewEngine::AssetURLResolver resolveAssetURL =
        TimelineExport::resolvedNow(job.timeline, job.resolveAssetURL);
    job.resolveAssetURL = nullptr;
    (void)QtConcurrent::run(&workpools::longRuns(), [resolveAssetURL, job = std::move(job)] {
      // The composition's captions are drawn and its photos decoded before the first frame, which takes seconds:
      // both stop at the cancel, as the frames do.
      std::optional<TimelineExport> work;
      ExportRequest request;
      try {
        work.emplace(job.timeline, job.options, resolveAssetURL, job.cancelled.get());
        request = work->request(job.destination.toLocalFile(), job.cancelled.get(), job.onProgress);
      } catch (...) {
        job.onFinished(std::nullopt, std::current_exception());
        return;
      }
      if (job.onMissingMedia) {
        job.onMissingMedia(
            ExportEngine::missingMediaGaps(request.options.normalized(), request.duration, request.missingMedia));
      }
      if (job.onNarrowedColours && !request.narrowedColours.isEmpty()) job.onNarrowedColours(request.narrowedColours);
      try {
        ExportEngine::run(request);
      } catch (...) {
        job.onFinished(std::nullopt, std::current_exception());
        return;
      }
      job.onFinished(job.destination, nullptr);
    });
  };
}

ExportChannelCounter timelineEngineChannelCounter() {
  return [](const Timeline& timeline, const AssetURLResolver& resolveAssetURL) {
    ExportOptions options;
    options.outputType = ExportOutputType::audio;
    // Only the sound is counted, by a build nothing cancels: a caption clip's words, which for a long talk take
    // seconds to draw, are left undrawn.
    Timeline heard = timeline;
    for (Track& track : heard.tracks) {
      for (Clip& clip : track.clips) {
        if (clip.captionTranscript) clip.captionTranscript->lines.clear();
      }
    }
    const TimelineExport mix(heard, options, resolveAssetURL);
    const ExportRequest request = mix.request(QString());
    return request.audio ? request.audio->sourceChannelCount() : 0;
  };
}

}  // namespace vorn
