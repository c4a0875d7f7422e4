#include "cloud/ProjectSyncEngineRegistry.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorn {

ProjectSyncEngineRegistry& ProjectSyncEngineRegistry::shared() {
  static ProjectSyncEngineRegistry* registry = new ProjectSyncEngineRegistry;  // lives as long as the process
  return *registry;
}

void ProjectSyncEngineRegistry::pruneEngines() {
  if (m_entries.removeIf([](const Entry& entry) { return entry.engine.isNull(); }) > 0) Q_EMIT entriesChanged();
}

void ProjectSyncEngineRegistry::pruneLeases() {
  if (m_leaseClients.removeIf([](const LeaseEntry& entry) { return entry.client.isNull(); }) > 0)
    Q_EMIT leaseClientsChanged();
}

void ProjectSyncEngineRegistry::registerEngine(const QUuid& id, ProjectSyncEngine* engine,
                                               std::function<QString()> name) {
  assertMainThread();
  pruneEngines();
  for (const Entry& entry : std::as_const(m_entries)) {
    if (entry.engine == engine) return;
  }
  m_entries.append(Entry{id, engine, std::move(name)});
  Q_EMIT entriesChanged();
}

void ProjectSyncEngineRegistry::unregisterEngine(ProjectSyncEngine* engine) {
  assertMainThread();
  if (m_entries.removeIf([engine](const Entry& entry) { return entry.engine.isNull() || entry.engine == engine; }) > 0)
    Q_EMIT entriesChanged();
}

void ProjectSyncEngineRegistry::registerLeaseClient(EditLeaseClient* client, const QUuid& cloudProjectID) {
  assertMainThread();
  pruneLeases();
  for (const LeaseEntry& entry : std::as_const(m_leaseClients)) {
    if (entry.client == client) return;
  }
  m_leaseClients.append(LeaseEntry{cloudProjectID, client});
  Q_EMIT leaseClientsChanged();
}

void ProjectSyncEngineRegistry::unregisterLeaseClient(EditLeaseClient* client) {
  assertMainThread();
  if (m_leaseClients.removeIf([client](const LeaseEntry& entry) {
        return entry.client.isNull() || entry.client == client;
      }) > 0)
    Q_EMIT leaseClientsChanged();
}

QList<ProjectSyncEngineRegistry::Entry> ProjectSyncEngineRegistry::syncingEntries() {
  assertMainThread();
  pruneEngines();
  QList<Entry> result;
  for (const Entry& entry : std::as_const(m_entries)) {
    if (entry.engine->state() == SyncState::syncing) result.append(entry);
  }
  return result;
}

void ProjectSyncEngineRegistry::shutDownAll() {
  assertMainThread();
  pruneEngines();
  const QList<Entry> entries = m_entries;
  for (const Entry& entry : entries) {
    if (entry.engine) entry.engine->shutDown();
  }
  m_entries.clear();
  Q_EMIT entriesChanged();
  releaseAllLeases();
}

void ProjectSyncEngineRegistry::releaseAllLeases() {
  assertMainThread();
  QList<QPointer<EditLeaseClient>> clients;
  for (const auto& entry : std::as_const(m_leaseClients)) {
    if (entry.client) clients.append(entry.client);
  }
  m_leaseClients.clear();
  Q_EMIT leaseClientsChanged();
  // Each release starts here, before the caller goes on: signing out clears the account's tokens right after,
  // and a release that started later would go out without them and leave the lease to run out on the server.
  for (const auto& client : std::as_const(clients)) {
    if (client) client->releaseLease();
  }
}

void ProjectSyncEngineRegistry::setConnectivity(NetworkConnectivityStatus status) {
  assertMainThread();
  if (m_connectivity == status) return;
  m_connectivity = status;
  Q_EMIT connectivityChanged();
}

void ProjectSyncEngineRegistry::updateConnectivity(NetworkConnectivityStatus status) {
  assertMainThread();
  const bool cameOnline = status == NetworkConnectivityStatus::online && m_connectivity != status;
  setConnectivity(status);
  if (!cameOnline) return;
  pruneEngines();
  const QList<Entry> entries = m_entries;
  for (const Entry& entry : entries) {
    if (entry.engine) entry.engine->connectivityRestored();
  }
}

}  // namespace vorn
