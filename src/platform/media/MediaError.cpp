/*
 * Turns the kind of a media failure into a text identical to its enumerator's name, untranslated.
 */
#include "platform/media/MediaError.h"

namespace vorn {

QString toString(MediaError::Kind kind) {
  switch (kind) {
    case MediaError::Kind::fileNotFound:
      return QStringLiteral("fileNotFound");
    case MediaError::Kind::notMedia:
      return QStringLiteral("notMedia");
    case MediaError::Kind::noVideoStream:
      return QStringLiteral("noVideoStream");
    case MediaError::Kind::noAudioStream:
      return QStringLiteral("noAudioStream");
    case MediaError::Kind::decoderUnavailable:
      return QStringLiteral("decoderUnavailable");
    case MediaError::Kind::decodeFailed:
      return QStringLiteral("decodeFailed");
    case MediaError::Kind::invalidTime:
      return QStringLiteral("invalidTime");
  }
  // Reached only by a value outside the enumerators; with no default case above, compilers can
  // warn when a new kind is not handled.
  return QString();
}

}  // namespace vorn
