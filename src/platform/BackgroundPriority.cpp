#include "platform/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {

namespace {

// Low enough to yield to every thread at 0, not so low (19) that the filmstrip never comes on a machine kept busy.
constexpr int kBackgroundNiceness = 10;
// The highest nice value there is.
constexpr int kGivingWayNiceness = 19;

}  // namespace

void lowerCurrentThreadToBackground() {
  // On Linux a nice value belongs to the thread (the kernel's task) whose id is given, not to the whole process.
  const id_t thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0 || now >= kBackgroundNiceness) return;
  ::setpriority(PRIO_PROCESS, thread, kBackgroundNiceness);
}

void giveWayToEveryOtherThread(long task) { ::setpriority(PRIO_PROCESS, static_cast<id_t>(task), kGivingWayNiceness); }

int currentThreadNiceness() {
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno != 0 ? 0 : now;
}

bool currentThreadIsInBackground() { return currentThreadNiceness() >= kBackgroundNiceness; }

}  // namespace vorn
