#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <functional>

namespace vorn::test {

// How to encode a test clip. By default each frame is one solid colour, distinct per frame index
// (testClipColor), so a decoded picture tells which frame it is.
struct TestClipRecipe {
  QString codec = QStringLiteral("mpeg4");  // an FFmpeg encoder name: mpeg4, libx264, ffv1, ...
  QSize size{64, 48};
  int frameCount = 24;
  int framesPerSecond = 12;
  // The rate is framesPerSecond / frameRateDivisor: 30000 and 1001 make 29.97 fps.
  int frameRateDivisor = 1;
  int keyframeInterval = 6;
  int bFrames = 2;  // reordered frames make exact seeking honest; ignored by codecs without them
  // A moving texture with a small solid patch in the top-left corner instead of a flat picture,
  // for benchmarks that need the decoder to work for real.
  bool texture = false;
  // A second stream of silent 48 kHz stereo PCM alongside the video.
  bool withAudio = false;
  // The encoder's quickest preset (libx264's and libx265's ultrafast), for a large movie made in moments.
  bool quickestEncode = false;
  // The frames' encoding written this many times over, one copy after another in time, each from the first frame's
  // keyframe: a long movie (of minutes at 4K) for the cost of encoding a short one, whose every frame still costs its
  // decoder as much. Without audio.
  int repeats = 1;

  // Pixel (x, y) of frame `index` as an sRGB colour, converted with `matrix` at limited range; when
  // set it replaces the solid colours (and the texture).
  std::function<QColor(int index, int x, int y)> pixel;
  // Raw Y, Cb, Cr code values at `bitDepth` bits (the pixel format's, when one is given) for pixel (x, y) of
  // frame `index` (each chroma sample from the first pixel it covers); when set it replaces both of the above.
  std::function<std::array<int, 3>(int index, int x, int y)> pixelCodes;

  enum class Matrix { bt601, bt709 };
  Matrix matrix = Matrix::bt601;
  // Write the matrix, primaries and range into the stream; false leaves them unspecified.
  bool tagColor = true;
  // With tagColor, the primaries and transfer the colours are meant in, as H.273 codes (AVCOL_PRI_*,
  // AVCOL_TRC_*): BT.709's, the working space's, by default, the transfer then the matrix's own (BT.709's or
  // SMPTE 170M's, one curve). A clip of other primaries stores its colours' numbers in those.
  int primaries = 1;
  int sdrTransfer = 0;
  enum class Transfer { sdr, pq, hlg };
  // PQ and HLG tag the stream as BT.2020 HDR (the codes then come from `pixelCodes`).
  Transfer transfer = Transfer::sdr;
  int bitDepth = 8;  // 8 or 10
  // An FFmpeg planar Y'CbCr layout (AV_PIX_FMT_*) for the frames, of any depth and chroma subsampling, which then
  // sets both; -1 takes 4:2:0 (or 4:4:4 with fullChroma) at bitDepth.
  int pixelFormat = -1;
  // With tagColor or an HDR transfer: the codes are full range, and tagged so.
  bool fullRange = false;
  // With PQ or HLG, the brightest light of the clip in cd/m² (MaxCLL) as the container's static HDR metadata says;
  // 0 writes none.
  int contentLightLevel = 0;
  // 4:4:4 with `pixel` or `pixelCodes`: every pixel keeps its own colour, for tests of colour alone.
  bool fullChroma = false;
  // Clockwise quarter turn of the display matrix: 0, 90, 180 or 270.
  int rotation = 0;
  // The width : height of one stored pixel as shown; (2, 1) pixels are shown twice as wide as tall.
  QSize sampleAspect{1, 1};
  // The presentation time of the first frame, as cameras writing transport streams leave it.
  double startSeconds = 0;
  // MP4 and MOV: the index before the samples, as cameras and phones write it, so a copy cut short
  // still opens.
  bool indexFirst = false;
};

// Encodes a clip to `path` (container chosen by its extension). Returns an empty string on
// success, else what failed.
QString writeTestClip(const QString& path, const TestClipRecipe& desc);

// A lossless clip whose every frame stores `numbers` (RGB) as Display P3 codes: tagged with P3's primaries,
// BT.709's matrix and curve, 4:4:4, as a wide-gamut camera's movie.
TestClipRecipe displayP3ClipOf(const QImage& numbers, int frameCount, int framesPerSecond);

// True when this FFmpeg build can encode with `codec`.
bool hasEncoder(const QString& codec);

// The colour of frame `index` (27 distinct colours, repeating after that).
QColor testClipColor(int index);

// The frame index (0..26) whose colour `color` is, or -1 when it is none of them.
int testClipIndexOf(const QColor& color, int tolerance = 24);

// A pixel function for TestClipRecipe::pixel that writes the frame index (below 2^kFrameNumberBits)
// as a row of black and white blocks across a picture `width` pixels wide, most significant bit on
// the left; blocks 16 pixels wide line up with the encoders' macroblocks and survive compression.
constexpr int kFrameNumberBits = 9;
std::function<QColor(int index, int x, int y)> numberedFrames(int width);

// The index written by numberedFrames into a decoded picture of any size, or -1 when a block is
// neither clearly black nor clearly white.
int frameNumberOf(const QImage& image);

}  // namespace vorn::test
