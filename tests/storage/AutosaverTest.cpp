#include "storage/Autosaver.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "storage/BundleLock.h"
#include "storage/ProjectDocumentIO.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using test::ManualSaveScheduler;
using test::TempDir;

struct Fixture {
  TempDir dir;
  QString bundle = dir.path(QStringLiteral("Auto.vornproj"));
  std::shared_ptr<ManualSaveScheduler> scheduler = std::make_shared<ManualSaveScheduler>();
  std::unique_ptr<Autosaver> saver = std::make_unique<Autosaver>(scheduler);
  QStringList writes;
  QList<Autosaver::SaveFailure> failures;
  QList<std::pair<QString, QVariantMap>> events;
  QUuid projectID = QUuid::fromString(QStringLiteral("0a0b0c0d-1111-2222-3333-444455556666"));

  Fixture() {
    saver->setOnFailure([this](const Autosaver::SaveFailure& failure) { failures.append(failure); });
    saver->setEventSink([this](const QString& name, const QVariantMap& attributes) { events.append({name, attributes}); });
  }

  Autosaver::SaveRequest request(const QString& content, std::function<void()> extra = {}) {
    return {projectID, bundle, [this, content, extra]() {
              if (extra) extra();
              writes.append(content);
            }};
  }
};

TEST(AutosaverTest, ChangesWithinTheQuietWindowGiveOneWriteOfTheLast) {
  Fixture f;
  for (int i = 1; i <= 10; ++i) {
    f.saver->schedule(f.request(QStringLiteral("v%1").arg(i)));
    f.scheduler->advance(1000ms);
  }
  EXPECT_TRUE(f.writes.isEmpty());
  EXPECT_TRUE(f.saver->hasUnsavedChanges());
  f.scheduler->advance(499ms);
  EXPECT_TRUE(f.writes.isEmpty());
  f.scheduler->advance(1ms);
  EXPECT_EQ(f.writes, QStringList{QStringLiteral("v10")});
  EXPECT_FALSE(f.saver->hasUnsavedChanges());
  EXPECT_TRUE(f.failures.isEmpty());
}

// Editing that never pauses for the quiet window is saved once its oldest unsaved change reaches the
// bound, each time with the latest project; the bound then starts again from the next change.
TEST(AutosaverTest, ContinuousEditingIsSavedWithinTheBound) {
  Fixture f;
  int change = 0;
  const auto editFor = [&](std::chrono::milliseconds span) {
    for (auto spent = 0ms; spent < span; spent += 500ms) {
      f.saver->schedule(f.request(QStringLiteral("v%1").arg(++change)));
      f.scheduler->advance(500ms);
    }
  };
  editFor(Autosaver::kMaxUnsavedAge - 500ms);
  EXPECT_TRUE(f.writes.isEmpty());
  editFor(500ms);
  // Written when the first change turned 12 s old, with the change made just before.
  EXPECT_EQ(f.writes, QStringList{QStringLiteral("v24")});
  editFor(Autosaver::kMaxUnsavedAge);
  EXPECT_EQ(f.writes, (QStringList{QStringLiteral("v24"), QStringLiteral("v48")}));
  // When the editing stops, the quiet window ends it with one more save of the last change.
  f.scheduler->advance(Autosaver::kQuietWindow);
  EXPECT_EQ(f.writes.last(), QStringLiteral("v48"));
  EXPECT_FALSE(f.saver->hasUnsavedChanges());

  // A flush takes the pending change, and the bound with it.
  const qsizetype before = f.writes.size();
  f.saver->schedule(f.request(QStringLiteral("pending")));
  f.saver->flush(f.request(QStringLiteral("flushed")));
  f.scheduler->advance(Autosaver::kMaxUnsavedAge * 2);
  EXPECT_EQ(f.writes.mid(before), QStringList{QStringLiteral("flushed")});
}

TEST(AutosaverTest, FlushDropsThePendingSaveAndFinishesAfterTheWrite) {
  Fixture f;
  f.scheduler->inlineBackground = false;
  f.saver->schedule(f.request(QStringLiteral("debounced")));
  QFuture<void> done = f.saver->flush(f.request(QStringLiteral("flushed")));
  EXPECT_FALSE(done.isFinished());
  f.scheduler->runBackground();
  EXPECT_TRUE(done.isFinished());
  f.scheduler->advance(5s);
  EXPECT_EQ(f.writes, QStringList{QStringLiteral("flushed")});
}

