#pragma once

#include "render/export/ExportFrameSource.h"
#include "render/preview/CompositionResult.h"

#include <memory>

namespace vorn {

class VideoCompositionReader;

// The pictures of a built composition for an export, drawn by the multi-track compositor through a
// composition reader. The reader is made on first use, on the thread that reads.
class CompositionFrameSource : public ExportFrameSource {
 public:
  CompositionFrameSource(CompositionResult result, bool deep);
  ~CompositionFrameSource() override;

  Frame frame(double seconds) override;

 private:
  CompositionResult m_result;
  bool m_deep;
  std::unique_ptr<VideoCompositionReader> m_reader;
};

}  // namespace vorn
