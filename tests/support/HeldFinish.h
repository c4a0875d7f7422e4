#pragma once

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace vorn::test {

// Finishes futures on a thread that stops right after it has marked a future finished, before it runs what was
// attached to the future, and stays there until let go: where a finishing thread preempted under load stands. Code
// handed such a future attaches to one another thread is still finishing every time, instead of once in thousands of
// runs; Qt 6.4's own continuations do not survive it (the attach finds the future finished and runs what it attaches,
// then the finishing thread runs it again, its promise gone).
//
// The stop is the scheduler's: the finishing thread drops to the idle policy on one CPU, where a thread of the
// holder waits for the future; woken by its end, the waiter takes the CPU from the finishing thread and keeps it
// until let go. A machine with a single CPU finishes the future without the stop. One future at a time; main thread.
class HeldFinish {
 public:
  HeldFinish() = default;
  ~HeldFinish() { letGo(); }
  HeldFinish(const HeldFinish&) = delete;
  HeldFinish& operator=(const HeldFinish&) = delete;

  // A future finished with `value` on the finishing thread, which stands stopped when this returns.
  template <typename T>
  QFuture<T> finished(T value) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    promise->addResult(std::move(value));
    const QFuture<T> future = promise->future();
    finishHeld(QFuture<void>(future), [promise] { promise->finish(); });
    return future;
  }
  // Whether the last future's finishing thread stood stopped at its end (false on a single CPU, or when the
  // scheduler let it run on).
  bool wasHeld() const { return m_wasHeld; }
  // The finishing thread goes on, and has ended when this returns.
  void letGo();
  // The same from the event loop, once the code now on the stack (which attaches) has returned.
  void letGoLater();

 private:
  void finishHeld(QFuture<void> future, std::function<void()> finish);

  std::shared_ptr<std::atomic<bool>> m_goOn;
  std::thread m_waiter;
  std::thread m_finisher;
  bool m_wasHeld = false;
};

// Finishes futures on a thread of its own that spins, ready, so that a finish starts within a moment of the call and
// lands where the caller aims it: a receiver destroyed a few spins after finishSoon() goes while the finishing thread
// hands the end over. Main thread.
class RacingFinish {
 public:
  RacingFinish();
  ~RacingFinish();
  RacingFinish(const RacingFinish&) = delete;
  RacingFinish& operator=(const RacingFinish&) = delete;

  // Runs `finish` on the racing thread after `spins` turns of its loop; returns at once.
  void finishSoon(std::function<void()> finish, int spins = 0);
  // Returns once the last finish has ended: false when it has not after a bound that only a stuck thread reaches
  // (one that handed the end to an object already freed can wait on its garbage for ever).
  bool waitDone();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
  bool m_stuck = false;
};

// Turns a loop `count` times: a delay of a few nanoseconds each, for aiming one thread's step at another's.
void spin(int count);

}  // namespace vorn::test
