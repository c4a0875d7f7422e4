#pragma once

#include "agent/AgentToolProvider.h"

namespace vorn {

// The tools that move the playhead, run the transport, export the whole timeline to a video file and
// follow that export, and render one frame of the timeline for the agent to look at. They end the tool
// list.
class TransportTools : public AgentToolProvider {
 public:
  static constexpr int kRenderTimeoutSeconds = 20;
  static constexpr int kDefaultInlineSize = 1024;
  static constexpr int kMinimumInlineSize = 64;
  static constexpr int kMaximumInlineSize = 2048;

  QList<AgentTool> tools() const override;
};

}  // namespace vorn
