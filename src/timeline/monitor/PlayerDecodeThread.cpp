/*
 * Renders pictures and mixes sound ahead of the clock on one worker thread, and draws single
 * stills in between. The controlling calls only change state under m_mutex; run() picks it up and
 * gives up the lock for the slow rendering and mixing. Each start or stop raises m_generation, so
 * work begun before it is recognised afterwards and thrown away. Pictures wait in m_queue for
 * takeFrameDue, sound goes to the ring, and stills leave by signal.
 */
#include "timeline/monitor/PlayerDecodeThread.h"

#include "platform/FrameTime.h"
#include "platform/audio/PlayerAudioOutput.h"
#include "render/preview/AudioMixReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace vorn {

// The initialisers read m_item because the parameter has been moved from by then, and they rely on
// the members' declaration order. At least one frame is counted, so the clamp in frameIndexAt
// keeps a valid range even for an empty item.
PlayerDecodeThread::PlayerDecodeThread(std::shared_ptr<const PlayerItem> item, std::shared_ptr<PlayerAudioRing> ring,
                                       QObject* parent)
    : QThread(parent),
      m_item(std::move(item)),
      m_ring(std::move(ring)),
      m_frameRate(m_item->frameRate() > 0 ? m_item->frameRate() : 30.0),
      m_frameCount(std::max<std::int64_t>(1, frameIndexAtOrAfter(m_item->duration(), m_frameRate))) {
  setObjectName(QStringLiteral("vorn.player.decode"));
}

// run() uses this object's members, so the thread must have ended before they are destroyed.
PlayerDecodeThread::~PlayerDecodeThread() { shutDown(); }

// Reads only const members, so it needs no lock and may be called with the mutex held.
std::int64_t PlayerDecodeThread::frameIndexAt(double seconds) const {
  const std::int64_t index = vorn::frameIndexAt(seconds, m_frameRate);
  return std::clamp<std::int64_t>(index, 0, m_frameCount - 1);
}

double PlayerDecodeThread::frameSeconds(std::int64_t index) const { return frameStartTime(index, m_frameRate); }

void PlayerDecodeThread::startPlayback(double seconds) {
  {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_queue.clear();
    m_playing = true;
    m_nextFrame = frameIndexAt(seconds);
    m_dueFrame = -1;
    m_audioSeekFrame = static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * PlayerAudioOutput::kSampleRate));
    // Cleared under the mutex, which run() also holds when it writes, so no block from the earlier
    // start can land after this.
    m_ring->clear();
  }
  m_wake.notify_all();
}

void PlayerDecodeThread::stopPlayback() {
  std::lock_guard lock(m_mutex);
  ++m_generation;
  m_playing = false;
  m_queue.clear();
  m_ring->clear();
}

// Only one request is kept: a newer one replaces one not yet begun, whose ticket then gets no
// stillReady.
void PlayerDecodeThread::requestStill(std::uint64_t ticket, double seconds) {
  {
    std::lock_guard lock(m_mutex);
    m_still = StillRequest{ticket, seconds};
  }
  m_wake.notify_all();
}

// Wakes nobody: run() compares versions on its next turn, at most a few milliseconds away when
// idle.
void PlayerDecodeThread::setLiveTimeline(std::shared_ptr<const Timeline> timeline) {
  std::lock_guard lock(m_mutex);
  m_liveTimeline = std::move(timeline);
  ++m_liveVersion;
}

std::optional<PlayerDecodeThread::Frame> PlayerDecodeThread::takeFrameDue(double seconds) {
  std::optional<Frame> due;
  {
    std::lock_guard lock(m_mutex);
    const std::int64_t dueIndex = frameIndexAt(seconds);
    m_dueFrame = dueIndex;
    // With frames 10, 11 and 12 queued and 11 due, 10 is counted as dropped, 11 is returned and 12
    // stays.
    while (!m_queue.empty() && m_queue.front().index <= dueIndex) {
      if (due) ++m_dropped;
      due = std::move(m_queue.front());
      m_queue.pop_front();
    }
  }
  if (due) m_wake.notify_all();
  return due;
}

bool PlayerDecodeThread::isPrerolled(int frames) const {
  std::lock_guard lock(m_mutex);
  return !m_hasFrameSource || static_cast<int>(m_queue.size()) >= frames || m_nextFrame >= m_frameCount;
}

