/*
 * Grants microphone access without asking: the answer runs before request() returns, so callers
 * must expect re-entry.
 */
#include "media/recording/MicrophoneAuthorization.h"

namespace vorn {

MicrophoneAuthorization MicrophoneAuthorization::live() {
  MicrophoneAuthorization authorization;
  authorization.status = [] { return Status::authorized; };
  authorization.request = [](std::function<void(bool)> answer) { answer(true); };
  return authorization;
}

}  // namespace vorn
