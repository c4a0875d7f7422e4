#include "platform/DisplayLink.h"

#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace vorn {

// The timer behind a DisplayLink, living on the thread that delivers its refreshes. Connected only
// through functors, so it needs no meta-object of its own.
class DisplayLinkPacer : public QObject {
 public:
  DisplayLinkPacer(DisplayLink* link, double interval);

  void begin();
  void halt();

 private:
  void fire();
  void arm();

  DisplayLink* m_link;
  double m_interval;
  double m_nextRefresh = 0;
  QTimer* m_timer;
};

double DisplayLink::hostClockSeconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

double DisplayLink::refreshRate(QScreen* screen) {
  // Screens belong to the GUI thread; off it the fallback rate is used.
  if (!screen && isMainThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    screen = QGuiApplication::primaryScreen();
  }
  const double rate = screen ? screen->refreshRate() : 0.0;
  return std::isfinite(rate) && rate >= 1.0 ? rate : kFallbackRefreshRate;
}

DisplayLink::DisplayLink(Delivery delivery, Callback callback, QScreen* screen)
    : m_delivery(delivery), m_callback(std::move(callback)), m_interval(1.0 / refreshRate(screen)) {
  m_pacer = std::make_unique<DisplayLinkPacer>(this, m_interval);
  if (delivery == Delivery::mainThread || delivery == Delivery::manual) {
    assertMainThread();
    if (delivery == Delivery::mainThread) m_pacer->begin();
    return;
  }
  m_thread = std::make_unique<QThread>();
  m_thread->setObjectName(QStringLiteral("display-link"));
  m_pacer->moveToThread(m_thread.get());
  DisplayLinkPacer* pacer = m_pacer.get();
  QObject::connect(m_thread.get(), &QThread::started, pacer, [pacer] { pacer->begin(); });
  // Emitted on the link's thread as it ends, so its timer is stopped by the thread that owns it.
  QObject::connect(
      m_thread.get(), &QThread::finished, pacer, [pacer] { pacer->halt(); }, Qt::DirectConnection);
  m_thread->start(QThread::TimeCriticalPriority);
}

DisplayLink::~DisplayLink() {
  stop();
  if (m_thread && m_thread.get() != QThread::currentThread()) {
    m_thread->wait();
  } else if (m_thread) {
    // Destroyed from inside its own callback: the thread cannot be joined from itself.
    m_thread.release();
    m_pacer.release();
  }
}

void DisplayLink::stop() {
  if (!m_running.exchange(false)) return;
  if (!m_thread) {
    m_pacer->halt();
    return;
  }
  m_thread->quit();
  if (m_thread.get() != QThread::currentThread()) m_thread->wait();
}

void DisplayLink::tickManually(double hostTime, double targetPresentTime) { deliver(hostTime, targetPresentTime); }

void DisplayLink::deliver(double hostTime, double targetPresentTime) {
  if (!m_running.load() || !m_callback) return;
  m_callback(hostTime, targetPresentTime);
}

DisplayLinkPacer::DisplayLinkPacer(DisplayLink* link, double interval)
    : m_link(link), m_interval(interval), m_timer(new QTimer(this)) {
  m_timer->setTimerType(Qt::PreciseTimer);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, [this] { fire(); });
}

void DisplayLinkPacer::begin() {
  m_nextRefresh = DisplayLink::hostClockSeconds() + m_interval;
  arm();
}

void DisplayLinkPacer::halt() { m_timer->stop(); }

void DisplayLinkPacer::fire() {
  const double now = DisplayLink::hostClockSeconds();
  // Refreshes missed while the thread was busy are skipped, keeping the grid of refresh times.
  if (now - m_nextRefresh >= m_interval) m_nextRefresh += std::floor((now - m_nextRefresh) / m_interval) * m_interval;
  const double refresh = m_nextRefresh;
  m_nextRefresh += m_interval;
  arm();
  m_link->deliver(refresh, refresh + m_interval);
}

void DisplayLinkPacer::arm() {
  if (!m_link->isRunning()) return;
  const double wait = m_nextRefresh - DisplayLink::hostClockSeconds();
  m_timer->start(std::max(0, static_cast<int>(std::floor(wait * 1000.0))));
}

}  // namespace vorn
