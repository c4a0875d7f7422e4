#pragma once

#include "agent/AgentToolProvider.h"

#include <chrono>

namespace vorn {

// The tools that move the playhead, run the transport, export the whole timeline to a video file and
// follow that export, and render one frame of the timeline for the agent to look at. They end the tool
// list.
class TransportTools : public AgentToolProvider {
 public:
  // A render may take this long once a worker has taken it up...
  static constexpr int kRenderTimeoutSeconds = 20;
  // ...and may wait this long for a worker, which preview sweeps, saves and thumbnails also use.
  static constexpr int kRenderStartTimeoutSeconds = 120;
  static constexpr int kDefaultInlineSize = 1024;
  static constexpr int kMinimumInlineSize = 64;
  static constexpr int kMaximumInlineSize = 2048;

  QList<AgentTool> tools() const override;

  // Replaces both limits, also for renders under way; for tests that wait on them.
  static void setRenderTimeouts(std::chrono::milliseconds render, std::chrono::milliseconds start);
};

}  // namespace vorn
