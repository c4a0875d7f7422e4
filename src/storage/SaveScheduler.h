#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

class QThreadPool;

namespace vorn {

// The timing and threading the autosaver relies on, behind an interface so tests can drive a manual
// clock instead of sleeping. Timers fire and `done` callbacks run on the main thread.
class SaveScheduler {
 public:
  virtual ~SaveScheduler() = default;
  // Calls `callback` on the main thread after `delay` (monotonic); the id cancels it.
  virtual std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  virtual void cancelTimer(std::uint64_t id) = 0;
  // Runs `work` off the main thread, then `done` on the main thread.
  virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;
  // The same for a save of a project or of the Library's index, which a person, an agent or the end of the
  // application may be waiting for: where no other background work can take its place.
  virtual void runSaveInBackground(std::function<void()> work, std::function<void()> done) {
    runInBackground(std::move(work), std::move(done));
  }
  // Pauses the calling (background) thread between lock attempts.
  virtual void pause(std::chrono::milliseconds duration) = 0;
};

// The real scheduler: QTimer on the main thread, the quick jobs' pool for background work and the saves' own pool
// for a project's saves (workpools).
class QtSaveScheduler : public SaveScheduler {
 public:
  QtSaveScheduler();
  ~QtSaveScheduler() override;
  std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> callback) override;
  void cancelTimer(std::uint64_t id) override;
  void runInBackground(std::function<void()> work, std::function<void()> done) override;
  void runSaveInBackground(std::function<void()> work, std::function<void()> done) override;
  void pause(std::chrono::milliseconds duration) override;

  // Main thread. Waits, at most `limit`, for the background work of every QtSaveScheduler to end, running the `done`
  // callbacks it has queued (and any work they start) meanwhile. For the end of the application, after its editors
  // have closed: the saves their closing started are then on disk. False when work was still running at the limit.
  static bool finishBackgroundWork(std::chrono::milliseconds limit);

 private:
  void run(std::function<void()> work, std::function<void()> done, QThreadPool& pool);

  std::uint64_t m_nextID = 1;
  // Timers still pending, by id; a cancelled one is removed and its QTimer deleted.
  std::unordered_map<std::uint64_t, QObject*> m_timers;
};

}  // namespace vorn
