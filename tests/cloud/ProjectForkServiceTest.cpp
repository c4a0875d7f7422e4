/*
 * Forks a bundle whose local edit conflicts with another device's revision, and checks both halves
 * of the result. The local work must become a new cloud project in the projects folder, and the
 * source bundle must then follow the server's head. `ForkFixture` builds the conflict in its
 * constructor and wraps the live exchanges so that a test can look at the copy before it is
 * pushed. The failure tests check what is left on disk and in the cloud when a fork stops at the
 * naming, reading or repointing step.
 */
#include "CloudPushFixture.h"

#include "cloud/CloudLinkageRepairJournal.h"
#include "cloud/sync/pull/ProjectForkService.h"
#include "storage/BundleLock.h"
#include "storage/ProjectsLibrary.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::CloudPushFixture;
using test::FakeHttpServer;

// Every file of a bundle with its bytes.
QMap<QString, QByteArray> bundleFiles(const QString& bundle) {
  // Keys are paths relative to the bundle, so two snapshots compare equal only when the same files
  // hold the same bytes. Hidden files are included, and a file that cannot be opened is left out.
  QMap<QString, QByteArray> files;
  QDirIterator it(bundle, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) files.insert(QDir(bundle).relativeFilePath(path), file.readAll());
  }
  return files;
}

// Hidden entries count too, so a leftover staging folder shows up even if its name starts with a
// dot.
QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A source bundle pushed once to the fake back end, another device's revision on top of it, and this computer's
// unpushed edit saved into the bundle: the state in which the sync engine forks. The fork service runs over the
// live calls aimed at the fake, with a projects folder of its own.
struct ForkFixture : CloudPushFixture {
  // The order makes the conflict: push once, stop the engine, add the other device's revision,
  // then edit locally. With the engine still running, the last edit could be pushed or merged with
  // the server's state before a test begins.
  ForkFixture() : CloudPushFixture(1) {
    edit(QStringLiteral("Harbour 1"));
    EXPECT_TRUE(flush());
    engine->shutDown();
    // A copy of the pushed project keeps its id, so the back end receives a second revision of the
    // same project and not a new project.
    Project other = project;
    other.name = QStringLiteral("Harbour from the other desk");
    other.modifiedAt = other.modifiedAt.addSecs(100);
    // Remembered because a successful repoint must leave the source based on exactly this
    // revision.
    otherHead = QUuid::fromString(backend.pushRevisionAsOtherDevice(projectText(), documentFor(other)));
    edit(QStringLiteral("Harbour, my edit"));
    QDir().mkpath(projectsFolder);
  }

  // The calls capture `this`, so the fixture has to outlive any service built from them. The
  // device name given here goes to the cloud service; the one in the copy's name comes from the
  // argument of `fork`.
  ProjectForkService::LiveCalls liveCalls() {
    ProjectForkService::LiveCalls calls;
    calls.makeCloudProjectsService = [this] {
      return std::make_unique<CloudProjectsService>(
          CloudProjectsService::Exchanges::live(library, [this] { return client(); },
                                                []() -> QCoro::Task<QString> { co_return QStringLiteral("Test Rig"); }),
          journal);
    };
    calls.pullerExchanges = [this](QUuid id) { return ProjectPuller::liveExchanges(id, pushAPI, [this] { return client(); }); };
    return calls;
  }
  // The live exchanges, with a look at the source and the copy just before the copy is pushed.
  ProjectForkService service(std::function<void(const QString& copy)> beforePush = {}) {
    ProjectForkService::Exchanges live = ProjectForkService::liveExchanges(liveCalls());
    ProjectForkService::Exchanges exchanges = live;
    // `live` and `beforePush` are captured by value because the service keeps this function after
    // the method has returned. It is a plain function that passes on the live task, so the look at
    // the copy is over before the push is even created.
    exchanges.createAndPush = [live, beforePush](QString copy, QString name) {
      if (beforePush) beforePush(copy);
      return live.createAndPush(std::move(copy), std::move(name));
    };
    return ProjectForkService(
        exchanges, [this] { return projectsFolder; },
        [this](QUrl url) { return registered(this, std::move(url)); });
  }
  // Stands in for registering the bundle with the library and notes the local path, so a test can
  // tell whether and how often a copy was announced. The fixture comes in as a parameter because a
  // coroutine's parameters live in its own frame.
  static QCoro::Task<void> registered(ForkFixture* self, QUrl url) {
    self->registrations.append(url.toLocalFile());
    co_return;
  }
  test::Awaited<ProjectFork> fork(ProjectForkService& forks) {
    return test::awaitTask(forks.fork(bundlePath, QStringLiteral("Studio"), now), 20000);
  }

