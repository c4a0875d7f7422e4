#pragma once

namespace vorn {

// Hands back to the system the memory the allocator holds freed. Work with many threads and large
// buffers (an export's frames, a large project's decode) leaves much of what it freed in the allocator's
// per-thread arenas, where the process keeps it resident though nothing uses it; this returns those pages.
// Called at rest points, after such work, off the main thread: it walks every arena and can take some
// milliseconds on a large heap. Thread-safe; does nothing where the allocator cannot.
void releaseFreedMemory();

}  // namespace vorn
