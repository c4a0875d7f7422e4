// What a person's disk and folders do to the application's imports and saves, and what they are told: a Library on a
// full or read-only disk, and a project whose "assets" is a file. Each condition is the real one: a small tmpfs of
// this test's own, filled or made read-only, in a mount namespace a child run of the test makes for itself.

#include "ApplicationEditorFixture.h"
#include "NextFileDialog.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/LibraryFileNotices.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/surfaces/ActivityToast.h"
#include "design/surfaces/Banner.h"
#include "design/surfaces/Modals.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "library/views/LibraryToolbar.h"
#include "library/views/LibraryView.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/AccessibilityBus.h"
#include "support/ChildTestRun.h"
#include "support/FakeBackend.h"
#include "support/HttpAnswer.h"
#include "support/NetworkSettled.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

// In the child: which condition its Library's disk is in, and where that disk is mounted.
constexpr char kConditionVariable[] = "VORN_TEST_LIBRARY_DISK_CONDITION";
constexpr char kMountVariable[] = "VORN_TEST_LIBRARY_DISK";

class ApplicationFileConditions : public ApplicationEditorFixture {
 protected:
  // The text of the answer to a tool call on the application's agent endpoint, with agent access on.
  QJsonObject toolCall(const QString& name, const QJsonObject& arguments) {
    AgentMCPServer* server = app->appState()->agentAccess()->server();
    EXPECT_TRUE(server && server->port());
    if (!server || !server->port()) return {};
    const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                      {"id", 1},
                                                      {"method", "tools/call"},
                                                      {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}})
                                .toJson(QJsonDocument::Compact);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, *server->port());
    EXPECT_TRUE(socket.waitForConnected(test::kHangMilliseconds));
    socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + server->token().toUtf8() +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray received;
    std::optional<QByteArray> answer;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          answer = test::httpAnswerBody(received);
          return answer.has_value();
        },
        60000));
    return QJsonDocument::fromJson(answer.value_or(QByteArray())).object().value("result").toObject();
  }

  // Whether this machine makes the mount namespaces the small disks are mounted in.
  static bool makesMountNamespaces() {
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                                         QStringLiteral("--mount"), QStringLiteral("true")}) == 0;
  }

  // Runs this test again in a child in a mount namespace of its own, where the shell command `mount` (which reads
  // the folder as the mount variable) has mounted a small disk at `disk`; the child is told `condition`.
  void runWithASmallDisk(const QString& condition, const QString& disk, const QString& mount) {
    QDir().mkpath(disk);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kConditionVariable), condition);
    environment.insert(QLatin1String(kMountVariable), disk);
    test::expectChildPasses(QStringLiteral("unshare"),
                            {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                             QStringLiteral("sh"), QStringLiteral("-c"), mount + QStringLiteral(" && exec \"$@\""),
                             QStringLiteral("sh"), QCoreApplication::applicationFilePath(), test::currentTestFilter()},
                            environment, 300000);
  }

  // The same with a 256 KiB disk for the test's project, which the new project fits in; the test fills the rest.
  void runOnASmallProjectDisk(const QString& condition) {
    if (!makesMountNamespaces()) {
      GTEST_SKIP() << "this machine makes no mount namespaces, in which the test mounts its small disk";
    }
    runWithASmallDisk(condition, home.path(QStringLiteral("disk-project")),
                      QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$%1\"").arg(QLatin1String(kMountVariable)));
  }

  // Fills the disk `file` lies on until nothing more can be written on it.
  static void fillTheDiskWith(const QString& file) {
    QFile filler(file);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }

  // The quit's or close's question, while it is up.
  QuitWhileUploadingDialog* shownQuestion() const {
    auto* dialog = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
  }

  // The editor view the application shows again after the person went back to the project: until then the one it
  // closed may still be waiting for its deletion.
  bool shownEditorViewOf(const QString& projectName) {
    for (EditorView* each : app->mainWindow()->findChildren<EditorView*>()) {
      EditorState* state = each->state();
      if (state && !state->isLoadingProject() && state->fullProject().name == projectName &&
          state == editorStateOfActiveEditor(app->appState()->activeEditorState())) {
        view = each;
        return true;
      }
    }
    return false;
  }

  bool onTheProjectList() const {
    return app->appState()->route().kind() == AppRoute::Case::projectList && !app->appState()->activeEditorState();
  }

  // The disk `filler` lies on fills up, a note is added to the open project, and its save fails for want of room.
  void addNoteThatCannotBeSaved(const QString& filler) {
    fillTheDiskWith(filler);
    EditorState* state = editor();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
    state->saveNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->unsavedChangesFailure().has_value(); }, 30000));
  }

  // The question's paragraphs, one a line.
  static QString paragraphsOf(QuitWhileUploadingDialog* dialog) {
    QString paragraphs;
    for (QLabel* label : dialog->findChildren<QLabel*>()) paragraphs += label->text() + QLatin1Char('\n');
    return paragraphs;
  }

  // Whether the question says `why` (a paragraph of its own) before the disk's reason.
  static bool saysWhyFirst(QuitWhileUploadingDialog* dialog, const QString& why) {
    const QString paragraphs = paragraphsOf(dialog);
    const qsizetype said = paragraphs.indexOf(QLatin1Char('\n') + why + QLatin1Char('\n'));
    const qsizetype reason = paragraphs.indexOf(QStringLiteral("the disk is full"));
    return said >= 0 && reason > said;
  }

  // What the notice of a project kept open says; empty while none is shown.
  QString keptProjectNotice() const {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == QLatin1String(Application::kKeptProjectNoticeID)) return shown.message;
    }
    return {};
  }

  // Settings > Account > Sign Out > Sign Out, as a person signs out, and the settings window closed.
  void signOutFromSettingsAndCloseThem() {
    signOutFromSettings();
    app->settingsWindow()->hide();
  }

  // The editor's toast of the failed save and the notice of the project kept open, both on screen and still: neither
  // is drawn over the other (nor the card's shadow over the toast), and both lie inside the window.
  void expectTheSaveFailureAndTheKeptNoticeApart() {
    QWidget* window = app->mainWindow();
    const QString keptID = QString::fromLatin1(Application::kKeptProjectNoticeID);
    QRect toast;
    QRect kept;
    const bool stood = QTest::qWaitFor(
        [&] {
          auto* banner = view ? view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"))
                              : nullptr;
          auto* card = window->findChild<VornFoundation::Surface::ActivityToast*>(keptID);
          if (!banner || !card || !banner->isVisible() || !card->isVisible() ||
              !banner->messageLabel()->text().contains(QStringLiteral("the disk is full")) ||
              VornFoundation::isPresenceAnimating(banner) || VornFoundation::isPresenceAnimating(card))
            return false;
          toast = QRect(banner->mapTo(window, QPoint()), banner->size());
          // The card with the shadow it casts above itself, which would lie over the toast's last line.
          const QMargins shadow = VornFoundation::Surface::ActivityToast::shadowMargins();
          kept = QRect(card->mapTo(window, QPoint()), card->size())
                     .marginsRemoved(QMargins(shadow.left(), 0, shadow.right(), shadow.bottom()));
          return true;
        },
        test::kHangMilliseconds);
    ASSERT_TRUE(stood) << "the failed save's toast and the kept notice were never both on screen";
    EXPECT_FALSE(toast.intersects(kept)) << "the kept notice covers the reason the save failed";
    EXPECT_TRUE(window->rect().contains(toast));
    EXPECT_TRUE(window->rect().contains(kept));
  }

  // What the notice of a Library file action that failed says; empty while there is none.
  QString fileActionNotice() const {
    const QString noticeID = QString::fromLatin1(LibraryFileNotices::kFileActionFailedNotificationID);
    for (const auto& stored : app->notificationCenter()->storedNotifications()) {
      if (stored.notification.id() == noticeID) return stored.notification.message;
    }
    return QString();
  }

  // The Library screen, shown as the person asks for it; null when it never came up.
  LibraryView* showTheLibraryScreen() {
    app->commands()->action(QStringLiteral("viewLibrary"))->trigger();
    LibraryView* screen = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] { return (screen = app->mainWindow()->findChild<LibraryView*>()) != nullptr && screen->isVisible(); },
        test::kHangMilliseconds);
    return shown ? screen : nullptr;
  }

  // The screen's "Import from disk…", the person choosing `file` in the file dialog.
  void importFromDiskOnTheLibraryScreen(LibraryView* screen, const QString& file) {
    screen->toolbar()->setAddMenuShown(true);
    QAbstractButton* importFromDisk = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          importFromDisk = app->mainWindow()->findChild<QAbstractButton*>(QStringLiteral("library.toolbar.add.import"));
          return importFromDisk && importFromDisk->isVisible();
        },
        test::kHangMilliseconds));
    test::FileDialogVisit visit;
    test::NextFileDialog dialog(visit, file);
    QTest::mouseClick(importFromDisk, Qt::LeftButton, {}, importFromDisk->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return visit.seen; }, test::kHangMilliseconds)) << "no file dialog came up";
  }

  static QJsonObject errorOf(const QJsonObject& result) {
    return QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
        .object();
  }

  // How many of the items the screen shows, and of those the agent lists, are named `name`.
  static int shownNamed(LibraryView* screen, const QString& name) {
    int count = 0;
    for (const LibraryItem& item : screen->filteredItems()) count += item.name == name ? 1 : 0;
    return count;
  }
  int listedNamed(const QString& name) {
    int count = 0;
    const QJsonObject listed = toolCall(QStringLiteral("library_list"), {});
    EXPECT_FALSE(listed.value("isError").toBool());
    for (const QJsonValue& item : listed.value("structuredContent").toObject().value("items").toArray()) {
      count += item.toObject().value("name").toString() == name ? 1 : 0;
    }
    return count;
  }

  // In the child: the Library's folder, where library.json lies, is a full disk, while its media folder is a disk of
  // its own with room. The file is copied in, library.json cannot take it: the agent and the person are told the
  // disk is full, and neither they nor library.json, once there is room again, find anything of what failed.
  void importWhileTheLibraryFileCannotBeWritten() {
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    test::ScopedEnvironmentVariable library("VORN_LIBRARY_ROOT_FOR_TESTS", disk);
    const Asset tone = audioAsset(QStringLiteral("tone"));
    const QString file = tone.url->toLocalFile();
    enableAgentAccess();
    ASSERT_NE(open(project(QStringLiteral("Conditions"), {Track::TrackType::audio})), nullptr);
    // The Library loads, and writes its file, while there is room.
    EXPECT_EQ(listedNamed(QStringLiteral("tone")), 0);
    const QString filler = disk + QStringLiteral("/filler");
    fillTheDiskWith(filler);
    const QDir media(disk + QStringLiteral("/Library/media"));
    const QString expected = QStringLiteral("Couldn\u2019t add \u201ctone.wav\u201d to the Library: the disk is full.");

    const QJsonObject result = toolCall(QStringLiteral("library_import_file"), {{"path", file}});
    EXPECT_TRUE(result.value("isError").toBool());
    EXPECT_EQ(errorOf(result).value("code").toString(), QStringLiteral("storage_error"));
    EXPECT_EQ(errorOf(result).value("message").toString(), expected);
    EXPECT_EQ(listedNamed(QStringLiteral("tone")), 0);

    LibraryView* screen = showTheLibraryScreen();
    ASSERT_NE(screen, nullptr);
    importFromDiskOnTheLibraryScreen(screen, file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fileActionNotice().isEmpty(); }, 60000)) << "the person was told nothing";
    EXPECT_EQ(fileActionNotice(), expected);
    EXPECT_EQ(shownNamed(screen, QStringLiteral("tone")), 0);
    EXPECT_EQ(media.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList()) << "a refused copy stays";

    // Room again: the person's next import is the one item, shown, listed and stored.
    ASSERT_TRUE(QFile::remove(filler));
    importFromDiskOnTheLibraryScreen(screen, file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNamed(screen, QStringLiteral("tone")) == 1; }, 60000));
    EXPECT_EQ(listedNamed(QStringLiteral("tone")), 1);
    QFile stored(disk + QStringLiteral("/Library/library.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    int storedTones = 0;
    for (const QJsonValue& item : QJsonDocument::fromJson(stored.readAll()).object().value("items").toArray()) {
      storedTones += item.toObject().value("name").toString() == QLatin1String("tone") ? 1 : 0;
    }
    EXPECT_EQ(storedTones, 1);
    EXPECT_EQ(media.entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
  }

  void enableAgentAccess() {
    QSettings settings(home.path("settings.ini"), QSettings::IniFormat);
    settings.setValue(AgentAccessCoordinator::kEnabledKey, true);
  }

  // In the child, on its mounted disk: the agent's import and the Library screen's, of a file larger than the disk
  // holds or onto a disk that takes no writes. Each is told why in words, and no part of the file is left behind.
  void importOntoTheMountedDisk(const QString& condition) {
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    test::ScopedEnvironmentVariable library("VORN_LIBRARY_ROOT_FOR_TESTS", disk);
    const Asset tone = audioAsset(QStringLiteral("tone"));
    const QString file = tone.url->toLocalFile();
    ASSERT_GT(QFileInfo(file).size(), 64 * 1024) << "the file is larger than the disk";
    enableAgentAccess();
    ASSERT_NE(open(project(QStringLiteral("Conditions"), {Track::TrackType::audio})), nullptr);
    const QString expected =
        QStringLiteral("Couldn\u2019t add \u201ctone.wav\u201d to the Library: %1.")
            .arg(condition == QLatin1String("full") ? QStringLiteral("the disk is full")
                                                    : QStringLiteral("the disk is read-only"));

    // The agent's import.
    const QJsonObject result = toolCall(QStringLiteral("library_import_file"), {{"path", file}});
    EXPECT_TRUE(result.value("isError").toBool());
    const QJsonObject error =
        QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
            .object();
    EXPECT_EQ(error.value("message").toString(), expected);

    // The Library screen's "Import from disk…", as a person chooses the file.
    LibraryView* screen = showTheLibraryScreen();
    ASSERT_NE(screen, nullptr);
    importFromDiskOnTheLibraryScreen(screen, file);
    const QString noticeID = QString::fromLatin1(LibraryFileNotices::kFileActionFailedNotificationID);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fileActionNotice().isEmpty(); }, 60000)) << "the person was told nothing";
    EXPECT_EQ(fileActionNotice(), expected);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          auto* toast = app->mainWindow()->findChild<VornFoundation::Surface::ActivityToast*>(noticeID);
          return toast && toast->isVisible();
        },
        test::kHangMilliseconds))
        << "the notice is shown";
      const QDir media(disk + QStringLiteral("/Library/media"));
    EXPECT_EQ(media.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList()) << "no half copy stays";
  }
};

