#include "platform/ProcessKeeps.h"

#include "platform/BackgroundPriority.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <cxxabi.h>

// This library's own handle, under which it registers destructors.
extern "C" void* __dso_handle;

namespace vorn::processkeeps {

struct WorkEndRegistration::Entry {
  // Held while the end runs, and by the registration as it goes.
  std::mutex mutex;
  // Empty once the registration has gone.
  std::function<bool(Deadline)> end;
};

struct WhenWorkEnds::Entry {
  // Held while it is called, and by the registration as it goes.
  std::mutex mutex;
  // Empty once the registration has gone.
  std::function<void()> heard;
};

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::function<void()>> forgets;
  // In the order they were added; a registration's own entry leaves as it goes.
  std::vector<std::shared_ptr<WorkEndRegistration::Entry>> workEnds;
  std::vector<std::shared_ptr<WhenWorkEnds::Entry>> endsHeard;
  // The system's ids of the threads that run a call the end leaves running.
  std::vector<long> leftRunning;
};

Registry& registry() {
  // Never destroyed: keeps may still register while the process shuts down.
  static Registry* made = new Registry;
  return *made;
}

std::shared_ptr<WorkEndRegistration::Entry> addEntry(std::function<bool(Deadline)> end) {
  auto entry = std::make_shared<WorkEndRegistration::Entry>();
  entry->end = std::move(end);
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  keeps.workEnds.push_back(entry);
  return entry;
}

// Runs the entry's end, unless its registration has gone.
bool runEntry(WorkEndRegistration::Entry& entry, Deadline deadline) {
  std::lock_guard lock(entry.mutex);
  return entry.end ? entry.end(deadline) : true;
}

int millisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Zero would mean "no limit" to QThreadPool::waitForDone's caller here: a deadline passed still looks once.
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 24 * 3600 * 1000));
}

// How many ends of the work run (or are held as running).
std::atomic<int> g_endsRunning{0};
// How many calls the end leaves running run.
std::atomic<int> g_leftRunning{0};

// Calls the entry, unless its registration has gone.
void hear(WhenWorkEnds::Entry& entry) {
  std::lock_guard lock(entry.mutex);
  if (entry.heard) entry.heard();
}

// The system's ids of the threads of the process that carry `names` (the first 15 characters of each).
std::vector<long> threadsNamed(std::initializer_list<const char*> names) {
  std::vector<long> found;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll().trimmed();
    for (const char* named : names) {
      if (name == QByteArray(named).left(15)) found.push_back(task.toLong());
    }
  }
  return found;
}

// Tells every registration that an end has begun, without the registry's lock, as one may go meanwhile. First the
// threads the end does not wait for give way to it: those of the calls left running, with every thread such a call
// started (libheif's and its decoder's own, named after the thread that started them). A decoder's own frame threads
// keep their priority: what the end joins (a decode under way, the decoder closed) waits for the frames they have in
// hand, which at the lowest priority a busy machine would finish only after the end's bound.
void tellTheEndBegan() {
  giveWayToTheCallsLeftRunning();
  std::vector<std::shared_ptr<WhenWorkEnds::Entry>> entries;
  {
    Registry& keeps = registry();
    std::lock_guard lock(keeps.mutex);
    entries = keeps.endsHeard;
  }
  for (const std::shared_ptr<WhenWorkEnds::Entry>& entry : entries) hear(*entry);
}

// The end an exit() runs first while armed. Never destroyed: it is read from inside exit().
struct EndAtExit {
  std::mutex mutex;
  std::function<void()> end;
  std::chrono::milliseconds limit{0};
};

EndAtExit& endAtExit() {
  static EndAtExit* made = new EndAtExit;
  return *made;
}

