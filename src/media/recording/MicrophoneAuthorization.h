#pragma once

#include <functional>

namespace vorn {

// How the voice recorder and the input level meter read and ask for microphone permission.
struct MicrophoneAuthorization {
  enum class Status { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

  // Safe to call from any thread.
  std::function<Status()> status;
  // Asks the user; the answer (true when granted) arrives exactly once on the main thread.
  std::function<void(std::function<void(bool granted)> answer)> request;

  // This platform keeps no microphone permission of its own: capture is always authorised and a request is
  // granted at once.
  static MicrophoneAuthorization live();
};

}  // namespace vorn
