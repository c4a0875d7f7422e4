#pragma once

#include <QString>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>

namespace vorn {

// Why no blank filler movie could be had.
struct BlankVideoSourceError {
  enum class Kind {
    writerInit,    // "AVAssetWriter could not be initialized for the blank filler source"
    writerFailed,  // "AVAssetWriter failed to produce the blank filler source"
    pixelBuffer,   // "Could not allocate the blank filler pixel buffer"
    writer,        // the writer's own error, in `detail`
    fileSystem,    // moving the written movie into place failed
    cancelled,     // the caller gave up while the movie was written
  };
  Kind kind = Kind::writerFailed;
  QString detail;

  QString description() const;
  friend bool operator==(const BlankVideoSourceError&, const BlankVideoSourceError&) = default;
};

// A tiny silent all-black movie on disk (16 × 16 H.264 QuickTime, 300 frames at 30 fps) that the
// preview engine lays under compositions as filler video. Written once into the user's cache
// folder and reused across runs after a check that it is still there and playable. Thread-safe:
// requests are served one at a time.
class BlankVideoSource {
 public:
  static constexpr int kWidth = 16;
  static constexpr int kHeight = 16;
  static constexpr int kFrameCount = 300;
  static constexpr int kFramesPerSecond = 30;

  static BlankVideoSource& shared();

  // A source whose movie lives at `cacheURL` (tests give their own folder).
  explicit BlankVideoSource(QUrl cacheURL);

  // The URL of a playable blank movie, written first when needed.
  std::variant<QUrl, BlankVideoSourceError> url(const std::atomic<bool>* cancelled = nullptr);

  const QUrl& cacheURL() const { return m_cacheURL; }

  // vorn-blank-filler-16x16-300.mov in the user's cache folder, else in the temporary folder.
  static QUrl defaultCacheURL();
  // True when a movie at `url` has a video track lasting longer than zero.
  static bool isUsableMovie(const QUrl& url);

 private:
  std::optional<BlankVideoSourceError> generate(const std::atomic<bool>* cancelled);

  std::mutex m_mutex;
  std::optional<QUrl> m_cachedURL;
  const QUrl m_cacheURL;
};

}  // namespace vorn
