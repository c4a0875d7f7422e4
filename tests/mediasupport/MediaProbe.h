#pragma once

#include <QString>

#include <array>
#include <vector>

namespace vorn::test {

// What libavformat and libavcodec say about a written file.
struct ProbedStream {
  QString codec;
  int profile = -1;
  QString pixelFormat;
  QString primaries;
  QString transfer;
  QString matrix;
  QString tag;
  // Video: the picture's size.
  int width = 0;
  int height = 0;
  // HDR10 static metadata the container carries for the track (mastering display, MaxCLL).
  bool hasMasteringDisplay = false;
  int maxCLL = 0;
  int sampleRate = 0;
  int channels = 0;
  // Audio: the layout's name as ffprobe prints it ("5.1", "stereo"), "unknown" for a bare channel count.
  QString channelLayout;
  long packets = 0;
  double duration = 0;
};
struct ProbedFile {
  QString formatName;
  QString majorBrand;
  double duration = 0;
  std::vector<ProbedStream> video;
  std::vector<ProbedStream> audio;
};
ProbedFile probeFile(const QString& path);

// The luma codes of row `y` of the first video frame shown at or after `seconds`, as libavcodec decodes it (10-bit
// codes for 10-bit video); empty when nothing decodes there.
std::vector<int> lumaRow(const QString& path, double seconds, int y);
// The Y, Cb and Cr codes of each pixel of that row, a pixel's chroma the sample its place shares (a 4:2:0 picture's
// every second pixel of every second row).
std::vector<std::array<int, 3>> codesRow(const QString& path, double seconds, int y);

}  // namespace vorn::test
