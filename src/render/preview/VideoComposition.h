#pragma once

#include "model/MediaTime.h"
#include "render/export/MultiTrackInstruction.h"

#include <QList>
#include <QSizeF>

namespace vorn {

// The video side of a playable composition: frame duration, render size and the instructions that
// say which composition tracks deliver frames when. Every frame is drawn by the multi-track
// compositor; immutable once built and read by the player and the exports on their own threads.
struct VideoComposition {
  MediaTime frameDuration = MediaTime(1, 30);
  QSizeF renderSize{0, 0};
  double renderScale = 1;
  QList<MultiTrackInstruction> instructions;

  // The instruction whose range holds `time`; past the end, the last one. Nullptr without any.
  const MultiTrackInstruction* instruction(const MediaTime& time) const;
};

}  // namespace vorn
