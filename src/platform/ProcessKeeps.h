#pragma once

#include <functional>

namespace vorn::processkeeps {

// What the process keeps beyond the work that filled it: caches keyed by ids that later work may use again, pools of
// kept memory, services made once for the process. Each keep registers, when it is made, how it lets go of what it
// holds. A host that runs independent pieces of work one after another in one process, each of which must find the
// process as a fresh one would (the test programs' shared main, after every test), lets go of them all at once.
// Thread-safe.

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

}  // namespace vorn::processkeeps
