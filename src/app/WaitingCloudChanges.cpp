#include "app/WaitingCloudChanges.h"

#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/SchedulerAwait.h"
#include "platform/AwaitLatch.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/SaveScheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <chrono>

namespace vorn {

namespace {

// Longer than a push of changes made in the moments before a quit takes; a back end that still does not answer by
// then leaves them for the next launch (or the editor) rather than hold the project's lease.
constexpr std::chrono::seconds kPushBound{60};

// The bundle's document and cloud link as they are on disk.
struct WaitingBundle {
  bool folderExists = false;
  std::optional<Project> project;
  std::optional<CloudLinkage> linkage;
};

WaitingBundle readWaitingBundle(const QString& bundlePath) {
  WaitingBundle read;
  read.folderExists = QFileInfo(bundlePath).isDir();
  if (!read.folderExists) return read;
  try {
    const std::optional<ProjectListingMetadata> listing = BundleFiles::readListing(bundlePath);
    if (!listing || !listing->cloud) return read;
    read.linkage = listing->cloud;
    read.project = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundlePath), bundlePath);
  } catch (...) {
    read.project.reset();
  }
  return read;
}

QString projectNames(const QStringList& names) {
  if (names.size() == 1) return QStringLiteral("\u201c%1\u201d").arg(names.first());
  return QStringLiteral("%1 projects").arg(names.size());
}

// The name a bundle's folder gives its project, for the notices.
QString folderProjectName(const QString& bundlePath) { return QFileInfo(bundlePath).completeBaseName(); }

}  // namespace

