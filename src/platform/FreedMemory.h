#pragma once

namespace vorn {

// Hands back to the system the memory the allocator holds freed. Work with many threads and large
// buffers (an export's frames, a large project's decode) leaves much of what it freed in the allocator's
// per-thread arenas, where the process keeps it resident though nothing uses it; this returns those pages,
// and the pixel blocks kept for reuse with them.
// Called at rest points, after such work, off the main thread: it walks every arena and can take some
// milliseconds on a large heap. Thread-safe; does nothing where the allocator cannot.
void releaseFreedMemory();

// Caps the number of allocator arenas the process's threads share. By default nearly every thread gets an
// arena of its own, and what a thread frees stays in its arena, in pieces that no release can hand back
// while a neighbour in the same pages lives: a few dozen render and decode threads then keep hundreds of
// megabytes resident that nothing uses. Large pixel buffers come from their own pools, so threads sharing
// a few arenas do not wait on each other for them. Called once at start, before any thread is made; a
// limit the environment sets for the allocator is kept.
void limitAllocatorArenas();

}  // namespace vorn
