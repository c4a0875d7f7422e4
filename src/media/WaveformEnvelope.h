#pragma once

#include <QList>

namespace vorn {

// The peaks of a media file's sound, one pair per column (magnitudes 0...1), spread evenly over
// `duration` seconds of source audio. Made from a waveform summary by the waveform store; drawn by the
// timeline and the cards.
struct WaveformEnvelope {
  // The largest sample of each column, never negative.
  QList<float> maxPeaks;
  // The magnitude of the smallest sample of each column, never negative.
  QList<float> minPeaks;
  double duration = 0;

  bool hasPeaks() const { return !maxPeaks.isEmpty(); }

  // The columns covering [start, start + length) seconds, with `length` as their duration. The envelope
  // comes back unchanged when it has no columns or no duration, the length is not positive, or the
  // start lies at or past the end.
  WaveformEnvelope slice(double start, double length) const;

  friend bool operator==(const WaveformEnvelope&, const WaveformEnvelope&) = default;
};

}  // namespace vorn
