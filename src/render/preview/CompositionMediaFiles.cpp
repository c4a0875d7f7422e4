#include "render/preview/CompositionMediaFiles.h"

#include "render/preview/TransitionFrameRenderer.h"

#include <QFile>

#include <algorithm>

namespace vorn {

const MediaResult<MediaFile>& CompositionMediaFiles::open(const QString& path) {
  auto found = m_files.constFind(path);
  if (found == m_files.constEnd()) found = m_files.insert(path, MediaFile::open(path));
  return *found;
}

QList<CompositionSourceTrack> CompositionMediaFiles::sourceTracks(const MediaFile& file,
                                                                  CompositionMediaType mediaType) {
  QList<CompositionSourceTrack> tracks;
  const MediaStream::Kind kind =
      mediaType == CompositionMediaType::audio ? MediaStream::Kind::audio : MediaStream::Kind::video;
  for (const MediaStream& stream : file.streams()) {
    if (stream.kind != kind) continue;
    const RationalTime length = stream.duration.isValid() ? stream.duration : file.duration();
    tracks.append(
        CompositionSourceTrack{file.path(), stream.index, mediaType,
                               length.isValid() ? MediaTime(length.value, length.timescale) : MediaTime::invalid(),
                               kind == MediaStream::Kind::audio ? std::max(stream.channelCount, 0) : 0});
  }
  return tracks;
}

QList<CompositionSourceTrack> CompositionMediaFiles::tracks(const QString& path, CompositionMediaType mediaType) {
  const MediaResult<MediaFile>& file = open(path);
  if (!file) return {};
  return sourceTracks(file.value(), mediaType);
}

QList<CompositionSourceTrack> CompositionMediaFiles::movieVideoTracks(const QString& path) {
  const MediaResult<MediaFile>& file = open(path);
  if (!file) return {};
  const QString& format = file.value().formatName();
  if (format == QLatin1String("image2") || format.endsWith(QLatin1String("_pipe"))) return {};
  return sourceTracks(file.value(), CompositionMediaType::video);
}

std::optional<double> CompositionMediaFiles::durationSeconds(const QString& path) {
  const MediaResult<MediaFile>& file = open(path);
  if (!file || !file.value().duration().isValid()) return std::nullopt;
  return file.value().duration().seconds();
}

bool CompositionMediaFiles::mayBeStillImage(const QString& path) {
  auto found = m_stillHeaders.constFind(path);
  if (found == m_stillHeaders.constEnd()) {
    bool still = true;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) still = TransitionFrameRenderer::isStillImageHeader(file.read(64));
    found = m_stillHeaders.insert(path, still);
  }
  return *found;
}

}  // namespace vorn
