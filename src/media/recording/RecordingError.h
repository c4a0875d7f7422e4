#pragma once

#include "platform/audio/AudioError.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace vorn {

// Why a recording or a capture could not start or finish. The errors carry no user text of their own;
// callers log the description.
struct RecordingError {
  enum class Kind {
    fileCreationFailed,  // the take file could not be created
    conversionFailed,    // a buffer could not be converted, encoded or written during the take
    alreadyRecording,    // a take is running
    notRecording,        // no take is running
    engineStartFailed,   // the microphone capture did not start
  };

  // The domain of the failures the recording sink records itself.
  static constexpr const char* kDomain = "studio.vorn.recording";
  // No converter exists between the buffer's format and the file's.
  static constexpr int kNoConverterCode = 1;
  // The converter ended or failed without an error of its own.
  static constexpr int kConverterStoppedCode = 2;

  Kind kind = Kind::conversionFailed;
  std::optional<AudioError> underlying;

  QString description() const;
  bool operator==(const RecordingError&) const = default;
};

QString toString(RecordingError::Kind kind);

// The value of a recording operation or why it failed.
template <typename T>
class RecordingResult {
 public:
  RecordingResult(T value) : m_content(std::move(value)) {}               // NOLINT: implicit by design
  RecordingResult(RecordingError error) : m_content(std::move(error)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(m_content); }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<T>(m_content); }
  const RecordingError& error() const { return std::get<RecordingError>(m_content); }

 private:
  std::variant<T, RecordingError> m_content;
};

}  // namespace vorn
