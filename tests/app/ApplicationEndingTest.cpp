// The application ending with a project open and an edit not yet saved.

#include "ApplicationEditorFixture.h"

#include "app/Application.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "platform/ProcessKeeps.h"
#include "storage/ProjectDocumentIO.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using ApplicationEnding = ApplicationEditorFixture;

// A card renamed just before the application goes, inside the autosave's quiet window: the save the closing editor
// starts is in the bundle once the application has gone, not still writing while the next thing (a new launch, a
// backup, the test's clean-up) reads or removes the folder.
TEST_F(ApplicationEnding, AnEditJustBeforeTheEndIsOnDiskOnceTheApplicationHasGone) {
  Project made = project(QStringLiteral("Ending"), {Track::TrackType::video});
  CanvasCard note;
  note.id = QUuid::createUuid();
  note.assetID = QUuid::createUuid();
  note.kind = CardKind::stickyNote;
  note.label = QStringLiteral("Before");
  note.worldPosition = {0, 0};
  note.worldSize = {300, 200};
  made.canvas.cards = {note};
  // A board of a real project's size: its save takes long enough to be caught still writing.
  for (int i = 1; i < 4000; ++i) {
    CanvasCard more = note;
    more.id = QUuid::createUuid();
    more.assetID = QUuid::createUuid();
    more.label = QStringLiteral("Note %1").arg(i);
    more.metadata.scriptText = QStringLiteral("A line of the script, number %1, as a person writes it.").arg(i);
    more.worldPosition = {double(i % 80) * 320, double(i / 80) * 220};
    made.canvas.cards.append(more);
  }
  ASSERT_NE(open(made), nullptr);
  const QString bundle = home.path(QStringLiteral("projects/Ending.vornproj"));
  EditorState* state = editor();
  // Edits are recorded and saved once the opened project is wired up, a moment after it opens: the canvas drawing its
  // thousands of notes takes turns with the editor's own steps, not the main thread for as long as they take.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state->suppressHistoryRecord(); }, test::kHangMilliseconds));
  state->canvasState().renameCard(note.id, QStringLiteral("After"));
  ASSERT_EQ(state->canvasState().card(note.id)->label, QStringLiteral("After"));
  ASSERT_EQ(state->historyStore().undoCount(), 1) << "the rename is an edit";

  view = nullptr;
  app.reset();
  const Project saved = ProjectDocumentIO::readProject(bundle);
  ASSERT_EQ(saved.canvas.cards.size(), made.canvas.cards.size());
  EXPECT_EQ(saved.canvas.cards.at(0).label, QStringLiteral("After"));
}

// A pool made once for the process, as the process's own keeps make theirs.
QThreadPool& processWidePool() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool;
    processkeeps::addPool(*made);
    return made;
  }();
  return *pool;
}

// Threads of the process that carry the workers' name.
int workerThreads() {
  int count = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) &&
        comm.readAll().trimmed() == QByteArray(processkeeps::kWorkerThreadName).left(15))
      ++count;
  }
  return count;
}

// Work still running on other threads when the application goes, on the shared pool and on a pool of the process's
// own, has ended once the application has gone, and the threads it ran on have left the process: nothing of it is
// left running while the process goes on to exit and its libraries clean up.
TEST_F(ApplicationEnding, WorkStillRunningOnOtherThreadsHasEndedOnceTheApplicationHasGone) {
  ASSERT_NE(open(project(QStringLiteral("Working"), {Track::TrackType::video})), nullptr);
  // Far longer than the application takes to go when nothing holds it.
  constexpr qint64 kWorkMilliseconds = 3000;
  auto sharedEnded = std::make_shared<std::atomic<bool>>(false);
  auto ownEnded = std::make_shared<std::atomic<bool>>(false);
  const auto work = [](std::shared_ptr<std::atomic<bool>> ended) {
    return [ended] {
      QElapsedTimer running;
      running.start();
      while (running.elapsed() < kWorkMilliseconds) QThread::msleep(10);
      ended->store(true);
    };
  };
  QThreadPool::globalInstance()->start(work(sharedEnded));
  processWidePool().start(work(ownEnded));

  view = nullptr;
  app.reset();
  EXPECT_TRUE(sharedEnded->load()) << "the shared pool's work was still running";
  EXPECT_TRUE(ownEnded->load()) << "the process's own pool's work was still running";
  EXPECT_EQ(workerThreads(), 0) << "a worker's thread was still there";
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

}  // namespace
}  // namespace vorn::test
