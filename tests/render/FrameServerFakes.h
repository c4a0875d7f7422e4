#pragma once

#include "platform/image/ImageContext.h"
#include "platform/image/ImageRect.h"
#include "render/frame/FrameServer.h"
#include "render/frame/FrameServerPorts.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vorn::test {

// A plan of `frameCount` frames at 30 fps cut into segments of `segmentLength` frames.
inline RenderPlan makeTestPlan(std::int64_t frameCount, std::int64_t segmentLength = 10, QSizeF size = {16, 8}) {
  RenderPlan plan;
  plan.fps = 30;
  plan.frameCount = frameCount;
  plan.renderSize = size;
  for (std::int64_t start = 0; start < frameCount; start += segmentLength) {
    RenderSegment segment;
    // The last segment is cut short when the length does not divide the count: 25 frames give
    // 0...10, 10...20 and 20...25. The segment length must be positive, or the loop would not
    // advance.
    segment.frameRange = {start, std::min(start + segmentLength, frameCount)};
    plan.segments.append(segment);
  }
  return plan;
}

// Holds renders until opened; counts who arrived.
class TestGate {
 public:
  void wait() {
    std::unique_lock lock(m_mutex);
    // The arrival is counted before blocking, so a test can wait until a render is really held
    // here. Both sides share one condition variable, which is why notify_all is used: notify_one
    // could wake the wrong waiter.
    ++m_arrived;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  void waitForArrivals(int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_arrived >= count; });
  }
  void open() {
    std::lock_guard lock(m_mutex);
    // There is no way to close it again: later calls to wait() are counted and pass straight
    // through.
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_arrived = 0;
  bool m_open = false;
};

class FakeFrameRenderer : public FrameServerRenderer {
 public:
  std::optional<Image> renderFrame(const RenderPlan& plan, std::int64_t frameIndex, PreviewQuality,
                                   const FrameSourceIndex& sources, FrameRenderWork& work) override {
    std::function<void(const FrameRenderWork&)> drawing;
    {
      std::lock_guard lock(m_mutex);
      // Copied under the lock but called without it: a drawing held at a gate would otherwise also
      // block the counters and setDrawing().
      drawing = m_drawing;
    }
    if (drawing) drawing(work);
    std::lock_guard lock(m_mutex);
    ++m_renders;
    // As a movie's decode does: hurried, it draws the frame it has reached, before the asked one.
    if (work.hurried && work.hurried->load()) work.beforeAskedTime = true;
    // A nearby render of a movie draws its group's keyframe, before the asked frame.
    if (work.nearby) {
      work.beforeAskedTime = true;
      ++m_nearbyRenders;
    }
    // Read after the drawing hook has returned, so a cancel raised while it ran counts as well.
    // The fake does not stop for it and goes on to give its picture.
    if (work.cancelled && work.cancelled->load()) ++m_cancelledRenders;
    m_lastSources = sources;
    m_renderedFrames.append(frameIndex);
    // Comes after the bookkeeping, so a failed render still appears in renders() and
    // renderedFrames().
    if (m_fail) return std::nullopt;
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // The colour tells plans apart: the frame count of the plan drawn.
    image.fill(QColor::fromRgb(static_cast<QRgb>(0xff000000u | static_cast<std::uint32_t>(plan.frameCount))));
    // Clamping extends the edge pixels outwards, so this 4 × 4 picture fills a raster of any
    // larger size with its one colour.
    return Image::fromQImage(image).clampedToExtent();
  }
  std::optional<QImage> rasterize(const Image& image, const QSizeF& size) override {
    std::optional<QImage> drawn;
    if (size.width() >= 1 && size.height() >= 1) {
      drawn = m_context.createQImage(image, ImageRect{0, 0, size.width(), size.height()},
                                     QImage::Format_ARGB32_Premultiplied);
    }
    std::lock_guard lock(m_mutex);
    // Counted once the drawing is over, also for a size below one pixel, which gives no picture.
    // Whoever waits for the count therefore finds the work finished.
    ++m_rasterizations;
    m_rasterized.notify_all();
    return drawn;
  }
  // Whether `count` pictures were drawn within `limit`, waiting on whatever thread draws them.
  bool waitForRasterizations(int count, std::chrono::milliseconds limit) {
    // The count runs from the creation of the fake, so a test waiting for further pictures adds
    // those already drawn. False means the limit passed first.
    std::unique_lock lock(m_mutex);
    return m_rasterized.wait_for(lock, limit, [&] { return m_rasterizations >= count; });
  }
  QString colorSpaceToken() override { return QStringLiteral("srgb"); }
  int renders() {
    std::lock_guard lock(m_mutex);
    return m_renders;
  }
  int nearbyRenders() {
    std::lock_guard lock(m_mutex);
    return m_nearbyRenders;
  }
  // Renders that started already told to stop.
  int cancelledRenders() {
    std::lock_guard lock(m_mutex);
    return m_cancelledRenders;
  }
  QList<std::int64_t> renderedFrames() {
    std::lock_guard lock(m_mutex);
    return m_renderedFrames;
  }
  // The sources of the newest render.
  FrameSourceIndex lastSources() {
    std::lock_guard lock(m_mutex);
    return m_lastSources;
  }
  void setFail(bool fail) {
    std::lock_guard lock(m_mutex);
    m_fail = fail;
  }
  // Called as each render begins, on its thread, before anything is drawn: a test stands in for a drawing that takes
  // long (a caption clip's every line) with it.
  void setDrawing(std::function<void(const FrameRenderWork&)> drawing) {
    std::lock_guard lock(m_mutex);
    m_drawing = std::move(drawing);
  }

