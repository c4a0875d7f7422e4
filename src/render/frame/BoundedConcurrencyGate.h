#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vorn {

// A counting gate for work running on many threads: at most `limit` holders at once, later callers
// wait first come first served, and a released slot passes straight to the oldest waiter. The probe
// cache, the source frame decoder and the prefetch scheduler each own one.
class BoundedConcurrencyGate {
 public:
  // A limit below 1 admits one holder.
  explicit BoundedConcurrencyGate(std::int64_t limit);

  BoundedConcurrencyGate(const BoundedConcurrencyGate&) = delete;
  BoundedConcurrencyGate& operator=(const BoundedConcurrencyGate&) = delete;

  // Blocks until the caller holds a slot (true) or `cancelled` is set, or the process's work is ending, first (false;
  // an already set flag, or the work ending already, gives false at once, even with free slots). A caller given true
  // calls release() exactly once; a waiter handed a slot just as it was cancelled still gets true.
  bool acquire(const std::atomic<bool>* cancelled = nullptr);
  void release();

  std::int64_t limit() const { return m_limit; }
  std::int64_t active() const;
  std::int64_t waiting() const;

 private:
  struct Waiter {
    bool granted = false;
  };

  const std::int64_t m_limit;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::int64_t m_active = 0;
  std::deque<std::shared_ptr<Waiter>> m_waitOrder;
};

}  // namespace vorn