WaitingCloudChanges::WaitingCloudChanges(QSettings& settings, ProjectSyncEngineRegistry* registry, Exchanges exchanges,
                                         Post post, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_registry(registry),
      m_exchanges(std::move(exchanges)),
      m_post(std::move(post)) {}

WaitingCloudChanges::~WaitingCloudChanges() = default;

QString WaitingCloudChanges::waitingText(const QStringList& names) {
  return projectNames(names) + (names.size() == 1 ? QStringLiteral(" has") : QStringLiteral(" have")) +
         QStringLiteral(" changes from before Vorn Studio last quit that aren't in the cloud yet. Uploading them now.");
}

QString WaitingCloudChanges::pushedText(const QStringList& names) {
  return QStringLiteral("The waiting changes to ") + projectNames(names) + QStringLiteral(" are in the cloud now.");
}

QString WaitingCloudChanges::stillWaitingText(const QStringList& names) {
  return QStringLiteral("The changes to ") + projectNames(names) +
         QStringLiteral(
             " couldn't be uploaded yet. They're kept on this computer and upload when you open the project.");
}

QString WaitingCloudChanges::signedOutText(const QStringList& names, const QString& accountLabel) {
  const QString account = accountLabel.isEmpty() ? QStringLiteral("this account") : accountLabel;
  return QStringLiteral("The latest changes to ") + projectNames(names) +
         QStringLiteral(
             " haven't reached the cloud. They're kept on this computer and upload the next time you sign "
             "in as ") +
         account + QLatin1Char('.');
}

QString WaitingCloudChanges::folderGoneText(const QString& name, const QString& bundlePath) {
  return QStringLiteral(
             "The changes to \u201c%1\u201d waiting to upload weren't uploaded: the project is no longer at "
             "%2. They're in the project's folder wherever it is now, and upload when you open it there.")
      .arg(name, QDir::toNativeSeparators(bundlePath));
}

QString WaitingCloudChanges::moveUnfinishedText(const QStringList& names) {
  const bool one = names.size() == 1;
  return QStringLiteral("Moving ") + projectNames(names) + QStringLiteral(" to the cloud didn't finish, so ") +
         (one ? QStringLiteral("it isn't in the cloud. It's") : QStringLiteral("they aren't in the cloud. They're")) +
         QStringLiteral(" on this computer only; use Move to Cloud to try again.");
}

QStringList WaitingCloudChanges::waitingBundles() const { return m_settings.value(kSettingsKey).toStringList(); }

QString WaitingCloudChanges::accountOf(const QString& bundlePath) const {
  return m_settings.value(kAccountsKey).toMap().value(bundlePath).toString();
}

void WaitingCloudChanges::setWaitingBundles(const QStringList& bundlePaths) {
  if (bundlePaths.isEmpty()) {
    m_settings.remove(kSettingsKey);
    m_settings.remove(kAccountsKey);
  } else {
    m_settings.setValue(kSettingsKey, bundlePaths);
    // The accounts of bundles no longer waiting go with them.
    QVariantMap accounts = m_settings.value(kAccountsKey).toMap();
    for (auto account = accounts.begin(); account != accounts.end();) {
      account = bundlePaths.contains(account.key()) ? std::next(account) : accounts.erase(account);
    }
    if (accounts.isEmpty()) {
      m_settings.remove(kAccountsKey);
    } else {
      m_settings.setValue(kAccountsKey, accounts);
    }
  }
  m_settings.sync();
}

void WaitingCloudChanges::record(const QStringList& bundlePaths, const QString& accountID) {
  QStringList waiting = waitingBundles();
  QVariantMap accounts = m_settings.value(kAccountsKey).toMap();
  for (const QString& path : bundlePaths) {
    if (!waiting.contains(path)) waiting.append(path);
    if (accountID.isEmpty()) {
      accounts.remove(path);
    } else {
      accounts.insert(path, accountID);
    }
  }
  if (accounts.isEmpty()) {
    m_settings.remove(kAccountsKey);
  } else {
    m_settings.setValue(kAccountsKey, accounts);
  }
  setWaitingBundles(waiting);
}

void WaitingCloudChanges::recordLeftUnpushed(const QStringList& bundlePaths, const QString& accountID) {
  assertMainThread();
  record(bundlePaths, accountID);
}

void WaitingCloudChanges::recordSignedOutUnpushed(const QStringList& bundlePaths, const QString& accountID,
                                                  const QString& accountLabel) {
  assertMainThread();
  if (bundlePaths.isEmpty()) return;
  record(bundlePaths, accountID);
  QStringList names;
  for (const QString& bundle : bundlePaths) names.append(folderProjectName(bundle));
  AppNotification notice{QString::fromLatin1(kNotUploadedNoticeID)};
  notice.kind = AppNotification::Kind::warning;
  notice.title = QStringLiteral("Changes not in the cloud");
  notice.message = signedOutText(names, accountLabel);
  notice.dismissal = AppNotification::Dismissal::persistent();
  post(notice, accountID);
  m_signedOutNoticeBundles = bundlePaths;
}

void WaitingCloudChanges::post(AppNotification notice, const QString& account) {
  // A run of an account that signed out as it went says nothing to the next one.
  if (!account.isEmpty() && m_signedIn && *m_signedIn != account) return;
  // Another notice under the sign-out warning's id takes its place.
  if (notice.id() == QLatin1String(kNotUploadedNoticeID)) m_signedOutNoticeBundles.clear();
  m_noticeAccounts.insert(notice.id(), account);
  if (m_post) m_post(notice);
}

void WaitingCloudChanges::withdrawOtherAccountsNotices() {
  if (!m_signedIn) return;
  for (auto told = m_noticeAccounts.begin(); told != m_noticeAccounts.end();) {
    if (told.value().isEmpty() || told.value() == *m_signedIn) {
      ++told;
      continue;
    }
    if (told.key() == QLatin1String(kNotUploadedNoticeID)) m_signedOutNoticeBundles.clear();
    if (m_withdraw) m_withdraw(told.key());
    told = m_noticeAccounts.erase(told);
  }
}

void WaitingCloudChanges::withdrawSettledSignOutNotice() {
  if (m_signedOutNoticeBundles.isEmpty()) return;
  const QStringList waiting = waitingBundles();
  for (const QString& bundle : std::as_const(m_signedOutNoticeBundles)) {
    if (waiting.contains(bundle)) return;
  }
  m_signedOutNoticeBundles.clear();
  m_noticeAccounts.remove(QString::fromLatin1(kNotUploadedNoticeID));
  if (m_withdraw) m_withdraw(QString::fromLatin1(kNotUploadedNoticeID));
}

QCoro::Task<void> WaitingCloudChanges::pushWaiting(SignedInAccount account) {
  assertMainThread();
  const QString accountID = account.id;
  m_signedIn = accountID;
  withdrawOtherAccountsNotices();
  if (m_isRunning) {
    m_askedAgain = std::move(account);
    co_return;
  }
  if (m_handledAccount != accountID) {
    m_handledAccount = accountID;
    m_handledBundles.clear();
  }
  // What was recorded for this account, and what was recorded while nobody was signed in, whose it is said below.
  QStringList bundles;
  for (const QString& bundle : waitingBundles()) {
    const QString recorded = accountOf(bundle);
    if ((recorded.isEmpty() || recorded == accountID) && !m_handledBundles.contains(bundle)) bundles.append(bundle);
  }
  if (bundles.isEmpty()) co_return;
  m_isRunning = true;
  QPointer<WaitingCloudChanges> self(this);
  // Whose a bundle is comes from its link; one recorded while nobody was signed in that is not linked, or whose folder
  // is gone, has nothing that says whose it is.
  QSet<QString> recordedForNobody;
  for (const QString& bundle : std::as_const(bundles)) {
    if (accountOf(bundle).isEmpty()) recordedForNobody.insert(bundle);
  }

  // What each bundle holds, read off the main thread before anything is said.
  const auto scheduler = std::make_shared<QtSaveScheduler>();
  QCoro::Task<QList<Holding>> examining = inBackgroundResult<QList<Holding>>(scheduler, [bundles, account] {
    QList<Holding> holdings;
    for (const QString& bundle : bundles) {
      const WaitingBundle read = readWaitingBundle(bundle);
      if (!read.folderExists) {
        holdings.append(Holding::folderGone);
      } else if (!read.linkage) {
        holdings.append(Holding::notLinked);
      } else if (read.linkage->isAnotherAccountsFor(account)) {
        // A link that names no account is this one's only by its list, which has not come yet.
        holdings.append(!read.linkage->accountID && !account.listedCloudProjects ? Holding::ownerNotKnownYet
                                                                                 : Holding::anotherAccounts);
      } else if (!read.project || !read.linkage->hasUnpushedEdits(read.project->modifiedAt)) {
        holdings.append(Holding::nothing);
      } else {
        holdings.append(Holding::changes);
      }
    }
    return holdings;
  });
  const QList<Holding> holdings = co_await examining;
  if (!self) co_return;
  // Signed out, or another account signed in, while the bundles were read: what they hold is not this account's to
  // tell or push any more.
  if (m_signedIn != accountID) {
    m_isRunning = false;
    if (const std::optional<SignedInAccount> next = std::exchange(m_askedAgain, std::nullopt)) pushWaiting(*next);
    co_return;
  }

  QStringList settled;
  QStringList toPush;
  QStringList unfinishedMoves;
  for (qsizetype index = 0; index < bundles.size(); ++index) {
    const QString& bundle = bundles[index];
    const Holding holding = holdings.value(index, Holding::nothing);
    // Looked at again once the account's list has come; every other bundle is settled for this sign-in.
    if (holding != Holding::ownerNotKnownYet) m_handledBundles.insert(bundle);
    // Nothing says whose a change made signed out is once its folder is gone or it was never linked: it is told to
    // nobody, and its project's editor pushes what it holds wherever its folder is now.
    if (recordedForNobody.contains(bundle) && (holding == Holding::folderGone || holding == Holding::notLinked)) {
      qCInfo(logSync).noquote() << QStringLiteral("Changes waiting in %1 since nobody was signed in are dropped: %2")
                                       .arg(QFileInfo(bundle).fileName(), holding == Holding::folderGone
                                                                              ? QStringLiteral("its folder is gone")
                                                                              : QStringLiteral("it is not linked"));
      settled.append(bundle);
      continue;
    }
    switch (holding) {
      case Holding::changes:
        toPush.append(bundle);
        break;
      case Holding::anotherAccounts:
      case Holding::ownerNotKnownYet:
        // Another account's project, or one whose owner is not known yet: it waits, and nothing is said of it.
        break;
      case Holding::nothing:
        // Pushed since (by another launch's editor), or nothing of this computer's ever waited: nothing to say.
        settled.append(bundle);
        break;
      case Holding::folderGone: {
        settled.append(bundle);
        AppNotification gone{QString::fromLatin1(kNotUploadedNoticeID)};
        gone.kind = AppNotification::Kind::warning;
        gone.title = QStringLiteral("Changes not uploaded");
        gone.message = folderGoneText(folderProjectName(bundle), bundle);
        gone.dismissal = AppNotification::Dismissal::persistent();
        post(gone, accountID);
        break;
      }
      case Holding::notLinked:
        settled.append(bundle);
        unfinishedMoves.append(folderProjectName(bundle));
        break;
    }
  }
  if (!unfinishedMoves.isEmpty()) {
    AppNotification unfinished{QString::fromLatin1(kNotUploadedNoticeID)};
    unfinished.kind = AppNotification::Kind::warning;
    unfinished.title = QStringLiteral("Move to Cloud didn't finish");
    unfinished.message = moveUnfinishedText(unfinishedMoves);
    unfinished.dismissal = AppNotification::Dismissal::persistent();
    post(unfinished, accountID);
  }

  QStringList pushed;
  QStringList notYet;
  bool anyAlreadyUp = false;
  if (!toPush.isEmpty()) {
    QStringList names;
    for (const QString& bundle : toPush) names.append(folderProjectName(bundle));
    AppNotification waiting{QString::fromLatin1(kNoticeID)};
    waiting.kind = AppNotification::Kind::info;
    waiting.title = QStringLiteral("Changes waiting to upload");
    waiting.message = waitingText(names);
    waiting.dismissal = AppNotification::Dismissal::persistent();
    post(waiting, accountID);
    for (const QString& bundle : toPush) {
      QCoro::Task<Result> pushing = pushOne(bundle, account);
      const Result result = co_await pushing;
      if (!self) co_return;
      if (result == Result::pushed || result == Result::nothingWaiting) settled.append(bundle);
      if (result == Result::pushed) pushed.append(folderProjectName(bundle));
      if (result == Result::notNow) notYet.append(folderProjectName(bundle));
      anyAlreadyUp |= result == Result::nothingWaiting;
    }
  }
  // What a quit or a sign-out recorded meanwhile stays.
  QStringList remaining = waitingBundles();
  for (const QString& bundle : settled) remaining.removeAll(bundle);
  setWaitingBundles(remaining);
  m_isRunning = false;
  // A sign-out's warning that these changes haven't reached the cloud is no longer true once they have.
  withdrawSettledSignOutNotice();
  if (!toPush.isEmpty()) tellOutcome(accountID, pushed, notYet, anyAlreadyUp);
  // A list that came meanwhile may say whose a waiting change is.
  if (const std::optional<SignedInAccount> next = std::exchange(m_askedAgain, std::nullopt)) pushWaiting(*next);
}

void WaitingCloudChanges::tellOutcome(const QString& accountID, const QStringList& pushed, const QStringList& notYet,
                                      bool anyAlreadyUp) {
  AppNotification outcome{QString::fromLatin1(kNoticeID)};
  if (!notYet.isEmpty()) {
    outcome.kind = AppNotification::Kind::warning;
    outcome.title = QStringLiteral("Changes still waiting");
    outcome.message = stillWaitingText(notYet);
    outcome.dismissal = AppNotification::Dismissal::persistent();
  } else if (!pushed.isEmpty()) {
    // Only what the back end accepted is told as being in the cloud.
    outcome.kind = AppNotification::Kind::success;
    outcome.title = QStringLiteral("Changes uploaded");
    outcome.message = pushedText(pushed);
    outcome.dismissal = AppNotification::Dismissal::automatic(6);
  } else if (anyAlreadyUp) {
    // Everything turned out to be in the cloud already (pushed by an editor meanwhile): the waiting notice goes.
    outcome.kind = AppNotification::Kind::info;
    outcome.title = QStringLiteral("No changes waiting");
    outcome.message = QStringLiteral("The changes that were waiting had already been uploaded.");
    outcome.dismissal = AppNotification::Dismissal::automatic(6);
  } else {
    // What waited turned out to be another account's project (its link changed meanwhile): nothing of it was this
    // account's to upload, and the waiting notice goes without a word.
    if (m_noticeAccounts.value(outcome.id()) == accountID && m_signedIn == accountID) {
      m_noticeAccounts.remove(outcome.id());
      if (m_withdraw) m_withdraw(outcome.id());
    }
    return;
  }
  post(outcome, accountID);
}

QCoro::Task<WaitingCloudChanges::Result> WaitingCloudChanges::pushOne(QString bundlePath, SignedInAccount account) {
  QPointer<WaitingCloudChanges> self(this);
  const auto scheduler = std::make_shared<QtSaveScheduler>();
  QCoro::Task<WaitingBundle> reading =
      inBackgroundResult<WaitingBundle>(scheduler, [bundlePath] { return readWaitingBundle(bundlePath); });
  const WaitingBundle read = co_await reading;
  if (!self) co_return Result::notNow;
  // Gone, unlinked, or pushed since (by an editor): nothing waits any more.
  if (!read.project || !read.linkage || !read.linkage->hasUnpushedEdits(read.project->modifiedAt))
    co_return Result::nothingWaiting;
  // Another account's project by now (its link changed since it was looked at), or its account signed out meanwhile:
  // neither its lease nor a push is this session's to ask for, and it goes on waiting for its owner.
  if (read.linkage->isAnotherAccountsFor(account) || m_signedIn != account.id) co_return Result::anotherAccounts;
  const QUuid projectID = read.linkage->projectID;
  // An editor that has the project open pushes it itself.
  if (!m_exchanges.makeEngine || !m_exchanges.makeLeaseClient || (m_registry && m_registry->hasEngineFor(projectID)))
    co_return Result::notNow;

  // Only the holder of the edit lease pushes; another computer that holds it keeps the changes waiting here.
  const std::shared_ptr<ProjectLeaseClient> lease = m_exchanges.makeLeaseClient(projectID);
  QCoro::Task<ProjectLeaseClient::AcquireOutcome> asking = lease->acquire(false);
  const ProjectLeaseClient::AcquireOutcome granted = co_await asking;
  if (!self) co_return Result::notNow;
  if (granted.kind != ProjectLeaseClient::AcquireOutcome::Kind::granted) {
    qCInfo(logSync).noquote() << QStringLiteral("Changes waiting in %1 wait on: the edit lease was not granted")
                                     .arg(QFileInfo(bundlePath).fileName());
    lease->unregister();
    co_return Result::notNow;
  }

  // No fork callback: a cloud head that moved since stops the push instead of making a copy here.
  const std::shared_ptr<ProjectSyncEngine> engine = m_exchanges.makeEngine(projectID, bundlePath);
  const QString name = read.project->name;
  if (m_registry) m_registry->registerEngine(projectID, engine.get(), [name] { return name; });
  engine->projectDidChange(*read.project);
  const AwaitLatch ended;
  engine->flush([ended] { ended.open(Resumption::queued); });
  QTimer::singleShot(kPushBound, this, [ended] { ended.open(Resumption::queued); });
  co_await ended;
  const bool done = !engine->isDirty() && engine->state() == SyncState::idle;
  engine->shutDown();
  if (self && self->m_registry) self->m_registry->unregisterEngine(engine.get());
  // An editor that opened the project meanwhile holds this computer's lease now: it stays.
  if (self && self->m_registry && self->m_registry->hasEngineFor(projectID)) {
    lease->unregister();
  } else {
    QCoro::Task<void> releasing = lease->release();
    co_await releasing;
  }
  if (done) {
    qCInfo(logSync).noquote()
        << QStringLiteral("Pushed the changes waiting in %1").arg(QFileInfo(bundlePath).fileName());
  } else {
    logNonFatal(logSync(), QStringLiteral("Could not push the changes waiting in ") + QFileInfo(bundlePath).fileName(),
                QStringLiteral("they wait for the project to open"));
  }
  co_return done ? Result::pushed : Result::notNow;
}

}  // namespace vorn
