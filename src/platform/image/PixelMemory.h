#pragma once

#include <QImage>

#include <cstddef>

namespace vorn::pixelmemory {

// Memory for pixels that renders and decoders make and drop every frame. Fresh memory has to be
// faulted in page by page, and the allocator hands large blocks back to the system as soon as they
// are freed, so dropped blocks are kept for the next one of about the same size. A thread's own
// blocks stay with it (for buffers made and dropped on the same thread); shared blocks go to one
// pool, bounded in count and bytes, whose blocks are let go once unused for a moment, so an idle
// process holds little.
enum class Keeper { thisThread, shared };

// At least `bytes` of uninitialised memory aligned to 64 bytes; `capacity` receives its true size,
// which must be handed back with it. Null when out of memory.
void* take(std::size_t bytes, std::size_t& capacity, Keeper keeper);
// Hands back memory from take() with the capacity it gave, to the keeper asked for then.
void release(void* data, std::size_t capacity, Keeper keeper);

// Lets go of every block kept for reuse, on every thread and in the shared pool; blocks in use are not
// touched. For rest points, after work that drew many pixels: the next render faults its memory in again.
// Thread-safe.
void dropKeptBlocks();

// An uninitialised picture of `bytes` (at least `height` lines of `bytesPerLine`) whose memory comes
// from the shared pool and goes back to it when the last copy of the picture is gone, whatever thread
// that is on. Null when out of memory.
QImage image(int width, int height, qsizetype bytesPerLine, std::size_t bytes, QImage::Format format);

}  // namespace vorn::pixelmemory
