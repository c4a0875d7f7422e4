#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace vorn {

// Whether a QuickTime or MP4 movie keeps a track's samples in another file: a track's sample description uses a data
// reference (its dref box's `url `, `urn ` or `alis` entry) that names a place and is not flagged as this file's own. FFmpeg neither opens such
// a file (openInput refuses every open but the input's) nor says that it did not: it reads the track from the movie's
// own bytes, or not at all, and the movie shows black. openInput asks this of every movie the mov demuxer opens, so
// that such a movie is refused as a playlist is. Only box headers and the small boxes that say where the samples are
// (hdlr, dref, stsd) are read, within bounds of their own.
class MovieDataReferences {
 public:
  // What another file holds, in words a person reads after the movie's name ("its video is kept in another file,
  // which is not read"); none when every video and sound track is the movie's own, or `device` is no such movie.
  static std::optional<QString> keptElsewhere(QIODevice& device);
};

}  // namespace vorn
