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

  static MoveToCloudOutcome succeeded() { return {}; }
  static MoveToCloudOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }
  friend bool operator==(const MoveToCloudOutcome&, const MoveToCloudOutcome&) = default;
};

}  // namespace vorn