TEST_F(ApplicationFileConditions, ALibraryOnAFullOrReadOnlyDiskSaysSoInWordsWhereverAFileIsImported) {
  const QString condition = qEnvironmentVariable(kConditionVariable);
  if (!condition.isEmpty()) {
    importOntoTheMountedDisk(condition);
    return;
  }
  if (!makesMountNamespaces()) {
    GTEST_SKIP() << "this machine makes no mount namespaces, in which the test mounts its small disks";
  }
  for (const QString& each : {QStringLiteral("full"), QStringLiteral("read-only")}) {
    SCOPED_TRACE(each.toStdString());
    // 64 KiB holds the Library's own files but not the file imported; a read-only disk takes nothing at all.
    QString script = QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$%1\"").arg(QLatin1String(kMountVariable));
    if (each == QLatin1String("read-only")) {
      script += QStringLiteral(" && mount -o remount,ro \"$%1\"").arg(QLatin1String(kMountVariable));
    }
    runWithASmallDisk(each, home.path(QStringLiteral("disk-") + each), script);
  }
}

TEST_F(ApplicationFileConditions, ALibraryWhoseFileCannotBeWrittenKeepsNothingOfWhatItRefused) {
  if (qEnvironmentVariable(kConditionVariable) == QLatin1String("library-file-full")) {
    importWhileTheLibraryFileCannotBeWritten();
    return;
  }
  if (!makesMountNamespaces()) {
    GTEST_SKIP() << "this machine makes no mount namespaces, in which the test mounts its small disks";
  }
  // 128 KiB for the Library's folder, which the test fills; its media and thumbnails folders are disks with room.
  const QString mount = QStringLiteral(
                            "mount -t tmpfs -o size=128k tmpfs \"$%1\" && mkdir -p \"$%1/Library/media\" "
                            "\"$%1/Library/thumbnails\" && mount -t tmpfs -o size=8m tmpfs \"$%1/Library/media\" && "
                            "mount -t tmpfs -o size=1m tmpfs \"$%1/Library/thumbnails\"")
                            .arg(QLatin1String(kMountVariable));
  runWithASmallDisk(QStringLiteral("library-file-full"), home.path(QStringLiteral("disk-library-file")), mount);
}

