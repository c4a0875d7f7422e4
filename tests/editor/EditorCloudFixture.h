#pragma once

#include "CloudPushFixture.h"
#include "cloud/CloudLinkageRepairJournal.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/SchedulerAwait.h"
#include "cloud/sync/pull/ProjectForkService.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "storage/ProjectsLibrary.h"
#include "support/AwaitTask.h"

#include <QPointer>
#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vorn::test {

using namespace std::chrono_literals;

// An editor over a cloud-linked bundle whose cloud machinery is the real one (sync engine, lease client, event
// stream, delta pull, fork service) aimed at the fake back end through a session of its own. The editor's waits run
// on the fixture's manual scheduler; network answers need the event loop, which waitFor() spins. Tests can hold the
// read-only pull and the conflicted copy's upload behind gates.
class EditorCloudFixture : public ::testing::Test {
 protected:
  static constexpr char kDeviceID[] = "this-computer-device";

  EditorCloudFixture() : cloud(1) {}
  ~EditorCloudFixture() override { closeEditor(); }

  // Closes the editor and lets its closing push end (cut off by its deadline at the latest) and its lease go back
  // before the editor and then the fixture's scheduler and fake go away.
  void closeEditor() {
    if (!editor) return;
    QPointer<ProjectSyncEngine> engine = editor->cloudLink().syncEngine();
    QPointer<ProjectLeaseClient> lease = editor->cloudLink().leaseClient();
    editor->close();
    // The closing push starts once the last save has landed, and its deadline runs on the manual clock from then:
    // the clock moves past it until the push has ended and the lease has gone back.
    const auto closed = [&] {
      cloud.scheduler.advance(EditorCloudLink::kClosingPushDeadline + 1s);
      return (!engine || (engine->isShutDown() && !engine->isRunning())) && (!lease || !lease->holdsLease());
    };
    if (!waitFor(closed, 2000)) {
      // The deadline shuts the engine down, but a revision upload the fake holds unanswered goes on until its own
      // time-out, and the closing work waiting for it holds this fixture's scheduler. The requests are ended as the
      // application ends them when it quits, so that nothing of this test resumes once the fixture is gone.
      APIClient::endRequestsInFlight();
      waitFor(closed, 5000);
    }
    editor.reset();
    waitFor([] { return false; }, 100);
  }

  // The bundle as pushed once: its linkage names that head and the pushed modification time.
  void pushOnce() {
    // The viewport an opened project keeps, so that a save with nothing edited leaves the project as it was.
    cloud.project.canvas.savedViewport = SavedViewport{0, 0, 1};
    cloud.edit(QStringLiteral("Harbour 1"));
    ASSERT_TRUE(cloud.flush());
    cloud.engine->shutDown();
    firstHead = QUuid::fromString(cloud.headRevision());
  }

  // Another computer pushes `name` on top of the current head; answers the new head.
  QUuid pushAsOtherDevice(const QString& name) {
    Project other = cloud.project;
    other.name = name;
    other.modifiedAt = other.modifiedAt.addSecs(100);
    return QUuid::fromString(cloud.backend.pushRevisionAsOtherDevice(cloud.projectText(), cloud.documentFor(other)));
  }

