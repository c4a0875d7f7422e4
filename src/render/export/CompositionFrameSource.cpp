#include "render/export/CompositionFrameSource.h"

#include "render/export/VideoCompositionReader.h"

namespace vorn {

CompositionFrameSource::CompositionFrameSource(CompositionResult result,
                                               std::optional<MultiTrackCompositor::ExportRenderConfig> config)
    : m_result(std::move(result)), m_config(config) {}

std::optional<MultiTrackCompositor::ExportRenderConfig> CompositionFrameSource::renderConfig(
    const ExportOptions& options) {
  if (options.outputType != ExportOutputType::video) return std::nullopt;
  MultiTrackCompositor::ExportRenderConfig config;
  // Only ProRes 4444 carries alpha; every other movie is stacked on black.
  config.includeAlpha = options.includeAlpha && options.encoding == ExportEncoding::proRes4444;
  config.colorSpace = options.colorSpace;
  config.pixelFormat = options.bitDepth == ExportBitDepth::eight ? MultiTrackCompositor::PixelFormat::bgra32
                                                                 : MultiTrackCompositor::PixelFormat::rgba64;
  return config;
}

CompositionFrameSource::~CompositionFrameSource() = default;

ExportFrameSource::Frame CompositionFrameSource::frame(double seconds) {
  VideoCompositionReader* reader = nullptr;
  {
    std::lock_guard lock(m_mutex);
    auto& slot = m_readers[std::this_thread::get_id()];
    if (!slot) {
      slot = std::make_unique<VideoCompositionReader>(m_result);
      slot->compositor().setExportRenderConfig(m_config);
    }
    reader = slot.get();
  }
  std::optional<QImage> image = reader->frame(MediaTime::fromSeconds(seconds, 60000));
  if (!image || image->isNull()) return {QImage(), QStringLiteral("the compositor gave no frame at %1 s").arg(seconds)};
  return {*image, {}};
}

}  // namespace vorn
