#include "render/export/CompositionFrameSource.h"

#include "render/export/VideoCompositionReader.h"

namespace vorn {

CompositionFrameSource::CompositionFrameSource(CompositionResult result, bool deep)
    : m_result(std::move(result)), m_deep(deep) {}

CompositionFrameSource::~CompositionFrameSource() = default;

ExportFrameSource::Frame CompositionFrameSource::frame(double seconds) {
  VideoCompositionReader* reader = nullptr;
  {
    std::lock_guard lock(m_mutex);
    auto& slot = m_readers[std::this_thread::get_id()];
    if (!slot) slot = std::make_unique<VideoCompositionReader>(m_result);
    reader = slot.get();
  }
  std::optional<QImage> image = reader->frame(MediaTime::fromSeconds(seconds, 60000));
  if (!image || image->isNull()) return {QImage(), QStringLiteral("the compositor gave no frame at %1 s").arg(seconds)};
  return {image->convertToFormat(m_deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888), {}};
}

}  // namespace vorn
