#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/RationalTime.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace vorn {

// One stream of a media file as the container and its codec parameters describe it.
struct MediaStream {
  enum class Kind { video, audio, subtitle, data, other };

  int index = -1;
  Kind kind = Kind::other;
  QString codecName;                                // FFmpeg's short codec name ("h264", "hevc", "prores", "aac", ...)
  QSize size;                                       // video: coded picture size in pixels
  int bitsPerComponent = 0;                         // video: bits per colour component, 0 when unknown
  int rotation = 0;                                 // video: clockwise turn of the display matrix: 0, 90, 180 or 270
  int pixelAspectWidth = 1;                         // video: the shown width : height of one stored pixel,
  int pixelAspectHeight = 1;                        //        1 : 1 for square pixels and when the file says nothing
  double frameRate = 0;                             // video: average frame rate, 0 when unknown
  RationalTime duration = RationalTime::invalid();  // the stream's own duration when the container states one,
                                                    // up to the end of what the file holds
  bool cutShort = false;                            // the file ends before the samples its index promises
  int sampleRate = 0;                               // audio
  int channelCount = 0;                             // audio

  // The picture's size as players show it before turning: `size` with its width stretched by the
  // pixel aspect (a 320×240 picture of 2:1 pixels is shown 640×240).
  QSize presentationSize() const;
  // The picture's size as shown: the presentation size with width and height swapped for a quarter turn.
  QSize displaySize() const;
};

// The sample rates and channel counts a sound is read at. A header can say anything: a 1 Hz sound would be
// stretched 48,000 times over to play, a few bytes growing to gigabytes, and a sound of no channels has
// nothing to play. A stream outside these is not read as a sound, before anything is sized from it.
struct SoundFormatLimits {
  static constexpr int kLowestSampleRate = 1000;
  static constexpr int kHighestSampleRate = 768000;
  static constexpr int kMostChannels = 256;
};

// Why an audio stream's sound is not read (its rate or channel count lies outside SoundFormatLimits); none
// for one within them. For messages and the log.
std::optional<QString> soundFormatProblem(const MediaStream& stream);

// `stored` pixels shown with the pixel aspect `pixelAspectWidth` : `pixelAspectHeight`: the height
// is kept and the width stretched or narrowed, as players do; unusable aspects count as square.
QSize presentationSize(QSize stored, int pixelAspectWidth, int pixelAspectHeight);

// What a media file holds, read once when it is opened: its container, streams and duration. The
// value keeps no file open; decoding goes through VideoFrameReader.
class MediaFile {
 public:
  static MediaResult<MediaFile> open(const QString& path);

  const QString& path() const { return m_path; }
  const QString& formatName() const { return m_formatName; }
  // The container's duration, or the longest stream duration when the container states none; a file
  // cut short lasts only as long as its cut streams decode. Invalid when neither is known.
  RationalTime duration() const { return m_duration; }
  const std::vector<MediaStream>& streams() const { return m_streams; }

  // The stream FFmpeg picks as the file's main video, or null when there is none.
  const MediaStream* bestVideoStream() const;
  // Whether FFmpeg reads the file with one of its still-picture readers, as a one-frame video that is no movie.
  bool isStillPicture() const;
  bool hasAudio() const;

 private:
  QString m_path;
  QString m_formatName;
  RationalTime m_duration = RationalTime::invalid();
  std::vector<MediaStream> m_streams;
  int m_bestVideoIndex = -1;
};

}  // namespace vorn
