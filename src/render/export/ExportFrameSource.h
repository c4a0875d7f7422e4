#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVFrame;

namespace vorn {

// What an export draws its pictures from: the composited frame of the timeline at a time. The
// compositor's video composition reader stands behind it in the application; tests hand in frames
// of their own.
class ExportFrameSource {
 public:
  struct Frame {
    // RGBA8888 (premultiplied or not, alpha honoured only by ProRes 4444) or RGBA64 for deeper exports;
    // null when the frame could not be made, or when it is `decoded` unchanged and `pixels` makes it.
    QImage image;
    QString error;
    // When `image` is one decoded source picture unchanged: the decoder's own picture it was converted from
    // (planar YUV, no side data) and the colour matrix (SWS_CS_*) of that conversion. A movie whose encoder
    // takes that layout and matrix encodes it instead of converting `image` back.
    std::shared_ptr<const AVFrame> decoded = nullptr;
    int decodedMatrix = 0;
    // With `decoded` and no `image` (only after plan()): makes the frame's pixels (RGBX8888), for an encoder that
    // cannot take `decoded`; null when memory runs out.
    std::function<QImage()> pixels = nullptr;
  };

  virtual ~ExportFrameSource() = default;
  // The frame shown at `seconds`. Called from the export's video thread, in increasing time order
  // for a movie; a still asks once.
  virtual Frame frame(double seconds) = 0;
  // How many threads may ask for frames at once (each thread still in increasing time order).
  virtual int concurrency() const { return 1; }
  // Before a movie's first frame: every time its threads will ask for, in increasing order, so a source
  // read by several threads can decode each picture once, in order, and share it. A frame asked for after
  // it may come as its decoded picture only (Frame::pixels).
  virtual void plan(const std::vector<double>& times) { (void)times; }
};

// What an export mixes its sound from: the timeline's audio, mixed from a start frame on at the
// export's rate into interleaved float frames of the given channel count.
class ExportAudioSource {
 public:
  virtual ~ExportAudioSource() = default;
  // The most channels any of the timeline's sources carries; 0 when the timeline has no audio.
  virtual int sourceChannelCount() const = 0;
  // Positions the mix at `frame` (at `sampleRate`) laid out in `channelCount` channels.
  virtual void start(int sampleRate, int channelCount, std::int64_t frame) = 0;
  // Mixes the next `frameCount` frames into `out` (frameCount × channelCount floats).
  virtual void read(float* out, int frameCount) = 0;
};

}  // namespace vorn
