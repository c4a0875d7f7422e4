#pragma once

#include <QColor>
#include <QSize>
#include <QString>

namespace vorn::test {

// How to encode a test clip. By default each frame is one solid colour, distinct per frame index
// (testClipColor), so a decoded picture tells which frame it is.
struct TestClipSpec {
  QString codec = QStringLiteral("mpeg4");  // an FFmpeg encoder name: mpeg4, libx264, ffv1, ...
  QSize size{64, 48};
  int frameCount = 24;
  int framesPerSecond = 12;
  int keyframeInterval = 6;
  int bFrames = 2;  // reordered frames make exact seeking honest; ignored by codecs without them
  // A moving texture with a small solid patch in the top-left corner instead of a flat picture,
  // for benchmarks that need the decoder to work for real.
  bool texture = false;
  // A second stream of silent 48 kHz stereo PCM alongside the video.
  bool withAudio = false;
};

// Encodes a clip to `path` (container chosen by its extension). Returns an empty string on
// success, else what failed.
QString writeTestClip(const QString& path, const TestClipSpec& spec);

// True when this FFmpeg build can encode with `codec`.
bool hasEncoder(const QString& codec);

// The colour of frame `index` (27 distinct colours, repeating after that).
QColor testClipColor(int index);

// The frame index (0..26) whose colour `color` is, or -1 when it is none of them.
int testClipIndexOf(const QColor& color, int tolerance = 24);

}  // namespace vorn::test
