#pragma once

#include "platform/media/MediaFile.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vorn {

// Whether a file on disk is media this build can read, and if not, why, in words a person reads after
// the file's name ("not a video this build can read"). Import asks before it takes a file in, and export
// asks of every clip it would draw or mix, so that a file that is there but cannot be decoded is refused
// or reported rather than taken as media that shows nothing. Only a movie's or sound's header and stream
// list are read, never its pictures or samples; a still picture's structure is walked far enough to know
// it is whole (PictureReader::holdsWholePicture), as the reader refuses one cut short. The answer is kept
// per file (path, size and time of change), so asking again is cheap; a still picture is walked once per file and
// version however it is asked of. Safe on any thread; still, the first judgement of a large photo reads the whole
// file, so callers that judge a whole timeline do so off the main thread.
class MediaReadability {
 public:
  enum class Expected {
    video,     // a movie: a video stream with a decoder in this build
    audio,     // a sound: an audio stream with a decoder
    picture,   // a still picture the picture readers decode, no larger than they allow
    anyMedia,  // what a clip may hold: a picture, or a movie or sound file with a decodable stream
  };

  // None when the file reads as `expected`; otherwise why not.
  static std::optional<QString> problem(const QString& path, Expected expected);
  // problem(path, Expected::anyMedia) for a file already read by the caller in the state it is in now: `opened` is
  // what MediaFile::open gave for it, so its container is not opened again, and `isPicture` what
  // PictureReader::isPicture said of it (a picture is judged as one, whatever FFmpeg makes of it).
  static std::optional<QString> mediaProblem(const QString& path, const MediaResult<MediaFile>& opened,
                                             bool isPicture);

  // Called with the file's path each time a still picture is judged by walking its structure, on the thread that
  // judges it; for tests, which count the walks and see where they run. Set it only while no judgement runs.
  static void setPictureJudgedHook(std::function<void(const QString& path)> hook);

  // The most pixels a picture may have to be decoded at all, counted at the bytes a pixel of the layout it decodes
  // to takes (four for 8-bit pictures, eight for 16-bit ones).
  static std::int64_t maximumPicturePixels(QImage::Format decodedAs = QImage::Format_ARGB32);

  // "“Broken.mp4” was not imported: not a video this build can read."
  static QString importRefusal(const QString& fileName, const QString& problem);
};

// The failure of an import that refused a file it cannot read; what() is the refusal a person reads.
class UnreadableMediaError : public std::runtime_error {
 public:
  explicit UnreadableMediaError(const QString& refusal)
      : std::runtime_error(refusal.toStdString()), m_refusal(refusal) {}
  const QString& refusal() const { return m_refusal; }

 private:
  QString m_refusal;
};

}  // namespace vorn
