#include "render/export/TimelineExport.h"

#include "render/export/CompositionAudioSource.h"
#include "render/export/CompositionFrameSource.h"
#include "render/export/ExportError.h"

namespace vorn {

TimelineExport::TimelineExport(const Timeline& timeline, const ExportOptions& options,
                               const PreviewEngine::AssetURLResolver& resolveAssetURL)
    : m_options(options) {
  // The composition is built at the export's own frame size, not the project's, so that every layer is
  // placed and conformed for the frame that is written.
  const ExportOptions normalized = options.normalized();
  m_renderSize = normalized.outputDimensions();
  Timeline sized = timeline;
  sized.settings.resolution = {m_renderSize.width(), m_renderSize.height()};
  auto built = PreviewEngine::buildComposition(sized, resolveAssetURL);
  if (auto* error = std::get_if<CompositionError>(&built)) throw ExportError::exportFailed(error->description);
  m_result = std::move(std::get<CompositionResult>(built));
  if (!m_options.projectFrameRate) m_options.projectFrameRate = framesPerSecond(timeline.settings.frameRate);
  for (const Track& track : timeline.tracks) {
    for (const Clip& clip : track.clips) {
      if (auto path = PreviewEngine::localPath(resolveAssetURL(clip.assetID))) m_sourcePaths.append(*path);
    }
  }
  if (m_result.videoComposition && m_result.compositorConfig) {
    m_frames = std::make_unique<CompositionFrameSource>(m_result, CompositionFrameSource::renderConfig(normalized));
  }
  m_audio = std::make_unique<CompositionAudioSource>(m_result.composition, m_result.audioMix);
}

TimelineExport::~TimelineExport() = default;

ExportRequest TimelineExport::request(const QString& outputPath) const {
  ExportRequest request;
  request.options = m_options;
  request.outputPath = outputPath;
  request.duration = m_result.timelineDuration.seconds();
  request.renderSize = m_renderSize;
  request.frames = m_frames.get();
  request.audio = m_audio.get();
  request.sourcePaths = m_sourcePaths;
  return request;
}

}  // namespace vorn
