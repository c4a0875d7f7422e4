#pragma once

#include "model/CaptionTranscript.h"

namespace vorn {

// Regroups a transcript's words (texts and times untouched) into lines of at most `maxWordsPerLine`
// words, also breaking after sentence punctuation. When the number of lines stays the same, a line
// whose words come out unchanged keeps its id; every other line gets a new one.
CaptionTranscript resplittingCaptionLines(const CaptionTranscript& transcript, int maxWordsPerLine);

}  // namespace vorn
