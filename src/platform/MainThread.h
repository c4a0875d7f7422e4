#pragma once

#include <source_location>

namespace vorn {

// True when called on the thread that owns the application object (or, before one exists, the
// thread that first asked). Observable state lives there; workers must never touch it.
bool isMainThread();

// Aborts with the caller's location when called off the main thread. Used at the top of every
// mutating member of the main-thread state objects.
void assertMainThread(const std::source_location& where = std::source_location::current());

}  // namespace vorn
