#pragma once

#include "cloud/ProjectSyncEngine.h"
#include "platform/NetworkConnectivityStatus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace vorn {

// Holds an open project's edit lease and gives it back when asked.
class EditLeaseClient : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Starts giving the lease back at once; the task ends once the back end has answered (or the release failed).
  // Never throws.
  virtual QCoro::Task<void> releaseLease() = 0;
};

// The process-wide registry of the cloud projects' sync engines and edit-lease clients. It holds
// neither strongly: an engine or client that is gone simply drops out. The quit flow asks it what is
// still uploading and has it give the leases back; connectivity changes reach the engines through it.
// Main thread only.
class ProjectSyncEngineRegistry : public QObject {
  Q_OBJECT
 public:
  struct Entry {
    QUuid id;
    QPointer<ProjectSyncEngine> engine;
    // The project's current name.
    std::function<QString()> name;
  };

  using QObject::QObject;

  // Made on first use with no entries and no leases.
  static ProjectSyncEngineRegistry& shared();

  // The object, not the id, decides duplicates: the same engine twice keeps one row, two engines of one project
  // id keep two. Each of these first drops the rows whose object has gone.
  void registerEngine(const QUuid& id, ProjectSyncEngine* engine, std::function<QString()> name);
  void unregisterEngine(ProjectSyncEngine* engine);
  void registerLeaseClient(EditLeaseClient* client, const QUuid& cloudProjectID = {});
  void unregisterLeaseClient(EditLeaseClient* client);
  qsizetype leaseClientCount() const { return m_leaseClients.size(); }
  // Rows as they stand, the dead ones included until the next pruning.
  qsizetype entryCount() const { return m_entries.size(); }

  // Drops the entries whose engine has gone, then returns those that are syncing, in registry order.
  QList<Entry> syncingEntries();
  // Sign-out: shuts every live engine down, empties the entries and gives every lease back.
  void shutDownAll();
  // Empties the lease list and starts giving every lease still held back (each request takes the account's
  // credentials before this returns); the task ends once every release has been answered or has failed, and a caller
  // that need not wait drops it.
  QCoro::Task<void> releaseAllLeases();
  // Pushes at once what each live engine has waiting (a saved change in its quiet interval, a push waiting out a
  // retry's pause, one under way) and calls `done` once every one of those pushes has ended; answers how many there
  // were (with none, `done` is not called). Left alone: engines without the lease (their pushes held), paused by the
  // person, or stopped by a failure that waits for the person (a push would only fail again, or fork).
  int pushPending(std::function<void()> done);
  // The bundles whose live engines hold changes not yet pushed (a snapshot the cloud already holds is none), in registry
  // order.
  QStringList bundlesWithUnpushedChanges();
  // Whether a live engine other than `except` pushes the cloud project `id` (an editor has it open).
  bool hasEngineFor(const QUuid& id, const ProjectSyncEngine* except = nullptr);

  NetworkConnectivityStatus connectivity() const { return m_connectivity; }
  // Stores the status only; nothing is retried.
  void setConnectivity(NetworkConnectivityStatus status);
  // A change to online, from offline or checking, makes every live engine retry a waiting push at once.
  void updateConnectivity(NetworkConnectivityStatus status);

 Q_SIGNALS:
  void entriesChanged();
  void leaseClientsChanged();
  void connectivityChanged();

 private:
  struct LeaseEntry {
    QUuid id;
    QPointer<EditLeaseClient> client;
  };
  void pruneEngines();
  void pruneLeases();

  QList<Entry> m_entries;
  QList<LeaseEntry> m_leaseClients;
  NetworkConnectivityStatus m_connectivity = NetworkConnectivityStatus::checking;
};

}  // namespace vorn