// A total over the thread's life; startPlayback does not reset it.
std::int64_t PlayerDecodeThread::droppedFrames() const {
  std::lock_guard lock(m_mutex);
  return m_dropped;
}

void PlayerDecodeThread::shutDown() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  m_waits.stopWaiting();
  wait();
}

bool PlayerDecodeThread::hasWorkLocked() const {
  if (m_quit || m_still) return true;
  if (!m_playing) return false;
  if (m_queue.size() < kQueuedFrames && m_nextFrame < m_frameCount) return true;
  return m_ring->freeFrames() >= kAudioBlockFrames;
}

void PlayerDecodeThread::run() {
  m_waits.joinOnThisThread();
  std::unique_ptr<PlayerFrameSource> source = m_item->makeFrameSource();
  std::unique_ptr<AudioMixReader> audio = m_item->makeAudioReader(PlayerAudioOutput::kSampleRate);
  std::vector<float> block(static_cast<std::size_t>(kAudioBlockFrames) * PlayerAudioRing::kChannelCount);
  std::uint64_t appliedLiveVersion = 0;

  std::unique_lock lock(m_mutex);
  m_hasFrameSource = source != nullptr;
  while (true) {
    // The ring drains on the output's side without telling us, so look again every few milliseconds.
    m_wake.wait_for(lock, std::chrono::milliseconds(4), [this] { return hasWorkLocked(); });
    if (m_quit) break;

    // Comes before the still, so a still requested after a live edit shows that edit. Pictures
    // already queued keep their older look.
    if (source && m_liveTimeline && m_liveVersion != appliedLiveVersion) {
      auto live = m_liveTimeline;
      appliedLiveVersion = m_liveVersion;
      lock.unlock();
      source->setLiveTimeline(*live);
      lock.lock();
    }

    if (m_still) {
      const StillRequest still = *m_still;
      m_still.reset();
      const std::int64_t index = frameIndexAt(still.seconds);
      lock.unlock();
      std::optional<QImage> image = source ? source->frame(frameSeconds(index)) : std::nullopt;
      // Reports the frame's own start time, which can be earlier than the time asked for.
      Q_EMIT stillReady(still.ticket, frameSeconds(index), image.value_or(QImage()));
      lock.lock();
      continue;
    }
    if (!m_playing) continue;

    // Sound first: a late picture is dropped, a late sound is heard.
    if (m_ring->freeFrames() >= kAudioBlockFrames) {
      const std::uint64_t generation = m_generation;
      const auto seekFrame = m_audioSeekFrame;
      // Taken once, so later blocks read on from there without seeking.
      m_audioSeekFrame.reset();
      lock.unlock();
      if (audio) {
        if (seekFrame) audio->seek(*seekFrame);
        audio->read(block.data(), kAudioBlockFrames);
      } else {
        std::fill(block.begin(), block.end(), 0.0f);
      }
      lock.lock();
      // A block mixed for an older start is dropped; the new start brings its own seek.
      if (generation == m_generation) m_ring->write(block.data(), kAudioBlockFrames);
      continue;
    }

    if (m_queue.size() < kQueuedFrames && m_nextFrame < m_frameCount) {
      // With frame 17 next and 20 due, the gap of 3 makes 21 the target and counts 4 as dropped.
      // Before the clock first asks, m_dueFrame is -1 and nothing is skipped.
      if (m_dueFrame - m_nextFrame >= kCatchUpFrames) {
        // Far behind the clock: frames due long ago would only be dropped, and the picture would
        // trail the sound, so aim at the next one. A frame or two late is shown late instead: in
        // order decoding is cheapest.
        const std::int64_t target = std::min(m_dueFrame + 1, m_frameCount - 1);
        m_dropped += target - m_nextFrame;
        m_nextFrame = target;
      }
      const std::uint64_t generation = m_generation;
      const std::int64_t index = m_nextFrame++;
      lock.unlock();
      std::optional<QImage> image = source ? source->frame(frameSeconds(index)) : std::nullopt;
      lock.lock();
      // A frame that failed to render is queued with a null image, so it still counts towards the
      // preroll.
      if (generation == m_generation) m_queue.push_back(Frame{index, frameSeconds(index), image.value_or(QImage())});
    }
  }
}

}  // namespace vorn
