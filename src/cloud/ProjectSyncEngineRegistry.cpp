/*
 * Tracks sync engines and lease clients in two lists of QPointers and fans requests out to them.
 * Destroyed objects leave null rows behind, so methods that read or change a list prune it or skip
 * its nulls. Wherever a call into an engine could lead back here and alter the list, the loop runs
 * over a copy and checks each pointer again. Signing out runs through both lists: engines are shut
 * down first, then the leases are released.
 */
#include "cloud/ProjectSyncEngineRegistry.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <vector>

namespace vorn {

ProjectSyncEngineRegistry& ProjectSyncEngineRegistry::shared() {
  static ProjectSyncEngineRegistry* registry = new ProjectSyncEngineRegistry;  // lives as long as the process
  return *registry;
}

// A QPointer turns null without telling the registry, so the signal for a vanished engine comes
// only with the next pruning, and only if a row was dropped.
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
    // A repeated registration keeps the first row, with its id and name function; the new ones are
    // discarded.
    if (entry.engine == engine) return;
  }
  m_entries.append(Entry{id, engine, std::move(name)});
  Q_EMIT entriesChanged();
}

void ProjectSyncEngineRegistry::unregisterEngine(ProjectSyncEngine* engine) {
  assertMainThread();
  // Dead rows go in the same pass, so one signal covers both kinds of removal.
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
    // The pointer is used unchecked because the pruning above has just removed the null rows.
    if (entry.engine->state() == SyncState::syncing) result.append(entry);
  }
  return result;
}

void ProjectSyncEngineRegistry::shutDownAll() {
  assertMainThread();
  pruneEngines();
  // Shutting an engine down may unregister it or destroy another one; the copy keeps the iteration
  // valid and the null check skips the destroyed.
  const QList<Entry> entries = m_entries;
  for (const Entry& entry : entries) {
    if (entry.engine) entry.engine->shutDown();
  }
  m_entries.clear();
  Q_EMIT entriesChanged();
  // The task is dropped on purpose: a QCoro task runs at once up to its first suspension, so the
  // releases have begun by the time this returns.
  releaseAllLeases();
}

QCoro::Task<void> ProjectSyncEngineRegistry::releaseAllLeases() {
  assertMainThread();
  QList<QPointer<EditLeaseClient>> clients;
  for (const auto& entry : std::as_const(m_leaseClients)) {
    if (entry.client) clients.append(entry.client);
  }
  // Emptied before any release starts, so a second call finds nothing and no lease is released
  // twice.
  m_leaseClients.clear();
  Q_EMIT leaseClientsChanged();
  // Each release starts here, before the caller goes on: signing out clears the account's tokens right after,
  // and a release that started later would go out without them and leave the lease to run out on the server.
  std::vector<QCoro::Task<void>> releases;
  for (const auto& client : std::as_const(clients)) {
    // Checked again because a slot on the signal above may have deleted a client.
    if (client) releases.push_back(client->releaseLease());
  }
  // All are under way; waiting for them in turn waits for the slowest.
  for (QCoro::Task<void>& release : releases) co_await release;
}

int ProjectSyncEngineRegistry::pushPending(std::function<void()> done) {
  assertMainThread();
  pruneEngines();
  QList<QPointer<ProjectSyncEngine>> engines;
  for (const Entry& entry : std::as_const(m_entries)) {
    ProjectSyncEngine* engine = entry.engine.data();
    // A clean engine still counts while it is running, since its push under way has to be waited
    // for.
    if (!engine || engine->isShutDown() || engine->arePushesHeld() || (!engine->isDirty() && !engine->isRunning()))
      continue;
    const SyncState::Kind kind = engine->state().kind();
    if (kind == SyncState::Kind::pausedByUser || kind == SyncState::Kind::failed ||
        kind == SyncState::Kind::overQuota || kind == SyncState::Kind::signedOut)
      continue;
    engines.append(engine);
  }
  if (engines.isEmpty()) return 0;
  // The count is complete before the first flush. With three engines, a flush that ends at once
  // takes it from 3 to 2, so `done` cannot run until the last engine has had its turn.
  auto remaining = std::make_shared<qsizetype>(engines.size());
  auto whenAllEnded = std::make_shared<std::function<void()>>(std::move(done));
  for (const QPointer<ProjectSyncEngine>& engine : std::as_const(engines)) {
    const auto ended = [remaining, whenAllEnded] {
      if (--*remaining == 0 && *whenAllEnded) (*whenAllEnded)();
    };
    // An engine one of the flushes above took down ends its part here.
    if (!engine) {
      ended();
      continue;
    }
    engine->flush(ended);
  }
  return int(engines.size());
}

// Two engines on one bundle yield its path once, and an engine without a bundle path is left out.
QStringList ProjectSyncEngineRegistry::bundlesWithUnpushedChanges() {
  assertMainThread();
  pruneEngines();
  QStringList bundles;
  for (const Entry& entry : std::as_const(m_entries)) {
    const ProjectSyncEngine* engine = entry.engine.data();
    if (engine && engine->holdsUnpushedChanges() && !engine->bundlePath().isEmpty() &&
        !bundles.contains(engine->bundlePath()))
      bundles.append(engine->bundlePath());
  }
  return bundles;
}

bool ProjectSyncEngineRegistry::hasEngineFor(const QUuid& id, const ProjectSyncEngine* except) {
  assertMainThread();
  pruneEngines();
  for (const Entry& entry : std::as_const(m_entries)) {
    // Compares the engine's own project id, not the id its row was registered under.
    if (entry.engine && entry.engine.data() != except && !entry.engine->isShutDown() && entry.engine->projectID() == id)
      return true;
  }
  return false;
}

void ProjectSyncEngineRegistry::setConnectivity(NetworkConnectivityStatus status) {
  assertMainThread();
  if (m_connectivity == status) return;
  m_connectivity = status;
  Q_EMIT connectivityChanged();
}

void ProjectSyncEngineRegistry::updateConnectivity(NetworkConnectivityStatus status) {
  assertMainThread();
  // Worked out before the new status is stored, as the comparison needs the old one: checking to
  // online counts, online to online does not.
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
