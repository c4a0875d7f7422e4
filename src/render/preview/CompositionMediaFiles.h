#pragma once

#include "platform/media/MediaFile.h"
#include "render/frame/AssetFingerprint.h"
#include "render/preview/Composition.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

// The media files of one composition build, each read once however many clips, handles, dissolves
// and sounds draw from it: a large timeline names the same file thousands of times. What a file held
// when first asked is what the whole build sees. Confined to the thread that runs the build.
//
// What was read of a file is also remembered from one build to the next (for the whole process, since
// every build of every timeline reads the same files), so the build an edit starts reads again only what
// may have changed: a file that was there is read again when its size, time of change or inode differs,
// a file that was not there only once its folder has changed (a file added, renamed or removed there).
// One look at each folder a build names, and one at each file that was there, is all that is left of
// what a build asks of files it has read before.
class CompositionMediaFiles {
 public:
  // The file's container, streams and duration; the error when it cannot be read. A file the picture reader takes for
  // a picture (isPicture()) is not handed to FFmpeg at all: it has no streams, and the error says it is a picture.
  const MediaResult<MediaFile>& open(const QString& path);
  // Reads ahead what open(), isPicture() and picture() will find of these files, several files at once: a timeline of
  // thousands of files is read in the time of a few hundred, and the build that then asks for them one by one finds
  // them read. Answers are those the one-by-one reading gives. Stops starting files once `cancelled` is set.
  void readAhead(const QList<QString>& paths, const std::atomic<bool>* cancelled = nullptr);
  // The streams of the file of that kind, in file order; empty when the file cannot be read.
  QList<CompositionSourceTrack> tracks(const QString& path, CompositionMediaType mediaType);
  // The video streams of a movie file; none for a still picture file (an AVIF or an animated GIF among them),
  // which FFmpeg opens as a video but the build draws as a still, as the paused preview does.
  QList<CompositionSourceTrack> movieVideoTracks(const QString& path);
  // The file's duration in seconds when it states one.
  std::optional<double> durationSeconds(const QString& path);
  // How long the file's movie or sound lasts, as far as the file holds it (a file cut short lasts to where
  // its data ends); none for a still picture, and for a file whose length is unknown.
  std::optional<double> mediaSeconds(const QString& path);
  // Whether the picture reader takes the file for a picture (PictureReader::isPicture, from its header), as every
  // part of the editor that tells pictures from movies asks it: such a file is drawn as a picture or not at all,
  // never as FFmpeg's movie of it. False for a file that cannot be opened and for a path that holds no regular file
  // (a named pipe or a device is never opened).
  bool isPicture(const QString& path);
  // What the picture reader finds of the file as a picture, from its header alone (no pixel is decoded): its
  // upright size and which file it is, so the still cache keys its decode by it; none when it is no picture this
  // build reads, or one too large to decode.
  struct Picture {
    QSize upright;
    FileIdentity file;
  };
  const std::optional<Picture>& picture(const QString& path);
  // Whether picture() finds a picture.
  bool canReadImage(const QString& path);

  // Forgets what every build remembered of files.
  static void forgetRemembered();
  // How many times builds have read from a file (opened it, read its first bytes, or had the image reader try
  // it) in this process; for diagnostics.
  static std::int64_t filesRead();
  // The wall clock, in nanoseconds since the epoch, that tells whether a file changed too shortly before it
  // was read for a change within the same tick of the file system's clock to be seen; the system's when null.
  static void setClock(std::function<std::int64_t()> nowNanoseconds);

  // The streams of that kind of an opened file.
  static QList<CompositionSourceTrack> sourceTracks(const MediaFile& file, CompositionMediaType mediaType);

 private:
  // What is known of one file, in this build and from earlier ones.
  struct Known;
  Known& known(const QString& path);
  // The file's entry, with what the picture reader finds of it read.
  const Known& lookedAsPicture(const QString& path);

  QHash<QString, std::shared_ptr<Known>> m_known;
  // The folders this build has looked at, by their state then.
  QHash<QString, QByteArray> m_folders;
};

}  // namespace vorn
