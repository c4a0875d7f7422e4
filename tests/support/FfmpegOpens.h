#pragma once

#include <QHash>
#include <QString>

#include <mutex>

namespace vorn::test {

// The files handed to FFmpeg to open while it lives, counted by path (ffmpeg::setInputOpenedHook), on whatever
// thread opens them: for the tests that see what the picture reader reads is never opened as a movie.
class FfmpegOpens {
 public:
  FfmpegOpens();
  ~FfmpegOpens();
  FfmpegOpens(const FfmpegOpens&) = delete;
  FfmpegOpens& operator=(const FfmpegOpens&) = delete;

  int of(const QString& path) const;
  // Of the files whose name ends with `suffix`, in any case.
  int endingWith(const QString& suffix) const;

 private:
  mutable std::mutex m_mutex;
  QHash<QString, int> m_opens;
};

}  // namespace vorn::test
