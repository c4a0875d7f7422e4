#pragma once

#include "editor/CanvasMotionClock.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::canvastest {

// Motion clocks that move only when a test advances them; scheduled tasks run once their time comes.
struct FakeMotionClock {
  struct Task {
    double due;
    QPointer<QObject> context;
    std::function<void()> run;
  };
  struct Shared {
    double wall = 1000.0;
    double monotonic = 50.0;
    std::vector<Task> tasks;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  CanvasMotionClock clock() const {
    CanvasMotionClock result;
    auto state = shared;
    result.wallSeconds = [state] { return state->wall; };
    result.monotonicSeconds = [state] { return state->monotonic; };
    result.schedule = [state](double delay, QObject* context, std::function<void()> task) {
      state->tasks.push_back(Task{state->monotonic + delay, context, std::move(task)});
    };
    return result;
  }

  // Moves both clocks forward and runs every task that has come due, in time order.
  void advance(double seconds) {
    shared->wall += seconds;
    shared->monotonic += seconds;
    for (;;) {
      auto next = std::min_element(shared->tasks.begin(), shared->tasks.end(),
                                   [](const Task& a, const Task& b) { return a.due < b.due; });
      if (next == shared->tasks.end() || next->due > shared->monotonic) return;
      Task task = std::move(*next);
      shared->tasks.erase(next);
      if (task.context) task.run();
    }
  }
  std::size_t pendingTasks() const { return shared->tasks.size(); }
};

}  // namespace vorn::canvastest