  // `dir` belongs to the base class and is therefore ready when these members are initialised,
  // before the constructor body uses them.
  QString projectsFolder = dir.path(QStringLiteral("Projects"));
  ProjectsLibrary library{std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
                          dir.path(QStringLiteral("Library")), dir.path(QStringLiteral("Scratch"))};
  CloudLinkageRepairJournal journal{dir.path(QStringLiteral("Data/cloud-linkage-repair.json"))};
  // Noon in the computer's own time zone, so the date in a copy's name is 5 Mar 2026 wherever the
  // tests run.
  QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::systemTimeZone());
  QUuid otherHead;
  QStringList registrations;
  // The copy's project id, once it is known, and what a test does when a request of the copy's push stalls.
  QUuid copyID;
  // The fake back end keys its projects by the lower-case id without braces; the log messages use
  // upper case.
  QString copyText() const { return copyID.toString(QUuid::WithoutBraces).toLower(); }
  std::function<void()> onStall;
};

// The name trims both parts, falls back to "Untitled Project" for a blank project and drops the
// device along with its comma when that is blank. A slash stays in the name and is replaced only
// in the file name.
TEST(ProjectForkService, ConflictedCopyNames) {
  // 23:30 UTC on 4 March is already 5 March an hour east.
  const QDateTime late = QDateTime(QDate(2026, 3, 4), QTime(23, 30), QTimeZone::utc());
  const QTimeZone east(3600);
  const struct {
    const char* project;
    const char* device;
    const char* name;
  } cases[] = {
      {"Trip", "Studio", "Trip (conflicted copy - Studio, 5 Mar 2026)"},
      {"  Trip \n", " Studio ", "Trip (conflicted copy - Studio, 5 Mar 2026)"},
      {" ", "Studio", "Untitled Project (conflicted copy - Studio, 5 Mar 2026)"},
      {"Trip", "   ", "Trip (conflicted copy - 5 Mar 2026)"},
      {"Trip/Day", "Studio", "Trip/Day (conflicted copy - Studio, 5 Mar 2026)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProjectForkService::conflictedCopyName(QString::fromUtf8(c.project), QString::fromUtf8(c.device), late, east),
              QString::fromUtf8(c.name))
        << c.project;
  }
  // The same instant read in UTC falls on 4 March: the date follows the zone passed in, not the
  // zone of the timestamp.
  EXPECT_EQ(ProjectForkService::conflictedCopyName(QStringLiteral("Trip"), QStringLiteral("Studio"), late,
                                                   QTimeZone::utc()),
            QStringLiteral("Trip (conflicted copy - Studio, 4 Mar 2026)"));

  test::TempDir dir;
  const QString folder = dir.path(QStringLiteral("Projects"));
  QDir().mkpath(folder);
  const QString name = QStringLiteral("Trip/Day (conflicted copy - Studio, 5 Mar 2026)");
  const QString first = QDir(folder).filePath(QStringLiteral("Trip-Day (conflicted copy - Studio, 5 Mar 2026).vornproj"));
  EXPECT_EQ(ProjectForkService::freeBundlePath(name, folder), first);
  // A taken name is skipped whether or not anyone holds its lock.
  QDir().mkpath(first);
  // Numbering starts at 2 and goes before the extension.
  EXPECT_EQ(ProjectForkService::freeBundlePath(name, folder),
            QDir(folder).filePath(QStringLiteral("Trip-Day (conflicted copy - Studio, 5 Mar 2026) 2.vornproj")));
}

