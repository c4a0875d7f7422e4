#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vorn {

// One file played for the audio previewer: made from the file (throws when it cannot be), prepared,
// started once from its beginning, and asked for its position while it runs.
class LibraryAudioPlayback {
 public:
  virtual ~LibraryAudioPlayback() = default;
  virtual bool prepareToPlay() = 0;
  virtual bool play() = 0;
  virtual void stop() = 0;
  // False once the file has played to its end.
  virtual bool isPlaying() const = 0;
  // Seconds; 0 when unknown.
  virtual double duration() const = 0;
  virtual double currentTime() const = 0;
};

// One file played with its sound for the video previewer. Its making never fails: a file that cannot
// be played reports it through hasFailed(). The card or row showing the preview draws frame() on
// every frameChanged().
class LibraryVideoPlayback : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Drops the file; the playback has no current item afterwards.
  virtual void clearItem() = 0;
  virtual bool hasCurrentItem() const = 0;
  // Seconds; not finite (or 0) while unknown.
  virtual double duration() const = 0;
  virtual double currentTime() const = 0;
  virtual bool hasFailed() const = 0;
  virtual QImage frame() const = 0;

 Q_SIGNALS:
  void frameChanged();
  // Once, when the file has played to its end.
  void reachedEnd();
};

// How the previewers make their players; tests hand in their own.
struct LibraryPreviewPlayers {
  std::function<std::unique_ptr<LibraryAudioPlayback>(const QString& path)> makeAudio;
  std::function<std::unique_ptr<LibraryVideoPlayback>(const QString& path)> makeVideo;

  // Decoded through the application's FFmpeg layer, heard through the default output device (only
  // timed by the clock where there is none).
  static LibraryPreviewPlayers ffmpeg();
};

}  // namespace vorn