// A bundle whose "assets" is a file (a sync conflict's copy, an unzip gone wrong) opens and saves its document all
// the same; the person is told what is not a folder, by name, and media added then are used from where they lie.
TEST_F(ApplicationFileConditions, ABundleWhoseAssetsIsAFileSavesItsDocumentAndNamesWhatIsNotAFolder) {
  Project made = project(QStringLiteral("Blocked"), {Track::TrackType::audio});
  const QString bundle = home.path(QStringLiteral("projects/Blocked.vornproj"));
  QDir().mkpath(home.path("projects"));
  ProjectDocumentIO::writeNewBundle(made, bundle);
  const QString assets = BundleFiles::filePath(bundle, BundleFiles::kAssetsFolderName);
  ASSERT_TRUE(QDir(assets).removeRecursively());
  {
    QFile blocker(assets);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
  }
  ASSERT_NE(launch(bundle, made.name), nullptr);

  const QString expected = QStringLiteral(
      "\u201cassets\u201d in \u201cBlocked.vornproj\u201d is a file, not a folder. The project is saved, but media you "
      "add are used from where they are instead of being copied into the project. Move that file out of the "
      "project\u2019s folder to let it keep its own copies again.");
  EXPECT_TRUE(expected.startsWith(QStringLiteral("\u201cassets\u201d in \u201cBlocked.vornproj\u201d is a file")));
  VornFoundation::Surface::Banner* toast = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        toast = view ? view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast")) : nullptr;
        return toast && toast->isVisible() && toast->messageLabel()->text() == expected;
      },
      test::kHangMilliseconds))
      << (editor()->transientMessage() ? editor()->transientMessage()->text.toStdString() : std::string("no message"));

  // An edit, then the save a person makes (Ctrl+S): the document on disk holds it, and "assets" is still the file.
  const Asset tone = audioAsset(QStringLiteral("tone"));
  editor()->importExternalFiles({QUrl::fromLocalFile(tone.url->toLocalFile())}, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->fullProject().assets.size() == 1; }, 20000));
  app->commands()->action(QStringLiteral("save"))->trigger();
  Project saved;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        try {
          saved = ProjectDocumentIO::readProject(bundle);
        } catch (...) {
          return false;
        }
        return saved.assets.size() == 1;
      },
      20000))
      << "the document was never saved";
  ASSERT_EQ(saved.assets.size(), 1);
  EXPECT_EQ(QUrl::fromLocalFile(QFileInfo(saved.assets.first().url->toLocalFile()).absoluteFilePath()),
            QUrl::fromLocalFile(tone.url->toLocalFile()))
      << "the tone is used from where it lies";
  EXPECT_TRUE(QFileInfo(assets).isFile());
  EXPECT_FALSE(editor()->transientMessage() &&
               editor()->transientMessage()->text.startsWith(QStringLiteral("Couldn't save project to disk")))
      << editor()->transientMessage()->text.toStdString();
}

