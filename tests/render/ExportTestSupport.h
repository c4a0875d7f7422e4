#pragma once

#include "mediasupport/MediaProbe.h"
#include "render/export/ExportFrameSource.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace vorn::test {

// Frames coloured by their time, so a test can tell which source frame landed where.
class SyntheticFrameSource : public ExportFrameSource {
 public:
  SyntheticFrameSource(QSize size, bool deep = false) : m_size(size), m_deep(deep) {}
  // Called with the time before each frame is made; return an error text to fail that frame.
  std::function<QString(double)> hook;

  Frame frame(double seconds) override {
    {
      std::lock_guard lock(m_mutex);
      m_times.push_back(seconds);
    }
    if (hook) {
      const QString error = hook(seconds);
      if (!error.isEmpty()) return {QImage(), error};
    }
    QImage image(m_size, m_deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    const int level = static_cast<int>(std::lround(seconds * 20)) % 256;
    image.fill(QColor(level, 255 - level, 128, 255));
    return {image, {}};
  }
  std::vector<double> times() {
    std::lock_guard lock(m_mutex);
    return m_times;
  }

 private:
  QSize m_size;
  bool m_deep;
  std::mutex m_mutex;
  std::vector<double> m_times;
};

// A sine on every channel at a fixed amplitude, starting at `phase` radians; `channels` is what the
// source claims to carry.
class SineAudioSource : public ExportAudioSource {
 public:
  SineAudioSource(double amplitude, double frequency = 1000, int channels = 2, double phase = 0)
      : m_amplitude(amplitude), m_frequency(frequency), m_channels(channels), m_phase(phase) {}
  int sourceChannelCount() const override { return m_channels; }
  void start(int sampleRate, int channelCount, std::int64_t frame) override {
    m_rate = sampleRate;
    m_out = channelCount;
    m_position = frame;
  }
  void read(float* out, int frameCount) override {
    for (int i = 0; i < frameCount; ++i, ++m_position) {
      const float v =
          static_cast<float>(m_amplitude * std::sin(2 * M_PI * m_frequency * m_position / m_rate + m_phase));
      for (int c = 0; c < m_out; ++c) out[i * m_out + c] = v;
    }
  }

 private:
  double m_amplitude;
  double m_frequency;
  int m_channels;
  double m_phase;
  int m_rate = 48000;
  int m_out = 2;
  std::int64_t m_position = 0;
};

// The file's sound decoded to interleaved float.
struct DecodedAudio {
  std::vector<float> samples;
  int sampleRate = 0;
  int channels = 0;
};
DecodedAudio decodeAudio(const QString& path);
// Integrated loudness by libebur128.
double integratedLoudness(const DecodedAudio& audio);
// The largest true peak of any channel by libebur128, in dBTP.
double truePeakDB(const DecodedAudio& audio);

// The luma sample at (x, y) of the file's first video frame, as the decoder gives it (a 10-bit code
// for 10-bit video); -1 when nothing decodes.
int firstFrameLuma(const QString& path, int x, int y);

// The HDR10 label of a file's video track, as its container's boxes give it (libavformat's stream side data): its
// content light levels and its mastering display's peak, in cd/m²; each 0 when the file names none. `inFrames` is
// whether its first frame carries a content light level or mastering display of its own (an encoder's messages).
struct LightLabel {
  int maxCll = 0;
  int maxFall = 0;
  double masteringPeak = 0;
  bool inFrames = false;
};
LightLabel lightLabelOf(const QString& path);

// Every picture of a movie as the player's reader gives it, in order from the first frame.
std::vector<QImage> decodedFrames(const QString& path);

}  // namespace vorn::test
