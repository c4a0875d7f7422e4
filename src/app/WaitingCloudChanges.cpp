#include "app/WaitingCloudChanges.h"

#include "cloud/ProjectSyncEngineRegistry.h"
#include "cloud/SchedulerAwait.h"
#include "platform/AwaitLatch.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/SaveScheduler.h"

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
  std::optional<Project> project;
  std::optional<CloudLinkage> linkage;
};

WaitingBundle readWaitingBundle(const QString& bundlePath) {
  WaitingBundle read;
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

QStringList WaitingCloudChanges::waitingBundles() const { return m_settings.value(kSettingsKey).toStringList(); }

void WaitingCloudChanges::setWaitingBundles(const QStringList& bundlePaths) {
  if (bundlePaths.isEmpty()) {
    m_settings.remove(kSettingsKey);
  } else {
    m_settings.setValue(kSettingsKey, bundlePaths);
  }
  m_settings.sync();
}

void WaitingCloudChanges::recordLeftUnpushed(const QStringList& bundlePaths) {
  assertMainThread();
  QStringList waiting = waitingBundles();
  for (const QString& path : bundlePaths) {
    if (!waiting.contains(path)) waiting.append(path);
  }
  setWaitingBundles(waiting);
}

QCoro::Task<void> WaitingCloudChanges::pushWaiting() {
  assertMainThread();
  if (m_hasStarted) co_return;
  m_hasStarted = true;
  const QStringList bundles = waitingBundles();
  if (bundles.isEmpty()) co_return;
  QPointer<WaitingCloudChanges> self(this);
  QStringList names;
  for (const QString& bundle : bundles) names.append(folderProjectName(bundle));
  AppNotification waiting{QString::fromLatin1(kNoticeID)};
  waiting.kind = AppNotification::Kind::info;
  waiting.title = QStringLiteral("Changes waiting to upload");
  waiting.message = waitingText(names);
  waiting.dismissal = AppNotification::Dismissal::persistent();
  if (m_post) m_post(waiting);

  QStringList settled;
  QStringList pushed;
  QStringList notYet;
  for (const QString& bundle : bundles) {
    QCoro::Task<Result> pushing = pushOne(bundle);
    const Result result = co_await pushing;
    if (!self) co_return;
    if (result != Result::notNow) settled.append(bundle);
    if (result == Result::pushed) pushed.append(folderProjectName(bundle));
    if (result == Result::notNow) notYet.append(folderProjectName(bundle));
  }
  // What a quit recorded meanwhile stays.
  QStringList remaining = waitingBundles();
  for (const QString& bundle : settled) remaining.removeAll(bundle);
  setWaitingBundles(remaining);

  AppNotification outcome{QString::fromLatin1(kNoticeID)};
  if (notYet.isEmpty()) {
    outcome.kind = AppNotification::Kind::success;
    outcome.title = QStringLiteral("Changes uploaded");
    outcome.message = pushedText(pushed.isEmpty() ? names : pushed);
    outcome.dismissal = AppNotification::Dismissal::automatic(6);
  } else {
    outcome.kind = AppNotification::Kind::warning;
    outcome.title = QStringLiteral("Changes still waiting");
    outcome.message = stillWaitingText(notYet);
    outcome.dismissal = AppNotification::Dismissal::persistent();
  }
  if (m_post) m_post(outcome);
}

QCoro::Task<WaitingCloudChanges::Result> WaitingCloudChanges::pushOne(QString bundlePath) {
  QPointer<WaitingCloudChanges> self(this);
  const auto scheduler = std::make_shared<QtSaveScheduler>();
  QCoro::Task<WaitingBundle> reading =
      inBackgroundResult<WaitingBundle>(scheduler, [bundlePath] { return readWaitingBundle(bundlePath); });
  const WaitingBundle read = co_await reading;
  if (!self) co_return Result::notNow;
  // Gone, unlinked, or pushed since (by another launch's editor): nothing waits any more.
  if (!read.project || !read.linkage || !read.linkage->hasUnpushedEdits(read.project->modifiedAt))
    co_return Result::nothingWaiting;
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