// A project on a disk that fills up: the note the person adds cannot be saved ("the disk is full"), and Quit does
// not go at once and lose it without a word. It names what is not saved and why; "Don’t Quit" keeps the
// application open with the note still in the editor, and "Quit Anyway" then quits without it.
TEST_F(ApplicationFileConditions, AQuitWhoseLastSaveFailedSaysWhatIsNotSavedAndCanStayOpen) {
  if (qEnvironmentVariable(kConditionVariable) == QLatin1String("project-full")) {
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    const QString bundle = disk + QStringLiteral("/Full.vornproj");
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Full"), {Track::TrackType::audio}), bundle);
    ASSERT_NE(launch(bundle, QStringLiteral("Full")), nullptr);
    // The disk fills up: nothing more can be written on it.
    fillTheDiskWith(disk + QStringLiteral("/filler"));

    EditorState* state = editor();
    ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
    const qsizetype cards = state->canvasState().cards().size();
    state->saveNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->unsavedChangesFailure().has_value(); }, 30000));
    ASSERT_TRUE(state->transientMessage());
    EXPECT_EQ(state->transientMessage()->text, QStringLiteral("Couldn't save project to disk \u2014 the disk is full."));

    // Quit twice as the person does: first kept open, then quit anyway.
    int step = 0;
    QString title;
    QString paragraphs;
    QString keepTitle;
    bool keptOpen = false;
    QTimer::singleShot(0, app->mainWindow(), [this] { app->commands()->action(QStringLiteral("quit"))->trigger(); });
    QTimer watching;
    QObject::connect(&watching, &QTimer::timeout, [&] {
      auto* dialog = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
      const bool shown = dialog && dialog->isVisible();
      if (step == 0 && shown) {
        title = dialog->title()->text();
        for (QLabel* label : dialog->findChildren<QLabel*>()) paragraphs += label->text() + QLatin1Char('\n');
        keepTitle = dialog->finishButton()->options().title;
        dialog->finishButton()->click();
        step = 1;
      } else if (step == 1 && !shown) {
        keptOpen = editor() && editor()->canvasState().cards().size() == cards;
        app->commands()->action(QStringLiteral("quit"))->trigger();
        step = 2;
      } else if (step == 2 && shown) {
        dialog->quitAnywayButton()->click();
        step = 3;
      }
    });
    watching.start(20);
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(step, 3) << "the quit went without asking";
    EXPECT_EQ(title, QStringLiteral("Quit without saving \u201cFull\u201d?"));
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("the disk is full"))) << paragraphs.toStdString();
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("If you quit now, the changes made since the project was last saved "
                                                   "are lost.")))
        << paragraphs.toStdString();
    EXPECT_EQ(keepTitle, QStringLiteral("Don\u2019t Quit"));
    EXPECT_TRUE(keptOpen) << "Don\u2019t Quit kept the application and the unsaved note";
    view = nullptr;
    app.reset();
    return;
  }
  runOnASmallProjectDisk(QStringLiteral("project-full"));
}

