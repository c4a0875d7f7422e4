// The application ending with a project open and an edit not yet saved, or just after a change to the Library.

#include "ApplicationEditorFixture.h"
#include "VirtualDisplay.h"

#include "app/AppCommands.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "design/controls/ActionButton.h"
#include "design/inputs/MultilineEditor.h"
#include "design/surfaces/Modals.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "library/service/LibraryService.h"
#include "library/views/LibraryGrid.h"
#include "library/views/LibraryItemCard.h"
#include "library/views/LibraryTextEditorSheet.h"
#include "library/views/LibraryView.h"
#include "model/JsonCoding.h"
#include "platform/ProcessKeeps.h"
#include "storage/LibrarySnapshot.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ChildTestRun.h"
#include "support/Waits.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <memory>
#include <thread>

#include <unistd.h>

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

// A change a person makes to the Library in its window, and the signal that ends the program a moment after it shows.
enum class LibraryChange { favourite, deletion, textSnippet };
struct LibraryChangeEnded {
  const char* name;
  LibraryChange change;
  int signal;
};
constexpr LibraryChangeEnded kLibraryChangesEnded[] = {
    {"a favourite, then SIGTERM", LibraryChange::favourite, SIGTERM},
    {"a deletion, then SIGTERM", LibraryChange::deletion, SIGTERM},
    {"a text snippet, then the terminal's SIGHUP", LibraryChange::textSnippet, SIGHUP},
};
// Which case a child run of the test plays, and the folder of the Library it changes.
constexpr char kLibraryChangeVariable[] = "VORN_APP_LIBRARY_CHANGE_PART";
constexpr char kLibraryFolderVariable[] = "VORN_APP_LIBRARY_CHANGE_FOLDER";
// What the child says once the change shows, the moment the end is to come.
constexpr char kChangeShowsLine[] = "The Library change shows.";
constexpr char kSnippetBody[] = "The harbour at dawn, before the boats go out.";

class ApplicationLibraryEnding : public ApplicationEditorFixture {
 protected:
  // The child's part: the application on a project, the Library screen shown holding the picture the parent stored;
  // the change made from the event loop of the application's run, which the parent's signal then ends.
  void changeTheLibraryAndRunUntilTheEnd(const LibraryChangeEnded& ended) {
    const ScopedEnvironmentVariable library("VORN_LIBRARY_ROOT_FOR_TESTS",
                                            qEnvironmentVariable(kLibraryFolderVariable));
    ASSERT_NE(open(project(QStringLiteral("Library"), {Track::TrackType::video})), nullptr);
    app->commands()->action(QStringLiteral("viewLibrary"))->trigger();
    LibraryView* screen = nullptr;
    LibraryItemCard* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          screen = app->mainWindow()->findChild<LibraryView*>();
          if (!screen || !screen->isVisible() || LibraryService::shared().items().isEmpty()) return false;
          card = screen->grid()->cardFor(LibraryService::shared().items().first().id);
          return card != nullptr;
        },
        kHangMilliseconds))
        << "the Library screen never showed the stored picture";
    const LibraryItem harbour = LibraryService::shared().items().first();
    std::function<void()> change;
    std::function<bool()> shows;
    switch (ended.change) {
      case LibraryChange::favourite:
        change = [card] {
          QAccessible::queryAccessibleInterface(card)->actionInterface()->doAction(QStringLiteral("Toggle Favorite"));
        };
        shows = [id = harbour.id] { return LibraryService::shared().favoriteIDs().contains(id); };
        break;
      case LibraryChange::deletion: {
        QAccessible::queryAccessibleInterface(card)->actionInterface()->doAction(QStringLiteral("Delete"));
        ASSERT_NE(screen->deleteConfirmation(), nullptr) << "the deletion was not asked about";
        VornFoundation::ActionButton* confirm = screen->deleteConfirmation()->confirmButton();
        change = [confirm] { QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center()); };
        shows = [] { return LibraryService::shared().items().isEmpty(); };
        break;
      }
      case LibraryChange::textSnippet: {
        screen->showTextSheet();
        LibraryTextEditorSheet* sheet = screen->textSheet();
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Dawn"));
        QTest::keyClicks(sheet->bodyEditor()->editor(), QString::fromUtf8(kSnippetBody));
        VornFoundation::ActionButton* save = sheet->saveButton();
        change = [save] { QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center()); };
        shows = [] { return LibraryService::shared().items().size() == 2; };
        break;
      }
    }
    bool shown = false;
    QTimer::singleShot(0, app->mainWindow(), [&] {
      change();
      shown = shows();
      std::printf("%s\n", kChangeShowsLine);
      std::fflush(stdout);
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(shown) << "the change did not show at once";
    view = nullptr;
    app.reset();
  }
};

