#pragma once

#include "platform/ProcessKeeps.h"
#include "render/frame/FrameServerPorts.h"
#include "render/frame/FrameServerStats.h"
#include "render/frame/SweepFrameOutcome.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPromise>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThreadPool;

namespace vorn {

// Answers what frame N of the current timeline looks like at a preview tier: from the memory cache,
// else from a render already running for the same frame, else from a new render that first looks in
// the disk cache. Rasterised frames go to the memory cache and, when they have a persistable key, to
// the disk cache. Safe to call from any thread; renders run on the thread pool.
//
// Every request works from one snapshot of the plan (plan, sources, version, cache generation and
// persistable keys) taken when it starts, and stores its result only while that snapshot is still
// the current one: a plan swapped in while a request looks up the memory cache or renders can never
// have its frames filed under the old plan's keys, nor the old plan's frames under the new one's.
class FrameServer : public std::enable_shared_from_this<FrameServer> {
 public:
  struct Parts {
    std::shared_ptr<FrameServerRenderer> renderer;
    std::shared_ptr<FrameServerMemoryCache> cache;
    // Absent when frames are not kept on disk.
    std::shared_ptr<FrameServerDiskCache> diskCache;
    // Absent: no frame is persistable.
    PersistableFrameKeysMaker persistableKeys;
    // Where renders run; the global pool when absent.
    QThreadPool* pool = nullptr;
  };

  static std::shared_ptr<FrameServer> create(Parts parts);
  ~FrameServer();
  FrameServer(const FrameServer&) = delete;
  FrameServer& operator=(const FrameServer&) = delete;

  // The index of the segment covering the frame (segments are in frame order without overlap);
  // nothing for a frame in a gap, before 0 or past the end.
  static std::optional<qsizetype> segmentIndex(const RenderPlan& plan, std::int64_t frameIndex);

  // Starts a new plan version: renders of the old one are cancelled and their results thrown away,
  // and the memory cache starts a new generation.
  void setPlan(const RenderPlan& plan, const FrameSourceIndex& sources);
  // The picture, or nothing (no segment, the render failed, or the plan changed meanwhile). Finishes
  // on a worker thread or at once; hand it to the main thread with platform/FutureHandOff.h.
  QFuture<std::optional<Image>> frame(std::int64_t frameIndex, PreviewQuality quality);
  // The same answer given to `answer` once, at once or on the worker thread that finishes the render: for callers on
  // a worker that go on with the picture there, which a continuation of the future cannot do soundly on Qt 6.4.
  using FrameAnswer = std::function<void(std::optional<Image>)>;
  void frame(std::int64_t frameIndex, PreviewQuality quality, FrameAnswer answer);
  // How near to the asked frame a render must come.
  enum class Nearness {
    exact,
    // A frame near it will do (the playhead is being dragged): the movies' pictures may be their groups' keyframes
    // (FrameRenderWork::nearby). Such a render is kept in no cache, and a request for the exact frame never waits on
    // it.
    nearby,
  };
  void frame(std::int64_t frameIndex, PreviewQuality quality, Nearness nearness, FrameAnswer answer);
  bool isFrameCached(std::int64_t frameIndex, PreviewQuality quality);
  std::optional<FrameServerDiskCache::Budget> diskBudget();
  // Renders one frame straight into the disk cache for the idle sweep, on the calling thread (it
  // blocks: call it off the main thread). Leaves the memory cache, renders in flight and counters alone. Its first
  // frame of a long caption clip draws every line, which takes seconds: a plan swap, the tear-down and the end of the
  // process's work stop it as they stop the requests' renders, and it then answers cancelled.
  SweepFrameOutcome renderSweepFrame(std::int64_t frameIndex, PreviewQuality quality);
  void setPlayheadFrame(std::int64_t frameIndex);
  // A newer frame is wanted: the renders under way finish from the movie frames their decodes have reached (see
  // FrameRenderWork), and requests from now on start renders of their own rather than wait on those. What such a
  // render makes goes to the requests merged into it and is kept in no cache. A render whose first decode has not
  // begun yet is dropped instead (its requests hear nothing), unless the last render to end was itself dropped so.
  void hurryInFlight();
  // Cancels the renders, the sweep's among them, and tears the memory cache down; the disk cache is left alone.
  void tearDown();

  RenderPlan plan() const;
  FrameServerStats stats() const;
  // Awaited by every render before it starts: by a request's render before its disk lookup, by the
  // sweep after its cached tests.
  void setRenderBarrierForTesting(std::function<void()> barrier);

 private:
  struct Snapshot;
  struct Outcome;
  struct InFlight;

  explicit FrameServer(Parts parts);
  std::shared_ptr<const Snapshot> snapshot() const;
  static std::optional<Outcome> renderTask(const std::shared_ptr<const Snapshot>& snapshot,
                                           const std::shared_ptr<FrameServerRenderer>& renderer,
                                           const std::shared_ptr<FrameServerDiskCache>& diskCache,
                                           const std::function<void()>& barrier, std::int64_t frameIndex,
                                           PreviewQuality quality,
                                           const std::optional<PersistableRenderFrameKey>& persistableKey,
                                           const std::shared_ptr<InFlight>& entry);
  std::optional<Image> finishRequest(const RenderFrameKey& key, const std::shared_ptr<const Snapshot>& snapshot,
                                     const std::optional<PersistableRenderFrameKey>& persistableKey,
                                     const std::shared_ptr<InFlight>& entry, const std::optional<Outcome>& outcome);
  void cancelInFlightLocked();
  // What a render started from now on would make is nobody's: a render under way stops, a request answers nothing.
  void endRendersLocked();

  const Parts m_parts;
  mutable std::mutex m_mutex;
  std::shared_ptr<const Snapshot> m_snapshot;
  std::uint64_t m_planVersion = 0;
  std::optional<QString> m_colorSpaceToken;
  QHash<RenderFrameKey, std::shared_ptr<InFlight>> m_inFlight;
  // Hurried renders still under way: out of the map, so no request waits on them, but a plan swap or a tear-down
  // still cancels them.
  std::vector<std::shared_ptr<InFlight>> m_hurried;
  // The cancels of the sweep's renders under way.
  std::vector<std::shared_ptr<std::atomic<bool>>> m_sweeps;
  std::int64_t m_hits = 0;
  std::int64_t m_misses = 0;
  std::int64_t m_deduped = 0;
  std::int64_t m_rasterizeFailures = 0;
  // The last render to end was left before its first decode and dropped: the next hurry drops none.
  bool m_lastRenderDropped = false;
  std::function<void()> m_renderBarrierForTesting;
  // The end of the process's work waits for the pools these renders run on: it stops them first, whoever asked for
  // them (the editor's close may not have come, as when the display goes away).
  std::unique_ptr<processkeeps::WorkEndRegistration> m_workEnd;
};

}  // namespace vorn
