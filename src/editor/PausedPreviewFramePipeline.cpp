/*
 * Renders paused stills one at a time. request() stores the newest request and starts drive() if
 * idle; drive() takes it, calls the producer, and on completion offers the image and drives again
 * until nothing is pending.
 */
#include "editor/PausedPreviewFramePipeline.h"

#include "platform/MainThread.h"

namespace vorn {

PausedPreviewFramePipeline::PausedPreviewFramePipeline(Produce produce, Present present, Hurry hurry)
    : m_produce(std::move(produce)), m_present(std::move(present)), m_hurry(std::move(hurry)) {}

PausedPreviewFramePipeline::~PausedPreviewFramePipeline() { *m_alive = false; }

void PausedPreviewFramePipeline::request(double seconds, int tierReduction, bool nearby) {
  assertMainThread();
  // Read before `pending` is overwritten. With A rendering, B hurries A; C then replaces B without
  // hurrying again.
  const bool replaces = pending.has_value();
  pending = Request{seconds, tierReduction, nearby};
  if (m_driving) {
    // The render under way was hurried when the request it now waits behind first came.
    if (!replaces && m_hurry) m_hurry();
    return;
  }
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
    // Only a shown image raises this mark: once 5 is shown, a late 4 is dropped, but a miss at 5
    // still lets 4 through.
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
  // Emptied before producing, so a request made during the render is kept for the next drive().
  pending.reset();
  const std::uint64_t sequence = drawSequence();
  std::weak_ptr<bool> alive = m_alive;
  m_produce(next.seconds, next.tierReduction, next.nearby, [this, alive, sequence](std::optional<QImage> image) {
    const auto stillAlive = alive.lock();
    // Tested before any member is touched, because `this` may already be destroyed.
    if (!stillAlive || !*stillAlive) return;
    offer(sequence, image);
    drive();
  });
}

}  // namespace vorn