// A person favourites a picture in the Library, deletes it, or writes a text snippet, and sees the change; a moment
// later (0.05 s) a signal ends the program, which ends as a quit does. The change is in library.json once the program
// has gone, and so what the next launch lists: the index was written a quarter of a second after the change, on a
// timer that needed the event loop, and nothing at the end wrote it, so the favourite and the snippet were lost and
// the deleted picture's file went while library.json still listed it.
TEST_F(ApplicationLibraryEnding, AChangeThatShowsIsInTheLibraryOnceASignalHasEndedTheProgram) {
  if (qEnvironmentVariableIsSet(kLibraryChangeVariable)) {
    return changeTheLibraryAndRunUntilTheEnd(
        kLibraryChangesEnded[qEnvironmentVariableIntValue(kLibraryChangeVariable)]);
  }
  for (int index = 0; index < int(std::size(kLibraryChangesEnded)); ++index) {
    const LibraryChangeEnded& ended = kLibraryChangesEnded[index];
    SCOPED_TRACE(ended.name);
    // The Library the child changes, with one picture in it.
    const QString folder = home.path(QStringLiteral("changed-%1").arg(index));
    LibraryItem harbour;
    harbour.id = QUuid::createUuid();
    harbour.kind = LibraryItem::Kind::image;
    harbour.name = QStringLiteral("Harbour");
    harbour.addedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    harbour.origin = LibraryItem::Origin::userImport;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    QDir().mkpath(folder + QStringLiteral("/Library/media"));
    const QString media = folder + QStringLiteral("/Library/media/harbour.png");
    ASSERT_TRUE(picture.save(media));
    harbour.url = QUrl::fromLocalFile(media);
    LibrarySnapshot stored;
    stored.schemaVersion = LibraryService::kSchemaVersion;
    stored.items = {harbour};
    home.write(QStringLiteral("changed-%1/Library/library.json").arg(index), encodeJsonText(stored, true));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLibraryChangeVariable), QString::number(index));
    env.insert(QString::fromLatin1(kLibraryFolderVariable), folder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) {
      env.remove(QString::fromLatin1(shard));
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    startAsATerminalDoes(child);
    child.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
    struct Stop {
      QProcess& process;
      ~Stop() { stopProcess(process); }
    } stop{child};
    QByteArray output;
    const bool shown = QTest::qWaitFor(
        [&] {
          output += child.readAll();
          return output.contains(kChangeShowsLine) || child.state() == QProcess::NotRunning;
        },
        3 * kHangMilliseconds);
    ASSERT_TRUE(shown && output.contains(kChangeShowsLine)) << output.toStdString();
    // A moment after the change shows, well inside the quarter of a second the index used to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), ended.signal), 0);
    const bool gone = QTest::qWaitFor(
        [&] {
          output += child.readAll();
          return child.state() == QProcess::NotRunning;
        },
        3 * kHangMilliseconds);
    output += child.readAll();
    ASSERT_TRUE(gone) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    QFile index(folder + QStringLiteral("/Library/library.json"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const LibrarySnapshot after = decodeJsonText<LibrarySnapshot>(index.readAll());
    switch (ended.change) {
      case LibraryChange::favourite:
        EXPECT_EQ(after.favoriteIDs, QList<QUuid>{harbour.id}) << "the favourite is not in library.json";
        break;
      case LibraryChange::deletion:
        EXPECT_TRUE(after.items.isEmpty()) << "library.json still lists the deleted picture";
        EXPECT_FALSE(QFileInfo::exists(media));
        break;
      case LibraryChange::textSnippet: {
        ASSERT_EQ(after.items.size(), 2) << "the snippet is not in library.json";
        EXPECT_EQ(after.items.last().name, QStringLiteral("Dawn"));
        EXPECT_EQ(after.items.last().textBody, QString::fromUtf8(kSnippetBody));
        break;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::test
