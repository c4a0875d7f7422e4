#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/preview/CompositionResult.h"

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vorn {

class VideoCompositionReader;

// The pictures of a built composition for an export, drawn by the multi-track compositor through a
// composition reader. Each reading thread gets a reader of its own, made on its first frame.
class CompositionFrameSource : public ExportFrameSource {
 public:
  CompositionFrameSource(CompositionResult result, bool deep);
  ~CompositionFrameSource() override;

  Frame frame(double seconds) override;
  int concurrency() const override { return 2; }

 private:
  CompositionResult m_result;
  bool m_deep;
  std::mutex m_mutex;
  std::unordered_map<std::thread::id, std::unique_ptr<VideoCompositionReader>> m_readers;
};

}  // namespace vorn
