/*
 * Measures canvas performance from display ticks. Each tick enters `recordFrame`, which stores the
 * interval since the previous one and, when a flush is due, calls `flushStatistics` and through it
 * `flushRates`. Published values live in `m_stats`: every writer copies it, changes its own fields
 * and passes the copy to `publish`, which signals only a real difference.
 */
#include "media/CanvasPerfMonitor.h"

#include "platform/DisplayLink.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorn {

namespace {

// The sample at `fraction` of the sorted samples, the index truncated and kept inside the list.
double perfPercentile(const std::vector<double>& sorted, double fraction) {
  // Needs at least one sample, as an empty list would give index -1. With 480 samples a fraction
  // of 0.99 gives 475.2, so index 475.
  const auto count = static_cast<std::ptrdiff_t>(sorted.size());
  const auto index = std::min<std::ptrdiff_t>(count - 1, static_cast<std::ptrdiff_t>(std::trunc(count * fraction)));
  return sorted[static_cast<std::size_t>(index)];
}

// Zero or negative elapsed time gives 0 instead of a division by zero; 30 counts in 0.5 s give 60
// per second.
double perfRate(int count, double elapsed) { return elapsed > 0 ? count / elapsed : 0; }

}  // namespace

CanvasPerfMonitor::LinkFactory CanvasPerfMonitor::standardLinkFactory() {
  return [](std::function<void(double)> tick) -> std::unique_ptr<DisplayLink> {
    // Looked up each time the factory runs, so a changed primary screen is taken up when the
    // monitor is next switched on.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
      return nullptr;
    }
    return std::make_unique<DisplayLink>(
        DisplayLink::Delivery::mainThread,
        [tick = std::move(tick)](double, double targetPresentTime) { tick(targetPresentTime); }, screen);
  };
}

CanvasPerfMonitor::CanvasPerfMonitor(LinkFactory linkFactory, QObject* parent)
    : QObject(parent), m_linkFactory(std::move(linkFactory)) {
  // One more than the window, because `recordFrame` appends before it trims.
  m_frameIntervals.reserve(kFrameWindow + 1);
}

CanvasPerfMonitor::~CanvasPerfMonitor() {
  // Calling `stop()` here would also publish, emitting signals from an object being destroyed.
  if (m_displayLink) {
    m_displayLink->stop();
  }
}

void CanvasPerfMonitor::setEnabled(bool enabled) {
  if (enabled == m_isEnabled) {
    return;
  }
  // Set before `start` or `stop`, because both can emit `changed` and its handlers should read the
  // new state.
  m_isEnabled = enabled;
  if (enabled) {
    start();
  } else {
    stop();
  }
  Q_EMIT isEnabledChanged(enabled);
  Q_EMIT changed();
}

void CanvasPerfMonitor::setLastInteraction(const QString& interaction) {
  Statistics next = m_stats;
  next.lastInteraction = interaction;
  publish(next);
}

void CanvasPerfMonitor::setCardCounts(int visible, int total) {
  Statistics next = m_stats;
  next.visibleCardCount = visible;
  next.totalCardCount = total;
  publish(next);
}

// `start` runs `stop`, which zeroes both counts, so values set while disabled are lost on
// switching on.
void CanvasPerfMonitor::setAdmissionCounts(int admitted, int pending) {
  Statistics next = m_stats;
  next.admittedCardCount = admitted;
  next.pendingAdmissionCount = pending;
  publish(next);
}

void CanvasPerfMonitor::recordCullQuery(double milliseconds) {
  m_cullQueryIntervals.push_back(milliseconds);
  Statistics next = m_stats;
  next.cullQueryMsLast = milliseconds;
  publish(next);
}

void CanvasPerfMonitor::start() {
  stop();
  if (!m_linkFactory) {
    return;
  }
  // The link may outlive a tick already on its way; a tick for a monitor that is gone does nothing.
  QPointer<CanvasPerfMonitor> self(this);
  m_displayLink = m_linkFactory([self](double timestamp) {
    // `recordFrame` changes state without a lock, so a tick arriving on another thread is dropped.
    if (self && QThread::currentThread() == self->thread()) {
      self->recordFrame(timestamp);
    }
  });
}

