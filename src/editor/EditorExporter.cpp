#include "editor/EditorExporter.h"

#include "platform/WorkPools.h"
#include "render/export/ExportEngine.h"
#include "render/export/TimelineExport.h"

#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

EditorExporter timelineEngineExporter() {
  return [](EditorExportJob job) {
    std::shared_ptr<TimelineExport> work;
    try {
      work = std::make_shared<TimelineExport>(job.timeline, job.options, job.resolveAssetURL);
    } catch (...) {
      job.onFinished(std::nullopt, std::current_exception());
      return;
    }
    // The resolver holds on to the editor, which must not be touched off the main thread.
    job.resolveAssetURL = nullptr;
    (void)QtConcurrent::run(&workpools::longRuns(), [work, job = std::move(job)] {
      ExportRequest request = work->request(job.destination.toLocalFile());
      if (job.onMissingMedia) {
        job.onMissingMedia(
            ExportEngine::missingMediaGaps(request.options.normalized(), request.duration, request.missingMedia));
      }
      request.onProgress = job.onProgress;
      request.cancelled = job.cancelled.get();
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
    const TimelineExport mix(timeline, options, resolveAssetURL);
    const ExportRequest request = mix.request(QString());
    return request.audio ? request.audio->sourceChannelCount() : 0;
  };
}

}  // namespace vorn
