#pragma once

#include <QString>

namespace vorn::crashsignals {

// Writes a crash record ("signal <number> <name>", then the stack one frame a line) to `path` when the process
// receives a crash signal (a segmentation fault, a bus error, an illegal instruction, a floating-point fault, an
// abort), then hands the signal to the handler that was there before: the system's, which ends the process, or a
// sanitizer's, which reports it. The handler does only what a signal handler may. Installing again moves the record
// to another path. Main thread.
void install(const QString& path);

// Puts the handlers that were there before back.
void uninstall();

}  // namespace vorn::crashsignals
