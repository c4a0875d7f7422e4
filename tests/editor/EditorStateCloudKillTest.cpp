// An editor killed while its push waits on the back end: a child copy of this executable opens the linked bundle in
// an editor aimed at the fake back end served by the parent, makes an edit and is killed (SIGKILL) while the fake
// holds the push's finalise. The parent then opens the bundle again: the edit is there, and no older content ever
// replaced the cloud head.

#include "EditorCloudFixture.h"

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace vorn::test {
namespace {

using Response = FakeHttpServer::Response;

constexpr char kModeVariable[] = "VORN_EDITOR_KILL_CHILD";
constexpr char kURLVariable[] = "VORN_EDITOR_KILL_URL";
constexpr char kBundleVariable[] = "VORN_EDITOR_KILL_BUNDLE";
constexpr char kAccessVariable[] = "VORN_EDITOR_KILL_ACCESS";
constexpr char kRefreshVariable[] = "VORN_EDITOR_KILL_REFRESH";
constexpr char kDeviceVariable[] = "VORN_EDITOR_KILL_DEVICE";
// Printed by the child once its edit is on disk, before the push starts.
constexpr char kSavedLine[] = "child: edit saved";

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QCoro::Task<ProjectPuller::Outcome> pullWith(ProjectPuller::Exchanges exchanges, QString bundle, CloudLinkage linkage,
                                             QDateTime at) {
  ProjectPuller puller(std::move(exchanges));
  QCoro::Task<ProjectPuller::Outcome> pulling = puller.pull(std::move(bundle), std::move(linkage), std::move(at));
  co_return co_await pulling;
}

// The child: this computer's editor (same device id as the parent's) over the bundle, with the live cloud machinery
// aimed at the parent's fake through a session of its own. It opens the project, waits for the edit lease, adds a
// track, lets the autosave write it and the engine push it, and never ends on its own before the parent kills it
// (the fake holds the finalise), except after a minute.
void runChild() {
  const APIEnvironment environment = APIEnvironment::fixed(QUrl(env(kURLVariable)));
  auto store = std::make_shared<EphemeralSessionTokenStore>();
  AuthSessionCoordinator session{environment, store,
                                 AuthSessionCoordinator::liveRefreshExchange(environment, URLSessionTransport::shared()),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                 URLSessionTransport::shared()};
  session.storeTokens(env(kAccessVariable), env(kRefreshVariable));
  const LiveProjectsAPI::ClientSource client = [&session] {
    APIClient made = session.authorizedClient();
    made.sleep = CloudPushFixture::noWait();
    return made;
  };
  auto pushAPI = std::make_shared<LiveProjectsAPI>(client, CloudPushFixture::noWait());
  auto sync = std::make_shared<ProjectsAPI>(pushAPI, client,
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("This Desk"); });
  const QString device = env(kDeviceVariable);

  EditorState::CloudEnvironment cloud;
  cloud.syncExchanges = [sync](QUuid id) { return ProjectSyncEngine::liveExchanges(id, sync); };
  cloud.makeLeaseClient = [pushAPI, client, device](QUuid id) {
    return std::make_unique<ProjectLeaseClient>(
        id, device,
        ProjectLeaseClient::liveExchanges(id, device, pushAPI, client,
                                          []() -> QCoro::Task<QString> { co_return QStringLiteral("This Desk"); }));
  };
  cloud.makeProjectEventStream = [client](QUuid id) {
    return std::make_unique<ProjectEventStream>(id, nullptr, client);
  };
  cloud.deltaPullOnOpen = [pushAPI, client](QString bundle, CloudLinkage linkage, QDateTime at) {
    return pullWith(ProjectPuller::liveExchanges(linkage.projectID, pushAPI, client), std::move(bundle),
                    std::move(linkage), std::move(at));
  };
  cloud.deviceDisplayName = []() -> QCoro::Task<QString> { co_return QStringLiteral("This Desk"); };
  cloud.connectivity = [] { return NetworkConnectivityStatus::online; };

  ManualScheduler scheduler;
  EditorState::Environment editorEnvironment;
  editorEnvironment.scheduler = std::shared_ptr<SaveScheduler>(&scheduler, [](SaveScheduler*) {});
  editorEnvironment.wallClock = [&scheduler] { return scheduler.seconds(); };
  editorEnvironment.cloud = std::make_shared<const EditorState::CloudEnvironment>(cloud);
  const auto waitFor = [&scheduler](const std::function<bool()>& done) {
    return CloudPushFixture::waitFor([&] {
      scheduler.settle();
      return done();
    });
  };

  const QString bundle = env(kBundleVariable);
  const Project onDisk = ProjectDocumentIO::readProject(bundle);
  ProjectStub stub;
  stub.id = onDisk.id;
  stub.name = onDisk.name;
  stub.url = QUrl::fromLocalFile(bundle);
  TempDir scratch;
  auto settings = std::make_shared<QSettings>(scratch.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  EditorState editor(stub, EditorWorkspaceSectionStore{settings}, editorEnvironment);
  editor.startInitialLoad();
  scheduler.advance(400ms);
  ASSERT_TRUE(waitFor([&] { return !editor.isLoadingProject(); }));
  scheduler.advance(20ms);
  ASSERT_TRUE(
      waitFor([&] { return editor.cloudLink().leaseClient() && editor.cloudLink().leaseClient()->holdsLease(); }));
  ASSERT_NE(editor.cloudLink().syncEngine(), nullptr);

  editor.timelineState().addTrack(Track::TrackType::audio);
  scheduler.advance(1600ms);
  ASSERT_EQ(ProjectDocumentIO::readProject(bundle).timeline.tracks.size(), editor.timelineState().timeline().tracks.size());
  std::printf("%s\n", kSavedLine);
  std::fflush(stdout);
  scheduler.advance(3100ms);
  CloudPushFixture::waitFor(
      [&] {
        scheduler.settle();
        return false;
      },
      60'000);
  ADD_FAILURE() << "the child was not killed";
}

enum class Head { before, childs, otherDevices };

struct KillCase {
  const char* name;
  // Whether the finalise is held before it lands (else it lands and only its answer is held).
  bool holdBeforeLanding;
  // Whether another computer pushes while the finalise is held.
  bool otherDevicePushes;
  // The head once the child is gone.
  Head head;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class EditorKilledWhilePushingTest : public EditorCloudFixture, public ::testing::WithParamInterface<KillCase> {};

// The edit is saved before the push starts, so the bundle holds it whatever becomes of the push; the head is the
// one before, the other computer's or the child's complete revision, never anything older. Opened again, the
// editor shows the edit and brings it to the cloud without replacing the other computer's revision.
TEST_P(EditorKilledWhilePushingTest, TheReopenedBundleHoldsTheEditAndNoOlderContentReplacesTheHead) {
  if (!env(kModeVariable).isEmpty()) {
    runChild();
    return;
  }
  const KillCase& c = GetParam();
  const QString finalizePath = QStringLiteral("/v1/projects/{id}/revisions/{revision}");
  pushOnce();
  const qsizetype tracksBefore = bundleProject().timeline.tracks.size();
  if (c.holdBeforeLanding) {
    cloud.backend.script("PUT", finalizePath, Response::stalled());
  } else {
    cloud.backend.answerCommittedFinalizesWith(Response::stalled());
  }

  const auto [access, refresh] = cloud.backend.issueTokenPair();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QLatin1String(kModeVariable), QLatin1String(c.name));
  environment.insert(QLatin1String(kURLVariable), cloud.backend.url().toString());
  environment.insert(QLatin1String(kBundleVariable), cloud.bundlePath);
  environment.insert(QLatin1String(kAccessVariable), access);
  environment.insert(QLatin1String(kRefreshVariable), refresh);
  environment.insert(QLatin1String(kDeviceVariable), QLatin1String(kDeviceID));
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                           QString::fromUtf8(test->name()))});
  ASSERT_TRUE(child.waitForStarted(10'000));
  QByteArray output;
  const bool held = waitFor(
      [&] {
        output += child.readAll();
        return output.contains(kSavedLine) && cloud.backend.stalledCount() > 0;
      },
      30'000);
  QUuid otherHead;
  if (held && c.otherDevicePushes) otherHead = pushAsOtherDevice(QStringLiteral("From the other desk"));
  child.kill();
  child.waitForFinished(10'000);
  output += child.readAll();
  ASSERT_TRUE(held) << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  cloud.backend.answerStalled(Response::dropped());
  cloud.backend.unscript("PUT", finalizePath);

  // The bundle as the kill left it: the edit is on disk, on the revision it was made on.
  EXPECT_EQ(bundleProject().timeline.tracks.size(), tracksBefore + 1);
  EXPECT_EQ(cloud.bundleLinkage()->baseRevisionID, firstHead);
  const QList<QJsonObject> revisions = cloud.backend.revisions(cloud.projectText());
  const QUuid headAfterKill = QUuid::fromString(cloud.headRevision());
  switch (c.head) {
    case Head::before:
      EXPECT_EQ(revisions.size(), 1);
      EXPECT_EQ(headAfterKill, firstHead);
      break;
    case Head::childs:
      ASSERT_EQ(revisions.size(), 2);
      EXPECT_EQ(QUuid::fromString(revisions[1].value(QStringLiteral("parentRevisionId")).toString()), firstHead);
      EXPECT_EQ(ProjectDocumentIO::projectDecoder(cloud.revisionDocuments().last()).timeline.tracks.size(),
                tracksBefore + 1)
          << "the child's revision is whole";
      break;
    case Head::otherDevices:
      EXPECT_EQ(revisions.size(), 2);
      EXPECT_EQ(headAfterKill, otherHead);
      break;
  }

  // Opened again, as after a restart: the edit is in the editor and goes out without replacing anyone's head.
  EditorState& e = openEditor();
  EXPECT_EQ(e.timelineState().timeline().tracks.size(), tracksBefore + 1);
  ASSERT_NE(e.cloudLink().syncEngine(), nullptr);
  ASSERT_TRUE(leaseSettled());
  cloud.scheduler.advance(3100ms);
  ASSERT_TRUE(waitFor(
      [&] {
        return e.cloudLink().cloudForkNotice().has_value() ||
               (!e.cloudLink().syncEngine()->isRunning() && !e.cloudLink().syncEngine()->isDirty() &&
                e.cloudLink().syncEngine()->state() == SyncState::idle);
      },
      20'000));
  const QUuid head = QUuid::fromString(cloud.headRevision());
  const Project atHead = ProjectDocumentIO::projectDecoder(cloud.revisionDocuments().last());
  switch (c.head) {
    case Head::before:
      EXPECT_EQ(cloud.backend.revisions(cloud.projectText()).size(), 2);
      EXPECT_EQ(atHead.timeline.tracks.size(), tracksBefore + 1);
      EXPECT_TRUE(registrations.isEmpty());
      break;
    case Head::childs:
      EXPECT_EQ(head, headAfterKill) << "the child's own revision is adopted, not pushed again";
      EXPECT_TRUE(registrations.isEmpty()) << "nor copied";
      break;
    case Head::otherDevices:
      EXPECT_EQ(head, otherHead) << "the other computer's head still stands";
      ASSERT_EQ(registrations.size(), 1);
      EXPECT_EQ(ProjectDocumentIO::readProject(registrations.first()).timeline.tracks.size(), tracksBefore + 1)
          << "the edit lives on in a conflicted copy";
      break;
  }
  if (c.head != Head::otherDevices) {
    EXPECT_EQ(cloud.bundleLinkage()->baseRevisionID, head);
    EXPECT_EQ(bundleProject().timeline.tracks.size(), tracksBefore + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Kills, EditorKilledWhilePushingTest,
                         ::testing::Values(KillCase{"finalise-held-before-landing", true, false, Head::before},
                                           KillCase{"finalise-landed-answer-held", false, false, Head::childs},
                                           KillCase{"finalise-held-other-device-pushes", true, true,
                                                    Head::otherDevices}),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace vorn::test