// The same disk filling up under an open project, closed back to the project list with Ctrl+W: the close does not go
// at once and lose the note. It asks, with the keyboard on the question; Escape and "Don’t Close" keep the editor with
// the note, a close once the disk has room again saves it, and "Close Anyway" closes without what could not be saved.
TEST_F(ApplicationFileConditions, ACloseWhoseLastSaveFailedSaysWhatIsNotSavedAndCanStayOpen) {
  if (qEnvironmentVariable(kConditionVariable) == QLatin1String("project-full-close")) {
    // On the small disk, in a desktop session of its own, where a screen reader reads the question off the bus.
    if (!test::AccessibilityBusSession::isInside()) return test::AccessibilityBusSession::runCurrentTestInside();
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    const QString bundle = disk + QStringLiteral("/Full.vornproj");
    const QString fillerPath = disk + QStringLiteral("/filler");
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Full"), {Track::TrackType::audio}), bundle);
    const auto savedCards = [&]() -> qsizetype {
      try {
        return ProjectDocumentIO::readProject(bundle).canvas.cards.size();
      } catch (...) {
        return -1;
      }
    };
    ASSERT_NE(launch(bundle, QStringLiteral("Full")), nullptr);
    addNoteThatCannotBeSaved(fillerPath);
    const qsizetype cards = editor()->canvasState().cards().size();
    ASSERT_LT(savedCards(), cards);

    // Ctrl+W asks, and the keyboard is on the question: Tab reaches both buttons, Escape keeps the editor.
    pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
    QuitWhileUploadingDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || onTheProjectList(); }, 60000));
    ASSERT_NE(dialog, nullptr) << "the project closed without asking";
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Close without saving \u201cFull\u201d?"));
    QString paragraphs;
    for (QLabel* label : dialog->findChildren<QLabel*>()) paragraphs += label->text() + QLatin1Char('\n');
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Couldn't save project to disk \u2014 the disk is full.")))
        << paragraphs.toStdString();
    EXPECT_TRUE(
        paragraphs.contains(QStringLiteral("If you close it now, the changes made since the project was last "
                                           "saved are lost.")))
        << paragraphs.toStdString();
    EXPECT_EQ(dialog->finishButton()->options().title, QStringLiteral("Don\u2019t Close"));
    EXPECT_EQ(dialog->quitAnywayButton()->options().title, QStringLiteral("Close Anyway"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 20000))
        << "the question has not the keyboard";
    {
      // The screen reader hears the question where the keyboard is: the focused button, inside the dialog the
      // question names.
      test::AtSpiReader bus;
      const std::optional<test::AtSpiNode> application = bus.application();
      ASSERT_TRUE(application) << bus.error().toStdString();
      const std::optional<test::AtSpiNode> question = bus.nodeOf(dialog);
      ASSERT_TRUE(question) << bus.error().toStdString();
      EXPECT_EQ(bus.name(*question), QStringLiteral("Close without saving \u201cFull\u201d?"));
      EXPECT_TRUE(bus.isReachable(*question, *application)) << bus.dump(*application).toStdString();
      const std::optional<test::AtSpiNode> layer = bus.nodeOf(dialog->parentWidget());
      ASSERT_TRUE(layer) << bus.error().toStdString();
      EXPECT_EQ(bus.name(*layer), QStringLiteral("Close Without Saving Confirmation"));
      const std::optional<test::AtSpiNode> focused = bus.nodeOf(QApplication::focusWidget());
      ASSERT_TRUE(focused) << bus.error().toStdString();
      EXPECT_TRUE(bus.hasState(*focused, test::AtSpiReader::focused));
      EXPECT_TRUE(bus.isReachable(*focused, *question)) << "the focus is not inside the question on the bus";
    }
    QList<QWidget*> reached;
    for (int i = 0; i < 3; ++i) {
      pressInMainWindow(Qt::Key_Tab);
      reached << QApplication::focusWidget();
    }
    EXPECT_TRUE(reached.contains(dialog->finishButton())) << "Tab never reaches Don\u2019t Close";
    EXPECT_TRUE(reached.contains(dialog->quitAnywayButton())) << "Tab never reaches Close Anyway";
    for (QWidget* each : reached) EXPECT_TRUE(dialog->isAncestorOf(each)) << "Tab left the question";
    pressInMainWindow(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownQuestion(); }, 20000));
    EXPECT_EQ(app->appState()->route().kind(), AppRoute::Case::editor);
    ASSERT_NE(editor(), nullptr) << "Escape closed the editor";
    EXPECT_EQ(editor()->canvasState().cards().size(), cards);

    // Asked again, "Don’t Close" keeps it too.
    pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || onTheProjectList(); }, 60000));
    ASSERT_NE(dialog, nullptr) << "the second close went without asking";
    dialog->finishButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownQuestion(); }, 20000));
    ASSERT_NE(editor(), nullptr) << "Don\u2019t Close closed the editor";
    EXPECT_EQ(editor()->canvasState().cards().size(), cards);

    // Room again on the disk: the close saves the note and goes without a question.
    ASSERT_TRUE(QFile::remove(fillerPath));
    pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownQuestion() != nullptr || onTheProjectList(); }, 60000));
    EXPECT_EQ(shownQuestion(), nullptr) << "asked though the save went through";
    EXPECT_EQ(savedCards(), cards) << "the note kept open was not saved";

    // Opened again, filled again: "Close Anyway" closes without the new note.
    view = nullptr;
    app.reset();
    ASSERT_NE(launch(bundle, QStringLiteral("Full")), nullptr);
    addNoteThatCannotBeSaved(fillerPath);
    pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || onTheProjectList(); }, 60000));
    ASSERT_NE(dialog, nullptr) << "the project closed without asking";
    dialog->quitAnywayButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onTheProjectList(); }, 20000)) << "Close Anyway kept the editor";
    EXPECT_EQ(shownQuestion(), nullptr);
    EXPECT_EQ(savedCards(), cards);
    view = nullptr;
    app.reset();
    return;
  }
  runOnASmallProjectDisk(QStringLiteral("project-full-close"));
}

