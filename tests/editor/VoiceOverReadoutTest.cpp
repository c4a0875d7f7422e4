/*
 * Pins down how a recording time becomes text and how a linear audio level becomes a meter fill, a
 * tone, a spoken value and a marker position, with negative, infinite and NaN input among the
 * cases.
 */
#include "editor/TimecodeText.h"
#include "editor/voiceover/VoiceOverReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

namespace Readout = VoiceOverLevelReadout;

TEST(VoiceOverReadout, RecordingTimes) {
  // Seconds round to the nearest whole, so 59.5 carries into the next minute. Minutes don't roll
  // over into hours: 6000 s reads 100:00.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "00:00"},
      {59.4, "00:59"},
      {59.5, "01:00"},
      {125.0, "02:05"},
      {3600, "60:00"},
      {6000, "100:00"},
      {-3, "00:00"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00"},
      {std::numeric_limits<double>::infinity(), "00:00"},
      {-std::numeric_limits<double>::infinity(), "00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatMinutesSeconds(c.seconds), QLatin1String(c.text)) << c.seconds;
  // Far beyond any take the reading stays a number.
  EXPECT_FALSE(formatMinutesSeconds(1e300).startsWith(QLatin1Char('-')));
}

TEST(VoiceOverReadout, MeterLevels) {
  // The fill is (dBFS + 60) / 60, held between 0 and 1: 0.1 is -20 dBFS, so 40 / 60. At -66 dBFS
  // the bar is empty but the level is still spoken, while 1e-7, at -140 dBFS, counts as silent.
  const struct {
    float rms;
    double fraction;
    Readout::Tone tone;
    const char* spoken;
  } cases[] = {
      {1.0F, 1.0, Readout::Tone::red, "0 dBFS"},
      {0.5F, (60 - 6.0206) / 60, Readout::Tone::amber, "-6 dBFS"},
      {0.1F, 2.0 / 3.0, Readout::Tone::green, "-20 dBFS"},
      {0.0005F, 0, Readout::Tone::green, "-66 dBFS"},
      {2.0F, 1.0, Readout::Tone::red, "6 dBFS"},
      {0.0F, 0, Readout::Tone::green, "silent"},
      {-0.5F, 0, Readout::Tone::green, "silent"},
      {std::numeric_limits<float>::quiet_NaN(), 0, Readout::Tone::green, "silent"},
      {1e-7F, 0, Readout::Tone::green, "silent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rms);
    EXPECT_NEAR(Readout::fraction(c.rms), c.fraction, 1e-4);
    EXPECT_EQ(Readout::tone(c.rms), c.tone);
    EXPECT_EQ(Readout::accessibilityValue(c.rms), QLatin1String(c.spoken));
  }
}

TEST(VoiceOverReadout, PeakMarker) {
  EXPECT_DOUBLE_EQ(Readout::peakMarkerX(1.0F, 200), 198);
  EXPECT_DOUBLE_EQ(Readout::peakMarkerX(4.0F, 200), 198);
  // Half a point of fill sits at the leading edge.
  const float halfPoint = std::pow(10.0F, (0.5F / 200.0F * 60.0F - 60.0F) / 20.0F);
  // Half a point of 200 is a fill of 0.0025, which is -59.85 dBFS.
  EXPECT_NEAR(Readout::peakMarkerX(halfPoint, 200), 0, 1e-9);
  // 0.001 is -60 dBFS, the bottom of the scale, and puts the marker before the leading edge, just
  // as silence does.
  EXPECT_LT(Readout::peakMarkerX(0.001F, 200), 0);
  EXPECT_LT(Readout::peakMarkerX(0.0F, 200), 0);
}

}  // namespace
}  // namespace vorn
