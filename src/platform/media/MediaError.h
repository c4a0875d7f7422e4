#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace vorn {

// Why a media file could not be opened or a frame not be made.
struct MediaError {
  enum class Kind {
    fileNotFound,        // nothing readable at the path
    notMedia,            // the file is not a container FFmpeg can read
    noVideoStream,       // a container without a decodable video stream
    noAudioStream,       // a container without a decodable audio stream
    decoderUnavailable,  // the codec has no decoder in this build
    decodeFailed,        // the stream is damaged or truncated where the frame was asked for
    invalidTime,         // the requested time is invalid or negative
  };

  MediaError(Kind kind = Kind::decodeFailed, QString description = {}, QString reason = {})
      : kind(kind), description(std::move(description)), reason(std::move(reason)) {}

  Kind kind;
  QString description;
  // Why the file is no media of its own, in words a person reads after its name, where the open knows it: a file that
  // names others to read, media kept in another file, a still picture. Empty otherwise.
  QString reason;
};

QString toString(MediaError::Kind kind);

// The value of a media operation or why it failed.
template <typename T>
class MediaResult {
 public:
  MediaResult(T value) : m_content(std::move(value)) {}           // NOLINT: implicit by design
  MediaResult(MediaError error) : m_content(std::move(error)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(m_content); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(m_content); }
  T& value() & { return std::get<T>(m_content); }
  T take() { return std::move(std::get<T>(m_content)); }
  const MediaError& error() const { return std::get<MediaError>(m_content); }

 private:
  std::variant<T, MediaError> m_content;
};

}  // namespace vorn
