#include "platform/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vorn {

namespace {

// How far below the application's own nice value: low enough to yield to every thread of the application, not so
// low (19 from 0) that the filmstrip never comes on a machine kept busy.
constexpr int kBelowTheApplication = 10;
// The highest nice value there is.
constexpr int kGivingWayNiceness = 19;

// The nice value of the rest of the application: its main thread's (whose task id is the process's), which a
// person or a script may have started above 0 with `nice`.
int applicationNiceness() {
  errno = 0;
  const int main = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  return errno != 0 ? 0 : main;
}

int backgroundNiceness() { return std::min(kGivingWayNiceness, applicationNiceness() + kBelowTheApplication); }

}  // namespace

void lowerCurrentThreadToBackground() {
  // On Linux a nice value belongs to the thread (the kernel's task) whose id is given, not to the whole process.
  const id_t thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, thread);
  const int background = backgroundNiceness();
  if (errno != 0 || now >= background) return;
  ::setpriority(PRIO_PROCESS, thread, background);
}

void giveWayToEveryOtherThread(long task) { ::setpriority(PRIO_PROCESS, static_cast<id_t>(task), kGivingWayNiceness); }

int currentThreadNiceness() {
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno != 0 ? 0 : now;
}

bool currentThreadIsInBackground() { return currentThreadNiceness() >= backgroundNiceness(); }

}  // namespace vorn
