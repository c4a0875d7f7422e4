#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/export/MultiTrackCompositor.h"
#include "render/preview/CompositionResult.h"

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vorn {

class VideoCompositionReader;

// The pictures of a built composition for an export, drawn by the multi-track compositor through a
// composition reader with the export's render configuration (colour space, alpha, pixel depth). Each
// reading thread gets a reader of its own, made on its first frame.
class CompositionFrameSource : public ExportFrameSource {
 public:
  CompositionFrameSource(CompositionResult result, std::optional<MultiTrackCompositor::ExportRenderConfig> config);
  // The render configuration of an export with these (normalised) options: a movie's colour space,
  // alpha and depth; none for a still, which is drawn as the player draws it.
  static std::optional<MultiTrackCompositor::ExportRenderConfig> renderConfig(const ExportOptions& options);
  ~CompositionFrameSource() override;

  Frame frame(double seconds) override;
  int concurrency() const override { return 2; }

 private:
  CompositionResult m_result;
  std::optional<MultiTrackCompositor::ExportRenderConfig> m_config;
  std::mutex m_mutex;
  std::unordered_map<std::thread::id, std::unique_ptr<VideoCompositionReader>> m_readers;
};

}  // namespace vorn
