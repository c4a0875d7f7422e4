#pragma once

#include "platform/media/MediaFile.h"
#include "render/preview/Composition.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The media files of one composition build, each read once however many clips, handles, dissolves
// and sounds draw from it: a large timeline names the same file thousands of times. What a file held
// when first asked is what the whole build sees. Confined to the thread that runs the build.
class CompositionMediaFiles {
 public:
  // The file's container, streams and duration; the error when it cannot be read.
  const MediaResult<MediaFile>& open(const QString& path);
  // The streams of the file of that kind, in file order; empty when the file cannot be read.
  QList<CompositionSourceTrack> tracks(const QString& path, CompositionMediaType mediaType);
  // The video streams of a movie file; none for a still picture file, which FFmpeg opens as a
  // one-frame video but the build draws as a still.
  QList<CompositionSourceTrack> movieVideoTracks(const QString& path);
  // The file's duration in seconds when it states one.
  std::optional<double> durationSeconds(const QString& path);
  // Whether the file's first bytes allow reading it as a still picture (see
  // TransitionFrameRenderer::isStillImageHeader); true for a file that cannot be read.
  bool mayBeStillImage(const QString& path);

  // The streams of that kind of an opened file.
  static QList<CompositionSourceTrack> sourceTracks(const MediaFile& file, CompositionMediaType mediaType);

 private:
  QHash<QString, MediaResult<MediaFile>> m_files;
  QHash<QString, bool> m_stillHeaders;
};

}  // namespace vorn
