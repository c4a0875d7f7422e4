#include "render/export/CompositionFrameSource.h"

#include "render/export/VideoCompositionReader.h"

#include <algorithm>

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

void CompositionFrameSource::plan(const std::vector<double>& times) {
  std::lock_guard lock(m_mutex);
  m_planned.clear();
  m_repeated.clear();
  m_decoded.clear();
  m_lastAsked.clear();
  m_nextPlanned = 0;
  for (const double time : times) {
    if (!m_planned.empty() && time == m_planned.back()) {
      m_repeated.insert(time);
    } else if (m_planned.empty() || time > m_planned.back()) {
      m_planned.push_back(time);
    } else {
      // Not in order: every thread decodes for itself.
      m_planned.clear();
      m_repeated.clear();
      return;
    }
  }
  if (!m_decoder) m_decoder = std::make_unique<VideoCompositionReader>(m_result);
}

std::optional<VideoCompositionRequest> CompositionFrameSource::sharedRequest(double seconds) {
  auto found = m_decoded.find(seconds);
  if (found == m_decoded.end()) {
    // Decodes every planned time up to this one, in order, so the sources are read straight through.
    if (m_nextPlanned >= m_planned.size() || m_planned[m_nextPlanned] > seconds) return std::nullopt;
    while (m_nextPlanned < m_planned.size() && m_planned[m_nextPlanned] <= seconds) {
      const double time = m_planned[m_nextPlanned++];
      found = m_decoded.insert_or_assign(time, m_decoder->request(MediaTime::fromSeconds(time, 60000))).first;
    }
    if (found->first != seconds) return std::nullopt;
  }
  VideoCompositionRequest request = found->second;
  m_lastAsked[std::this_thread::get_id()] = seconds;
  if (!m_repeated.contains(seconds)) {
    m_decoded.erase(found);
  } else if (m_lastAsked.size() >= static_cast<std::size_t>(concurrency())) {
    // A time shown by several frames may be asked for by several threads: it goes once every thread has
    // moved past it.
    double earliest = seconds;
    for (const auto& [thread, time] : m_lastAsked) earliest = std::min(earliest, time);
    m_decoded.erase(m_decoded.begin(), m_decoded.lower_bound(earliest));
  }
  return request;
}

ExportFrameSource::Frame CompositionFrameSource::frame(double seconds) {
  VideoCompositionReader* reader = nullptr;
  std::optional<VideoCompositionRequest> shared;
  {
    std::lock_guard lock(m_mutex);
    auto& slot = m_readers[std::this_thread::get_id()];
    if (!slot) {
      slot = std::make_unique<VideoCompositionReader>(m_result);
      slot->compositor().setExportRenderConfig(m_config);
    }
    reader = slot.get();
    if (m_decoder) shared = sharedRequest(seconds);
  }
  const MediaTime time = MediaTime::fromSeconds(seconds, 60000);
  std::optional<QImage> image = shared ? reader->frame(*shared) : reader->frame(time);
  if (!image || image->isNull()) return {QImage(), QStringLiteral("the compositor gave no frame at %1 s").arg(seconds)};
  return {*image, {}};
}

}  // namespace vorn
