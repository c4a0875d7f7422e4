#pragma once

class QThreadPool;

namespace vorn::workpools {

// The pools our own background work runs on. Never Qt's global pool: Qt's raster engine and image code hand parts
// of a large fill, transform or conversion to that pool and wait for them on the calling thread, the main thread
// among them, so a long job there holds the window (on one core the global pool has one thread). Each is made on
// first use, sized from the cores the process may run on (at least two threads, so that one long run never holds
// another back on a one-core machine), and joined at the end of the process's work (processkeeps::addPool).

// Runs that last seconds or minutes: captions' extraction and recognition, exports, media imports, waveforms,
// loudness, project imports.
QThreadPool& longRuns();

// Short jobs a view, a call or a save waits on: thumbnails, decodes of single frames and pictures, project saves,
// small reads and writes. Apart from the long runs, so that an export never holds back a thumbnail or a save.
QThreadPool& quickJobs();

// Waits until both pools have nothing left to run, at most `timeoutMs` (-1: no limit); false when work still ran.
// For tests and benchmarks that wait for background work to settle.
bool waitForDone(int timeoutMs = -1);

}  // namespace vorn::workpools
