// A push killed part-way: a child copy of this executable runs a sync engine against the fake back end served by
// the parent, and is killed (SIGKILL) at a chosen point. A new engine on the same bundle must then finish the job
// without losing the edit and without replacing a head it did not make.

#include "CloudPushFixture.h"

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "cloud/ProjectSyncEngine.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::CloudPushFixture;
using Response = test::FakeHttpServer::Response;

constexpr char kModeVariable[] = "VORN_SYNC_KILL_CHILD";
constexpr char kURLVariable[] = "VORN_SYNC_KILL_URL";
constexpr char kBundleVariable[] = "VORN_SYNC_KILL_BUNDLE";
constexpr char kAccessVariable[] = "VORN_SYNC_KILL_ACCESS";
constexpr char kRefreshVariable[] = "VORN_SYNC_KILL_REFRESH";
constexpr char kProjectVariable[] = "VORN_SYNC_KILL_PROJECT";
// Printed by the child when its bundle write is about to start.
constexpr char kPersistingLine[] = "child: recording the new head";

const QString kLastEditName = QStringLiteral("Harbour, last edit before the kill");
const QByteArray kLateAsset(3000, 'L');

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The child: opens the bundle as the editor would, makes one more edit that brings a new asset file, saves it and
// pushes. It never ends on its own before the parent kills it (a stall holds it), except after a minute.
void runChild() {
  const QString bundle = env(kBundleVariable);
  const APIEnvironment environment = APIEnvironment::fixed(QUrl(env(kURLVariable)));
  auto store = std::make_shared<EphemeralSessionTokenStore>();
  AuthSessionCoordinator session{environment, store,
                                 AuthSessionCoordinator::liveRefreshExchange(environment, URLSessionTransport::shared()),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                 URLSessionTransport::shared()};
  session.storeTokens(env(kAccessVariable), env(kRefreshVariable));
  auto api = std::make_shared<LiveProjectsAPI>([&session] { return session.authorizedClient(); });
  auto sync = std::make_shared<ProjectsAPI>(api, [&session] { return session.authorizedClient(); },
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("Child"); });

  const Project opened = ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(bundle), bundle);
  Project project = opened;
  QFile late(bundle + QStringLiteral("/Media/late.bin"));
  ASSERT_TRUE(late.open(QIODevice::WriteOnly));
  late.write(kLateAsset);
  late.close();
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.createdAt = project.createdAt;
  asset.url = QUrl::fromLocalFile(late.fileName());
  project.assets.append(asset);
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = asset.id;
  project.canvas.cards.append(card);
  project.name = kLastEditName;
  project.modifiedAt = project.modifiedAt.addSecs(60);
  ProjectDocumentIO::write(project, bundle);

  const bool holdBundleWrite = env(kModeVariable) == QLatin1String("bundle-write");
  // Set once the finalise has answered: the next step off the main thread is the bundle write.
  auto finalized = std::make_shared<std::atomic<bool>>(false);
  ProjectSyncEngine::Environment engineEnvironment;
  engineEnvironment.connectivity = [] { return NetworkConnectivityStatus::online; };
  engineEnvironment.linkageRecorded = [](const CloudLinkage&) {};
  engineEnvironment.offMainActorProbe = [finalized, holdBundleWrite](bool) {
    if (*finalized && holdBundleWrite) {
      std::printf("%s\n", kPersistingLine);
      std::fflush(stdout);
      QThread::sleep(60);
    }
  };
  ProjectSyncEngine engine(QUuid::fromString(env(kProjectVariable)), bundle,
                           ProjectSyncEngine::liveExchanges(QUuid::fromString(env(kProjectVariable)), sync), false,
                           engineEnvironment);
  engine.onDidPush = [finalized](QUuid) { *finalized = true; };
  engine.setBaseline(opened, opened.baseRevisionID);
  engine.projectDidChange(project);
  engine.flush();
  CloudPushFixture::waitFor([] { return false; }, 60'000);
  ADD_FAILURE() << "the child was not killed";
}

