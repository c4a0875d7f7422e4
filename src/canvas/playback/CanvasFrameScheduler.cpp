/*
 * Funnels ticks from two display links and from manual calls through tick(), which works out the
 * time since the previous tick and calls the handler. All sources share one handler and one last
 * presentation time, guarded by a mutex because one link ticks on its own thread.
 */
#include "canvas/playback/CanvasFrameScheduler.h"

#include "platform/DisplayLink.h"
#include "platform/MainThread.h"

#include <cmath>
#include <limits>

namespace vorn {

// Minus infinity marks that no tick has happened yet, so the first one reports an interval of 0.
CanvasFrameScheduler::CanvasFrameScheduler() : m_state{nullptr, -std::numeric_limits<double>::infinity()} {}

CanvasFrameScheduler::~CanvasFrameScheduler() {
  // Unlike a system link, ours cannot outlive the scheduler it calls into: stop both.
  m_caDisplayLink.reset();
  m_cvDisplayLink.reset();
}

void CanvasFrameScheduler::setHandler(Handler handler) {
  auto replacement = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
  {
    const std::lock_guard lock(m_mutex);
    m_state.handler.swap(replacement);
  }
  // The old handler is released here, outside the lock.
}

CanvasFrameTick CanvasFrameScheduler::tick(double hostTime, double targetPresentTime) {
  std::shared_ptr<const Handler> handler;
  double previous;
  {
    const std::lock_guard lock(m_mutex);
    previous = m_state.lastTargetPresent;
    m_state.lastTargetPresent = targetPresentTime;
    handler = m_state.handler;
  }
  const CanvasFrameTick frameTick{hostTime, targetPresentTime,
                                  std::isfinite(previous) ? targetPresentTime - previous : 0.0};
  if (handler) (*handler)(frameTick);
  return frameTick;
}

void CanvasFrameScheduler::startCADisplayLink(QScreen* source) {
  assertMainThread();
  // Without this reset the new link would be created while the old one still ran, as assignment
  // destroys the old one last.
  m_caDisplayLink.reset();
  m_caDisplayLink = std::make_unique<DisplayLink>(
      DisplayLink::Delivery::mainThread,
      [this](double hostTime, double targetPresentTime) {
        assertMainThread();
        tick(hostTime, targetPresentTime);
      },
      source);
}

void CanvasFrameScheduler::startCVDisplayLink() {
  m_cvDisplayLink.reset();
  m_cvDisplayLink = std::make_unique<DisplayLink>(
      DisplayLink::Delivery::ownThread,
      [this](double hostTime, double targetPresentTime) { tick(hostTime, targetPresentTime); });
}

void CanvasFrameScheduler::stopCADisplayLink() { m_caDisplayLink.reset(); }

void CanvasFrameScheduler::stopCVDisplayLink() { m_cvDisplayLink.reset(); }

void CanvasFrameScheduler::stop() {
  stopCADisplayLink();
  stopCVDisplayLink();
}

QString toString(CanvasFrameScheduler::Backing backing) {
  switch (backing) {
    case CanvasFrameScheduler::Backing::manual:
      return QStringLiteral("manual");
    case CanvasFrameScheduler::Backing::caDisplayLink:
      return QStringLiteral("caDisplayLink");
    case CanvasFrameScheduler::Backing::cvDisplayLink:
      return QStringLiteral("cvDisplayLink");
  }
  // Reached only by a value outside the enumerators.
  return QString();
}

}  // namespace vorn
