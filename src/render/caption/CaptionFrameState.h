#pragma once

#include "model/CaptionTranscript.h"

#include <QUuid>

#include <optional>

namespace vorn {

// Which caption line and word are active at a moment of a transcript (in its own time base) and how
// far the active word has progressed. A word that holds a pause lights up only for its natural
// length before its end, and stays active after its end until the next word starts.
struct CaptionFrameState {
  std::optional<QUuid> lineID;
  std::optional<int> activeWordIndex;
  double progress = 0;

  static CaptionFrameState at(const CaptionTranscript& transcript, double sourceTime);

  friend bool operator==(const CaptionFrameState&, const CaptionFrameState&) = default;
};

}  // namespace vorn