void CanvasPerfMonitor::stop() {
  if (m_displayLink) {
    m_displayLink->stop();
    m_displayLink.reset();
  }
  m_frameIntervals.clear();
  m_cullQueryIntervals.clear();
  // Zero stands for "no frame yet": the first tick of a run only sets the time from which the next
  // interval is measured.
  m_lastFrameTimestamp = 0;
  m_lastStatFlush = 0;
  m_counters = {};

  // Fields not zeroed below survive switching off, so a new measured statistic needs its own line
  // here.
  Statistics next = m_stats;
  next.fps = 0;
  next.frameTimeMsP50 = 0;
  next.frameTimeMsP95 = 0;
  next.frameTimeMsP99 = 0;
  next.cullQueryMsLast = 0;
  next.cullQueryMsP95 = 0;
  next.cardBodiesPerSecond = 0;
  next.hostBodiesPerSecond = 0;
  next.layerBodiesPerSecond = 0;
  next.boardBodiesPerSecond = 0;
  next.backdropBodiesPerSecond = 0;
  next.doodleBodiesPerSecond = 0;
  next.displayListBuildsPerSecond = 0;
  next.cullCacheHitRate = 0;
  next.admittedCardCount = 0;
  next.pendingAdmissionCount = 0;
  publish(next);
}

void CanvasPerfMonitor::recordFrame(double timestamp) {
  if (m_lastFrameTimestamp > 0) {
    const double interval = timestamp - m_lastFrameTimestamp;
    // A stall of a second or more, or a clock that went back, says nothing about pacing.
    if (interval > 0 && interval < 1) {
      m_frameIntervals.push_back(interval);
      if (m_frameIntervals.size() > static_cast<std::size_t>(kFrameWindow)) {
        m_frameIntervals.erase(m_frameIntervals.begin(),
                               m_frameIntervals.end() - static_cast<std::ptrdiff_t>(kFrameWindow));
      }
    }
  }
  // Updated even when the interval was rejected, so after a stall the next interval counts from
  // the stall's end.
  m_lastFrameTimestamp = timestamp;
  if (timestamp - m_lastStatFlush >= kFlushInterval) {
    // The flush comes on the first tick at or past the limit, so the true span is passed on to
    // keep the rates right.
    flushStatistics(timestamp - m_lastStatFlush);
    m_lastStatFlush = timestamp;
  }
}

void CanvasPerfMonitor::flushStatistics(double elapsed) {
  Statistics next = m_stats;
  if (!m_frameIntervals.empty()) {
    std::vector<double> sorted = m_frameIntervals;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    // The rate is the inverse of the mean interval, not a mean of rates: 10 ms and 30 ms average
    // 20 ms, which is 50 fps. For an even count the median below is the upper middle sample, here
    // 30 ms.
    next.fps = mean > 0 ? 1.0 / mean : 0;
    next.frameTimeMsP50 = sorted[sorted.size() / 2] * 1000;
    next.frameTimeMsP95 = perfPercentile(sorted, 0.95) * 1000;
    next.frameTimeMsP99 = perfPercentile(sorted, 0.99) * 1000;
    if (!m_cullQueryIntervals.empty()) {
      std::vector<double> cull = m_cullQueryIntervals;
      std::sort(cull.begin(), cull.end());
      next.cullQueryMsP95 = perfPercentile(cull, 0.95);
    } else {
      next.cullQueryMsP95 = 0;
    }
    m_cullQueryIntervals.clear();
  } else {
    next.fps = 0;
    next.frameTimeMsP50 = 0;
    next.frameTimeMsP95 = 0;
    next.frameTimeMsP99 = 0;
  }
  publish(next);
  // Must follow `publish`: it takes a fresh copy of `m_stats`, and run any earlier its rates would
  // be overwritten by the older copy in `next`.
  flushRates(elapsed);
}

void CanvasPerfMonitor::flushRates(double elapsed) {
  Statistics next = m_stats;
  next.cardBodiesPerSecond = perfRate(m_counters.cardBodies, elapsed);
  next.hostBodiesPerSecond = perfRate(m_counters.hostBodies, elapsed);
  next.layerBodiesPerSecond = perfRate(m_counters.layerBodies, elapsed);
  next.boardBodiesPerSecond = perfRate(m_counters.boardBodies, elapsed);
  next.backdropBodiesPerSecond = perfRate(m_counters.backdropBodies, elapsed);
  next.doodleBodiesPerSecond = perfRate(m_counters.doodleBodies, elapsed);
  next.displayListBuildsPerSecond = perfRate(m_counters.displayListBuilds, elapsed);
  const int lookups = m_counters.cullCacheHits + m_counters.cullCacheMisses;
  // A fraction from 0 to 1 over the lookups since the last flush: 3 hits and 1 miss give 0.75.
  next.cullCacheHitRate = lookups >= 1 ? static_cast<double>(m_counters.cullCacheHits) / lookups : 0;
  // Cleared before publishing, so counts bumped by a `changed` handler fall into the next period.
  m_counters = {};
  publish(next);
}

void CanvasPerfMonitor::publish(const Statistics& next) {
  if (next == m_stats) {
    return;
  }
  // Stored before the signal, so handlers that call `statistics()` see the new values.
  m_stats = next;
  Q_EMIT changed();
}

}  // namespace vorn
