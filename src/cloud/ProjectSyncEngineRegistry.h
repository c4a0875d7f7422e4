#pragma once

#include "cloud/ProjectSyncEngine.h"
#include "platform/NetworkConnectivityStatus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>

namespace vorn {

// Holds an open project's edit lease and gives it back when asked.
class EditLeaseClient : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual void releaseLease() = 0;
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

  // A second registration of the same id replaces the first.
  void registerEngine(const QUuid& id, ProjectSyncEngine* engine, std::function<QString()> name);
  void unregisterEngine(const QUuid& id);
  void registerLeaseClient(EditLeaseClient* client);
  qsizetype leaseClientCount() const { return m_leaseClients.size(); }

  // Drops the entries whose engine has gone, then returns those that are syncing, in registry order.
  QList<Entry> uploadingEntries();
  // Empties the lease list and gives every lease still held back on a later main-thread turn,
  // without waiting for the releases.
  void releaseAllLeases();

  NetworkConnectivityStatus connectivity() const { return m_connectivity; }
  // A change to online resumes the registered engines.
  void updateConnectivity(NetworkConnectivityStatus status);

 Q_SIGNALS:
  void leaseClientsChanged();
  void connectivityChanged();

 private:
  QList<Entry> m_entries;
  QList<QPointer<EditLeaseClient>> m_leaseClients;
  NetworkConnectivityStatus m_connectivity = NetworkConnectivityStatus::checking;
};

}  // namespace vorn
