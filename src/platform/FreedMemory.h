#pragma once

#include <functional>
#include <memory>

namespace vorn {

// Hands back to the system the memory the allocator holds freed. Work with many threads and large
// buffers (an export's frames, a large project's decode) leaves much of what it freed in the allocator's
// per-thread arenas, where the process keeps it resident though nothing uses it; this returns those pages,
// and the pixel blocks kept for reuse with them.
// Called at rest points, after such work, off the main thread: it walks every arena and can take some
// milliseconds on a large heap. Thread-safe; does nothing where the allocator cannot.
void releaseFreedMemory();

// The same on a thread of its own at background priority (lowerCurrentThreadToBackground), returning at once: the
// hand-backs made at rest points after a large project opened or was edited, which free hundreds of thousands of
// blocks and walk every arena, then take only what the work a person waits for (a save, a frame) leaves of the cores
// rather than a thread's full share beside it. A hand-back asked for while one waits to start is the same one.
void releaseFreedMemoryAside();

// For tests: `handBack` runs in place of what releaseFreedMemory does, wherever it is called, until this is called
// again with none. Thread-safe.
void setFreedMemoryHandBackForTesting(std::function<void()> handBack);

// Keeps what a large read leaves behind (its text, its parse tree) until the next releaseFreedMemory, which frees
// it before handing memory back. Freed at once, its hundreds of thousands of blocks went back to the allocator
// while the editor laid out and drew the project the read opened, and the two took turns at the allocator's locks.
// At most two are kept: an older one is freed on a pool thread when a third comes. Thread-safe.
void keepUntilReleased(std::shared_ptr<void> leftover);

// Sets the allocator up for this application, once at start, before any thread is made; a setting the
// environment makes for the allocator is kept.
// - It caps the number of arenas the process's threads share. By default nearly every thread gets an arena of its
//   own, and what a thread frees stays in its arena, in pieces that no release can hand back while a neighbour in
//   the same pages lives: a few dozen render and decode threads then keep hundreds of megabytes resident that
//   nothing uses. Large pixel buffers come from their own pools, so threads sharing a few arenas do not wait on
//   each other for them.
// - It gives every block of a megabyte or more a mapping of its own, handed back to the system as soon as it is
//   freed. The allocator would otherwise raise that size after the first large blocks are freed, up to 32 MB, and
//   put the large texts of every edit (the project's JSON for the save and the history, a track's clips written
//   out) in the arenas, where what they leave stays resident between the pieces still used around it: on a large
//   project that was most of what an editing session grew by.
// - It keeps up to 64 MiB freed at the end of an arena instead of handing it back at once, so that each save of a
//   large project writes its text into pages the save before it used; releaseFreedMemory hands them back.
void configureAllocator();

}  // namespace vorn
