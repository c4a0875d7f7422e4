#pragma once

#include "app/AppNotification.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/pull/ProjectLeaseClient.h"
#include "storage/CloudLinkage.h"

#include <QHash>
#include <QObject>
#include <QSet>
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
// edit lease, on top of the cloud head it was made on. A change made while nobody was signed in belongs to no
// account until its project's cloud link says whose it is (CloudLinkage::isAnotherAccountsFor): the account the link
// names, or for a link that names none the account whose cloud list holds the project, once that list has come.
// Another account signed in is told nothing of it, and asks the back end nothing about it. A head that moved
// meanwhile is not forked into a copy here: the push stops, and the editor settles it when the project opens, as it
// settles any bundle that holds work the cloud lacks. A bundle an editor has open is the editor's to push. Only a push
// the back end accepted is told as being in the cloud: a bundle found holding nothing of its own says nothing, and one
// whose folder is gone or that was never linked to the cloud (a move that did not finish) is told as what it is. The
// application makes one; main thread.
class WaitingCloudChanges : public QObject {
  Q_OBJECT
 public:
  static constexpr char kSettingsKey[] = "cloudChangesWaitingSinceQuit";
  // The account each waiting bundle belongs to, by bundle path; a bundle without one (its change made while nobody
  // was signed in) is the account's its cloud link and that account's list say it is.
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
  // The account a waiting bundle was recorded for; empty when nobody was signed in.
  QString accountOf(const QString& bundlePath) const;
  // The quit: these bundles hold changes their cloud projects lack (added to those still waiting), made while
  // `accountID` was signed in (empty when nobody was).
  void recordLeftUnpushed(const QStringList& bundlePaths, const QString& accountID = {});
  // A sign-out whose closing push could not bring these bundles' changes up: they wait for the account, and the
  // person is told so, naming it by `accountLabel` (its address).
  void recordSignedOutUnpushed(const QStringList& bundlePaths, const QString& accountID, const QString& accountLabel);
  // At each sign-in of an account, and again as its cloud list comes or changes: tells the person and pushes what
  // waits for it. A bundle is handled once per sign-in; one whose owner waits on the account's list is looked at again
  // once the list has come. A call made while a run is under way is taken up once it ends. Never throws.
  QCoro::Task<void> pushWaiting(SignedInAccount account);
  // A sign-out: the next sign-in pushes again what waits for its account.
  void forgetAccount() {
    m_handledAccount.reset();
    m_handledBundles.clear();
    m_signedIn.reset();
    m_askedAgain.reset();
  }
  bool hasStarted() const { return m_handledAccount.has_value(); }
  // Whether a run reads, tells or pushes waiting changes now.
  bool isRunning() const { return m_isRunning; }

  // What the notices say.
  static QString waitingText(const QStringList& names);
  static QString pushedText(const QStringList& names);
  static QString stillWaitingText(const QStringList& names);
  static QString signedOutText(const QStringList& names, const QString& accountLabel);
  static QString folderGoneText(const QString& name, const QString& bundlePath);
  static QString moveUnfinishedText(const QStringList& names);

 private:
  enum class Result { pushed, nothingWaiting, notNow, anotherAccounts };
  // What a waiting bundle holds, as read from its folder, for the account signed in: changes of its own, changes of
  // another account's project, or of one whose owner its list has yet to say.
  enum class Holding { changes, nothing, folderGone, notLinked, anotherAccounts, ownerNotKnownYet };
  QCoro::Task<Result> pushOne(QString bundlePath, SignedInAccount account);
  // What a run says once its pushes have ended: what is in the cloud now, what still waits.
  void tellOutcome(const QString& accountID, const QStringList& pushed, const QStringList& notYet, bool anyAlreadyUp);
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
  // The account whose waiting changes runs have handled since its sign-in, and the bundles they settled for it.
  std::optional<QString> m_handledAccount;
  QSet<QString> m_handledBundles;
  // The latest call that came while a run was under way.
  std::optional<SignedInAccount> m_askedAgain;
  // The account signed in as this object last heard (pushWaiting, forgetAccount); none while signed out.
  std::optional<QString> m_signedIn;
  // The account each notice shown under its id was told to (empty: to whoever was signed in).
  QHash<QString, QString> m_noticeAccounts;
  bool m_isRunning = false;
};

}  // namespace vorn
