/*
 * Converts linear input levels to decibels for the meter's fill, colour, spoken value and peak
 * marker.
 */
#include "editor/voiceover/VoiceOverReadout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {

namespace {

float levelDecibels(float level) { return 20.0F * std::log10(level); }

}  // namespace

namespace VoiceOverLevelReadout {

double fraction(float level) {
  // Written as a negation so that NaN is caught along with zero and negative levels.
  if (!(level > 0)) return 0;
  const float d = levelDecibels(level);
  if (std::isnan(d) || d < -120.0F || !(d > -60.0F)) return 0;
  // A level of 0.1 is -20 dB and fills 40/60, about 0.67.
  return std::min((static_cast<double>(d) + 60.0) / 60.0, 1.0);
}

Tone tone(float rms) {
  if (!(rms > 0)) return Tone::green;
  const float d = levelDecibels(rms);
  if (std::isnan(d) || d < -120.0F) return Tone::green;
  if (d >= -6.0F) return Tone::red;
  if (d >= -12.0F) return Tone::amber;
  return Tone::green;
}

QString accessibilityValue(float rms) {
  if (rms > 0) {
    const float d = levelDecibels(rms);
    if (d > -120.0F) return QString::asprintf("%.0f dBFS", static_cast<double>(d));
  }
  return QStringLiteral("silent");
}

double peakMarkerX(float peak, double width) {
  const double filled = width * fraction(peak);
  if (!(filled > 0)) return -1;
  // Keeps 2 points free for the marker: a full meter 100 wide gives 98, not 99.
  return std::min(std::max(filled - 1, 0.0), width - 2);
}

}  // namespace VoiceOverLevelReadout

}  // namespace vorn
