#pragma once

// The export comparison's timeline: two 5 s clips on one 1080p30 track with a centred 1 s dissolve
// at the cut, the second clip starting half a second into its source. The ffmpeg command that does the
// same trims both sources to 5.5 s and joins them with xfade at 4.5 s for one second.

#include "mediasupport/TestClip.h"
#include "model/Timeline.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace vorn::bench {

inline QUuid dissolveTimelineID(int n) {
  return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The asset of the first clip; the second clip's asset is any other.
inline bool isFirstDissolveAsset(const QUuid& asset) { return asset == dissolveTimelineID(1001); }

inline Timeline dissolveTimeline() {
  const auto clip = [](int n, double start, double sourceStart) {
    Clip c;
    c.id = dissolveTimelineID(n);
    c.assetID = dissolveTimelineID(1000 + n);
    c.kind = ClipKind::media;
    c.mediaKind = CardKind::video;
    c.startTime = start;
    c.duration = 5;
    c.sourceStartTime = sourceStart;
    c.sourceDuration = 5;
    return c;
  };
  Track track;
  track.id = dissolveTimelineID(500);
  track.type = Track::TrackType::video;
  track.clips = {clip(1, 0, 0), clip(2, 5, 0.5)};
  TimelineTransition dissolve;
  dissolve.id = dissolveTimelineID(10);
  dissolve.fromClipID = dissolveTimelineID(1);
  dissolve.toClipID = dissolveTimelineID(2);
  dissolve.kind = TimelineTransitionKind::crossDissolve;
  dissolve.duration = 1;
  dissolve.alignment = TimelineTransitionAlignment::centered;
  track.transitions = {dissolve};
  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings.frameRate = FrameRate::fps30;
  timeline.settings.resolution = {1920, 1080};
  return timeline;
}

// How the sources' colours are coded. HD cameras and phones write BT.709, which the export keeps; from
// BT.601 sources the export changes the matrix to BT.709, and the ffmpeg command has to do the same to make
// the same movie (the changed pictures cost the encoder a few per cent more).
enum class DissolveSourceMatrix { bt709, bt601 };

// Writes the two sources: 6 s of moving 1080p30 texture each in H.264, a keyframe every second. Empty
// on success, else what failed.
inline QString writeDissolveSources(const QString& first, const QString& second,
                                    DissolveSourceMatrix matrix = DissolveSourceMatrix::bt709) {
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("libx264");
  desc.size = {1920, 1080};
  desc.framesPerSecond = 30;
  desc.frameCount = 180;
  desc.keyframeInterval = 30;
  desc.texture = true;
  desc.matrix =
      matrix == DissolveSourceMatrix::bt709 ? test::TestClipRecipe::Matrix::bt709 : test::TestClipRecipe::Matrix::bt601;
  const QString error = test::writeTestClip(first, desc);
  return error.isEmpty() ? test::writeTestClip(second, desc) : error;
}

// The ffmpeg arguments that cut, dissolve and encode the same movie from `first` and `second` into
// `output`: H.264 High at 16 Mbit/s with the encoder's default preset, as the export writes it, with the
// export's change to the BT.709 matrix for BT.601 sources.
inline QStringList ffmpegDissolveArguments(const QString& first, const QString& second, const QString& output,
                                           DissolveSourceMatrix matrix = DissolveSourceMatrix::bt709) {
  QString filter = QStringLiteral(
      "[0:v]trim=0:5.5,setpts=PTS-STARTPTS[a];[1:v]trim=0:5.5,setpts=PTS-STARTPTS[b];"
      "[a][b]xfade=transition=fade:duration=1:offset=4.5,");
  if (matrix == DissolveSourceMatrix::bt601) {
    // The matrix alone, as the export changes it: primaries and transfer stay as they are.
    filter += QStringLiteral(
        "colorspace=space=bt709:trc=bt709:primaries=bt709:range=tv:ispace=smpte170m:itrc=bt709:iprimaries=bt709:"
        "irange=tv:fast=1,");
  }
  filter += QStringLiteral("format=yuv420p");
  return {QStringLiteral("-v"),
          QStringLiteral("error"),
          QStringLiteral("-y"),
          QStringLiteral("-i"),
          first,
          QStringLiteral("-i"),
          second,
          QStringLiteral("-filter_complex"),
          filter,
          QStringLiteral("-c:v"),
          QStringLiteral("libx264"),
          QStringLiteral("-profile:v"),
          QStringLiteral("high"),
          QStringLiteral("-b:v"),
          QStringLiteral("16M"),
          QStringLiteral("-an"),
          output};
}

}  // namespace vorn::bench
