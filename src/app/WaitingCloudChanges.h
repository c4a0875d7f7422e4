#pragma once

#include "app/AppNotification.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace vorn {

class ProjectSyncEngineRegistry;

// Changes of cloud projects that quitting or signing out could not push (the back end did not answer within the
// closing push's bound): their bundles stay in the settings with the account they belong to, and the next sign-in of
// that account (at a later launch, or in this one) says that changes are waiting and pushes each, with the project's
// edit lease, on top of the cloud head it was made on. A head that moved meanwhile is not forked into a copy here: the
// push stops, and the editor settles it when the project opens, as it settles any bundle that holds work the cloud
// lacks. A bundle an editor has open is the editor's to push. Only a push the back end accepted is told as being in
// the cloud: a bundle found holding nothing of its own says nothing, and one whose folder is gone or that was never
// linked to the cloud (a move that did not finish) is told as what it is. The application makes one; main thread.
class WaitingCloudChanges : public QObject {
  Q_OBJECT
 public:
  static constexpr char kSettingsKey[] = "cloudChangesWaitingSinceQuit";
  // The account each waiting bundle belongs to, by bundle path; a bundle without one is any account's.
  static constexpr char kAccountsKey[] = "cloudChangesWaitingAccounts";
  static constexpr char kNoticeID[] = "cloud.changesWaiting";
  // What became of waiting changes that never went up: the folder was gone, the move never finished, or a sign-out
  // left them.
  static constexpr char kNotUploadedNoticeID[] = "cloud.changesNotUploaded";

  struct Exchanges {
    // A sync engine for the bundle of the cloud project.
    std::function<std::unique_ptr<ProjectSyncEngine>(QUuid projectID, QString bundlePath)> makeEngine;
    // The project's lease client, registered where sign-out and quit find it.
    std::function<std::unique_ptr<ProjectLeaseClient>(QUuid projectID)> makeLeaseClient;
  };
  using Post = std::function<void(const AppNotification& notice)>;
  // Takes a notice of this object's down again, by id.
  using Withdraw = std::function<void(const QString& noticeID)>;

  WaitingCloudChanges(QSettings& settings, ProjectSyncEngineRegistry* registry, Exchanges exchanges, Post post,
                      QObject* parent = nullptr);
  ~WaitingCloudChanges() override;
  void setWithdraw(Withdraw withdraw) { m_withdraw = std::move(withdraw); }

  // The bundles left waiting, as the settings hold them.
  QStringList waitingBundles() const;
  // The account a waiting bundle belongs to; empty for any account.
  QString accountOf(const QString& bundlePath) const;
  // The quit: these bundles hold changes their cloud projects lack (added to those still waiting), made while
  // `accountID` was signed in (empty when nobody was).
  void recordLeftUnpushed(const QStringList& bundlePaths, const QString& accountID = {});
  // A sign-out whose closing push could not bring these bundles' changes up: they wait for the account, and the
  // person is told so, naming it by `accountLabel` (its address).
  void recordSignedOutUnpushed(const QStringList& bundlePaths, const QString& accountID, const QString& accountLabel);
  // Once per sign-in of an account: tells the person and pushes what waits for it. A call for the account already
  // handled, or while a run is under way, does nothing. Never throws.
  QCoro::Task<void> pushWaiting(QString accountID = {});
  // A sign-out: the next sign-in pushes again what waits for its account.
  void forgetAccount() {
    m_handledAccount.reset();
    m_signedIn.reset();
  }
  bool hasStarted() const { return m_handledAccount.has_value(); }

  // What the notices say.
  static QString waitingText(const QStringList& names);
  static QString pushedText(const QStringList& names);
  static QString stillWaitingText(const QStringList& names);
  static QString signedOutText(const QStringList& names, const QString& accountLabel);
  static QString folderGoneText(const QString& name, const QString& bundlePath);
  static QString moveUnfinishedText(const QStringList& names);

 private:
  enum class Result { pushed, nothingWaiting, notNow };
  // What a waiting bundle holds, as read from its folder.
  enum class Holding { changes, nothing, folderGone, notLinked };
  struct Examined;
  QCoro::Task<Result> pushOne(QString bundlePath);
  void setWaitingBundles(const QStringList& bundlePaths);
  void record(const QStringList& bundlePaths, const QString& accountID);
  // Shows what is told to `account` (empty: to whoever is signed in), unless another account is signed in by now.
  void post(AppNotification notice, const QString& account);
  // What was told to another account than the one signed in now goes: it named that account's projects and
  // address. Its next sign-in says again what is still true (pushWaiting).
  void withdrawOtherAccountsNotices();
  // The sign-out's warning goes once none of the bundles it names waits any more.
  void withdrawSettledSignOutNotice();

  QSettings& m_settings;
  ProjectSyncEngineRegistry* m_registry;
  Exchanges m_exchanges;
  Post m_post;
  Withdraw m_withdraw;
  // The bundles the warning of a sign-out names while it is the one shown under its id.
  QStringList m_signedOutNoticeBundles;
  // The account whose waiting changes this run has handled since its sign-in.
  std::optional<QString> m_handledAccount;
  // The account signed in as this object last heard (pushWaiting, forgetAccount); none while signed out.
  std::optional<QString> m_signedIn;
  // The account each notice shown under its id was told to (empty: to whoever was signed in).
  QHash<QString, QString> m_noticeAccounts;
  bool m_isRunning = false;
};

}  // namespace vorn
