#include "platform/FreedMemory.h"

#include "platform/BackgroundPriority.h"
#include "platform/WorkPools.h"
#include "platform/image/PixelMemory.h"

#include <QThreadPool>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorn {

namespace {

// Measured on a project of 20,000 clips while the preview's idle sweep renders on every core: four arenas
// rest at about 430 MiB where the allocator's own choice (one per thread here) rests at about 610 MiB,
// with the sweep as fast.
constexpr int kAllocatorArenas = 4;
// Measured on a project of 15,600 clips over 150 one-clip edits 0.8 s apart: the session grew by 172 MiB resident
// with it against 257 MiB without, at the same CPU per edit.
constexpr int kOwnMappingFrom = 1 << 20;
// What the allocator keeps of the freed memory at the end of an arena before it hands it back by itself. Every save
// of a large project writes its text anew in blocks under a megabyte, tens of megabytes in all, and frees them once
// the file is written; handed back at once, the next save gets fresh pages and pays for their faults again. Kept,
// the next save reuses them, and the editor hands them back once it rests (releaseFreedMemory).
constexpr int kKeptAtArenaEnd = 64 << 20;
// How far an arena grows past what a request needs each time it has to grow. Reading a large project makes a few
// hundred megabytes of small blocks on several threads at once; grown by the allocator's default 128 KiB at a time,
// those threads kept stopping one another in the kernel, which took about a third of the read. Measured on a
// project of 15,600 clips: the open's system time fell from 1.6-2.2 s to 0.9-1.2 s, and its first picture came
// 0.08-0.19 s sooner. The room is only reserved: a page costs memory once it is written, and what is freed goes back
// with releaseFreedMemory as before (a large project at rest: +2 to +19 MiB, within the run-to-run spread).
constexpr int kArenaGrowth = 64 << 20;

constexpr std::size_t kKeptLeftovers = 2;

struct KeptLeftovers {
  std::mutex mutex;
  std::deque<std::shared_ptr<void>> kept;
};

// Never destroyed: a hand-back running on a pool thread while the process exits still finds it.
KeptLeftovers& keptLeftovers() {
  static auto* leftovers = new KeptLeftovers;
  return *leftovers;
}

struct HandBackForTesting {
  std::mutex mutex;
  std::function<void()> handBack;
};

// Never destroyed, as the leftovers.
HandBackForTesting& handBackForTesting() {
  static auto* hook = new HandBackForTesting;
  return *hook;
}

}  // namespace

void setFreedMemoryHandBackForTesting(std::function<void()> handBack) {
  HandBackForTesting& hook = handBackForTesting();
  const std::lock_guard lock(hook.mutex);
  hook.handBack = std::move(handBack);
}

void keepUntilReleased(std::shared_ptr<void> leftover) {
  if (!leftover) return;
  std::shared_ptr<void> oldest;
  {
    KeptLeftovers& leftovers = keptLeftovers();
    const std::lock_guard lock(leftovers.mutex);
    leftovers.kept.push_back(std::move(leftover));
    if (leftovers.kept.size() > kKeptLeftovers) {
      oldest = std::move(leftovers.kept.front());
      leftovers.kept.pop_front();
    }
  }
  if (oldest) workpools::quickJobs().start([oldest = std::move(oldest)]() mutable { oldest.reset(); });
}

void releaseFreedMemory() {
  std::function<void()> instead;
  {
    HandBackForTesting& hook = handBackForTesting();
    const std::lock_guard lock(hook.mutex);
    instead = hook.handBack;
  }
  if (instead) {
    instead();
    return;
  }
  std::deque<std::shared_ptr<void>> leftovers;
  {
    KeptLeftovers& kept = keptLeftovers();
    const std::lock_guard lock(kept.mutex);
    leftovers.swap(kept.kept);
  }
  leftovers.clear();
  // Blocks kept for the next render are freed first, so that the allocator can hand them back too.
  pixelmemory::dropKeptBlocks();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void releaseFreedMemoryAside() {
  // Never destroyed; the end of the process's work joins it.
  static QThreadPool& pool = workpools::makeProcessPool(1);
  static std::atomic<bool> waiting = false;
  if (waiting.exchange(true)) return;
  pool.start([] {
    waiting = false;
    // Its thread runs nothing else.
    lowerCurrentThreadToBackground();
    releaseFreedMemory();
  });
}

void configureAllocator() {
#if defined(__GLIBC__)
  const QString tunables = qEnvironmentVariable("GLIBC_TUNABLES");
  if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX") && !tunables.contains(QLatin1String("glibc.malloc.arena_max"))) {
    mallopt(M_ARENA_MAX, kAllocatorArenas);
  }
  if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_") &&
      !tunables.contains(QLatin1String("glibc.malloc.mmap_threshold"))) {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  }
  if (!qEnvironmentVariableIsSet("MALLOC_TRIM_THRESHOLD_") &&
      !tunables.contains(QLatin1String("glibc.malloc.trim_threshold"))) {
    mallopt(M_TRIM_THRESHOLD, kKeptAtArenaEnd);
  }
  if (!qEnvironmentVariableIsSet("MALLOC_TOP_PAD_") && !tunables.contains(QLatin1String("glibc.malloc.top_pad"))) {
    mallopt(M_TOP_PAD, kArenaGrowth);
  }
#endif
}

}  // namespace vorn