// The same failed save, and the person leaves the project another way than Ctrl+W: for the Library (Ctrl+Shift+L), for
// another project (Ctrl+O), for the plans a billing return link shows, or for the sign-in a password-reset link, a
// verification link whose account cannot be read or is still unverified, or a reset followed earlier leads to. Each
// asks before the note is lost; "Don’t Close" keeps the editor and the note, and "Close Anyway" goes where the
// person asked.
TEST_F(ApplicationFileConditions, LeavingForTheLibraryOrAnotherProjectAfterAFailedSaveAsksToo) {
  if (qEnvironmentVariable(kConditionVariable) == QLatin1String("project-full-leave")) {
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    const QString bundle = disk + QStringLiteral("/Full.vornproj");
    const QString fillerPath = disk + QStringLiteral("/filler");
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Full"), {Track::TrackType::audio}), bundle);
    // The other project lies on the ordinary disk.
    const QString other = home.path(QStringLiteral("Other.vornproj"));
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Other"), {Track::TrackType::audio}), other);
    const auto inFull = [&] {
      ActiveEditor* open = app->appState()->activeEditorState();
      return app->appState()->route().kind() == AppRoute::Case::editor && open &&
             open->projectName() == QStringLiteral("Full");
    };
    const auto elsewhere = [&] { return !inFull(); };

    struct Way {
      const char* name;
      std::function<void()> leave;
      // Where "Close Anyway" leads.
      std::function<bool()> arrived;
      // Launched with a stored session, which the fake back end issued.
      bool withASession = false;
      // What the person did in the project before its save failed.
      std::function<void()> before = {};
      // A reset link followed before, whose token the sign-in still holds.
      bool keepsAResetToken = false;
      // For a link: what the question says asks for the close, and what the person is told after "Don’t Close".
      QString why = {};
      QString setAside = {};
    };
    // The back end the application talks to, for the links that read the account.
    test::FakeBackend backend;
    test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    const auto keys = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
      return [&, key, modifiers] { pressInMainWindow(key, modifiers); };
    };
    const std::vector<Way> ways = {
        Way{"View Library", keys(Qt::Key_L, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)),
            [&] {
              auto* library = app->mainWindow()->findChild<LibraryView*>();
              return app->appState()->route().kind() == AppRoute::Case::library && library && library->isVisible();
            }},
        Way{"Open Project", keys(Qt::Key_O, Qt::KeyboardModifiers(Qt::ControlModifier)),
            [&] {
              ActiveEditor* open = app->appState()->activeEditorState();
              return app->appState()->route().kind() == AppRoute::Case::editor && open &&
                     open->projectName() == QStringLiteral("Other");
            }},
        // The browser hands back a cancelled checkout; its plans are shown after a sign-in, off the editor.
        Way{"A billing return link",
            [&] {
              ASSERT_TRUE(app->appState()->receiveDeepLink(QUrl(QStringLiteral("razovadodo://billing/cancelled"))));
            },
            [&] { return app->appState()->route() == AppRoute::signIn(); }},
        // A reset e-mail's link: the sign-in asks for the new password.
        Way{"A password-reset link",
            [&] {
              ASSERT_TRUE(app->appState()->receiveDeepLink(
                  QUrl(QStringLiteral("razovadodo://auth/password-reset?token=reset-7"))));
            },
            [&] {
              return app->appState()->route() == AppRoute::signIn() &&
                     app->appState()->pendingPasswordResetToken() == QStringLiteral("reset-7");
            },
            false,
            {},
            false,
            QStringLiteral("The password reset link opens the sign-in screen, which closes the project."),
            QStringLiteral("The password reset link was set aside, and the project stays open. Open the link again "
                           "once the project is saved and closed.")},
        // A verified address's link with a session whose account cannot be read now: the sign-in says why.
        Way{"A verification link whose account reload fails",
            [&] {
              backend.script("GET", QStringLiteral("/v1/me"),
                             test::FakeHttpServer::Response::json(500, R"({"error":{"code":"X","message":"down"}})"),
                             8);
              ASSERT_TRUE(app->appState()->receiveDeepLink(QUrl(QStringLiteral("razovadodo://auth/verified"))));
            },
            [&] {
              return app->appState()->route() == AppRoute::signIn() && app->appState()->authError().has_value() &&
                     !app->appState()->isAuthenticating();
            },
            true},
        // The same link, and the account read says the address is still unverified: the sign-in says so.
        Way{"A verification link whose address is still unverified",
            [&] {
              QByteArray unverified = test::FakeBackend::defaultUserJSON();
              unverified.replace(R"("emailVerified":true)", R"("emailVerified":false)");
              // What an earlier way scripted and did not use goes first.
              backend.unscript("GET", QStringLiteral("/v1/me"));
              backend.script("GET", QStringLiteral("/v1/me"), test::FakeHttpServer::Response::json(200, unverified), 8);
              ASSERT_TRUE(app->appState()->receiveDeepLink(QUrl(QStringLiteral("razovadodo://auth/verified"))));
            },
            [&] {
              return app->appState()->route() == AppRoute::signIn() && app->appState()->authNotice().has_value() &&
                     !app->appState()->isAuthenticating();
            },
            true},
        // A reset link followed from the project, and "Back to project" from its sign-in: a verification link's
        // sign-in then leads to the reset's sign-in again.
        Way{"A verification link after a reset link",
            [&] {
              backend.unscript("GET", QStringLiteral("/v1/me"));
              ASSERT_TRUE(app->appState()->receiveDeepLink(QUrl(QStringLiteral("razovadodo://auth/verified"))));
            },
            [&] {
              return app->appState()->route() == AppRoute::signIn() &&
                     app->appState()->pendingPasswordResetToken() == QStringLiteral("reset-7") &&
                     !app->appState()->isAuthenticating();
            },
            true,
            [&] {
              ASSERT_TRUE(app->appState()->receiveDeepLink(
                  QUrl(QStringLiteral("razovadodo://auth/password-reset?token=reset-7"))));
              ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->route() == AppRoute::signIn(); },
                                          test::kHangMilliseconds));
              // The closed project's view goes once the sign-in has come in.
              ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, test::kHangMilliseconds));
              app->appState()->returnFromSignIn();
              ASSERT_TRUE(QTest::qWaitFor([&] { return inFull() && shownEditorViewOf(QStringLiteral("Full")); },
                                          test::kHangMilliseconds));
            },
            true},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      AuthSessionCoordinator::shared().clearSession();
      if (way.withASession) {
        const auto [access, refresh] = backend.issueTokenPair();
        AuthSessionCoordinator::shared().storeTokens(access, refresh);
      }
      ASSERT_NE(launch(bundle, QStringLiteral("Full")), nullptr);
      app->appState()->setOpenPanelRunner(
          [other](const ProjectOpenPanelRequest&) { return QUrl::fromLocalFile(other); });
      if (way.before) way.before();
      addNoteThatCannotBeSaved(fillerPath);
      const qsizetype cards = editor()->canvasState().cards().size();

      // Asked, and kept open.
      way.leave();
      QuitWhileUploadingDialog* dialog = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || elsewhere(); }, 60000));
      ASSERT_NE(dialog, nullptr) << "the project was left without asking";
      EXPECT_EQ(dialog->title()->text(), QStringLiteral("Close without saving \u201cFull\u201d?"));
      if (!way.why.isEmpty()) {
        EXPECT_TRUE(saysWhyFirst(dialog, way.why)) << paragraphsOf(dialog).toStdString();
      }
      dialog->finishButton()->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !shownQuestion(); }, 20000));
      ASSERT_TRUE(inFull()) << "Don\u2019t Close left the project";
      EXPECT_EQ(editor()->canvasState().cards().size(), cards);
      if (!way.setAside.isEmpty()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return keptProjectNotice() == way.setAside; }, test::kHangMilliseconds))
            << keptProjectNotice().toStdString();
      }
      // A link kept from leading off the editor leaves nothing behind for a later sign-in.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !app->appState()->isAuthenticating(); }, test::kHangMilliseconds));
      EXPECT_EQ(app->appState()->pendingPasswordResetToken().has_value(), way.keepsAResetToken);

      // Asked again: "Close Anyway" goes where the person asked.
      way.leave();
      ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || elsewhere(); }, 60000));
      ASSERT_NE(dialog, nullptr) << "the second time the project was left without asking";
      dialog->quitAnywayButton()->click();
      EXPECT_TRUE(QTest::qWaitFor(way.arrived, test::kHangMilliseconds)) << "Close Anyway did not go on";
      EXPECT_EQ(shownQuestion(), nullptr);

      view = nullptr;
      app.reset();
      AuthSessionCoordinator::shared().clearSession();
      ASSERT_TRUE(QFile::remove(fillerPath));
    }
    return;
  }
  runOnASmallProjectDisk(QStringLiteral("project-full-leave"));
}

