#pragma once

#include <QString>

#include <utility>

namespace vorn {

// How a move to the cloud that the user started ended, reported once per move by the move dialog to whoever
// opened it (the application shell's request, the project list).
struct MoveToCloudOutcome {
  enum class Kind { succeeded, failed };
  Kind kind = Kind::succeeded;
  // The sentence to show after a failure; empty after a success.
  QString message;
  // The failure is the end of the session that moved it: whoever started the move may be gone with that session,
  // and the sentence belongs where the person still looks.
  bool endedBySignOut = false;

  static MoveToCloudOutcome succeeded() { return {}; }
  static MoveToCloudOutcome failed(QString message, bool endedBySignOut = false) {
    return {Kind::failed, std::move(message), endedBySignOut};
  }
  friend bool operator==(const MoveToCloudOutcome&, const MoveToCloudOutcome&) = default;
};

}  // namespace vorn
