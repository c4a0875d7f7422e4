#pragma once

#include "app/AppNotification.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QSettings;

namespace vorn {

class ProjectSyncEngineRegistry;

// Changes of cloud projects that quitting could not push (the back end did not answer within the closing push's
// bound): the quit leaves their bundles in the settings, and the next launch, once signed in, says that changes are
// waiting and pushes each, with the project's edit lease, on top of the cloud head it was made on. A head that moved
// meanwhile is not forked into a copy here: the push stops, and the editor settles it when the project opens, as it
// settles any bundle that holds work the cloud lacks. A bundle an editor has open is the editor's to push. The
// application makes one; main thread.
class WaitingCloudChanges : public QObject {
  Q_OBJECT
 public:
  static constexpr char kSettingsKey[] = "cloudChangesWaitingSinceQuit";
  static constexpr char kNoticeID[] = "cloud.changesWaiting";

  struct Exchanges {
    // A sync engine for the bundle of the cloud project.
    std::function<std::unique_ptr<ProjectSyncEngine>(QUuid projectID, QString bundlePath)> makeEngine;
    // The project's lease client, registered where sign-out and quit find it.
    std::function<std::unique_ptr<ProjectLeaseClient>(QUuid projectID)> makeLeaseClient;
  };
  using Post = std::function<void(const AppNotification& notice)>;

  WaitingCloudChanges(QSettings& settings, ProjectSyncEngineRegistry* registry, Exchanges exchanges, Post post,
                      QObject* parent = nullptr);
  ~WaitingCloudChanges() override;

  // The bundles left waiting, as the settings hold them.
  QStringList waitingBundles() const;
  // The quit: these bundles hold changes their cloud projects lack (added to those still waiting).
  void recordLeftUnpushed(const QStringList& bundlePaths);
  // Once per launch, once signed in: tells the person and pushes what waits. Never throws.
  QCoro::Task<void> pushWaiting();
  bool hasStarted() const { return m_hasStarted; }

  // What the notices say.
  static QString waitingText(const QStringList& names);
  static QString pushedText(const QStringList& names);
  static QString stillWaitingText(const QStringList& names);

 private:
  enum class Result { pushed, nothingWaiting, notNow };
  QCoro::Task<Result> pushOne(QString bundlePath);
  void setWaitingBundles(const QStringList& bundlePaths);

  QSettings& m_settings;
  ProjectSyncEngineRegistry* m_registry;
  Exchanges m_exchanges;
  Post m_post;
  bool m_hasStarted = false;
};

}  // namespace vorn