TEST(ProjectSyncEngineKilled, ANewEngineFinishesThePushWithoutLosingOrReplacingAnything) {
  if (!env(kModeVariable).isEmpty()) {
    runChild();
    return;
  }
  struct Case {
    const char* mode;
    // How the parent's fake holds the child, and whether the child's revision landed before the kill.
    std::function<void(test::FakeBackend&)> hold;
    bool landed;
  };
  const QList<Case> cases = {
      {"upload", [](test::FakeBackend& fake) { fake.script("PUT", QStringLiteral("/blobs/{key}"), Response::stalled()); },
       false},
      {"finalise-answer", [](test::FakeBackend& fake) { fake.answerCommittedFinalizesWith(Response::stalled()); }, true},
      {"bundle-write", [](test::FakeBackend&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CloudPushFixture fx(1);
    fx.edit(QStringLiteral("Harbour 1"));
    ASSERT_TRUE(fx.flush());
    const QString first = fx.headRevision();
    fx.engine.reset();

    c.hold(fx.backend);
    const auto [access, refresh] = fx.backend.issueTokenPair();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kModeVariable), QLatin1String(c.mode));
    environment.insert(QLatin1String(kURLVariable), fx.backend.url().toString());
    environment.insert(QLatin1String(kBundleVariable), fx.bundlePath);
    environment.insert(QLatin1String(kAccessVariable), access);
    environment.insert(QLatin1String(kRefreshVariable), refresh);
    environment.insert(QLatin1String(kProjectVariable), fx.projectText());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProjectSyncEngineKilled.*")});
    ASSERT_TRUE(child.waitForStarted(10'000));
    QByteArray output;
    const bool atThePoint = CloudPushFixture::waitFor([&] {
      output += child.readAll();
      if (QLatin1String(c.mode) == QLatin1String("bundle-write")) return output.contains(kPersistingLine);
      return fx.backend.stalledCount() > 0;
    });
    child.kill();
    child.waitForFinished(10'000);
    output += child.readAll();
    QStringList seen;
    for (const auto& request : fx.backend.requests()) seen.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
    ASSERT_TRUE(atThePoint) << output.toStdString() << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    fx.backend.answerStalled(Response::dropped());
    fx.backend.unscript("PUT", QStringLiteral("/blobs/{key}"));
    EXPECT_EQ(fx.backend.revisions(fx.projectText()).size(), c.landed ? 2 : 1);

    // The bundle as the kill left it: both files read, and project.json holds the last edit.
    const auto listing = BundleFiles::readListing(fx.bundlePath);
    ASSERT_TRUE(listing && listing->cloud);
    const Project reopened =
        ProjectDocumentIO::resolvingAssetURLs(ProjectDocumentIO::readProject(fx.bundlePath), fx.bundlePath);
    EXPECT_EQ(reopened.name, kLastEditName);

    // A new engine on the bundle, as the editor starts one when the project is opened again.
    fx.engine = fx.makeEngine();
    int forks = 0;
    fx.engine->forkOnDivergence = [&forks](QString) -> QCoro::Task<ProjectFork> {
      ++forks;
      co_return ProjectFork{QUuid::createUuid(), QStringLiteral("copy"), QString()};
    };
    fx.engine->projectDidChange(reopened);
    fx.engine->flush();
    ASSERT_TRUE(CloudPushFixture::waitFor([&] {
      fx.scheduler.advance(500ms);
      return !fx.engine->isRunning();
    }));
    EXPECT_EQ(fx.engine->state(), SyncState::idle);
    EXPECT_EQ(forks, 0) << "its own revision is adopted, not copied";

    // Two revisions, the second on the first, holding the last edit and its new file; the bundle names the head.
    const QList<QJsonObject> revisions = fx.backend.revisions(fx.projectText());
    ASSERT_EQ(revisions.size(), 2);
    EXPECT_EQ(revisions[1].value(QStringLiteral("parentRevisionId")).toString(), first);
    EXPECT_TRUE(fx.revisionDocuments().last().contains(kLastEditName.toUtf8()));
    EXPECT_TRUE(fx.backend.blobs().contains(
        QString::fromLatin1(QCryptographicHash::hash(kLateAsset, QCryptographicHash::Sha256).toHex())));
    EXPECT_EQ(fx.bundleLinkage()->baseRevisionID, QUuid::fromString(fx.headRevision()));
    EXPECT_EQ(ProjectDocumentIO::readProject(fx.bundlePath).baseRevisionID, QUuid::fromString(fx.headRevision()));
  }
}

}  // namespace
}  // namespace vorn
