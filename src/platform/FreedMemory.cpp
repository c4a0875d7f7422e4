#include "platform/FreedMemory.h"

#include "platform/image/PixelMemory.h"

#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vorn {

namespace {

// Measured on a project of 20,000 clips while the preview's idle sweep renders on every core: four arenas
// rest at about 430 MiB where the allocator's own choice (one per thread here) rests at about 610 MiB,
// with the sweep as fast.
constexpr int kAllocatorArenas = 4;

}  // namespace

void releaseFreedMemory() {
  // Blocks kept for the next render are freed first, so that the allocator can hand them back too.
  pixelmemory::dropKeptBlocks();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void limitAllocatorArenas() {
#if defined(__GLIBC__)
  if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX") || qEnvironmentVariable("GLIBC_TUNABLES").contains(
                                                            QLatin1String("glibc.malloc.arena_max"))) {
    return;
  }
  mallopt(M_ARENA_MAX, kAllocatorArenas);
#endif
}

}  // namespace vorn
