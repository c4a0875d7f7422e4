#pragma once

#include <QString>

#include <vector>

namespace vorn::test {

// A tone to encode: a sine of `frequency` Hz at `amplitude` (full scale 1) on every channel.
struct ToneSpec {
  double frequency = 440;
  double amplitude = 0.5;
  double seconds = 1;
  int sampleRate = 16000;
  int channels = 2;
  // When it names one frequency per channel, each channel carries its own tone instead. Six channels
  // are written as 5.1 (L R C LFE Ls Rs).
  std::vector<double> channelFrequencies = {};
};

// Encodes the tone with FFmpeg to `path` (".wav" as 16-bit PCM, ".flac" as FLAC). Returns an empty
// string on success, else what failed.
QString writeToneFile(const QString& path, const ToneSpec& desc);

// Measures on one channel of interleaved stereo, over frames [from, to).
double rms(const std::vector<float>& stereo, int channel, long from, long to);
// The amplitude of the `frequency` component (Goertzel, Hann-windowed is not needed for whole
// periods; the window should span many periods).
double toneAmplitude(const std::vector<float>& stereo, int channel, long from, long to, double frequency,
                     int sampleRate);
// The same on one channel of interleaved frames of `channelCount` channels.
double toneAmplitude(const std::vector<float>& interleaved, int channelCount, int channel, long from, long to,
                     double frequency, int sampleRate);
// The frequency estimated from the zero crossings of a channel.
double zeroCrossingFrequency(const std::vector<float>& stereo, int channel, long from, long to, int sampleRate);

}  // namespace vorn::test
