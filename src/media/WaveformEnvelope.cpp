/*
 * Cuts a time range out of an envelope by mapping seconds to whole columns, rounded outwards.
 */
#include "media/WaveformEnvelope.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// With 10 columns over 5 seconds, slice(1, 1.2) gives fractions 0.2 and 0.44, so columns 2 to 4.
WaveformEnvelope WaveformEnvelope::slice(double start, double length) const {
  const qsizetype columns = maxPeaks.size();
  if (columns == 0 || !(duration > 0) || !(length > 0)) return *this;
  const double startFraction = std::clamp(start / duration, 0.0, 1.0);
  const double endFraction = std::clamp((start + length) / duration, startFraction, 1.0);
  const auto count = static_cast<double>(columns);
  const auto first = static_cast<qsizetype>(std::clamp(std::floor(startFraction * count), 0.0, count));
  if (first >= columns) return *this;
  // first + 1 keeps one column when both fractions meet on a column boundary.
  const qsizetype end = std::max(static_cast<qsizetype>(std::min(count, std::ceil(endFraction * count))), first + 1);
  WaveformEnvelope sliced;
  sliced.maxPeaks = maxPeaks.mid(first, end - first);
  sliced.minPeaks = minPeaks.mid(first, end - first);
  sliced.duration = length;
  return sliced;
}

}  // namespace vorn
