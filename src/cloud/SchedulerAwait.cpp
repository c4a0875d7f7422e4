/*
 * Hands the work to the scheduler and suspends on a latch its completion callback opens; an
 * exception waits in a shared slot to be rethrown to the awaiter.
 */
#include "cloud/SchedulerAwait.h"

#include <exception>

namespace vorn {

QCoro::Task<> inBackground(SaveScheduler& scheduler, std::function<void()> work) {
  auto error = std::make_shared<std::exception_ptr>();
  const AwaitLatch finished;
  scheduler.runInBackground(
      [error, work = std::move(work)] {
        try {
          work();
        } catch (...) {
          *error = std::current_exception();
        }
      },
      [finished] { finished.open(); });
  co_await finished;
  if (*error) std::rethrow_exception(*error);
}

}  // namespace vorn
