#pragma once

#include "model/Timeline.h"
#include "platform/WorkPools.h"
#include "platform/audio/PlayerAudioRing.h"
#include "timeline/monitor/PlayerItem.h"

#include <QImage>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// The decode-ahead thread of one player item: while playing it renders the coming frames into a
// short queue and mixes the sound into the audio ring; paused, it renders the stills that seeks ask
// for. Stills come back by a queued signal; played frames are taken from the queue by the player's
// clock. Controlled from the main thread.
class PlayerDecodeThread : public QThread {
  Q_OBJECT

 public:
  struct Frame {
    std::int64_t index = 0;
    double seconds = 0;
    QImage image;
  };

  static constexpr int kQueuedFrames = 8;
  static constexpr int kAudioBlockFrames = 1024;
  // How far playback may fall behind the clock before it skips ahead.
  static constexpr int kCatchUpFrames = 3;

  PlayerDecodeThread(std::shared_ptr<const PlayerItem> item, std::shared_ptr<PlayerAudioRing> ring,
                     QObject* parent = nullptr);
  ~PlayerDecodeThread() override;

  // Renders and mixes ahead from `seconds`, dropping what was queued before.
  void startPlayback(double seconds);
  void stopPlayback();
  // Renders the frame that shows at `seconds`; answered by stillReady with the same ticket.
  void requestStill(std::uint64_t ticket, double seconds);
  void setLiveTimeline(std::shared_ptr<const Timeline> timeline);
  // The newest queued frame due by `seconds`, dropping older ones; none when no frame is due yet.
  std::optional<Frame> takeFrameDue(double seconds);
  // Frames of the played stretch that were never shown: rendered too late, or skipped to catch up.
  std::int64_t droppedFrames() const;
  // Whether playback has `frames` pictures queued (or all there are, or the item has none to render).
  bool isPrerolled(int frames) const;
  std::int64_t frameIndexAt(double seconds) const;
  double frameSeconds(std::int64_t index) const;
  // Stops the thread and waits for it.
  void shutDown();

 Q_SIGNALS:
  // `image` is null when nothing rendered at that time.
  void stillReady(quint64 ticket, double seconds, const QImage& image);

 protected:
  void run() override;

 private:
  struct StillRequest {
    std::uint64_t ticket = 0;
    double seconds = 0;
  };

  bool hasWorkLocked() const;

  const std::shared_ptr<const PlayerItem> m_item;
  const std::shared_ptr<PlayerAudioRing> m_ring;
  const double m_frameRate;
  const std::int64_t m_frameCount;

  // The thread's waits on a still's decode made elsewhere (a large picture's, of seconds) stop as it shuts down.
  workpools::OwnThreadWaits m_waits;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_quit = false;
  bool m_playing = false;
  std::uint64_t m_generation = 0;
  std::int64_t m_nextFrame = 0;
  std::optional<std::int64_t> m_audioSeekFrame;
  std::deque<Frame> m_queue;
  std::optional<StillRequest> m_still;
  std::shared_ptr<const Timeline> m_liveTimeline;
  std::uint64_t m_liveVersion = 0;
  std::int64_t m_dropped = 0;
  // The frame the clock last asked for; -1 until it asks.
  std::int64_t m_dueFrame = -1;
  bool m_hasFrameSource = true;
};

}  // namespace vorn
