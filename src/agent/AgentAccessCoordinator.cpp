#include "agent/AgentAccessCoordinator.h"

#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/DiscoveryFile.h"
#include "platform/MainThread.h"

#include <QPointer>
#include <QSettings>

namespace vorn {

AgentAccessCoordinator::AgentAccessCoordinator(AgentHost* appState, QSettings* defaults, bool suppressedForTestHost,
                                               RegistryFactory makeRegistry, QObject* parent)
    : QObject(parent),
      m_appState(appState),
      m_defaults(defaults),
      m_suppressedForTestHost(suppressedForTestHost),
      m_makeRegistry(std::move(makeRegistry)) {
  assertMainThread();
}

// Releasing the coordinator does not stop a server by itself; shutdown() does. The members still have
// to go in order: the server first, then the registry it calls.
AgentAccessCoordinator::~AgentAccessCoordinator() {
  m_server.reset();
  m_registry.reset();
}

bool AgentAccessCoordinator::isEnabled() const {
  return m_defaults && m_defaults->value(QLatin1String(kEnabledKey), false).toBool();
}

void AgentAccessCoordinator::setEnabled(bool enabled) {
  assertMainThread();
  if (m_suppressedForTestHost) return;
  if (m_defaults) m_defaults->setValue(QLatin1String(kEnabledKey), enabled);
  if (enabled) {
    startIfNeeded();
    return;
  }
  if (m_server) {
    endServer(turnedOffReason());
    return;
  }
  if (const std::optional<QString> path = discovery::defaultDiscoveryFileURL()) {
    // A file left by an earlier run that ended without stopping; a live instance's file stays.
    discovery::removeIfStale(*path);
  }
  dropServer();
}

QString AgentAccessCoordinator::turnedOffReason() {
  return QStringLiteral("Agent Access was turned off in Vorn Studio before the call finished.");
}

void AgentAccessCoordinator::startIfNeeded() {
  assertMainThread();
  if (m_suppressedForTestHost || !isEnabled() || m_server) return;
  m_registry =
      m_makeRegistry ? m_makeRegistry() : std::make_unique<AgentToolRegistry>(QList<const AgentToolProvider*>{});
  if (m_workEndingBecause) m_registry->failAsCancelled(*m_workEndingBecause);
  m_server = std::make_unique<AgentMCPServer>(m_appState, m_registry.get());
  QPointer<AgentAccessCoordinator> self(this);
  AgentMCPServer* server = m_server.get();
  // The server reports from inside its own event; it is released from a later one.
  m_server->setOnUnexpectedFailure([self, server] {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, server] {
          if (self && self->m_server.get() == server) self->dropServer();
        },
        Qt::QueuedConnection);
  });
  m_server->start();
}

void AgentAccessCoordinator::shutdown(const QString& reason) {
  assertMainThread();
  if (!m_server) return;
  endServer(reason);
}

void AgentAccessCoordinator::workEnding(const QString& reason) {
  assertMainThread();
  m_workEndingBecause = reason;
  if (m_registry) m_registry->failAsCancelled(reason);
}

void AgentAccessCoordinator::endServer(const QString& reason) {
  // Answered before the endpoint stops, which writes the answers it was handed before it closes their connections.
  if (m_registry) m_registry->cancelAll(reason);
  m_server->stop();
  dropServer();
}

void AgentAccessCoordinator::dropServer() {
  m_server.reset();
  m_registry.reset();
}

}  // namespace vorn