 private:
  ImageContext m_context{1};
  std::mutex m_mutex;
  std::condition_variable m_rasterized;
  int m_rasterizations = 0;
  int m_renders = 0;
  int m_cancelledRenders = 0;
  int m_nearbyRenders = 0;
  QList<std::int64_t> m_renderedFrames;
  FrameSourceIndex m_lastSources;
  std::function<void(const FrameRenderWork&)> m_drawing;
  bool m_fail = false;
};

class FakeMemoryCache : public FrameServerMemoryCache {
 public:
  std::optional<Image> image(const RenderFrameKey& key) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(m_mutex);
      // Taken out before it runs, so a lookup made by the hook itself does not start it again.
      hook = std::exchange(onLookup, nullptr);
    }
    // Runs without the lock, so the hook may change this cache, for instance clear it in the
    // middle of a lookup. The search below then sees the result.
    if (hook) hook();
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd()) return std::nullopt;
    return *found;
  }
  bool contains(const RenderFrameKey& key) override {
    std::lock_guard lock(m_mutex);
    return m_entries.contains(key);
  }
  void insert(const RenderFrameKey& key, const Image& image, std::uint64_t generation) override {
    std::lock_guard lock(m_mutex);
    // Pictures from an older generation are dropped. After a first removeAll() the generation is
    // 1, so a render begun under 0 cannot bring its picture back.
    if (generation == m_generation) m_entries.insert(key, image);
  }
  // Size and playhead have no effect here: entries stay until removeAll(), so a test never loses
  // one to eviction.
  void setBaseRenderSize(const QSizeF&) override {}
  void setPlayheadFrame(std::int64_t) override {}
  std::uint64_t removeAll() override {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    return ++m_generation;
  }
  std::int64_t count() override {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
  }
  // Raises the generation too, so inserts that arrive late with the old one are ignored.
  void tearDown() override { removeAll(); }

  // Runs once, inside the next lookup.
  std::function<void()> onLookup;

 private:
  std::mutex m_mutex;
  QHash<RenderFrameKey, Image> m_entries;
  std::uint64_t m_generation = 0;
};

class FakeDiskCache : public FrameServerDiskCache {
 public:
  std::optional<QImage> image(const PersistableRenderFrameKey& key) override {
    std::lock_guard lock(m_mutex);
    // Entries go by the key's file stem, so two keys with the same stem share one entry.
    const auto found = m_entries.constFind(key.fileStem());
    if (found == m_entries.constEnd()) return std::nullopt;
    return *found;
  }
  std::optional<std::int64_t> store(const QImage& bitmap, const PersistableRenderFrameKey& key) override {
    std::lock_guard lock(m_mutex);
    // Counts each call, also one that replaces an entry. The picture can be looked up as soon as
    // store() returns.
    ++m_stores;
    m_entries.insert(key.fileStem(), bitmap);
    return bitmap.sizeInBytes();
  }
  bool contains(const PersistableRenderFrameKey& key) override {
    std::lock_guard lock(m_mutex);
    return m_entries.contains(key.fileStem());
  }
  Budget budget() override {
    std::lock_guard lock(m_mutex);
    return m_budget;
  }
  int stores() {
    std::lock_guard lock(m_mutex);
    return m_stores;
  }
  // Fills the cache without raising stores(), so a test can prepare a hit and still count only the
  // server's own writes.
  void put(const PersistableRenderFrameKey& key, const QImage& image) {
    std::lock_guard lock(m_mutex);
    m_entries.insert(key.fileStem(), image);
  }
  void setBudget(Budget budget) {
    std::lock_guard lock(m_mutex);
    m_budget = budget;
  }

 private:
  std::mutex m_mutex;
  QHash<QString, QImage> m_entries;
  int m_stores = 0;
  Budget m_budget{1'000'000'000, 0, true};
};

// Every segment persistable; the digest names the segment's frame range.
inline PersistableFrameKeysMaker testPersistableKeys() {
  return [](const RenderPlan& plan, const FrameSourceIndex&, const QString& token) -> PersistableFrameKeys {
    // Plan and token are captured by value, so the returned function stays usable after the
    // arguments are gone.
    return [plan, token](qsizetype segment, std::int64_t frameIndex, PreviewQuality quality) {
      const RenderSegment::FrameRange range = plan.segments.at(segment).frameRange;
      PersistableRenderFrameKey key;
      // The second segment of a 30-frame plan gives "10-20-30". With the frame count in it, the
      // same range in a plan of another length gets a different key.
      key.segmentDigest = QStringLiteral("%1-%2-%3").arg(range.lowerBound).arg(range.upperBound).arg(plan.frameCount);
      key.frameIndex = frameIndex;
      key.fps = plan.fps;
      key.quality = quality;
      key.colorSpaceToken = token;
      return std::optional<PersistableRenderFrameKey>(key);
    };
  };
}

// The fixture keeps its own hold on the fakes, so a test can prepare and inspect them while a
// server uses them. Two servers made from one fixture share the same caches, as after a restart.
struct FrameServerFixture {
  std::shared_ptr<FakeFrameRenderer> renderer = std::make_shared<FakeFrameRenderer>();
  std::shared_ptr<FakeMemoryCache> memory = std::make_shared<FakeMemoryCache>();
  std::shared_ptr<FakeDiskCache> disk = std::make_shared<FakeDiskCache>();

  std::shared_ptr<FrameServer> makeServer(bool withDisk = true, bool persistable = true) {
    // Leaving out the disk passes a null pointer, and leaving out persistence passes an empty
    // function, so each can be tested without the other.
    return FrameServer::create(FrameServer::Parts{renderer, memory, withDisk ? disk : nullptr,
                                                  persistable ? testPersistableKeys() : PersistableFrameKeysMaker{},
                                                  nullptr});
  }
};

}  // namespace vorn::test