  EditorState::CloudEnvironment cloudEnvironment() {
    EditorState::CloudEnvironment c;
    c.syncExchanges = [this](QUuid id) { return ProjectSyncEngine::liveExchanges(id, cloud.sync); };
    c.makeLeaseClient = [this](QUuid id) {
      return std::make_unique<ProjectLeaseClient>(
          id, QString::fromLatin1(kDeviceID),
          ProjectLeaseClient::liveExchanges(id, QString::fromLatin1(kDeviceID), cloud.pushAPI,
                                            [this] { return cloud.client(); },
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("This Desk"); }));
    };
    if (!withoutProjectEvents) {
      c.makeProjectEventStream = [this](QUuid id) {
        return std::make_unique<ProjectEventStream>(id, nullptr, [this] { return cloud.client(); });
      };
    }
    c.deltaPullOnOpen = [this](QString bundle, CloudLinkage linkage, QDateTime at) {
      return pull(this, std::move(bundle), std::move(linkage), std::move(at));
    };
    c.makeForkService = [this] {
      ProjectForkService::LiveCalls calls;
      calls.makeCloudProjectsService = [this] {
        return std::make_unique<CloudProjectsService>(
            CloudProjectsService::Exchanges::live(library, [this] { return cloud.client(); },
                                                  []() -> QCoro::Task<QString> { co_return QStringLiteral("Studio"); }),
            journal);
      };
      calls.pullerExchanges = [this](QUuid id) {
        return ProjectPuller::liveExchanges(id, cloud.pushAPI, [this] { return cloud.client(); });
      };
      ProjectForkService::Exchanges live = ProjectForkService::liveExchanges(calls);
      ProjectForkService::Exchanges exchanges = live;
      exchanges.createAndPush = [this, live](QString copy, QString name) {
        return gated<QUuid>(copyUploadGate, [live, copy, name] { return live.createAndPush(copy, name); });
      };
      return std::make_unique<ProjectForkService>(
          exchanges, [this] { return projectsFolder; },
          [this](QUrl url) -> QCoro::Task<void> {
            registrations.append(url.toLocalFile());
            co_return;
          });
    };
    c.deviceDisplayName = []() -> QCoro::Task<QString> { co_return QStringLiteral("Studio"); };
    c.connectivity = [] { return NetworkConnectivityStatus::online; };
    return c;
  }

  static QCoro::Task<ProjectPuller::Outcome> pull(EditorCloudFixture* self, QString bundle, CloudLinkage linkage,
                                                  QDateTime at) {
    ++self->pulls;
    if (self->pullGate) co_await *self->pullGate;
    ProjectPuller puller(ProjectPuller::liveExchanges(linkage.projectID, self->cloud.pushAPI,
                                                      [self] { return self->cloud.client(); }));
    QCoro::Task<ProjectPuller::Outcome> pulling = puller.pull(std::move(bundle), std::move(linkage), std::move(at));
    const ProjectPuller::Outcome outcome = co_await pulling;
    self->pullOutcomes.append(outcome);
    co_return outcome;
  }
  // `work` starts once the gate (when there is one) has opened.
  template <typename T>
  static QCoro::Task<T> gated(std::optional<AwaitLatch> gate, std::function<QCoro::Task<T>()> work) {
    if (gate) co_await *gate;
    QCoro::Task<T> working = work();
    co_return co_await working;
  }

  EditorState::Environment environment() {
    EditorState::Environment env;
    env.scheduler = std::shared_ptr<SaveScheduler>(&cloud.scheduler, [](SaveScheduler*) {});
    env.wallClock = [this] { return cloud.scheduler.seconds(); };
    env.cloud = std::make_shared<const EditorState::CloudEnvironment>(cloudEnvironment());
    return env;
  }

  // Opens the bundle and runs the load, the open-time pull and the cloud wiring to the end.
  EditorState& openEditor() {
    ProjectStub stub;
    stub.id = cloud.project.id;
    stub.name = cloud.project.name;
    stub.url = QUrl::fromLocalFile(cloud.bundlePath);
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, environment());
    editor->startInitialLoad();
    cloud.scheduler.advance(400ms);
    EXPECT_TRUE(waitFor([this] { return !editor->isLoadingProject(); }));
    cloud.scheduler.advance(20ms);
    cloud.scheduler.settle();
    return *editor;
  }

  // Spins the event loop (and the manual clock by zero) until `done` holds.
  bool waitFor(const std::function<bool()>& done, int milliseconds = 10'000) {
    return CloudPushFixture::waitFor(
        [&] {
          cloud.scheduler.settle();
          return done();
        },
        milliseconds);
  }
  // The editor's lease client has answered its first request.
  bool leaseSettled() {
    return waitFor([this] {
      return editor->cloudLink().leaseClient() &&
             editor->cloudLink().leaseClient()->status() != ProjectLeaseClient::Status::none();
    });
  }
  // An edit through the timeline, as a person makes one; saved once the autosave's quiet window has passed.
  void editInEditor() {
    const qsizetype tracks = editor->timelineState().timeline().tracks.size();
    editor->timelineState().addTrack(Track::TrackType::audio);
    ASSERT_EQ(editor->timelineState().timeline().tracks.size(), tracks + 1);
  }
  // The fake's route of the lease requests, as scripts name it.
  static QString cloudLeasePath() { return QStringLiteral("/v1/projects/{id}/lease"); }
  int finalizeCount() const { return int(cloud.finalizations().size()); }
  Project bundleProject() const { return ProjectDocumentIO::readProject(cloud.bundlePath); }

  CloudPushFixture cloud;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(cloud.dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
  QString projectsFolder = cloud.dir.path(QStringLiteral("Projects"));
  ProjectsLibrary library{std::make_shared<QSettings>(cloud.dir.path(QStringLiteral("library.ini")), QSettings::IniFormat),
                          cloud.dir.path(QStringLiteral("Library")), cloud.dir.path(QStringLiteral("Scratch"))};
  CloudLinkageRepairJournal journal{cloud.dir.path(QStringLiteral("Data/cloud-linkage-repair.json"))};
  QStringList registrations;
  std::optional<AwaitLatch> pullGate;
  std::optional<AwaitLatch> copyUploadGate;
  int pulls = 0;
  // The editor opens without the project's event stream: only its own requests tell it about the back end.
  bool withoutProjectEvents = false;
  // What each pull answered, in order.
  QList<ProjectPuller::Outcome> pullOutcomes;
  QUuid firstHead;
  std::unique_ptr<EditorState> editor;
};

}  // namespace vorn::test
