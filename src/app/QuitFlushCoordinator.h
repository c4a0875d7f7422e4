#pragma once

#include "app/VornAppDelegate.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace vorn {

// Decides a quit request: always answers "later", then flushes the open project's pending save and
// replies "terminate" once the save is written or the flush deadline has passed, whichever comes
// first, so a hung write can never keep the application from quitting. A second request while one
// is being decided only gets "later" again.
class QuitFlushCoordinator : public QObject {
  Q_OBJECT
 public:
  using FlushPendingSaves = std::function<std::optional<QFuture<void>>()>;
  using Reply = std::function<void(bool terminate)>;

  static constexpr std::chrono::milliseconds kFlushDeadline{5000};

  QuitFlushCoordinator(FlushPendingSaves flushPendingSaves, Reply reply,
                       std::chrono::milliseconds flushDeadline = kFlushDeadline, QObject* parent = nullptr);

  std::chrono::milliseconds flushDeadline() const { return m_flushDeadline; }
  bool isDeciding() const { return m_isDeciding; }

  VornAppDelegate::TerminateReply decideTermination();

  // For a quit that did not go through the decision (a termination signal): flushes and waits, at
  // most the deadline, with the event loop running. Does nothing when a decision already flushed.
  void flushBeforeExit();

 private:
  void finish();

  FlushPendingSaves m_flushPendingSaves;
  Reply m_reply;
  std::chrono::milliseconds m_flushDeadline;
  bool m_isDeciding = false;
  bool m_hasFlushed = false;
};

}  // namespace vorn
