#pragma once

#include "platform/AwaitLatch.h"
#include "platform/CancellationToken.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn::test {

// The waits a service asks of its injected sleeper, each held until the test lets it go. A wait whose token is
// cancelled (its owner went, or what it waited for came) ends as the live sleeper's does, from the event loop, and
// leaves the held list at once. Made shared and held weakly by the sleeper and its waits, so that it goes with the
// test whatever its service still waits for. Main thread.
class HeldSleeps : public std::enable_shared_from_this<HeldSleeps> {
 public:
  using Sleeper = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;
  struct Held {
    std::chrono::milliseconds duration;
    AwaitLatch latch;
    std::uint64_t id = 0;
  };

  static std::shared_ptr<HeldSleeps> make() { return std::make_shared<HeldSleeps>(); }

  Sleeper sleeper() {
    return [weak = weak_from_this()](std::chrono::milliseconds duration, CancellationToken cancel) {
      return hold(weak.lock(), duration, std::move(cancel));
    };
  }

  // The waits held now, oldest first.
  const QList<Held>& held() const { return m_held; }
  QList<std::chrono::milliseconds> heldDurations() const {
    QList<std::chrono::milliseconds> durations;
    for (const Held& wait : m_held) durations.append(wait.duration);
    return durations;
  }
  // Lets the oldest wait of `duration` (of any, when none is given) go on inside this call; false when none is held.
  bool release(std::optional<std::chrono::milliseconds> duration = std::nullopt) {
    for (qsizetype index = 0; index < m_held.size(); ++index) {
      if (duration && m_held.at(index).duration != *duration) continue;
      const AwaitLatch latch = m_held.takeAt(index).latch;
      latch.open(Resumption::now);
      return true;
    }
    return false;
  }
  // Lets every wait held go on from the event loop.
  void releaseAll() {
    for (const Held& wait : std::exchange(m_held, {})) wait.latch.open(Resumption::queued);
  }

 private:
  static QCoro::Task<void> hold(std::shared_ptr<HeldSleeps> sleeps, std::chrono::milliseconds duration,
                                CancellationToken cancel) {
    if (!sleeps || cancel.isCancelled()) co_return;
    const AwaitLatch latch;
    const std::uint64_t id = ++sleeps->m_lastID;
    sleeps->m_held.append(Held{duration, latch, id});
    const std::weak_ptr<HeldSleeps> weak = sleeps;
    // Not kept by the wait: a test's sleeps go with the test.
    sleeps.reset();
    const CancellationToken::Registration ending = cancel.onCancel([weak, latch, id] {
      if (const std::shared_ptr<HeldSleeps> owner = weak.lock())
        owner->m_held.removeIf([id](const Held& wait) { return wait.id == id; });
      latch.open(Resumption::queued);
    });
    co_await latch;
  }

  QList<Held> m_held;
  std::uint64_t m_lastID = 0;
};

}  // namespace vorn::test
