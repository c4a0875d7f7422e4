#pragma once

#include "storage/SaveScheduler.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vorn {

// A pending wait on the scheduler, cancelled by id; an editor object keeps one per thing it waits for.
struct ScheduledWait {
  std::optional<std::uint64_t> id;
  bool isPending() const { return id.has_value(); }
};

// Runs `work` on `owner` after `delay` through the scheduler, unless the owner is gone by then; the timer's id.
template <typename Owner>
std::uint64_t runLaterOn(SaveScheduler& scheduler, Owner* owner, std::chrono::milliseconds delay,
                         std::function<void(Owner&)> work) {
  QPointer<Owner> self(owner);
  return scheduler.startTimer(delay, [self, work = std::move(work)] {
    if (self) work(*self);
  });
}

inline void cancelScheduledWait(SaveScheduler& scheduler, ScheduledWait& wait) {
  if (!wait.id) return;
  scheduler.cancelTimer(*wait.id);
  wait.id.reset();
}

// Starts the owner's `wait` anew (a pending one is cancelled first); the wait is clear again when `work` runs.
template <typename Owner>
void startScheduledWait(SaveScheduler& scheduler, Owner* owner, ScheduledWait Owner::*wait,
                        std::chrono::milliseconds delay, std::function<void(Owner&)> work) {
  cancelScheduledWait(scheduler, owner->*wait);
  QPointer<Owner> self(owner);
  (owner->*wait).id = scheduler.startTimer(delay, [self, wait, work = std::move(work)] {
    if (!self) return;
    ((*self).*wait).id.reset();
    work(*self);
  });
}

}  // namespace vorn
