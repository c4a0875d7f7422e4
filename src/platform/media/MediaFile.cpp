/*
 * Reads a media file's description in one pass and works out the sizes its pictures are shown at.
 * open() lets FFmpeg read the container, copies out its format name and streams, then settles one
 * duration from them; a failed open is logged and its error handed on. The later queries work from
 * those copies and never go back to the file.
 */
#include "platform/media/MediaFile.h"

#include "platform/Logging.h"
#include "platform/media/FfmpegSupport.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vorn {

QSize presentationSize(QSize stored, int pixelAspectWidth, int pixelAspectHeight) {
  if (pixelAspectWidth <= 0 || pixelAspectHeight <= 0 || pixelAspectWidth == pixelAspectHeight || stored.isEmpty()) {
    return stored;
  }
  // Rounds to the nearest pixel in whole numbers, halves going up: 5 pixels at 3:2 give (5 × 3 × 2
  // + 2) / 4 = 8. The 64-bit products keep large widths from overflowing before the clamp.
  const std::int64_t width = (static_cast<std::int64_t>(stored.width()) * pixelAspectWidth * 2 + pixelAspectHeight) /
                             (static_cast<std::int64_t>(pixelAspectHeight) * 2);
  return QSize(static_cast<int>(std::clamp<std::int64_t>(width, 1, std::numeric_limits<int>::max())), stored.height());
}

// The limits themselves pass: 1000 Hz is read, 999 Hz is not. Channels are tested first, so a
// stream failing both tests reports only its channels.
std::optional<QString> soundFormatProblem(const MediaStream& stream) {
  if (stream.channelCount <= 0) return QStringLiteral("its sound has no channels");
  if (stream.channelCount > SoundFormatLimits::kMostChannels) {
    return QStringLiteral("its sound has %1 channels, more than %2")
        .arg(stream.channelCount)
        .arg(SoundFormatLimits::kMostChannels);
  }
  if (stream.sampleRate < SoundFormatLimits::kLowestSampleRate ||
      stream.sampleRate > SoundFormatLimits::kHighestSampleRate) {
    return QStringLiteral("its sound's rate of %1 Hz lies outside %2 to %3 Hz")
        .arg(stream.sampleRate)
        .arg(SoundFormatLimits::kLowestSampleRate)
        .arg(SoundFormatLimits::kHighestSampleRate);
  }
  return std::nullopt;
}

QSize MediaStream::presentationSize() const {
  return vorn::presentationSize(size, pixelAspectWidth, pixelAspectHeight);
}

QSize MediaStream::displaySize() const {
  const QSize shown = presentationSize();
  // 90 and 270 both leave 90 here and swap the sides; 0 and 180 leave nothing.
  return rotation % 180 == 0 ? shown : shown.transposed();
}

MediaResult<MediaFile> MediaFile::open(const QString& path) {
  auto opened = ffmpeg::openInput(path);
  if (!opened) {
    logNonFatal(logMedia(), QStringLiteral("Could not open media file"), opened.error().description);
    return opened.error();
  }
  const ffmpeg::FormatContextPtr context = opened.take();

  MediaFile file;
  file.m_path = path;
  file.m_formatName = QString::fromUtf8(context->iformat->name);
  for (unsigned i = 0; i < context->nb_streams; ++i)
    file.m_streams.push_back(ffmpeg::describeStream(context.get(), context->streams[i]));
  // Without a video stream this is a negative error code, which matches no stream, so
  // bestVideoStream() gives null.
  file.m_bestVideoIndex = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);

  file.m_duration = ffmpeg::containerDuration(context.get());
  if (!file.m_duration.isValid()) {
    for (const MediaStream& stream : file.m_streams) {
      if (stream.duration.isValid() && (!file.m_duration.isValid() || stream.duration > file.m_duration)) {
        file.m_duration = stream.duration;
      }
    }
  }
  // A file cut short promises more than it holds: it lasts as long as all of its cut streams decode
  // (the ones that are whole ended before the cut anyway).
  for (const MediaStream& stream : file.m_streams) {
    // The shortest cut stream wins: a stated 10 s with cut streams of 6 s and 4 s becomes 4 s.
    // This must follow the fallback above, which may supply the duration compared here.
    if (stream.cutShort && stream.duration.isValid() && stream.duration < file.m_duration) {
      file.m_duration = stream.duration;
    }
  }
  return file;
}

const MediaStream* MediaFile::bestVideoStream() const {
  for (const MediaStream& stream : m_streams) {
    // The pointer leads into m_streams, so it is good only while this MediaFile lives unchanged.
    if (stream.index == m_bestVideoIndex) return &stream;
  }
  return nullptr;
}

bool MediaFile::isStillPicture() const {
  return m_formatName == QLatin1String("image2") || m_formatName.endsWith(QLatin1String("_pipe"));
}

bool MediaFile::hasAudio() const {
  return std::any_of(m_streams.begin(), m_streams.end(),
                     [](const MediaStream& stream) { return stream.kind == MediaStream::Kind::audio; });
}

}  // namespace vorn