TEST(AutosaverTest, LockHeldThroughAllAttemptsIsReportedOnce) {
  Fixture f;
  test::LockHolderProcess holder(f.bundle);
  ASSERT_TRUE(holder.holds());
  f.saver->schedule(f.request(QStringLiteral("v1")));
  f.scheduler->advance(1500ms);

  EXPECT_TRUE(f.writes.isEmpty());
  EXPECT_EQ(f.scheduler->paused, 250ms);  // five pauses between six attempts
  ASSERT_EQ(f.failures.size(), 1);
  try {
    std::rethrow_exception(f.failures.first().error);
  } catch (const BundleLock::LockError& error) {
    EXPECT_EQ(error.pid(), holder.pid());
  }
  ASSERT_EQ(f.events.size(), 1);
  EXPECT_EQ(f.events.first().first, QStringLiteral("project_autosave_failed"));
  EXPECT_EQ(f.events.first().second.value(QStringLiteral("save_kind")), QStringLiteral("Autosave"));
  EXPECT_EQ(f.events.first().second.value(QStringLiteral("file_name")), QStringLiteral("Auto.vornproj"));
  EXPECT_EQ(f.events.first().second.value(QStringLiteral("project_id")),
            QStringLiteral("0A0B0C0D-1111-2222-3333-444455556666"));
  EXPECT_TRUE(f.saver->hasUnsavedChanges());

  // Once the other writer is gone the next flush saves; the lock was never left held by the failure.
  holder.stop();
  f.saver->flush(f.request(QStringLiteral("v2")));
  EXPECT_EQ(f.writes, QStringList{QStringLiteral("v2")});
  EXPECT_FALSE(f.saver->hasUnsavedChanges());
}

TEST(AutosaverTest, LockFreedDuringRetriesSavesWithoutReport) {
  Fixture f;
  auto other = BundleLock::acquire(f.bundle);
  f.scheduler->onPause = [&]() {
    if (f.scheduler->paused >= 100ms) other.reset();
  };
  f.saver->flush(f.request(QStringLiteral("v1")));
  EXPECT_EQ(f.writes, QStringList{QStringLiteral("v1")});
  EXPECT_TRUE(f.failures.isEmpty());
}

TEST(AutosaverTest, FailedWriteReleasesTheLockAndKeepsChangesUnsaved) {
  Fixture f;
  f.saver->flush({f.projectID, f.bundle, []() { throw std::runtime_error("disk full"); }});
  ASSERT_EQ(f.failures.size(), 1);
  EXPECT_EQ(f.failures.first().description, QStringLiteral("disk full"));
  EXPECT_EQ(f.events.first().second.value(QStringLiteral("save_kind")), QStringLiteral("Flush save"));
  EXPECT_TRUE(f.saver->hasUnsavedChanges());
  EXPECT_NO_THROW(BundleLock::acquire(f.bundle));
}

// A save asked for while the previous write of the same project is still running waits for it
// instead of losing to this process's own lock, and the last project asked for is the one on disk.
TEST(AutosaverTest, SavesDuringAWriteAreSerialisedAndTheLastOneWins) {
  Fixture f;
  f.scheduler->inlineBackground = false;
  f.saver->schedule(f.request(QStringLiteral("v1")));
  f.scheduler->advance(1500ms);
  ASSERT_EQ(f.scheduler->pendingBackground(), 1u);

  f.saver->schedule(f.request(QStringLiteral("v2")));
  f.scheduler->advance(1500ms);
  QFuture<void> closing = f.saver->flush(f.request(QStringLiteral("v3")));
  EXPECT_TRUE(f.saver->hasUnsavedChanges());

  f.scheduler->runBackground();
  EXPECT_EQ(f.writes, (QStringList{QStringLiteral("v1"), QStringLiteral("v3")}));
  EXPECT_TRUE(closing.isFinished());
  EXPECT_TRUE(f.failures.isEmpty());
  EXPECT_FALSE(f.saver->hasUnsavedChanges());
}

