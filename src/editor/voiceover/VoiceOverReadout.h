#pragma once

#include "media/recording/AudioInputLevels.h"

#include <QString>

namespace vorn {

// What the voice-over heads-up panel reads out of a take's input level (its running time is formatMinutesSeconds).
// Pure functions.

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
