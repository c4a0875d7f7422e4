#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QThreadPool;

namespace vorn::processkeeps {

// What the process keeps beyond the work that filled it: caches keyed by ids that later work may use again, pools of
// kept memory, services made once for the process, and the threads such a keep works on. Each keep registers, when it
// is made, how it lets go of what it holds, and a keep with threads of its own also how their work ends. A host that
// runs independent pieces of work one after another in one process, each of which must find the process as a fresh
// one would (the test programs' shared main, after every test), lets go of them all at once; the end of the process
// ends their work (endAllWork). Thread-safe.

// Adds a keep's way of letting go; it runs on the thread that calls forgetAll(), and may take its keep's own lock.
void add(std::function<void()> forget);

// Adds its way of letting go when made, so a keep made on first use registers with it beside it:
//   static PreviewCache cache;
//   static const processkeeps::Registration forgettable([] { cache.clear(); });
struct Registration {
  explicit Registration(std::function<void()> forget) { add(std::move(forget)); }
};

// Runs every registered way of letting go, in the order they were added. Keeps made meanwhile join for next time.
void forgetAll();

using Deadline = std::chrono::steady_clock::time_point;

// Adds how a keep's own threads end their work: nothing new starts on them, what runs finishes (or is dropped), and
// they are joined, by `deadline`; false when work was still running then. It runs on the thread that calls
// endAllWork().
void addWorkEnd(std::function<bool(Deadline deadline)> end);

// A work end that goes with its keep, for threads that an object owns and may let go of before the process ends (a
// pool of its own): endAllWork() calls it for as long as the registration lives. Its destruction waits for a call
// of it that is running, so that the keep may go right after.
class WorkEndRegistration {
 public:
  explicit WorkEndRegistration(std::function<bool(Deadline deadline)> end);
  ~WorkEndRegistration();
  WorkEndRegistration(const WorkEndRegistration&) = delete;
  WorkEndRegistration& operator=(const WorkEndRegistration&) = delete;

  struct Entry;

 private:
  std::shared_ptr<Entry> m_entry;
};

// Waits for what `pool` runs and has queued, until `deadline` (one passed still looks once); false when work still ran.
bool joinPool(QThreadPool& pool, Deadline deadline);

// A pool made once for the process (never destroyed, or destroyed only as the process exits): its threads carry the
// name of the process's workers, so that the end of the work can tell when they have left, and endAllWork() joins
// it. Call it when the pool is made, before it runs anything.
void addPool(QThreadPool& pool);

// The name every thread of an added pool carries (the system keeps its first 15 characters).
inline constexpr char kWorkerThreadName[] = "studio.vorn.worker";

// The end of the process's work, for the end of the process once its own objects are gone and before the libraries
// clean up at exit (a thread still working then would race those clean-ups: a thread's end runs libcrypto's clean-up
// of the thread's state while exit() frees it, and work reads statics destroyed under it). Joins the global thread
// pool, then ends every keep's work (the last added first) and joins the global pool once more, for what they
// handed it meanwhile, each waited for until `deadline` at most; then waits, until the same deadline, for the
// threads of the process's workers that ended to have left the process (a thread that reports its end to Qt still
// runs the clean-ups of its thread-local state for a moment after). False when work was still running, or a worker
// thread still there, at the deadline; a call the end leaves running (LeftRunning) is not waited for. May be called
// again; each call ends what has started since.
bool endAllWork(Deadline deadline);

// Whether the process's work is ending: an end of it (endAllWork) runs. Work that cannot be stopped from outside and
// would hold that end to its bound (a camera raw's develop of seconds) looks at it as it goes, stops, and fails as
// cancelled. Any thread.
bool workIsEnding();

// Holds the process's work as ending while it lives, as endAllWork() does while it runs. The application makes one
// the moment its end begins (a termination signal, the quit decided, an exit() from inside the event loop), long
// before its end comes to join the pools, so that what the end may stop stops from then on and holds neither the
// project's save nor the end behind it.
class WorkEnding {
 public:
  WorkEnding();
  ~WorkEnding();
  WorkEnding(const WorkEnding&) = delete;
  WorkEnding& operator=(const WorkEnding&) = delete;
};

// Calls `heard` when an end of the process's work begins (the first WorkEnding while none lives, endAllWork's own
// among them), on the thread that begins it, and at once when the work is ending already: work with a cancel of its
// own (a frame drawn for a look the agent asked for) stops from that moment. It may be called again for a later end.
// Quick, and taking no lock its owner may hold while it goes: it sets a flag or wakes a waiter. Its destruction
// waits for a call of it that is running, so that what it touches may go right after.
class WhenWorkEnds {
 public:
  explicit WhenWorkEnds(std::function<void()> heard);
  ~WhenWorkEnds();
  WhenWorkEnds(const WhenWorkEnds&) = delete;
  WhenWorkEnds& operator=(const WhenWorkEnds&) = delete;

  struct Entry;