// The owner is told once as the first write begins and once as the last one has answered, whether it failed or
// not: a save queued behind the one writing keeps it told as writing, and the write itself runs only once told.
TEST(AutosaverTest, TheOwnerIsToldWhileWritesRunUntilTheLastOfThemHasAnswered) {
  Fixture f;
  f.scheduler->inlineBackground = false;
  QList<bool> told;
  f.saver->setOnWritingChanged([&](bool writing) { told.append(writing); });
  QList<bool> toldWhenWritten;
  const auto written = [&] { toldWhenWritten.append(!told.isEmpty() && told.last()); };

  QFuture<void> first = f.saver->flush(f.request(QStringLiteral("v1"), written));
  EXPECT_EQ(told, QList<bool>{true});
  EXPECT_TRUE(f.saver->isWriting());
  f.saver->schedule(f.request(QStringLiteral("v2"), written));
  f.scheduler->advance(Autosaver::kQuietWindow);
  ASSERT_TRUE(f.scheduler->runOneBackground());
  EXPECT_TRUE(first.isFinished());
  EXPECT_EQ(told, QList<bool>{true}) << "the save queued behind the first one writes next";
  EXPECT_TRUE(f.saver->isWriting());
  f.scheduler->runBackground();
  EXPECT_EQ(told, (QList<bool>{true, false}));
  EXPECT_FALSE(f.saver->isWriting());
  EXPECT_EQ(f.writes, (QStringList{QStringLiteral("v1"), QStringLiteral("v2")}));
  EXPECT_EQ(toldWhenWritten, (QList<bool>{true, true}));

  told.clear();
  QFuture<void> failing =
      f.saver->flush(f.request(QStringLiteral("v3"), [] { throw std::runtime_error("The disk is full."); }));
  f.scheduler->runBackground();
  EXPECT_TRUE(failing.isFinished());
  EXPECT_EQ(f.failures.size(), 1);
  EXPECT_EQ(told, (QList<bool>{true, false})) << "a failed write ends it as well";
}

// A released autosaver writes what waited for its quiet window at once, or after the write under way, and
// leaves nothing behind: no timer, and no hold on the scheduler once its writes are done.
TEST(AutosaverTest, ReleasingTheAutosaverKeepsAPendingSaveAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    bool writing;
    QStringList writesAtRelease;
  };
  const Case cases[] = {
      {"waiting out the quiet window", false, {QStringLiteral("v1")}},
      {"during an earlier write", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.scheduler->inlineBackground = !c.writing;
    if (c.writing) {
      f.saver->schedule(f.request(QStringLiteral("v0")));
      f.scheduler->advance(1500ms);
      ASSERT_EQ(f.scheduler->pendingBackground(), 1u);
    }
    f.saver->schedule(f.request(QStringLiteral("v1")));
    f.saver.reset();
    EXPECT_EQ(f.writes, c.writesAtRelease);
    EXPECT_EQ(f.scheduler->pendingTimers(), 0u);
    f.scheduler->runBackground();
    f.scheduler->advance(Autosaver::kMaxUnsavedAge);
    EXPECT_EQ(f.writes.value(f.writes.size() - 1), QStringLiteral("v1"));
    EXPECT_EQ(f.writes.count(QStringLiteral("v1")), 1);
    EXPECT_EQ(f.scheduler.use_count(), 1) << "the autosaver still holds its scheduler";
  }
}

