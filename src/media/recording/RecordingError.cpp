/*
 * Turns recording errors into text for logs. With an underlying error the text holds both levels:
 * engineStartFailed over an error "busy" of domain "x" and code 5 reads "engineStartFailed: busy
 * (x 5)".
 */
#include "media/recording/RecordingError.h"

namespace vorn {

QString toString(RecordingError::Kind kind) {
  switch (kind) {
    case RecordingError::Kind::fileCreationFailed:
      return QStringLiteral("fileCreationFailed");
    case RecordingError::Kind::conversionFailed:
      return QStringLiteral("conversionFailed");
    case RecordingError::Kind::alreadyRecording:
      return QStringLiteral("alreadyRecording");
    case RecordingError::Kind::notRecording:
      return QStringLiteral("notRecording");
    case RecordingError::Kind::engineStartFailed:
      return QStringLiteral("engineStartFailed");
  }
  // Reached just by a value outside the enumerators, since each of them returns above.
  return QStringLiteral("unknown");
}

QString RecordingError::description() const {
  if (!underlying) return toString(kind);
  return QStringLiteral("%1: %2 (%3 %4)")
      .arg(toString(kind), underlying->description, underlying->domain)
      .arg(underlying->code);
}

}  // namespace vorn
