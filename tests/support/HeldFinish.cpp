#include "support/HeldFinish.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <chrono>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::test {

namespace {

// Bounds that only end a run that is stuck; a slow machine stays well inside them.
constexpr auto kStuck = std::chrono::seconds(30);

// The last CPU this process may run on, and whether there is another besides.
std::optional<int> sharedCPU() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return std::nullopt;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  return std::nullopt;
}

void runOnlyOn(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

void setPolicy(int policy) {
  sched_param parameters{};
  pthread_setschedparam(pthread_self(), policy, &parameters);
}

// Whether the thread sleeps in the kernel (a futex wait), as its state in /proc says; a thread that only runs slowly
// reads as running.
bool isAsleep(pid_t thread) {
  QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'S';
}

template <typename Condition>
bool waitUntil(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + kStuck;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

void HeldFinish::finishHeld(QFuture<void> future, std::function<void()> finish) {
  letGo();
  m_wasHeld = false;
  const std::optional<int> cpu = sharedCPU();
  if (!cpu) {
    finish();
    return;
  }
  m_goOn = std::make_shared<std::atomic<bool>>(false);
  auto waiterThread = std::make_shared<std::atomic<pid_t>>(0);
  auto holding = std::make_shared<std::atomic<bool>>(false);
  m_waiter = std::thread([future, cpu = *cpu, goOn = m_goOn, waiterThread, holding]() mutable {
    runOnlyOn(cpu);
    waiterThread->store(static_cast<pid_t>(syscall(SYS_gettid)));
    future.waitForFinished();
    // Woken by the end, this thread has the CPU the finishing thread may run on; it keeps it, spinning without
    // yielding, which would hand the CPU to the finishing thread.
    holding->store(true);
    const auto giveUp = std::chrono::steady_clock::now() + kStuck;
    while (!goOn->load() && std::chrono::steady_clock::now() < giveUp) {
    }
  });
  waitUntil([&] { return waiterThread->load() != 0 && isAsleep(waiterThread->load()); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  m_finisher = std::thread([cpu = *cpu, finish = std::move(finish), finished] {
    runOnlyOn(cpu);
    // For good: a thread without the right to raise its priority cannot leave the idle policy, and this one ends.
    setPolicy(SCHED_IDLE);
    finish();
    finished->store(true);
  });
  waitUntil([&] { return holding->load(); });
  m_wasHeld = holding->load() && !finished->load();
}

void HeldFinish::letGo() {
  if (m_goOn) m_goOn->store(true);
  if (m_waiter.joinable()) m_waiter.join();
  if (m_finisher.joinable()) m_finisher.join();
  m_goOn.reset();
}

void HeldFinish::letGoLater() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [goOn = m_goOn] {
        if (goOn) goOn->store(true);
      },
      Qt::QueuedConnection);
}

struct RacingFinish::Shared {
  std::atomic<int> posted{0};
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::function<void()> finish;
  int spins = 0;
};

RacingFinish::RacingFinish() : m_shared(std::make_shared<Shared>()) {
  m_thread = std::thread([shared = m_shared] {
    int seen = 0;
    while (!shared->stop.load(std::memory_order_acquire)) {
      if (shared->posted.load(std::memory_order_acquire) == seen) continue;
      ++seen;
      spin(shared->spins);
      shared->finish();
      shared->finish = nullptr;
      shared->done.store(seen, std::memory_order_release);
    }
  });
}

RacingFinish::~RacingFinish() {
  const bool ended = !m_stuck && waitDone();
  m_shared->stop.store(true, std::memory_order_release);
  // A stuck thread is left to the end of the process; the test has failed.
  if (ended) {
    m_thread.join();
  } else {
    m_thread.detach();
  }
}

void RacingFinish::finishSoon(std::function<void()> finish, int spins) {
  if (m_stuck || !waitDone()) return;
  m_shared->finish = std::move(finish);
  m_shared->spins = spins;
  m_shared->posted.fetch_add(1, std::memory_order_release);
}

bool RacingFinish::waitDone() {
  if (m_stuck) return false;
  const int posted = m_shared->posted.load(std::memory_order_acquire);
  m_stuck = !waitUntil([&] { return m_shared->done.load(std::memory_order_acquire) == posted; });
  return !m_stuck;
}

void spin(int count) {
  std::atomic<int> turns{0};
  while (turns.fetch_add(1, std::memory_order_relaxed) < count) {
  }
}

}  // namespace vorn::test