// A project just opened has its text made in the background in the next turn, not after a quiet spell, and nothing
// is written: a change soon after the open, or in the open's own turn, is saved with that text once its quiet window
// has passed. A save in the open's own turn makes its own text instead.
TEST(AutosaverTest, AnOpenedProjectHasItsTextMadeInTheNextTurnWithoutAWrite) {
  struct CountingScheduler : test::ManualSaveScheduler {
    int background = 0;
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
      ++background;
      test::ManualSaveScheduler::runInBackground(std::move(work), std::move(done));
    }
  };
  const auto edit = [](Autosaver& saver, Project& project, const QString& bundle) {
    project.name = QStringLiteral("Edited");
    saver.schedule(project, bundle);
  };
  const auto save = [](Autosaver& saver, Project& project, const QString& bundle) {
    project.name = QStringLiteral("Saved");
    saver.flush(project, bundle);
  };
  const struct {
    const char* what;
    std::function<void(Autosaver&, Project&, const QString&)> change;
    bool inTheOpensTurn;
    // The text made, the save, or both.
    int backgroundJobs;
  } cases[] = {
      {"left alone", [](Autosaver&, Project&, const QString&) {}, false, 1},
      {"edited in the open's turn", edit, true, 2},
      {"saved in the open's turn", save, true, 1},
      {"edited soon after", edit, false, 2},
      {"saved soon after", save, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const QString bundle = dir.path(QStringLiteral("Opened.vornproj"));
    Project project = test::sampleProject();
    ProjectDocumentIO::write(project, bundle);
    const QByteArray stored = test::readFile(bundle + QStringLiteral("/project.json"));
    auto scheduler = std::make_shared<CountingScheduler>();
    Autosaver saver(scheduler);
    saver.noteHeld(project, bundle);
    if (c.inTheOpensTurn) {
      c.change(saver, project, bundle);
      scheduler->advance(0ms);
      // An edit's save waits out its quiet window, the opened text made meanwhile with nothing written yet.
      if (project.name == QStringLiteral("Edited")) {
        EXPECT_EQ(scheduler->background, 1) << "the opened text was not made";
        EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), stored);
      }
    } else {
      scheduler->advance(0ms);
      EXPECT_EQ(scheduler->background, 1) << "the text was not made in the turn after the open";
      scheduler->advance(100ms);
      c.change(saver, project, bundle);
    }
    scheduler->advance(1500ms);
    EXPECT_EQ(scheduler->background, c.backgroundJobs);
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    if (project.name == test::sampleProject().name) {
      EXPECT_EQ(test::readFile(bundle + QStringLiteral("/project.json")), stored);
    } else {
      EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, project.name);
    }
    EXPECT_FALSE(saver.hasUnsavedChanges());
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(AutosaverTest, ProjectSaveWritesTheBundleAndKeepsTheListingCloudMembers) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Typed.vornproj"));
  auto scheduler = std::make_shared<test::ManualSaveScheduler>();
  Autosaver saver(scheduler);
  Project project = test::sampleProject();
  ProjectDocumentIO::write(project, bundle);
  ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
  listing.cloud = CloudLinkage{test::uuid(5), std::nullopt, std::nullopt};
  BundleFiles::writeListing(bundle, listing);

  project.name = QStringLiteral("Edited");
  saver.schedule(project, bundle);
  scheduler->advance(1500ms);
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Edited"));
  EXPECT_EQ(BundleFiles::readListing(bundle)->cloud, listing.cloud);
  EXPECT_FALSE(saver.hasUnsavedChanges());
}

// Closing a saved project writes nothing again (a large project takes seconds to encode); any change since,
// or a write still to come, and the closing flush writes.
TEST(AutosaverTest, AFlushOfTheProjectAlreadyInItsBundleWritesNothing) {
  struct CountingScheduler : test::ManualSaveScheduler {
    int writes = 0;
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
      ++writes;
      test::ManualSaveScheduler::runInBackground(std::move(work), std::move(done));
    }
  };
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Closing.vornproj"));
  auto scheduler = std::make_shared<CountingScheduler>();
  scheduler->inlineBackground = true;
  Autosaver saver(scheduler);
  Project project = test::sampleProject();

  saver.flush(project, bundle);
  EXPECT_EQ(scheduler->writes, 1);
  QFuture<void> closing = saver.flush(project, bundle);
  EXPECT_TRUE(closing.isFinished());
  EXPECT_EQ(scheduler->writes, 1) << "the same project was written again";

  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"an edit", [&] { project.name = QStringLiteral("Edited"); }},
      {"another bundle", [&] { saver.flush(project, dir.path(QStringLiteral("Other.vornproj"))); }},
      {"a save waiting its quiet window", [&] { saver.schedule(project, bundle); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.change();
    const int before = scheduler->writes;
    saver.flush(project, bundle);
    EXPECT_EQ(scheduler->writes, before + 1);
    EXPECT_EQ(ProjectDocumentIO::readProject(bundle), project);
  }
  // A write that failed leaves the bundle unknown: the next flush writes.
  const QString unwritable = dir.path(QStringLiteral("missing/deeper/Closing.vornproj"));
  QFile(dir.path(QStringLiteral("missing"))).open(QIODevice::WriteOnly);  // a file where a folder must go
  saver.flush(project, unwritable);
  const int afterFailure = scheduler->writes;
  saver.flush(project, unwritable);
  EXPECT_EQ(scheduler->writes, afterFailure + 1);
}

