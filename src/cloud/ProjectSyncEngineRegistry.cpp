#include "cloud/ProjectSyncEngineRegistry.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorn {

ProjectSyncEngineRegistry& ProjectSyncEngineRegistry::shared() {
  static ProjectSyncEngineRegistry* registry = new ProjectSyncEngineRegistry;  // lives as long as the process
  return *registry;
}

void ProjectSyncEngineRegistry::registerEngine(const QUuid& id, ProjectSyncEngine* engine,
                                               std::function<QString()> name) {
  assertMainThread();
  unregisterEngine(id);
  m_entries.append(Entry{id, engine, std::move(name)});
}

void ProjectSyncEngineRegistry::unregisterEngine(const QUuid& id) {
  assertMainThread();
  m_entries.removeIf([&id](const Entry& entry) { return entry.id == id; });
}

void ProjectSyncEngineRegistry::registerLeaseClient(EditLeaseClient* client) {
  assertMainThread();
  m_leaseClients.append(client);
  Q_EMIT leaseClientsChanged();
}

QList<ProjectSyncEngineRegistry::Entry> ProjectSyncEngineRegistry::uploadingEntries() {
  assertMainThread();
  m_entries.removeIf([](const Entry& entry) { return entry.engine.isNull(); });
  QList<Entry> result;
  for (const Entry& entry : m_entries) {
    if (entry.engine->state() == ProjectSyncEngine::SyncState::syncing) result.append(entry);
  }
  return result;
}

void ProjectSyncEngineRegistry::releaseAllLeases() {
  assertMainThread();
  QList<QPointer<EditLeaseClient>> clients;
  for (const auto& client : std::as_const(m_leaseClients)) {
    if (client) clients.append(client);
  }
  if (!m_leaseClients.isEmpty()) {
    m_leaseClients.clear();
    Q_EMIT leaseClientsChanged();
  }
  if (clients.isEmpty()) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [clients] {
        for (const auto& client : clients) {
          if (client) client->releaseLease();
        }
      },
      Qt::QueuedConnection);
}

void ProjectSyncEngineRegistry::updateConnectivity(NetworkConnectivityStatus status) {
  assertMainThread();
  if (m_connectivity == status) return;
  const bool cameOnline = status == NetworkConnectivityStatus::online;
  m_connectivity = status;
  Q_EMIT connectivityChanged();
  if (!cameOnline) return;
  for (const Entry& entry : std::as_const(m_entries)) {
    if (entry.engine) entry.engine->resume();
  }
}

}  // namespace vorn