TEST(ProjectForkService, ForksThisComputersWorkIntoANewCloudProjectAndRepointsTheSource) {
  ForkFixture fx;
  // Read before the fork, because the repoint replaces this document with the server's head.
  const Project local = ProjectDocumentIO::readProject(fx.bundlePath);
  // Another process holds the source bundle while the copy is taken; the copy does not need it.
  std::unique_ptr<BundleLock> otherWriter = BundleLock::acquire(fx.bundlePath);
  // Taken after the lock is acquired, so whatever the lock adds to the bundle is in both snapshots
  // and does not count as a change.
  const QMap<QString, QByteArray> before = bundleFiles(fx.bundlePath);
  // Shows that the callback ran; otherwise the checks inside it could be skipped without the test
  // noticing.
  bool looked = false;
  ProjectForkService forks = fx.service([&](const QString& copy) {
    looked = true;
    // Up to the push the source is byte for byte what it was, so a failure before this point costs
    // the user nothing.
    EXPECT_EQ(bundleFiles(fx.bundlePath), before);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/.vorn.lock")));
    const auto listing = BundleFiles::readListing(copy);
    ASSERT_TRUE(listing);
    // The copy must carry neither the source's cloud link nor its cache of hashes. With the link
    // it would push into the source's project instead of one of its own.
    EXPECT_FALSE(listing->cloud);
    EXPECT_FALSE(listing->shaCache);
    const Project copied = ProjectDocumentIO::readProject(copy);
    // New project and revision ids and no base make the copy the start of a separate history,
    // while its content, media and modification date stay the same.
    EXPECT_NE(copied.id, local.id);
    EXPECT_NE(copied.revisionID, local.revisionID);
    EXPECT_FALSE(copied.baseRevisionID);
    EXPECT_EQ(copied.modifiedAt, local.modifiedAt);
    EXPECT_EQ(copied.assets.size(), local.assets.size());
    EXPECT_EQ(bundleFiles(copy).value(QStringLiteral("Media/clip0.bin")), QByteArray(2000, 'a'));
    // Gives up the source's lock before the repoint, which has to write to that bundle.
    otherWriter.reset();
  });
  test::LogCapture log;
  const auto forked = fx.fork(forks);
  ASSERT_TRUE(forked.succeeded()) << describeError(forked.error).toStdString();
  EXPECT_TRUE(looked);

  const QString name = QStringLiteral("Harbour, my edit (conflicted copy - Studio, 5 Mar 2026)");
  const ProjectFork& fork = *forked.value;
  EXPECT_EQ(fork.name, name);
  EXPECT_EQ(fork.bundlePath, QDir(fx.projectsFolder).filePath(name + QStringLiteral(".vornproj")));
  EXPECT_EQ(fx.registrations, QStringList{fork.bundlePath});
  // The finished bundle is the one entry left, so no staging folder remains after a success.
  EXPECT_EQ(entriesOf(fx.projectsFolder), QStringList{name + QStringLiteral(".vornproj")});
  // The copy is its own cloud project, holding this computer's edit.
  const QString copyText = fork.projectID.toString(QUuid::WithoutBraces).toLower();
  ASSERT_TRUE(fx.backend.projects().contains(copyText));
  EXPECT_EQ(ProjectDocumentIO::readProject(fork.bundlePath).id, fork.projectID);
  EXPECT_EQ(ProjectDocumentIO::readProject(fork.bundlePath).name, name);
  EXPECT_EQ(BundleFiles::readListing(fork.bundlePath)->cloud->projectID, fork.projectID);
  // The source now follows the other desk's head.
  const Project source = ProjectDocumentIO::readProject(fx.bundlePath);
  EXPECT_EQ(source.name, QStringLiteral("Harbour from the other desk"));
  EXPECT_EQ(source.baseRevisionID, fx.otherHead);
  // The base revision is kept in the project document and in the bundle's cloud link, and a
  // repoint has to move both.
  EXPECT_EQ(fx.bundleLinkage()->baseRevisionID, fx.otherHead);
  EXPECT_TRUE(log.texts(QStringLiteral("studio.vorn.editor.sync"))
                  .contains(QStringLiteral("Divergence resolved by forking: %1 now follows the server head and this "
                                           "Mac's work is project %2.")
                                .arg(local.id.toString(QUuid::WithoutBraces).toUpper(),
                                     fork.projectID.toString(QUuid::WithoutBraces).toUpper())));
}

