#include "app/NetworkConnectivityMonitor.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QPointer>
#include <QThread>

namespace vorn {

NetworkConnectivityMonitor::NetworkConnectivityMonitor(double offlineDebounceSeconds,
                                                       std::unique_ptr<PathSource> pathSource,
                                                       std::unique_ptr<DismissalScheduler> scheduler, QObject* parent)
    : QObject(parent),
      m_offlineDebounceSeconds(offlineDebounceSeconds),
      m_scheduler(std::move(scheduler)),
      m_pathSource(std::move(pathSource)) {
  assertMainThread();
  if (!m_pathSource) return;
  // The handler touches no monitor state: each update is applied by its own call on the main
  // thread, which finds the monitor gone if it was destroyed meanwhile.
  m_pathSource->start([self = QPointer<NetworkConnectivityMonitor>(this)](bool isSatisfied) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [self, isSatisfied] {
          if (self) self->handlePathUpdate(isSatisfied);
        },
        Qt::QueuedConnection);
  });
}

// The path source goes first, so its thread stops before the state it reports to.
NetworkConnectivityMonitor::~NetworkConnectivityMonitor() { m_pathSource.reset(); }

void NetworkConnectivityMonitor::handlePathUpdate(bool isSatisfied) {
  assertMainThread();
  if (isSatisfied) {
    m_pendingOffline.reset();
    setStatus(Status::online);
    return;
  }
  // A second loss while the first is being waited out does not restart the wait.
  if (m_status == Status::offline || m_pendingOffline) return;
  if (m_offlineDebounceSeconds <= 0) {
    setStatus(Status::offline);
    return;
  }
  m_pendingOffline = m_scheduler->schedule(m_offlineDebounceSeconds, [this] {
    // Schedulers allow a countdown to be dropped from inside its own callback.
    m_pendingOffline.reset();
    setStatus(Status::offline);
  });
}

void NetworkConnectivityMonitor::setStatus(Status status) {
  if (m_status == status) return;
  m_status = status;
  Q_EMIT statusChanged(status);
}

namespace {

class SystemNetworkPathSource : public NetworkConnectivityMonitor::PathSource {
 public:
  ~SystemNetworkPathSource() override {
    m_thread.quit();
    m_thread.wait();
  }

  void start(std::function<void(bool)> handler) override {
    m_thread.setObjectName(QStringLiteral("studio.vorn.network-connectivity"));
    m_thread.start();
    auto* receiver = new QObject;
    receiver->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, receiver, &QObject::deleteLater);
    QMetaObject::invokeMethod(receiver, [receiver, handler = std::move(handler)] {
      if (!QNetworkInformation::loadDefaultBackend()) return;
      QNetworkInformation* information = QNetworkInformation::instance();
      auto report = [handler](QNetworkInformation::Reachability reachability) {
        if (reachability == QNetworkInformation::Reachability::Unknown) return;
        handler(reachability == QNetworkInformation::Reachability::Online);
      };
      QObject::connect(information, &QNetworkInformation::reachabilityChanged, receiver, report);
      report(information->reachability());
    });
  }

 private:
  QThread m_thread;
};

}  // namespace

std::unique_ptr<NetworkConnectivityMonitor::PathSource> makeSystemNetworkPathSource() {
  return std::make_unique<SystemNetworkPathSource>();
}

}  // namespace vorn