// The documents this process holds open by the path they had, and whether that name is gone (replaced).
QList<std::pair<QString, bool>> heldDocuments(const QString& bundle) {
  QList<std::pair<QString, bool>> held;
  const QString document = QDir(bundle).filePath(QStringLiteral("project.json"));
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
    const QString target = fd.symLinkTarget();
    if (target == document) held.append({target, false});
    if (target == document + QStringLiteral(" (deleted)")) held.append({target, true});
  }
  return held;
}

// Replacing a large document frees its blocks only after the save has answered, on a background thread: the save
// waits for its own writing alone. A failed save lets go of what it held the same way; a small document is let go of
// before the save answers.
TEST(AutosaverTest, TheDocumentASaveReplacedIsLetGoOfOnlyOnceTheSaveHasAnswered) {
  enum class Then { saves, fails };
  const struct Case {
    const char* name;
    int clips;
    Then then;
    bool heldAfterAnswer;
  } cases[] = {
      {"a large document", 4000, Then::saves, true},
      {"a large document whose save fails", 4000, Then::fails, true},
      {"a small document", 3, Then::saves, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString bundle = dir.path(QStringLiteral("Large.vornproj"));
    auto scheduler = std::make_shared<test::ManualSaveScheduler>();
    scheduler->inlineBackground = false;
    Autosaver saver(scheduler);
    QList<Autosaver::SaveFailure> failures;
    saver.setOnFailure([&](const Autosaver::SaveFailure& failure) { failures.append(failure); });
    Project project = test::sampleProject();
    Track track;
    track.id = test::uuid(70);
    for (int n = 0; n < c.clips; ++n) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = test::uuid(71);
      clip.startTime = n;
      clip.duration = 1;
      clip.sourceDuration = 1;
      clip.name = QStringLiteral("Shot %1 ").arg(n) + QString(1200, QLatin1Char('x'));
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
    ProjectDocumentIO::write(project, bundle);
    const QString document = QDir(bundle).filePath(QStringLiteral("project.json"));
    ASSERT_EQ(QFileInfo(document).size() >= 4 * 1024 * 1024, c.clips > 100);
    if (c.then == Then::fails) {
      // A document a newer version wrote is never replaced.
      QByteArray text = test::readFile(document);
      text.replace("\"schemaVersion\" : 4", "\"schemaVersion\" : 99");
      text.replace("\"schemaVersion\": 4", "\"schemaVersion\": 99");
      QFile file(document);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(text);
    }

    project.name = QStringLiteral("Edited");
    const QFuture<void> saving = saver.flush(project, bundle);
    ASSERT_TRUE(scheduler->runOneBackground());
    ASSERT_TRUE(saving.isFinished());
    EXPECT_EQ(failures.size(), c.then == Then::fails ? 1 : 0);
    if (c.then == Then::saves) {
      EXPECT_EQ(ProjectDocumentIO::readProject(bundle).name, QStringLiteral("Edited"));
    }
    const QList<std::pair<QString, bool>> held = heldDocuments(bundle);
    if (c.heldAfterAnswer) {
      ASSERT_EQ(held.size(), 1) << "the save let go of the document it replaced before it answered";
      EXPECT_EQ(held.front().second, c.then == Then::saves);
    } else {
      EXPECT_TRUE(held.isEmpty());
    }
    scheduler->runBackground();
    EXPECT_TRUE(heldDocuments(bundle).isEmpty()) << "the replaced document was never let go of";
  }
}

}  // namespace
}  // namespace vorn