// The same failed save, and an answer to a sign-in that was out when the project opened, or when the person went
// back to it: a stored session that has expired (its renewal refused), an interactive sign-in that asks for the
// second factor, and a signed-in session the back end ends under the project; or the plans asked for in a project
// opened signed out. Each would show the sign-in; each asks first, and "Don’t Close" keeps the project and its note.
TEST_F(ApplicationFileConditions, ASignInAnsweredInAProjectWhoseLastSaveFailedAsksBeforeLeavingIt) {
  if (qEnvironmentVariable(kConditionVariable) == QLatin1String("project-full-answer")) {
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    const QString bundle = disk + QStringLiteral("/Full.vornproj");
    const QString fillerPath = disk + QStringLiteral("/filler");
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Full"), {Track::TrackType::audio}), bundle);
    const auto inFull = [&] {
      ActiveEditor* open = app->appState()->activeEditorState();
      EditorState* state = editorStateOfActiveEditor(open);
      return app->appState()->route().kind() == AppRoute::Case::editor && open && state && !state->isLoadingProject() &&
             open->projectName() == QStringLiteral("Full");
    };
    test::FakeBackend backend;
    test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    using Response = test::FakeHttpServer::Response;
    struct Way {
      const char* name;
      // Launched as a person, restoring the stored session.
      bool asAPerson;
      // Before the project is launched.
      std::function<void()> beforeLaunch;
      // In the project, up to the sign-in's request left waiting for its answer.
      std::function<void()> beforeTheNote;
      // The answer.
      std::function<void()> answer;
      // Whether a request of the sign-in is out before the answer.
      bool waitsForTheBackEnd = true;
      // What the question says asks for the close, and what the person is told after "Don’t Close".
      QString why = {};
      QString setAside = {};
    };
    const QString expiredWhy =
        QStringLiteral("Your session expired, so you're signed out, and signing in again closes the project.");
    const QString expiredSetAside = QStringLiteral(
        "Your session expired, so you're signed out. The project stays open; sign in again once it's saved and "
        "closed.");
    const std::vector<Way> ways = {
        Way{"A stored session whose renewal is refused", true,
            [&] {
              const auto [access, refresh] = backend.issueTokenPair();
              AuthSessionCoordinator::shared().storeTokens(access, refresh);
              backend.script("GET", QStringLiteral("/v1/me"), Response::stalled());
              // The renewal is refused as a session the back end no longer has.
              backend.script("POST", QStringLiteral("/v1/auth/refresh"),
                             Response::errorEnvelope(401, QStringLiteral("AUTH_UNAUTHORIZED")));
            },
            [&] {}, [&] { backend.answerStalled(Response::errorEnvelope(401, QStringLiteral("AUTH_UNAUTHORIZED"))); },
            true, expiredWhy, expiredSetAside},
        Way{"A sign-in from the project that asks for the second factor", false, [&] {},
            [&] {
              app->appState()->signInFromEditor();
              ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->route() == AppRoute::signIn(); },
                                          test::kHangMilliseconds));
              backend.script("POST", QStringLiteral("/v1/auth/login"), Response::stalled());
              app->appState()->signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
              // "Back to project" while the answer is out.
              // The closed project's view goes once the sign-in has come in.
              ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, test::kHangMilliseconds));
              app->appState()->returnFromSignIn();
              ASSERT_TRUE(QTest::qWaitFor([&] { return inFull() && shownEditorViewOf(QStringLiteral("Full")); },
                                          test::kHangMilliseconds));
            },
            [&] { backend.answerStalled(Response::json(200, R"({"mfaRequired":true,"mfaToken":"mfa-7"})")); }, true,
            QStringLiteral("Your sign-in asks for your two-factor code on the sign-in screen, which closes the "
                           "project."),
            QStringLiteral("Your sign-in was set aside: it needs your two-factor code. The project stays open; sign "
                           "in again once it's saved and closed.")},
        Way{"A signed-in session whose renewal is refused in the project", true,
            [&] {
              const auto [access, refresh] = backend.issueTokenPair();
              AuthSessionCoordinator::shared().storeTokens(access, refresh);
            },
            [&] {
              ASSERT_TRUE(
                  QTest::qWaitFor([&] { return app->appState()->currentUser().has_value(); }, test::kHangMilliseconds));
              // A verification link reads the account again; the back end no longer takes the session.
              backend.script("GET", QStringLiteral("/v1/me"), Response::stalled());
              backend.script(
                  "POST", QStringLiteral("/v1/auth/refresh"),
                  Response::errorEnvelope(400, QString::fromLatin1(AuthSessionCoordinator::kRefreshInvalid)));
              ASSERT_TRUE(app->appState()->receiveDeepLink(QUrl(QStringLiteral("razovadodo://auth/verified"))));
            },
            [&] { backend.answerStalled(Response::errorEnvelope(401, QStringLiteral("AUTH_UNAUTHORIZED"))); }, true,
            expiredWhy, expiredSetAside},
        // Not signed in, the person asks for the plans from the project: they are shown after a sign-in.
        Way{"The plans asked for in a project opened signed out", true, [&] {}, [&] {},
            [&] { app->appState()->openPlansDialog(); }, false,
            QStringLiteral("The plans are shown once you sign in, and the sign-in screen closes the project."),
            QStringLiteral("The plans were set aside: they need you signed in. The project stays open; sign in once "
                           "it's saved and closed.")},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      AuthSessionCoordinator::shared().clearSession();
      way.beforeLaunch();
      ASSERT_NE(launch(bundle, QStringLiteral("Full"), {}, way.asAPerson), nullptr);
      way.beforeTheNote();
      if (way.waitsForTheBackEnd) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }, test::kHangMilliseconds))
            << "the sign-in's request is out";
      }
      addNoteThatCannotBeSaved(fillerPath);
      const qsizetype cards = editor()->canvasState().cards().size();

      way.answer();
      QuitWhileUploadingDialog* dialog = nullptr;
      ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || !inFull(); }, 60000));
      ASSERT_NE(dialog, nullptr) << "the project was left without asking";
      EXPECT_EQ(dialog->title()->text(), QStringLiteral("Close without saving \u201cFull\u201d?"));
      // It says what asks for the close before why the project could not be saved.
      EXPECT_TRUE(saysWhyFirst(dialog, way.why)) << paragraphsOf(dialog).toStdString();
      EXPECT_TRUE(keptProjectNotice().isEmpty()) << "told before the person answered";
      dialog->finishButton()->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !shownQuestion(); }, 20000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !app->appState()->isAuthenticating(); }, test::kHangMilliseconds));
      ASSERT_TRUE(inFull()) << "Don\u2019t Close left the project";
      // What did not happen is said where the person stays.
      EXPECT_TRUE(QTest::qWaitFor([&] { return keptProjectNotice() == way.setAside; }, test::kHangMilliseconds))
          << keptProjectNotice().toStdString();
      EXPECT_EQ(editor()->canvasState().cards().size(), cards);
      EXPECT_FALSE(app->appState()->currentUser());
      // What the sign-in would have said goes with it.
      EXPECT_FALSE(app->appState()->pendingMFAToken());

      view = nullptr;
      app.reset();
      AuthSessionCoordinator::shared().clearSession();
      ASSERT_TRUE(QFile::remove(fillerPath));
    }
    return;
  }
  runOnASmallProjectDisk(QStringLiteral("project-full-answer"));
}

