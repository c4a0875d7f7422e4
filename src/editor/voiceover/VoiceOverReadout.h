#pragma once

#include "media/recording/AudioInputLevels.h"

#include <QString>

namespace vorn {

// What the voice-over heads-up panel reads out of a take: its running time and its input level. Pure functions,
// shared with the canvas voice recorder for its take times.

// "mm:ss" of a take time, rounded to the nearest second (halves up); minutes grow past 99 instead of wrapping
// into hours. A negative, non-numeric or infinite time reads 00:00; one beyond any take stops growing.
QString recordingTimeString(double seconds);

namespace VoiceOverLevelReadout {

enum class Tone { green, amber, red };

// The share of the meter a linear level fills: 0 at or below -60 dBFS, 1 at 0 dBFS and above, linear in dB.
double fraction(float level);
// Red from -6 dBFS, amber from -12, green below, for silence and for anything not a number.
Tone tone(float rms);
// The spoken level: "-18 dBFS", or "silent".
QString accessibilityValue(float rms);
// The peak marker's leading edge on a meter `width` points wide, or a negative value when it is not drawn.
double peakMarkerX(float peak, double width);

}  // namespace VoiceOverLevelReadout

}  // namespace vorn
