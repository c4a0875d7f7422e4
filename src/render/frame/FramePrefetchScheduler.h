#pragma once

#include "render/frame/BoundedConcurrencyGate.h"
#include "render/frame/FramePrefetchStats.h"
#include "render/frame/FrameServer.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QThreadPool;

namespace vorn {

// Renders, ahead of need, the frames around the one the user looks at, by asking the frame server
// for them and dropping the pictures (the server's caches keep them). Each schedule() replaces the
// previous pass; passes are numbered by a generation and work of an older one is abandoned or
// ignored. Frames in flight are bounded per pass and, through an admission gate shared by all passes,
// in total, so an older pass's renders still running count against a newer one. Thread-safe.
class FramePrefetchScheduler : public std::enable_shared_from_this<FramePrefetchScheduler> {
 public:
  // A negative or not-a-number neighbourhood gives 0 (schedule() then only cancels); parallelism
  // below 1 gives 1.
  static std::shared_ptr<FramePrefetchScheduler> create(std::shared_ptr<FrameServer> server,
                                                        double neighborhoodSeconds, std::int64_t parallelism);
  ~FramePrefetchScheduler();
  FramePrefetchScheduler(const FramePrefetchScheduler&) = delete;
  FramePrefetchScheduler& operator=(const FramePrefetchScheduler&) = delete;

  // Nearest first, alternating forward then backward; frames outside 0..frameCount-1 and the centre
  // itself are left out.
  static QList<std::int64_t> neighborhoodFrames(std::int64_t center, std::int64_t radius, std::int64_t frameCount);

  void schedule(std::int64_t around, PreviewQuality quality);
  void cancel();

  FramePrefetchStats stats() const;
  std::uint64_t generation() const;
  double neighborhoodSeconds() const { return m_neighborhoodSeconds; }
  std::int64_t parallelism() const { return m_parallelism; }
  // Blocks until every pass started so far has ended; for tests and teardown.
  void waitForPasses();

 private:
  struct Pass;

  FramePrefetchScheduler(std::shared_ptr<FrameServer> server, double neighborhoodSeconds, std::int64_t parallelism);
  void cancelLocked();
  void runPass(const std::shared_ptr<Pass>& pass);
  bool admit(const Pass& pass);
  void finish(std::uint64_t generation);
  bool isCurrent(const Pass& pass) const;

  const std::shared_ptr<FrameServer> m_server;
  const double m_neighborhoodSeconds;
  const std::int64_t m_parallelism;
  BoundedConcurrencyGate m_admissionGate;
  std::unique_ptr<QThreadPool> m_pool;

  mutable std::mutex m_mutex;
  std::uint64_t m_generation = 0;
  std::shared_ptr<Pass> m_prefetchTask;
  std::int64_t m_activeJobs = 0;
  FramePrefetchStats m_stats;
};

}  // namespace vorn
