#include "editor/PausedPreviewFramePipeline.h"

#include "platform/MainThread.h"

namespace vorn {

PausedPreviewFramePipeline::PausedPreviewFramePipeline(Produce produce, Present present)
    : m_produce(std::move(produce)), m_present(std::move(present)) {}

PausedPreviewFramePipeline::~PausedPreviewFramePipeline() { *m_alive = false; }

void PausedPreviewFramePipeline::request(double seconds, int tierReduction) {
  assertMainThread();
  pending = Request{seconds, tierReduction};
  if (m_driving) return;
  ++driversStarted;
  m_driving = true;
  drive();
}

void PausedPreviewFramePipeline::offer(std::uint64_t sequence, const std::optional<QImage>& image) {
  if (isSuspended) {
    ++suspendedDropCount;
  } else if (lastDisplayedSequence >= sequence) {
    ++outOfOrderDropCount;
  } else if (image && !image->isNull()) {
    lastDisplayedSequence = sequence;
    ++deliveredCount;
    if (m_present) m_present(*image);
  } else {
    ++missCount;
  }
}

void PausedPreviewFramePipeline::drive() {
  if (!pending) {
    m_driving = false;
    return;
  }
  const Request next = *pending;
  pending.reset();
  const std::uint64_t sequence = drawSequence();
  std::weak_ptr<bool> alive = m_alive;
  m_produce(next.seconds, next.tierReduction, [this, alive, sequence](std::optional<QImage> image) {
    const auto stillAlive = alive.lock();
    if (!stillAlive || !*stillAlive) return;
    offer(sequence, image);
    drive();
  });
}

}  // namespace vorn
