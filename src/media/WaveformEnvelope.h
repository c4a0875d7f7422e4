#pragma once

#include <QList>

namespace vorn {

// The peaks of a media file's sound, one pair per sample bucket (magnitudes 0...1), over `duration`
// seconds of source audio. Made by waveform extraction; drawn by the timeline and the cards.
struct WaveformEnvelope {
  QList<float> maxPeaks;
  QList<float> minPeaks;
  double duration = 0;

  bool hasPeaks() const { return !maxPeaks.isEmpty(); }
};

}  // namespace vorn