TEST(ProjectForkService, NoFreeNameLeavesNoStagingFolder) {
  ForkFixture fx;
  const QString base = QStringLiteral("Harbour, my edit (conflicted copy - Studio, 5 Mar 2026)");
  QDir().mkpath(QDir(fx.projectsFolder).filePath(base + QStringLiteral(".vornproj")));
  // Together with the unnumbered name this takes 998 names: one plain and 997 from 2 to 998. With
  // those gone the service gives up and does not try 999.
  for (int n = 2; n <= 998; ++n)
    QDir().mkpath(QDir(fx.projectsFolder).filePath(base + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".vornproj")));
  const QMap<QString, QByteArray> before = bundleFiles(fx.bundlePath);
  ProjectForkService forks = fx.service();
  const auto forked = fx.fork(forks);
  ASSERT_TRUE(forked.finished);
  EXPECT_EQ(forked.errorAs<ProjectForkError>(),
            ProjectForkError::copyFailed(QStringLiteral("no free filename for ") + base + QStringLiteral(".vornproj")));
  // Still 998 entries: the failed attempt added no bundle and left no staging folder.
  EXPECT_EQ(entriesOf(fx.projectsFolder).size(), 998);
  EXPECT_TRUE(fx.registrations.isEmpty());
  EXPECT_EQ(bundleFiles(fx.bundlePath), before);
}

TEST(ProjectForkService, AnUnreadableSourceIsNotForked) {
  ForkFixture fx;
  // Without its document the source cannot be read, and the fork must fail before it puts anything
  // in the projects folder.
  QFile::remove(fx.bundlePath + QStringLiteral("/project.json"));
  ProjectForkService forks = fx.service();
  const auto forked = fx.fork(forks);
  ASSERT_TRUE(forked.finished);
  ASSERT_TRUE(forked.errorAs<ProjectForkError>());
  EXPECT_EQ(forked.errorAs<ProjectForkError>()->kind(), ProjectForkError::Kind::originalUnreadable);
  EXPECT_TRUE(entriesOf(fx.projectsFolder).isEmpty());
}