// Registered as a destructor of the main thread's thread-local objects: exit() runs those of the thread that calls
// it before any handler registered with atexit() (and every static's destructor, the libraries' own among them).
void runEndAtExit(void*) {
  std::function<void()> end;
  std::chrono::milliseconds limit{0};
  {
    EndAtExit& armed = endAtExit();
    std::lock_guard lock(armed.mutex);
    // Disarmed: the normal end came first, and the process exits after it.
    if (!armed.end) return;
    // Taken: a later registration of this hook, or an exit() inside the end, finds nothing to run.
    end = std::exchange(armed.end, {});
    limit = armed.limit;
  }
  end();
  const bool ended = endAllWork(std::chrono::steady_clock::now() + limit);
  if (!ended) {
    std::fputs("Vorn Studio ended with work still running on other threads; it exits without cleaning up.\n", stderr);
  }
  // The rest of exit() would clean the libraries up under objects that were never destroyed (and, when work did not
  // end, under the threads still running it): with everything kept, the process ends here.
  std::fflush(nullptr);
  std::_Exit(ended ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace

void add(std::function<void()> forget) {
  if (!forget) return;
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  keeps.forgets.push_back(std::move(forget));
}

void forgetAll() {
  std::vector<std::function<void()>> forgets;
  {
    Registry& keeps = registry();
    std::lock_guard lock(keeps.mutex);
    forgets = keeps.forgets;
  }
  // Without the lock: letting go of one keep may make another, which registers.
  for (const std::function<void()>& forget : forgets) forget();
}

void addWorkEnd(std::function<bool(Deadline)> end) {
  if (!end) return;
  addEntry(std::move(end));
}

WorkEndRegistration::WorkEndRegistration(std::function<bool(Deadline)> end) : m_entry(addEntry(std::move(end))) {}

WorkEndRegistration::~WorkEndRegistration() {
  {
    // Waits for a run of the end that has begun.
    std::lock_guard lock(m_entry->mutex);
    m_entry->end = {};
  }
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  std::erase(keeps.workEnds, m_entry);
}

bool joinPool(QThreadPool& pool, Deadline deadline) { return pool.waitForDone(millisecondsUntil(deadline)); }

void addPool(QThreadPool& pool) {
  pool.setObjectName(QString::fromLatin1(kWorkerThreadName));
  addWorkEnd([&pool](Deadline deadline) { return joinPool(pool, deadline); });
}

bool workIsEnding() { return g_endsRunning.load(std::memory_order_seq_cst) > 0; }

WorkEnding::WorkEnding() {
  if (g_endsRunning.fetch_add(1, std::memory_order_seq_cst) == 0) tellTheEndBegan();
}

WorkEnding::~WorkEnding() { g_endsRunning.fetch_sub(1, std::memory_order_seq_cst); }

WhenWorkEnds::WhenWorkEnds(std::function<void()> heard) : m_entry(std::make_shared<Entry>()) {
  m_entry->heard = std::move(heard);
  {
    Registry& keeps = registry();
    std::lock_guard lock(keeps.mutex);
    keeps.endsHeard.push_back(m_entry);
  }
  // After joining: an end that began before it is heard here, one that begins from now on by its own telling.
  if (workIsEnding()) hear(*m_entry);
}

WhenWorkEnds::~WhenWorkEnds() {
  {
    // Waits for a call that has begun.
    std::lock_guard lock(m_entry->mutex);
    m_entry->heard = {};
  }
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  std::erase(keeps.endsHeard, m_entry);
}

LeftRunning::LeftRunning() : m_task(currentThreadTask()) {
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  keeps.leftRunning.push_back(m_task);
  g_leftRunning.fetch_add(1, std::memory_order_seq_cst);
}

LeftRunning::~LeftRunning() {
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  std::erase(keeps.leftRunning, m_task);
  g_leftRunning.fetch_sub(1, std::memory_order_seq_cst);
}

void giveWayToTheCallsLeftRunning() {
  for (const long task : threadsNamed({kLeftRunningThreadName})) giveWayToEveryOtherThread(task);
  // A call's thread that has renamed itself too.
  Registry& keeps = registry();
  std::lock_guard lock(keeps.mutex);
  for (const long task : keeps.leftRunning) giveWayToEveryOtherThread(task);
}

int workLeftRunning() { return g_leftRunning.load(std::memory_order_seq_cst); }

bool endAllWork(Deadline deadline) {
  // Work that looks at it stops rather than hold this end to its deadline.
  const WorkEnding ending;
  QThreadPool& shared = *QThreadPool::globalInstance();
  bool ended = joinPool(shared, deadline);
  std::vector<std::shared_ptr<WorkEndRegistration::Entry>> ends;
  {
    Registry& keeps = registry();
    std::lock_guard lock(keeps.mutex);
    ends = keeps.workEnds;
  }
  // Without the lock, the last added first: a keep made later may hand work to one made before it. Twice: work that
  // ended late may still have handed some to a keep made after it (one whose thread a job starts again), which the
  // second pass ends; by then nothing is left to hand any.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) ended = runEntry(**end, deadline) && ended;
  }
  ended = joinPool(shared, deadline) && ended;
  if (!ended) return false;
  // Joined threads have told Qt they ended; each leaves the process once its thread-local clean-ups have run. The
  // threads a library started for itself carry a name of their own, and go with their library's object.
  while (!threadsNamed({kWorkerThreadName}).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QThread::msleep(1);
  }
  return ended;
}

void armEndAtExit(std::function<void()> end, std::chrono::milliseconds limit) {
  if (!end) return;
  assertMainThread();
  {
    EndAtExit& armed = endAtExit();
    std::lock_guard lock(armed.mutex);
    armed.end = std::move(end);
    armed.limit = limit;
  }
  // Each arming registers the hook once more, ahead of the thread-local objects the main thread made until now; the
  // end runs once.
  __cxxabiv1::__cxa_thread_atexit(&runEndAtExit, nullptr, &__dso_handle);
}

void disarmEndAtExit() {
  EndAtExit& armed = endAtExit();
  std::lock_guard lock(armed.mutex);
  armed.end = {};
}

LibraryThreadsStarted::LibraryThreadsStarted() {
  if (::prctl(PR_GET_NAME, m_callersName) != 0) return;
  m_named = ::prctl(PR_SET_NAME, kLibraryThreadName) == 0;
}

LibraryThreadsStarted::~LibraryThreadsStarted() {
  if (m_named) ::prctl(PR_SET_NAME, m_callersName);
}

long currentThreadTask() { return static_cast<long>(::gettid()); }

bool waitForThreadToLeave(long task, Deadline deadline) {
  const QString entry = QStringLiteral("/proc/self/task/%1").arg(task);
  while (QFile::exists(entry)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QThread::usleep(200);
  }
  return true;
}

}  // namespace vorn::processkeeps
