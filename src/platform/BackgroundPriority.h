#pragma once

namespace vorn {

// Work that only fills in pictures nobody waits for (a timeline clip's filmstrip) gives way to the work a person
// waits for (the monitor's picture while the playhead is dragged, which decodes the same movie at the same time).
// Qt's thread priorities change nothing for ordinary threads on Linux (every priority but the idle one maps to the
// single static priority of SCHED_OTHER), so the calling thread's nice value is raised instead, ten above the
// application's own (at most 19): beside a thread of the application that wants the core it gets about a tenth of
// it, however nice the application was started, and the threads it starts from then on (a decoder's own) are as
// nice. An ordinary process cannot lower a nice value again: call it only on threads of a pool that runs
// nothing but such work. Calls after the first change nothing.
void lowerCurrentThreadToBackground();

// Lowers the thread of system id `task` (processkeeps::currentThreadTask()) to the lowest priority there is, for work
// nobody waits for any more that runs on by itself (a call left running at the end of the work, or once its caller's
// owner has gone): beside any other thread that wants the core it gets almost none of it, and the threads it starts
// from then on are as low. It is never raised again.
void giveWayToEveryOtherThread(long task);

// The calling thread's nice value (0 when it cannot be read).
int currentThreadNiceness();

// Whether the calling thread gives way as lowerCurrentThreadToBackground() makes it, so that work it hands another
// thread and waits for (a picture's decode) may give way as well.
bool currentThreadIsInBackground();

}  // namespace vorn