// The same failed save, signed in, and the person signs out from Settings > Account. The sign-in it ends on would
// close the project and lose the note: it asks first, saying that signing out closes the project. "Don’t Close" keeps
// the person signed in with the project and its note, and says so; asked again, "Close Anyway" signs out.
TEST_F(ApplicationFileConditions, ASignOutInAProjectWhoseLastSaveFailedAsksAndDontCloseKeepsTheSessionAndTheNote) {
  if (qEnvironmentVariable(kConditionVariable) == QLatin1String("project-full-sign-out")) {
    const QString disk = qEnvironmentVariable(kMountVariable);
    ASSERT_FALSE(disk.isEmpty());
    const QString bundle = disk + QStringLiteral("/Full.vornproj");
    const QString fillerPath = disk + QStringLiteral("/filler");
    ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Full"), {Track::TrackType::audio}), bundle);
    const auto inFull = [&] {
      ActiveEditor* open = app->appState()->activeEditorState();
      return app->appState()->route().kind() == AppRoute::Case::editor && open &&
             open->projectName() == QStringLiteral("Full");
    };
    using Response = test::FakeHttpServer::Response;
    test::FakeBackend backend;
    test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
    AuthSessionCoordinator::shared().clearSession();
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    ASSERT_NE(launch(bundle, QStringLiteral("Full"), {}, true), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->currentUser().has_value(); }, test::kHangMilliseconds));
    addNoteThatCannotBeSaved(fillerPath);
    const qsizetype cards = editor()->canvasState().cards().size();

    signOutFromSettingsAndCloseThem();
    QuitWhileUploadingDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || !inFull(); }, 60000));
    ASSERT_NE(dialog, nullptr) << "the sign-out closed the project without asking";
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Close without saving \u201cFull\u201d?"));
    EXPECT_TRUE(saysWhyFirst(dialog, QStringLiteral("Signing out closes the project.")))
        << paragraphsOf(dialog).toStdString();
    EXPECT_TRUE(app->appState()->currentUser()) << "signed out before the person answered";
    dialog->finishButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownQuestion(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->isSigningOut(); }, test::kHangMilliseconds));
    ASSERT_TRUE(inFull()) << "Don\u2019t Close left the project";
    EXPECT_EQ(editor()->canvasState().cards().size(), cards);
    EXPECT_TRUE(app->appState()->currentUser()) << "Don\u2019t Close signed the person out";
    EXPECT_TRUE(AuthSessionCoordinator::shared().accessToken()) << "the session's tokens went";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return keptProjectNotice() == QStringLiteral("You're still signed in, and the project stays open."); },
        test::kHangMilliseconds))
        << keptProjectNotice().toStdString();
    // The failed save said again, as the next change's save says it: its reason stays readable beside the notice.
    view = app->mainWindow()->findChild<EditorView*>();
    editor()->saveNow();
    ASSERT_NO_FATAL_FAILURE(expectTheSaveFailureAndTheKeptNoticeApart());

    // Asked again: "Close Anyway" signs out, without the note.
    signOutFromSettingsAndCloseThem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || !inFull(); }, 60000));
    ASSERT_NE(dialog, nullptr) << "the second sign-out went without asking";
    dialog->quitAnywayButton()->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return app->appState()->route() == AppRoute::signIn() && !app->appState()->currentUser(); },
        test::kHangMilliseconds))
        << "Close Anyway did not sign out";
    EXPECT_FALSE(AuthSessionCoordinator::shared().accessToken());

    // Launched again, signed in, the same note: while the sign-out's question is up the back end ends the session
    // (the account, read again, is refused, and so is the renewal). "Don’t Close" keeps the project, signed out now,
    // and what the person hears is that the session expired, not that they are still signed in. The signed-out
    // session's last calls (its revocation, its device) are answered before the application goes.
    EXPECT_TRUE(QTest::qWaitFor([] { return test::noRequestRunning(); }, test::kHangMilliseconds))
        << test::runningRequests().toStdString();
    view = nullptr;
    app.reset();
    const auto [again, refreshAgain] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(again, refreshAgain);
    ASSERT_NE(launch(bundle, QStringLiteral("Full"), {}, true), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->currentUser().has_value(); }, test::kHangMilliseconds));
    addNoteThatCannotBeSaved(fillerPath);
    const qsizetype cardsAgain = editor()->canvasState().cards().size();
    signOutFromSettingsAndCloseThem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr || !inFull(); }, 60000));
    ASSERT_NE(dialog, nullptr) << "the sign-out closed the project without asking";
    backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("AUTH_UNAUTHORIZED")),
                   8);
    backend.script("POST", QStringLiteral("/v1/auth/refresh"),
                   Response::errorEnvelope(400, QString::fromLatin1(AuthSessionCoordinator::kRefreshInvalid)), 8);
    app->appState()->scheduleEntitlementsRefresh(EntitlementsRefreshReason::foreground);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->currentUser(); }, test::kHangMilliseconds))
        << "the back end's refusal did not end the session";
    ASSERT_EQ(shownQuestion(), dialog) << "the question went with the session";
    EXPECT_TRUE(keptProjectNotice().isEmpty()) << "told before the person answered";
    dialog->finishButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownQuestion(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->isSigningOut(); }, test::kHangMilliseconds));
    ASSERT_TRUE(inFull()) << "Don\u2019t Close left the project";
    EXPECT_EQ(editor()->canvasState().cards().size(), cardsAgain);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return keptProjectNotice() ==
                 QStringLiteral(
                     "Your session expired, so you're signed out. The project stays open; sign in again "
                     "once it's saved and closed.");
        },
        test::kHangMilliseconds))
        << keptProjectNotice().toStdString();
    // Its two lines keep above the reason the save failed too.
    view = app->mainWindow()->findChild<EditorView*>();
    editor()->saveNow();
    ASSERT_NO_FATAL_FAILURE(expectTheSaveFailureAndTheKeptNoticeApart());

    PreferencesNavigation::shared().setTab(PreferencesTab::Case::general);
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
    return;
  }
  runOnASmallProjectDisk(QStringLiteral("project-full-sign-out"));
}

}  // namespace
}  // namespace vorn
