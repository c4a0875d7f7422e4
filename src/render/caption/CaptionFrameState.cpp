/*
 * Finds the line at a given time, then its latest started word and how far that word has
 * progressed.
 */
#include "render/caption/CaptionFrameState.h"

#include <algorithm>

namespace vorn {

namespace {

double effectiveStart(const CaptionWord& word) {
  return word.holdsPause() ? std::max(word.start, word.end - word.naturalLength()) : word.start;
}

}  // namespace

CaptionFrameState CaptionFrameState::at(const CaptionTranscript& transcript, double sourceTime) {
  const std::optional<CaptionLine> line = transcript.line(sourceTime);
  if (!line) return {};
  CaptionFrameState state;
  state.lineID = line->id;
  // Searching from the end makes the latest started word win.
  for (int i = int(line->words.size()) - 1; i >= 0; --i) {
    const CaptionWord& word = line->words[i];
    const double start = effectiveStart(word);
    if (start <= sourceTime) {
      state.activeWordIndex = i;
      // The minimum length keeps a zero-length word from dividing by zero.
      state.progress = std::clamp((sourceTime - start) / std::max(word.end - start, 0.0001), 0.0, 1.0);
      break;
    }
  }
  return state;
}

}  // namespace vorn
