/*
 * Looks up the instruction for a time with a linear scan in list order, so where ranges overlap
 * the earlier entry wins.
 */
#include "render/preview/VideoComposition.h"

namespace vorn {

const MultiTrackInstruction* VideoComposition::instruction(const MediaTime& time) const {
  const double t = time.seconds();
  for (const MultiTrackInstruction& instruction : instructions) {
    const MediaTimeRange& range = instruction.timeRange();
    // The end is exclusive, so a time on a shared boundary belongs to the later range.
    if (t >= range.start.seconds() && t < range.endSeconds()) return &instruction;
  }
  // Only times from the last start onwards fall back here; one before the first range or in an
  // earlier gap gets nullptr.
  if (!instructions.isEmpty() && t >= instructions.last().timeRange().start.seconds()) return &instructions.last();
  return nullptr;
}

}  // namespace vorn
