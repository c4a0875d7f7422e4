#pragma once

#include <atomic>
#include <memory>

namespace vorn {

// What a loop off the main thread looks at between its steps (a filmstrip's frames, a decoder's pictures, a
// waveform's blocks, a preview's reads): stopped once its own cancel was asked for, or once the process's work is
// ending (processkeeps::workIsEnding()), whichever comes first, as a stop token joined with the end's would be. A
// loop that looks at one of these needs no second look at the end: no road to the end (an exit() from inside the
// event loop among them, on which nothing tears the loop's owner down) leaves it running. Made from a WorkStopSource
// (the owner's cancel), or default-made for work whose only stop is the end. Copies share their source's state and
// keep it alive. Any thread.
class WorkStop {
 public:
  // Stops only as the work ends.
  WorkStop() = default;
  // Also stops once `cancelled` is set: a flag its owner keeps for as long as the loop may look at this. For a
  // caller whose cancel is a flag of its own still.
  static WorkStop joining(const std::atomic<bool>* cancelled);

  // Its own cancel was asked for, or the work is ending.
  bool stopRequested() const;
  // Its own cancel alone was asked for: the work's end not counted (an owner that tells a dropped result from one
  // the process's end cut short).
  bool cancelRequested() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }

 private:
  friend class WorkStopSource;
  explicit WorkStop(std::shared_ptr<const std::atomic<bool>> cancelled) : m_cancelled(std::move(cancelled)) {}
  std::shared_ptr<const std::atomic<bool>> m_cancelled;
};

// An owner's cancel of the work it starts (a load, a decode, a build): copies share one cancel, and each WorkStop it
// hands out answers it beside the end of the work. Any thread.
class WorkStopSource {
 public:
  WorkStopSource() : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

  // Idempotent.
  void requestStop() const { m_cancelled->store(true, std::memory_order_relaxed); }
  bool stopRequested() const { return token().stopRequested(); }
  bool cancelRequested() const { return m_cancelled->load(std::memory_order_relaxed); }
  WorkStop token() const { return WorkStop(m_cancelled); }

 private:
  std::shared_ptr<std::atomic<bool>> m_cancelled;
};

}  // namespace vorn