 private:
  std::shared_ptr<Entry> m_entry;
};

// What the end does with a piece of work, as a task scheduler's shutdown behaviours tell it apart:
// - the end waits for it, queued or running, within its bound: a project's save (workpools::saves()), and every task
//   of the other pools unless it says otherwise;
// - the end may skip it: not begun by the time the end begins, it does not run (it looks at workIsEnding() as it
//   starts), and begun, it stops as the end begins (workIsEnding(), WhenWorkEnds) and is waited for: a frame drawn
//   for render_frame or for a look at a card;
// - the end leaves it running: a library's call that nothing can stop part-way (libheif's decode), or that stops
//   only at the library's next look at workIsEnding() (a camera raw's develop, most of a second away on a busy
//   core), run on a thread of its own (workpools::callLeftRunningAtTheEnd) and marked as running there
//   (LeftRunning). Its caller stops waiting for it as the end begins, and its thread gives way then to every other
//   (the lowest priority there is), as every thread it started does (they carry its thread's name, and those it
//   starts from then on inherit the priority), so that on one core it no longer takes the core from the end; the end
//   neither joins it nor counts its thread among the workers still there, and the process then ends with it still in
//   the library, without the clean-ups at exit, which would race it (workLeftRunning()). Made on the thread that runs
//   the call.
class LeftRunning {
 public:
  LeftRunning();
  ~LeftRunning();
  LeftRunning(const LeftRunning&) = delete;
  LeftRunning& operator=(const LeftRunning&) = delete;

 private:
  long m_task;
};

// The calls the end would leave running that run now, and every thread they started, give way to every other thread
// (the lowest priority there is), as they do when the end begins: for a project's close, after which what it asked
// for (its cards' faces, a look at a large picture) runs on by itself, nobody waiting for it, beside the next
// project's open. A call begun after this runs as it would have.
void giveWayToTheCallsLeftRunning();

// How many calls the end leaves running run now. A process that ends while one does ends without the clean-ups at
// exit (std::_Exit once its output is flushed), as it does when work did not end: the libraries' statics would be
// destroyed under the call.
int workLeftRunning();

// The name the threads of the calls left running carry instead of the workers' (the system keeps 15 characters):
// the end does not wait for them to leave the process.
inline constexpr char kLeftRunningThreadName[] = "studio.vorn.left";

// The name the threads a library starts for itself carry (the frame threads of an FFmpeg decoder, which live and go
// with their decoder): a thread takes its creator's name, and a decoder a cache keeps open after the job that opened
// it has ended is not the end's to wait for. The end neither waits for these threads to leave the process nor counts
// them among its workers, and they give way to it as it begins (the lowest priority there is), as the threads of the
// calls left running do, and every thread those calls start (libheif's and libde265's own).
inline constexpr char kLibraryThreadName[] = "studio.vorn.lib";

// While it lives, the threads the calling thread starts are a library's own: made around the call that starts them
// (avcodec_open2), so that they carry kLibraryThreadName rather than the caller's name, a worker's. Made and destroyed
// on one thread.
class LibraryThreadsStarted {
 public:
  LibraryThreadsStarted();
  ~LibraryThreadsStarted();
  LibraryThreadsStarted(const LibraryThreadsStarted&) = delete;
  LibraryThreadsStarted& operator=(const LibraryThreadsStarted&) = delete;

 private:
  // The caller's own name, which it takes back (the system keeps 15 characters and the end).
  char m_callersName[16] = {};
  bool m_named = false;
};

// An exit() called while the application still runs skips the end its run would have come to: a library may call
// it from inside the event loop, as Qt's X11 layer does when the display goes away (a logout, a display server that
// crashed, a remote desktop dropped). Without more, the exit handlers and the libraries' clean-ups (libcrypto's
// among them) then run while pool threads still work, and the last edit is not saved. While an end is armed, an
// exit() on the main thread runs `end` first, before any exit handler and static destructor (the application's own
// orderly end: it stops taking calls, cancels and answers what runs, saves the open project from the document in
// memory, without running the event loop, which would only meet the same exit again), then endAllWork() within
// `limit`, and then ends the process at once, without the clean-ups after it: status 0 when that work ended, 1 when
// it did not. The end runs once at most. An exit() on another thread, while the main thread still runs, is left
// alone. Arming again (on the main thread, with the same end) puts the hook ahead of the main thread's thread-local
// objects made since, whose destructors exit() runs first of all.
void armEndAtExit(std::function<void()> end, std::chrono::milliseconds limit);
// The orderly end has begun its own way (the application's run ended): an exit() from here on is left alone.
void disarmEndAtExit();

// The system's id of the calling thread, as /proc/self/task lists it.
long currentThreadTask();

// Waits, until `deadline`, for the thread of system id `task` to have left the process. A QThread that was waited
// for has told Qt it ended, yet still runs the clean-ups of its thread-local state (Qt's own data of the thread among
// them) for a moment after; a thread of the process's own that is still doing so once the process goes on to exit()
// races the libraries' clean-ups. False when it was still there at the deadline.
bool waitForThreadToLeave(long task, Deadline deadline);

}  // namespace vorn::processkeeps