// When the source cannot be brought to the head, both copies keep their work: locally and in the cloud.
TEST(ProjectForkService, ARepointThatFailsKeepsTheCopyAndTheSource) {
  // `arrange` prepares one way for the repoint to fail, and `outcome` is how the error's text must
  // begin.
  struct Case {
    const char* name;
    std::function<void(ForkFixture&)> arrange;
    const char* outcome;
  };
  const std::vector<Case> cases = {
      {"head unreadable",
       [](ForkFixture& fx) {
         // The copy's own push does not read this route's answer as its result, so the fork gets
         // as far as the repoint before the outage stops it.
         fx.backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"),
                           FakeHttpServer::Response::errorEnvelope(503, QStringLiteral("HEAD_STORE_DOWN")), 5);
       },
       "unavailable"},
      // The editor saves once more while the copy's first revision is being finalised: that edit is in neither the
      // copy nor the server's head, so the source must not be overwritten.
      {"an edit saved during the copy's push",
       [](ForkFixture& fx) {
         // Holds back the reply to a finalise the back end has already committed. That opens a gap
         // in which the copy's revision exists on the server while the fork is still waiting.
         fx.backend.answerCommittedFinalizesWith(FakeHttpServer::Response::stalled());
         fx.onStall = [&fx] {
           fx.edit(QStringLiteral("Harbour, saved during the upload"));
           // The committed head is already in the fake's project record, so the delayed reply can
           // name the real revision.
           const QString copyHead = fx.backend.projects().value(fx.copyText()).value(QStringLiteral("headRevisionId")).toString();
           fx.backend.answerStalled(FakeHttpServer::Response::json(
               200, QString::fromLatin1(R"({"headRevisionId":"%1"})").arg(copyHead).toUtf8()));
         };
       },
       "diverged(serverHead: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForkFixture fx;
    // Runs after the fixture's own push has finished, so the scripted answers affect the fork and
    // not the set-up.
    c.arrange(fx);
    ProjectForkService forks = fx.service([&fx](const QString& copy) {
      // Noted before the push begins, since `onStall` and the later checks look up the copy's
      // cloud project by this id.
      fx.copyID = ProjectDocumentIO::readProject(copy).id;
    });
    test::LogCapture log;
    auto outcome = std::make_shared<test::Awaited<ProjectFork>>();
    // The fork runs beside the test instead of being awaited, because the loop below must act
    // while it is suspended. The lambda captures nothing and takes its inputs as parameters, which
    // stay in the coroutine's frame after the temporary lambda is gone; the shared pointer keeps
    // the result slot alive in the same way.
    [](ProjectForkService* service, ForkFixture* f, std::shared_ptr<test::Awaited<ProjectFork>> into) -> QCoro::Task<void> {
      try {
        QCoro::Task<ProjectFork> forking = service->fork(f->bundlePath, QStringLiteral("Studio"), f->now);
        into->value = co_await forking;
      } catch (...) {
        into->error = std::current_exception();
      }
      // Set last on success and on failure alike, so whoever sees it can rely on the value or the
      // error being in place.
      into->finished = true;
    }(&forks, &fx, outcome);
    ASSERT_TRUE(CloudPushFixture::waitFor([&] {
      // Swapping in null before the call makes the action run once, although the condition is
      // polled repeatedly. In the first case `onStall` is empty and this line does nothing.
      if (fx.onStall && fx.backend.stalledCount() == 1) std::exchange(fx.onStall, nullptr)();
      return outcome->finished;
    }, 20000));
    const Project source = ProjectDocumentIO::readProject(fx.bundlePath);
    ASSERT_TRUE(outcome->errorAs<ProjectForkError>());
    EXPECT_EQ(outcome->errorAs<ProjectForkError>()->kind(), ProjectForkError::Kind::repointFailed);
    // Compared by prefix because the diverged text goes on with the id of the server's head.
    EXPECT_TRUE(outcome->errorAs<ProjectForkError>()->text().startsWith(QString::fromUtf8(c.outcome)));
    // The source keeps this computer's newest work and still names the head it was built on.
    EXPECT_EQ(source.name, fx.project.name);
    EXPECT_NE(source.baseRevisionID, fx.otherHead);
    // The copy is on disk and in the cloud with its first revision.
    ASSERT_EQ(fx.registrations.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(fx.registrations.first() + QStringLiteral("/project.json")));
    EXPECT_FALSE(fx.backend.revisions(fx.copyText()).isEmpty());
    bool reported = false;
    // Both severity and text must match on the same line: work that exists twice has to be logged
    // as critical.
    for (const auto& line : log.lines())
      reported |= line.type == QtCriticalMsg && line.text.contains(QStringLiteral("the work now exists twice"));
    EXPECT_TRUE(reported);
  }
}

}  // namespace
}  // namespace vorn
