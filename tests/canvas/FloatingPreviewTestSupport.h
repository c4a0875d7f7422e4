#pragma once

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "platform/audio/NullAudioOutput.h"
#include "timeline/monitor/PlayerItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace vorn {

// Players of the floating preview's tests: a clock the test moves, items of a set length whose stills
// can be held, and a session whose files are such items ("10.mov" lasts 10 s).

class SessionClock : public PlayerClock {
 public:
  double now() const override { return m_now.load(); }
  void advance(double seconds) { m_now = m_now.load() + seconds; }

 private:
  std::atomic<double> m_now{50.0};
};

// Records the stills the player renders and can hold them, to keep a seek in flight.
struct StillGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  std::vector<double> stills;

  void pass(double seconds) {
    std::unique_lock lock(mutex);
    stills.push_back(seconds);
    changed.wait(lock, [this] { return !closed; });
  }
  void setClosed(bool value) {
    {
      std::lock_guard lock(mutex);
      closed = value;
    }
    changed.notify_all();
  }
  std::vector<double> recorded() {
    std::lock_guard lock(mutex);
    return stills;
  }
};

class GatedFrameSource : public PlayerFrameSource {
 public:
  explicit GatedFrameSource(std::shared_ptr<StillGate> gate) : m_gate(std::move(gate)) {}
  std::optional<QImage> frame(double seconds) override {
    m_gate->pass(seconds);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    return image;
  }

 private:
  std::shared_ptr<StillGate> m_gate;
};

class FixedItem : public PlayerItem {
 public:
  FixedItem(double duration, std::shared_ptr<StillGate> gate) : m_duration(duration), m_gate(std::move(gate)) {}
  double duration() const override { return m_duration; }
  double frameRate() const override { return 30; }
  std::unique_ptr<PlayerFrameSource> makeFrameSource() const override {
    return std::make_unique<GatedFrameSource>(m_gate);
  }

 private:
  double m_duration;
  std::shared_ptr<StillGate> m_gate;
};

template <typename Predicate>
inline bool waitFor(Predicate predicate, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Options of a session playing FixedItems on `clock` through the null output.
inline FloatingPreviewCardSession::Options fixedItemSessionOptions(std::shared_ptr<SessionClock> clock,
                                                                   std::shared_ptr<StillGate> gate) {
  FloatingPreviewCardSession::Options options;
  options.player.clock = clock;
  options.player.audioOutput = [clock](const std::optional<QString>&) {
    return std::make_unique<NullAudioOutput>(clock);
  };
  options.itemLoader = [gate](const QString& path, const CanvasCard&) -> FloatingPreviewCardSession::ItemResult {
    return std::shared_ptr<const PlayerItem>(
        std::make_shared<FixedItem>(QFileInfo(path).completeBaseName().toDouble(), gate));
  };
  return options;
}

}  // namespace vorn
