/*
 * Runs cache work on a worker pool and then hands the cache's total size in bytes to a callback on
 * the main thread; measure, setCapBytes and clear differ only in the work they give to run.
 */
#include "preferences/DiskFrameCacheControl.h"

#include "platform/FutureHandOff.h"
#include "platform/WorkPools.h"
#include "render/frame/DiskFrameCache.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

DiskFrameCacheControl::DiskFrameCacheControl(std::shared_ptr<DiskFrameCache> cache, QObject* parent)
    : QObject(parent), m_cache(std::move(cache)) {}

void DiskFrameCacheControl::run(std::function<void(DiskFrameCache&)> work, Done done) {
  const QFuture<std::int64_t> measured =
      QtConcurrent::run(&workpools::longRuns(), [cache = m_cache, work = std::move(work)] {
        // An empty function means measuring only, as measure passes.
        if (work) work(*cache);
        return cache->totalBytes();
      });
  thenOnMainThread(measured, this, [done = std::move(done)](std::int64_t totalBytes) {
    if (done) done(totalBytes);
  });
}

void DiskFrameCacheControl::measure(Done done) { run({}, std::move(done)); }

void DiskFrameCacheControl::setCapBytes(std::int64_t capBytes, Done done) {
  run([capBytes](DiskFrameCache& cache) { cache.setCapBytes(capBytes); }, std::move(done));
}

void DiskFrameCacheControl::clear(Done done) {
  run([](DiskFrameCache& cache) { cache.removeAll(); }, std::move(done));
}

}  // namespace vorn
