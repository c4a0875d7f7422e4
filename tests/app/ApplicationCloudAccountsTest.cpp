// Two accounts on one computer, one install and one settings folder: a cloud project belongs to the account whose
// cloud holds it. Another account that opens its bundle neither unlinks it nor pushes to it, and is told so; the
// owner opens it linked as before, and its edits reach its cloud project. Against the fake back end, which answers
// another account's project as one it does not know.

#include "ApplicationEditorFixture.h"
#include "EditorCloseSettled.h"

#include "agent/AgentToolRegistry.h"
#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WaitingCloudChanges.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudDetachNotice.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/ProjectListState.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/sync/pull/ProjectForkService.h"
#include "cloud/views/CloudSyncGlyphModel.h"
#include "cloud/views/CloudSyncStatusView.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/editor/ProjectCard.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/support/ReadOnlyBanner.h"
#include "editor/view/EditorView.h"
#include "platform/AwaitLatch.h"
#include "platform/PlatformText.h"
#include "projects/ProjectAccountStrip.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectFormSheet.h"
#include "projects/ProjectListView.h"
#include "projects/ProjectRow.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectsLibrary.h"
#include "storage/StorageError.h"
#include "support/AccessibilityBus.h"
#include "support/AwaitTask.h"
#include "support/FakeBackend.h"
#include "support/HeldSleeps.h"
#include "support/NetworkSettled.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/Waits.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using Response = FakeHttpServer::Response;

const QString kOwner = QStringLiteral("usr_01");
const QString kOther = QStringLiteral("usr_02");
const QString kName = QStringLiteral("Shared Desk Film");

class ApplicationCloudAccounts : public ApplicationEditorFixture {
 protected:
  ApplicationCloudAccounts() {
    AuthSessionCoordinator::shared().clearSession();
    backend.addAccount(kOther, QStringLiteral("grace@example.com"));
  }
  ~ApplicationCloudAccounts() override { quitApp(); }

  void quitApp() {
    if (EditorState* state = editor()) {
      state->close();
      // The account's event stream runs on while signed in; the editor's own cloud work is what ends here.
      EXPECT_TRUE(QTest::qWaitFor(
          [this, state] {
            const std::string awaited = whatEditorCloseAwaits(*state);
            return awaited.empty() || awaited == "requests still running: " + backendEvents;
          },
          test::kHangMilliseconds))
          << whatEditorCloseAwaits(*state);
    }
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // The owner's cloud project with its first head and a bundle linked to it, as a download leaves it; the link names
  // `linkAccount` (none: a link written before links named their account).
  void writeLinkedBundle(const std::optional<QString>& linkAccount, const std::function<void(Project&)>& fill = {}) {
    cloudID = QUuid::createUuid();
    Project linked = project(kName, {Track::TrackType::video});
    if (fill) fill(linked);
    linked.id = cloudID;
    linked.canvas.savedViewport = SavedViewport{0, 0, 1};
    const QString document =
        HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(linked, {})));
    firstHead = QUuid::fromString(backend.addProjectWithHead(cloudText(), linked.name, QJsonArray{}, document));
    linked.baseRevisionID = firstHead;
    bundle = home.path(QStringLiteral("projects/Shared Desk Film.vornproj"));
    QDir().mkpath(home.path(QStringLiteral("projects")));
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    CloudLinkage link{cloudID, firstHead, linked.modifiedAt};
    link.accountID = linkAccount;
    listing.cloud = link;
    BundleFiles::writeListing(bundle, listing);
  }
  // The bundle's document as an older version wrote it: an earlier schema and no base revision, which an open
  // upgrades (the base revision repaired from the link).
  void makeDocumentOlder() {
    Project older = ProjectDocumentIO::readProject(bundle);
    older.schemaVersion = 2;
    older.baseRevisionID.reset();
    QFile file(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ProjectDocumentIO::projectEncoder(older));
  }
  // Every file of the bundle, hidden ones included, each with the digest of its bytes, in the order of their names.
  QStringList bundleFiles() const {
    QStringList files;
    for (QDirIterator found(bundle, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         found.hasNext();) {
      const QString path = found.next();
      QFile file(path);
      const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unread");
      files.append(QDir(bundle).relativeFilePath(path) + QStringLiteral(" ") +
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    files.sort();
    return files;
  }
  // Launches the application signed in as `account` with the bundle (its project named `name`) opened; true once it
  // shows.
  bool openAs(const QString& account, const QString& name = kName) {
    const auto [access, refresh] = backend.issueTokenPair(account);
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    if (!launch(bundle, name, {}, true)) return false;
    return QTest::qWaitFor([&] { return app->appState()->currentUser() && !editor()->isLoadingProject(); }, 10'000) &&
           app->appState()->currentUser()->id == account;
  }
  QByteArray readDocument() const {
    QFile file(BundleFiles::filePath(bundle, BundleFiles::kProjectFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }
  // Requests the other account sent about the owner's project since `from`.
  QStringList projectRequestsSince(qsizetype from) const {
    QStringList sent;
    for (qsizetype index = from; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      if (request.path.contains(cloudText())) sent.append(QString::fromLatin1(request.method) + u' ' + request.path);
    }
    return sent;
  }
  // The owner, signed in again, opens the project linked to its cloud, and a note added there reaches that cloud.
  void expectOwnerSyncsItAgain(const QString& name = kName) {
    quitApp();
    ASSERT_TRUE(openAs(kOwner, name));
    EditorState* state = editor();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->cloudLink().syncEngine() && backend.leases().contains(cloudText()); }, 10'000))
        << "the owner's project is no longer linked to its cloud";
    EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle)->accountID, kOwner);
    ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
    ASSERT_TRUE(state->saveNow());
    ProjectSyncEngine* engine = state->cloudLink().syncEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, test::kHangMilliseconds));
    engine->flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.revisions(cloudText()).size() == 2; }, 20'000))
        << "the owner's edit never reached its cloud project";
  }

  // The library, whoever asks it, neither moves the bundle to the Trash nor rewrites its name and size for the
  // account signed in.
  void expectTheLibraryRefusesToChangeTheBundle() {
    const QUrl url = QUrl::fromLocalFile(bundle);
    QFuture<void> trashing = app->appState()->projectStorage().deleteProject(url);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trashing.isFinished(); }, test::kHangMilliseconds));
    EXPECT_THROW(trashing.waitForFinished(), StorageError);
    EXPECT_THROW(ProjectsLibrary::updateProjectBundle(url, QStringLiteral("Renamed"), {960, 720},
                                                      ProjectsLibrary::ThumbnailEdit::keep(),
                                                      app->appState()->projectStorage().signedInAccount()),
                 StorageError);
  }

  // The bundle moved into the application's own projects folder, where the project list finds it.
  void moveBundleIntoTheLibrary() {
    const QString projects = home.path(QStringLiteral("data/Vorn Studio/Projects"));
    QDir().mkpath(projects);
    const QString listed = projects + QStringLiteral("/Shared Desk Film.vornproj");
    ASSERT_TRUE(QDir().rename(bundle, listed));
    bundle = listed;
  }
  // Launches the application as a person does, signed in as `account`, on the project list; the card of the
  // owner's project once the list shows it. `whenMade` runs once the application is made, before it signs in.
  ProjectCard* showListAs(const QString& account, const std::function<void()>& whenMade = {}) {
    const auto [access, refresh] = backend.issueTokenPair(account);
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    app = std::make_unique<Application>(
        Application::LaunchInputs{QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path("settings.ini")});
    if (whenMade) whenMade();
    app->mainWindow()->resize(1440, 900);
    app->mainWindow()->show();
    ProjectCard* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          const std::optional<UserDTO>& user = app->appState()->currentUser();
          if (!user || user->id != account) return false;
          for (ProjectCard* card : app->mainWindow()->findChildren<ProjectCard*>()) {
            if (card->isVisible() && card->inputs().project.name == kName && card->inputs().project.isDownloaded())
              found = card;
          }
          return found != nullptr;
        },
        20'000);
    return found;
  }
  // The list's card or row (List layout) of the owner's project, once the list shows it.
  ProjectCard* listedCard() const {
    for (ProjectCard* card : app->mainWindow()->findChildren<ProjectCard*>()) {
      if (card->isVisible() && card->inputs().project.name == kName && card->inputs().project.isDownloaded())
        return card;
    }
    return nullptr;
  }
  ProjectRow* listedRow() const {
    for (ProjectRow* row : app->mainWindow()->findChildren<ProjectRow*>()) {
      if (row->isVisible() && row->inputs().project.name == kName) return row;
    }
    return nullptr;
  }
  // Waits until the signed-in account's cloud list has come, which says whose a link that names no account is.
  bool waitForTheAccountsCloudList() const {
    return QTest::qWaitFor([this] { return app->appState()->cloudProjects().listedProjectIDs().has_value(); },
                           test::kHangMilliseconds);
  }
  // The list's first cloud list held back until released: the list shows before whose the project is is known.
  void holdBackTheCloudList() { backend.script("GET", QStringLiteral("/v1/projects"), Response::stalled(), 1000); }
  void releaseTheCloudList() {
    backend.unscript("GET", QStringLiteral("/v1/projects"));
    backend.dropStalled();
    app->appState()->cloudProjects().refresh();
  }
  // What another account's list offers on the owner's project, whatever it is asked by: only opening and revealing
  // it. By the pointer over its card and the keys (the card's buttons), its menus, the List layout's row, and a
  // screen reader's actions read and pressed on the accessibility bus; no form or confirmation comes up.
  void expectOnlyOpeningAndRevealing(test::AtSpiReader& bus) {
    auto* list = app->mainWindow()->findChild<ProjectListView*>();
    ASSERT_NE(list, nullptr);
    const QString id = cloudID.toString(QUuid::WithoutBraces).toUpper();
    const QString reveal = QStringLiteral("Reveal in ") + PlatformText::fileManager();
    const QStringList changing{QStringLiteral("Rename Project"), QStringLiteral("Remove from Cloud"),
                               QStringLiteral("Delete Project")};
    const auto nothingCameUp = [&] {
      QCoreApplication::processEvents();
      EXPECT_FALSE(list->findChild<ProjectFormSheet*>()) << "the Edit Project form came up";
      EXPECT_FALSE(list->findChild<QWidget*>(QStringLiteral("project-delete-confirmation-modal")))
          << "the move to the Trash was asked";
      EXPECT_FALSE(list->findChild<QWidget*>(QStringLiteral("project-delete-from-cloud-confirmation-modal")))
          << "the removal from the cloud was asked";
    };
    const auto pressNothingThatChanges = [&](QWidget* item, const QStringList& names) {
      const std::optional<test::AtSpiNode> node = bus.nodeOf(item);
      ASSERT_TRUE(node) << bus.error().toStdString();
      const QStringList heard = bus.actionNames(*node);
      EXPECT_TRUE(heard.contains(reveal)) << heard.join(u',').toStdString();
      for (const QString& name : changing) {
        EXPECT_FALSE(heard.contains(name)) << name.toStdString() << " is offered to a screen reader";
        EXPECT_FALSE(bus.doAction(*node, name)) << name.toStdString();
      }
      EXPECT_FALSE(names.contains(QStringLiteral("Rename Project")));
      EXPECT_FALSE(names.contains(QStringLiteral("Delete Project")));
      EXPECT_FALSE(names.contains(QStringLiteral("Remove from Cloud")));
      nothingCameUp();
    };

    list->listState()->setViewMode(ProjectListState::ViewMode::grid);
    ProjectCard* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = listedCard()) != nullptr; }, test::kHangMilliseconds));
    EXPECT_TRUE(card->inputs().isAnotherAccounts);
    auto* shown = card->findChild<VornFoundation::Editor::ProjectCard*>();
    ASSERT_NE(shown, nullptr);
    const auto offeredButtons = [&] {
      QStringList offered;
      for (const VornFoundation::GlyphButton* button : shown->barButtons())
        offered << button->options().accessibilityLabel;
      return offered;
    };
    // The pointer over the card brings its buttons up.
    QTest::mouseMove(shown, shown->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->barButtons().isEmpty(); }, test::kHangMilliseconds));
    EXPECT_EQ(offeredButtons(), QStringList{reveal});
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("project-card-rename-") + id)) << "Rename is offered";
    EXPECT_TRUE(shown->moreButton()->parentWidget()->isHidden()) << "More Actions is offered";
    QTest::mouseMove(list, QPoint(1, 1));
    // So do the keys.
    for (int press = 0; press < 10 && !card->inputs().isKeyboardFocused; ++press) QTest::keyClick(list, Qt::Key_Right);
    ASSERT_TRUE(card->inputs().isKeyboardFocused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->barButtons().isEmpty(); }, test::kHangMilliseconds));
    EXPECT_EQ(offeredButtons(), QStringList{reveal});
    EXPECT_TRUE(shown->moreButton()->parentWidget()->isHidden()) << "More Actions is offered";
    for (const QString& name : changing) card->performAccessibilityAction(name);
    ASSERT_NO_FATAL_FAILURE(pressNothingThatChanges(card, card->accessibilityActionNames()));

    // The List layout's row: no Rename, Delete or Cloud Actions (Remove from Cloud…).
    list->listState()->setViewMode(ProjectListState::ViewMode::list);
    ProjectRow* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = listedRow()) != nullptr; }, test::kHangMilliseconds));
    for (const char* button : {"project-row-rename-", "project-row-delete-", "project-row-cloud-actions-"}) {
      EXPECT_FALSE(row->findChild<QWidget*>(QString::fromLatin1(button) + id)) << button << " is offered";
    }
    EXPECT_TRUE(row->findChild<QWidget*>(QStringLiteral("project-row-reveal-in-finder-") + id));
    for (const QString& name : changing) row->performAccessibilityAction(name);
    ASSERT_NO_FATAL_FAILURE(pressNothingThatChanges(row, row->accessibilityActionNames()));
    list->listState()->setViewMode(ProjectListState::ViewMode::grid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedCard() != nullptr; }, test::kHangMilliseconds));
  }
  // Waits until the editor says it saved the copy of the owner's project that its Save a Copy makes (the
  // `number`th), and finds that copy on this computer.
  void waitForTheSavedCopy(EditorState& state, QString& copy, int number = 1) {
    const QString copyName = ProjectForkService::copyName(kName, number);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !state.cloudLink().isSavingCopy() && state.transientMessage() &&
                 state.transientMessage()->text == EditorCloudLink::savedCopyText(copyName);
        },
        test::kHangMilliseconds))
        << (state.transientMessage() ? state.transientMessage()->text.toStdString() : std::string("no message"));
    for (QDirIterator found(home.path(), {copyName + QStringLiteral(".vornproj")}, QDir::Dirs,
                            QDirIterator::Subdirectories);
         found.hasNext();) {
      copy = found.next();
    }
    ASSERT_FALSE(copy.isEmpty()) << "no copy on this computer";
  }
  static QString agentText(const QJsonObject& result) {
    return result.value("content").toArray().at(0).toObject().value("text").toString();
  }
  // What the other account's session sent since `from` that writes to or about the owner's cloud project: any
  // request but a read that names the project in its path or its body (a removal, a move's reservation, a push).
  QStringList otherAccountsWritesSince(qsizetype from) const {
    QStringList sent;
    for (qsizetype index = from; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      if (backend.accountOf(request) != kOther || request.method == "GET") continue;
      if (request.path.contains(cloudText(), Qt::CaseInsensitive) ||
          QString::fromUtf8(request.body).contains(cloudText(), Qt::CaseInsensitive)) {
        sent.append(QString::fromLatin1(request.method) + u' ' + request.path);
      }
    }
    return sent;
  }

  // A sticky note dropped on the open project's canvas from the rail, and saved; its id.
  std::optional<QUuid> addSavedNote() {
    EditorState* state = editor();
    QSet<QUuid> before;
    for (const CanvasCard& card : state->canvasState().cards()) before.insert(card.id);
    if (!state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)) || !state->saveNow())
      return std::nullopt;
    for (const CanvasCard& card : state->canvasState().cards()) {
      if (!before.contains(card.id)) return card.id;
    }
    return std::nullopt;
  }
  // Quits as the person does (Ctrl+Q's action) and runs the application until its run has ended.
  void quitAsAPerson() {
    QTimer::singleShot(0, app->mainWindow(), [this] { app->commands()->action(QStringLiteral("quit"))->trigger(); });
    EXPECT_EQ(app->run(), 0);
    view = nullptr;
    app.reset();
  }
  QSettings storedSettings() const {
    return QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  }
  // Every request of `account`'s session since `from` that names the owner's cloud project.
  QStringList requestsAboutTheProjectBy(const QString& account, qsizetype from) const {
    QStringList sent;
    for (qsizetype index = from; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      if (backend.accountOf(request) == account && request.path.contains(cloudText(), Qt::CaseInsensitive))
        sent.append(QString::fromLatin1(request.method) + u' ' + request.path);
    }
    return sent;
  }
  // The window's notices shown now that name the project, by its name or its folder's.
  QStringList noticesNamingTheProject() const {
    QStringList named;
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      const QString title = shown.title.value_or(QString());
      if (shown.message.contains(kName) || title.contains(kName)) named.append(title + u'|' + shown.message);
    }
    return named;
  }
  std::optional<AppNotification> shownNotice(const QString& id) const {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == id) return shown;
    }
    return std::nullopt;
  }
  // The waits the application's cloud projects service asks for (its back-offs), each held until the test lets it go.
  void holdTheCloudServicesWaits(const std::shared_ptr<HeldSleeps>& waits) {
    app->appState()->cloudProjects().setSleeper(waits->sleeper());
  }
  int listRequestsSince(qsizetype from) const {
    int count = 0;
    for (qsizetype index = from; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      count += request.method == "GET" && request.path == QStringLiteral("/v1/projects");
    }
    return count;
  }

  // The project's head in its cloud, as its last push left it.
  Project cloudHead() const {
    const auto gzip = HeadDocument::strictBase64(
        backend.revisions(cloudText()).last().value(QStringLiteral("documentGzipBase64")).toString());
    return gzip ? HeadDocument::decodeProject(Gzip::decode(*gzip)) : Project{};
  }

  FakeBackend backend;
  const std::string backendEvents = backend.url(QStringLiteral("/v1/me/events")).toString().toStdString();
  ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  QUuid cloudID;
  QUuid firstHead;
  QString bundle;
};

// The link names its owner (as this computer writes it once the owner has opened or moved it): another account
// opening the bundle reaches nothing of the owner's cloud project, keeps the link as it was and is told whose it is.
TEST_F(ApplicationCloudAccounts, AnotherAccountOpeningTheOwnersProjectNeitherUnlinksNorPushesIt) {
  writeLinkedBundle(kOwner);
  const qsizetype before = backend.requests().size();
  ASSERT_TRUE(openAs(kOther));
  EditorState* state = editor();
  ASSERT_TRUE(state->transientMessage());
  EXPECT_EQ(state->transientMessage()->text, EditorCloudLink::anotherAccountsProjectText(kName));
  EXPECT_FALSE(state->cloudLink().cloudDetachNotice()) << "told it was removed from the cloud";
  EXPECT_FALSE(state->cloudLink().syncEngine()) << "linked to a cloud project of another account";
  // Read-only: what it added would go up as the owner's own at the owner's next open.
  EXPECT_FALSE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
  EXPECT_FALSE(state->saveNow()) << "another account's project was written";
  quitApp();
  EXPECT_EQ(projectRequestsSince(before), QStringList{}) << "the other account asked about the owner's project";
  const std::optional<CloudLinkage> link = CloudProjectsService::readCloudLinkage(bundle);
  ASSERT_TRUE(link) << "the bundle was unlinked from its owner's cloud";
  EXPECT_EQ(link->projectID, cloudID);
  EXPECT_EQ(link->accountID, kOwner);
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);

  expectOwnerSyncsItAgain();
}

// What the other account does to the owner's project never reaches the owner's cloud: the project opens read-only,
// says whose it is, and "Save a Copy" makes a project of the signed-in account's own on this computer, which it
// edits as it likes. The owner's next open and push carry nothing of the other account's.
TEST_F(ApplicationCloudAccounts, AnotherAccountsOpenIsReadOnlyAndItsCopyIsItsOwn) {
  writeLinkedBundle(kOwner);
  const QByteArray documentBefore = readDocument();
  ASSERT_TRUE(openAs(kOther));
  EditorState* state = editor();
  EXPECT_TRUE(state->editingMode().readOnly);
  const int cardsBefore = static_cast<int>(state->canvasState().cards().size());
  EXPECT_FALSE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)))
      << "another account's project took an edit";
  EXPECT_EQ(state->canvasState().cards().size(), cardsBefore);
  EXPECT_FALSE(state->saveNow()) << "another account's project was written";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->readOnlyBanner() && view->readOnlyBanner()->isVisible(); },
                              test::kHangMilliseconds));
  ReadOnlyBanner* banner = view->readOnlyBanner();
  EXPECT_EQ(banner->accessibleName(),
            ReadOnlyBanner::titleText() + QStringLiteral(". ") + ReadOnlyBanner::anotherAccountsMessageText());
  VornFoundation::ActionButton* saveCopy = banner->actionButton();
  EXPECT_EQ(saveCopy->objectName(), QStringLiteral("editor.read-only.save-copy"));
  QTest::mouseClick(saveCopy, Qt::LeftButton);
  QString copy;
  ASSERT_NO_FATAL_FAILURE(waitForTheSavedCopy(*state, copy));
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(copy)) << "the copy is linked to the owner's cloud project";
  EXPECT_NE(ProjectDocumentIO::readProject(copy).id, cloudID);
  quitApp();
  EXPECT_EQ(readDocument(), documentBefore) << "the other account wrote into the owner's bundle";
  EXPECT_EQ(CloudProjectsService::readCloudLinkage(bundle)->accountID, kOwner);
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);

  expectOwnerSyncsItAgain();
}

// A link written before links named their account: the back end answers the other account that it knows no such
// project (404), or refuses it (403). Neither unlinks the bundle nor records that account as its owner; the owner's
// next open records the owner and syncs as before.
TEST_F(ApplicationCloudAccounts, ALinkThatNamesNoAccountIsNotUnlinkedByAnotherAccountsAnswer) {
  for (const int status : {404, 403}) {
    SCOPED_TRACE(status);
    writeLinkedBundle(std::nullopt);
    if (status == 403) {
      backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"),
                     Response::errorEnvelope(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not yours")));
    }
    ASSERT_TRUE(openAs(kOther));
    EditorState* state = editor();
    EXPECT_FALSE(state->cloudLink().cloudDetachNotice()) << "told it was removed from the cloud";
    EXPECT_FALSE(state->cloudLink().syncEngine());
    if (status == 404) {
      ASSERT_TRUE(state->transientMessage());
      EXPECT_EQ(state->transientMessage()->text, EditorCloudLink::notThisAccountsProjectText(kName));
    }
    // Whose project it is is not known here: the strip says where it is not, and names no owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->readOnlyBanner() && view->readOnlyBanner()->isVisible(); },
                                test::kHangMilliseconds));
    EXPECT_EQ(view->readOnlyBanner()->accessibleName(),
              ReadOnlyBanner::titleText() + QStringLiteral(". ") + ReadOnlyBanner::unknownOwnerMessageText());
    quitApp();
    const std::optional<CloudLinkage> link = CloudProjectsService::readCloudLinkage(bundle);
    ASSERT_TRUE(link) << "the bundle was unlinked from its owner's cloud";
    EXPECT_EQ(link->projectID, cloudID);
    EXPECT_FALSE(link->accountID) << "the other account was recorded as the owner";
    backend.unscript("GET", QStringLiteral("/v1/projects/{id}/revisions/head"));

    expectOwnerSyncsItAgain();
    quitApp();
    QDir(bundle).removeRecursively();
  }
}

// A link that names no account, and a back end that refuses another account's project (403) on every route: the other
// account's open is told that the cloud refused it and opens read-only. It asks nothing more of the owner's project
// (no lease, events or push), and its sign-out records nothing as waiting for it. The owner's next open syncs as
// before and names the owner in the link.
TEST_F(ApplicationCloudAccounts, ARefusedProjectOpensReadOnlyWithNoLeasePushOrWaitingChangeOfTheOtherAccount) {
  backend.setRefusesAnotherAccountsProjects(true);
  writeLinkedBundle(std::nullopt);
  const QByteArray documentBefore = readDocument();
  const qsizetype before = backend.requests().size();
  ASSERT_TRUE(openAs(kOther));
  EditorState* state = editor();
  ASSERT_TRUE(state->transientMessage());
  EXPECT_EQ(state->transientMessage()->text, EditorCloudLink::refusedProjectText(kName));
  EXPECT_TRUE(state->editingMode().readOnly);
  EXPECT_FALSE(state->cloudLink().syncEngine()) << "linked to a cloud project the cloud refuses this account";
  EXPECT_FALSE(state->cloudLink().leaseClient());
  EXPECT_FALSE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
  EXPECT_FALSE(state->saveNow()) << "another account's project was written";
  app->appState()->signOut();
  // Signing out closes the project.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->currentUser() && !view; }, test::kHangMilliseconds));
  const QSettings settings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  EXPECT_FALSE(settings.value(WaitingCloudChanges::kSettingsKey).toStringList().contains(bundle))
      << "the owner's project was recorded as waiting for the other account";
  quitApp();
  EXPECT_EQ(projectRequestsSince(before),
            QStringList{QStringLiteral("GET /v1/projects/") + cloudText() + QStringLiteral("/revisions/head")})
      << "the other account asked more of the owner's project than its head";
  EXPECT_EQ(readDocument(), documentBefore) << "the other account wrote into the owner's bundle";
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(bundle)->accountID) << "the other account was named the owner";

  expectOwnerSyncsItAgain();
}

// A link that names no account (every link written before links named their account), and the owner's own project
// deleted from the cloud on another computer: the cloud answers its head 404 as it answers another account's
// project, but the owner's list names it deleted. Opened before this computer's list unlinked it, it opens as the
// list's unlinking leaves it: local, editable, and said to have been removed from the cloud. A head the cloud refuses
// (403) for a project the owner's list names as its own opens linked, as the owner's own project.
TEST_F(ApplicationCloudAccounts, TheOwnersProjectUnderALinkThatNamesNoAccountOpensAsItsOwnByTheOwnersList) {
  for (const int status : {404, 403}) {
    SCOPED_TRACE(status);
    writeLinkedBundle(std::nullopt);
    if (status == 404) {
      backend.deleteProjectAsOtherDevice(cloudText());
    } else {
      backend.script("GET", QStringLiteral("/v1/projects/{id}/revisions/head"),
                     Response::errorEnvelope(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Not now")));
    }
    ASSERT_TRUE(openAs(kOwner));
    EditorState* state = editor();
    EXPECT_FALSE(state->editingMode().readOnly) << "the owner's own project opened read-only";
    EXPECT_FALSE(view->readOnlyBanner() && view->readOnlyBanner()->isVisible());
    EXPECT_FALSE(state->transientMessage() &&
                 (state->transientMessage()->text == EditorCloudLink::notThisAccountsProjectText(kName) ||
                  state->transientMessage()->text == EditorCloudLink::refusedProjectText(kName)))
        << state->transientMessage()->text.toStdString();
    const int cardsBefore = static_cast<int>(state->canvasState().cards().size());
    ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
    EXPECT_EQ(static_cast<int>(state->canvasState().cards().size()), cardsBefore + 1);
    ASSERT_TRUE(state->saveNow()) << "the owner's own project was not written";
    if (status == 404) {
      const CloudDetachNotice removed = CloudDetachNotice::removedElsewhere(kName);
      EXPECT_EQ(state->cloudLink().cloudDetachNotice(), removed);
      EXPECT_FALSE(state->cloudLink().syncEngine());
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return !CloudProjectsService::readCloudLinkage(bundle); }, test::kHangMilliseconds))
          << "the deleted project's bundle is still linked";
    } else {
      EXPECT_FALSE(state->cloudLink().cloudDetachNotice());
      EXPECT_TRUE(QTest::qWaitFor([&] { return state->cloudLink().syncEngine() != nullptr; }, test::kHangMilliseconds))
          << "the owner's project opened unlinked";
    }
    quitApp();
    EXPECT_EQ(ProjectDocumentIO::readProject(bundle).canvas.cards.size(), cardsBefore + 1);
    backend.unscript("GET", QStringLiteral("/v1/projects/{id}/revisions/head"));
    QDir(bundle).removeRecursively();
  }
}

// An older project of the owner's, which an open upgrades, opened by another account: the upgrade stays in memory,
// and nothing of the bundle changes, its link naming the owner or no account at all. The owner's own open then
// upgrades it and syncs as before.
TEST_F(ApplicationCloudAccounts, AnotherAccountsOpenOfAnOlderProjectLeavesEveryByteOfItsBundle) {
  for (const std::optional<QString>& linkAccount : {std::optional<QString>(kOwner), std::optional<QString>()}) {
    SCOPED_TRACE(linkAccount.value_or(QStringLiteral("no account")).toStdString());
    writeLinkedBundle(linkAccount);
    makeDocumentOlder();
    ASSERT_TRUE(ProjectDocumentIO::readMigrationSnapshot(bundle).needsBaseRevisionRepair);
    const QStringList before = bundleFiles();
    ASSERT_TRUE(openAs(kOther));
    EXPECT_TRUE(editor()->editingMode().readOnly);
    EXPECT_EQ(editor()->fullProject().baseRevisionID, firstHead) << "the upgrade was not made in memory";
    quitApp();
    EXPECT_EQ(bundleFiles(), before) << "another account's open wrote into the owner's bundle";

    expectOwnerSyncsItAgain();
    quitApp();
    EXPECT_FALSE(ProjectDocumentIO::readMigrationSnapshot(bundle).needsBaseRevisionRepair);
    QDir(bundle).removeRecursively();
  }
}

// Another account's project list offers on the owner's project what its editor allows: opening it (and a copy from
// there). No Rename or Delete on its card, by the pointer, the keys or a screen reader; the library refuses both
// whoever asks, every byte of the owner's bundle stays, and the owner's next push carries only her own work.
TEST_F(ApplicationCloudAccounts, AnotherAccountsListNeitherRenamesNorDeletesTheOwnersProject) {
  writeLinkedBundle(kOwner);
  moveBundleIntoTheLibrary();
  const QStringList before = bundleFiles();
  ProjectCard* card = showListAs(kOther);
  ASSERT_NE(card, nullptr) << "the list never showed the owner's project";
  EXPECT_TRUE(card->inputs().isAnotherAccounts);
  const QString id = cloudID.toString(QUuid::WithoutBraces).toUpper();
  auto* shown = card->findChild<VornFoundation::Editor::ProjectCard*>();
  ASSERT_NE(shown, nullptr);
  // The keys bring the card's buttons up as hovering does.
  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  ASSERT_NE(list, nullptr);
  for (int press = 0; press < 10 && !card->inputs().isKeyboardFocused; ++press) QTest::keyClick(list, Qt::Key_Right);
  ASSERT_TRUE(card->inputs().isKeyboardFocused);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->barButtons().isEmpty(); }, test::kHangMilliseconds));
  QStringList offered;
  for (const VornFoundation::GlyphButton* button : shown->barButtons()) offered << button->options().accessibilityLabel;
  EXPECT_EQ(offered, QStringList{QStringLiteral("Reveal in ") + PlatformText::fileManager()});
  EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("project-card-rename-") + id)) << "Rename is offered";
  EXPECT_TRUE(shown->moreButton()->parentWidget()->isHidden()) << "More Actions (Delete Project) is offered";
  EXPECT_FALSE(card->accessibilityActionNames().contains(QStringLiteral("Rename Project")));
  EXPECT_FALSE(card->accessibilityActionNames().contains(QStringLiteral("Delete Project")));
  card->performAccessibilityAction(QStringLiteral("Rename Project"));
  card->performAccessibilityAction(QStringLiteral("Delete Project"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(list->findChild<ProjectFormSheet*>()) << "the Edit Project form came up";
  EXPECT_FALSE(list->findChild<QWidget*>(QStringLiteral("project-delete-confirmation-modal")))
      << "the move to the Trash was asked";
  // The list's rows offer the same.
  list->listState()->setViewMode(ProjectListState::ViewMode::list);
  ProjectRow* row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (ProjectRow* shownRow : list->findChildren<ProjectRow*>()) {
          if (shownRow->isVisible() && shownRow->inputs().project.name == kName) row = shownRow;
        }
        return row != nullptr;
      },
      test::kHangMilliseconds));
  for (const char* button : {"project-row-rename-", "project-row-delete-", "project-row-cloud-actions-"}) {
    EXPECT_FALSE(row->findChild<QWidget*>(QString::fromLatin1(button) + id)) << button << " is offered";
  }
  EXPECT_TRUE(row->findChild<QWidget*>(QStringLiteral("project-row-reveal-in-finder-") + id));
  EXPECT_FALSE(row->accessibilityActionNames().contains(QStringLiteral("Rename Project")));
  EXPECT_FALSE(row->accessibilityActionNames().contains(QStringLiteral("Delete Project")));

  // Whatever else asks (the agent, another screen), the library refuses it.
  ASSERT_NO_FATAL_FAILURE(expectTheLibraryRefusesToChangeTheBundle());
  quitApp();
  EXPECT_EQ(bundleFiles(), before) << "another account changed the owner's bundle";

  // The owner's own list offers both, and her next push carries her project as she left it, with her edit.
  ProjectCard* own = showListAs(kOwner);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->accessibilityActionNames().contains(QStringLiteral("Rename Project")));
  EXPECT_TRUE(own->accessibilityActionNames().contains(QStringLiteral("Delete Project")));
  quitApp();
  expectOwnerSyncsItAgain();
  const Project pushed = cloudHead();
  EXPECT_EQ(pushed.name, kName);
  EXPECT_EQ(pushed.resolution, ProjectDocumentIO::readProject(bundle).resolution);
  EXPECT_EQ(pushed.resolution, project(kName, {}).resolution);
}

// Another account's project is read-only, and its banner says it can still be played, inspected and exported: the
// agent's export_start makes the movie as the window would, while an edit is still refused in the banner's words and
// nothing of the owner's bundle changes.
TEST_F(ApplicationCloudAccounts, TheAgentExportsAnotherAccountsProjectButEditsNothingOfIt) {
  writeLinkedBundle(kOwner, [this](Project& made) {
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::red);
    made.assets.append(shot);
    made.timeline.tracks.first().clips.append(clipOf(shot, CardKind::video, 1));
  });
  enableTheAgent();
  const QStringList before = bundleFiles();
  ASSERT_TRUE(openAs(kOther));
  ASSERT_TRUE(editor()->editingMode().anotherAccounts);

  const QString out = home.path("out.mp4");
  const QJsonObject started = callAgent(QStringLiteral("export_start"), {{"path", out}});
  ASSERT_FALSE(started.value("isError").toBool()) << agentText(started).toStdString();
  QString exportState;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        exportState = callAgent(QStringLiteral("export_status"), {})
                          .value("structuredContent")
                          .toObject()
                          .value("state")
                          .toString();
        return exportState != QStringLiteral("preparing") && exportState != QStringLiteral("exporting");
      },
      300'000));
  EXPECT_EQ(exportState, QStringLiteral("finished"));
  EXPECT_GT(QFileInfo(out).size(), 0) << "no movie";

  const QJsonObject edit = callAgent(QStringLiteral("canvas_set_selection"), {{"ids", QJsonArray{}}});
  EXPECT_TRUE(edit.value("isError").toBool()) << "an edit of another account's project was taken";
  EXPECT_TRUE(agentText(edit).contains(AgentToolRegistry::readOnlyRefusalText(editor()->editingMode())))
      << agentText(edit).toStdString();
  quitApp();
  EXPECT_EQ(bundleFiles(), before) << "the export wrote into the owner's bundle";
}

// The owner deletes its cloud project on another computer while this one has it closed. At this computer's next
// launch the account's list (read as the project list reads it) unlinks the bundle here, every byte of it kept, and
// the window says so as the editor says it when it finds a deletion itself.
TEST_F(ApplicationCloudAccounts, AProjectDeletedOnAnotherComputerIsSaidToHaveBeenRemovedFromTheCloud) {
  writeLinkedBundle(kOwner);
  ASSERT_TRUE(openAs(kOwner));
  quitApp();
  backend.deleteProjectAsOtherDevice(cloudText());
  const QByteArray document = readDocument();
  // In the projects library's folder, where this computer looks for a cloud project's bundle.
  const QString projects = home.path(QStringLiteral("data/Vorn Studio/Projects"));
  const QString linked = projects + QStringLiteral("/Shared Desk Film.vornproj");
  QDir().mkpath(projects);
  ASSERT_TRUE(QDir().rename(bundle, linked));
  bundle = home.path(QStringLiteral("projects/Another Film.vornproj"));
  ProjectDocumentIO::writeNewBundle(project(QStringLiteral("Another Film"), {Track::TrackType::video}), bundle);
  const auto [access, refresh] = backend.issueTokenPair(kOwner);
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  ASSERT_TRUE(launch(bundle, QStringLiteral("Another Film"), {}, true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->currentUser().has_value(); }, 10'000));
  app->appState()->cloudProjects().refresh();
  const QString noticeID = QStringLiteral("cloud.removedElsewhere.") + cloudID.toString(QUuid::WithoutBraces);
  const auto notice = [&]() -> std::optional<AppNotification> {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.id() == noticeID) return shown;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return notice().has_value(); }, test::kHangMilliseconds)) << "nothing was said";
  const CloudDetachNotice expected = CloudDetachNotice::removedElsewhere(kName);
  EXPECT_EQ(notice()->title, expected.title);
  EXPECT_EQ(notice()->message, expected.detail);
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(linked)) << "the deleted project's bundle is still linked";
  QFile kept(BundleFiles::filePath(linked, BundleFiles::kProjectFileName));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(ProjectDocumentIO::projectDecoder(kept.readAll()).canvas.cards,
            ProjectDocumentIO::projectDecoder(document).canvas.cards);
}

// A link written before links named their account, and another account signed in on the computer: its project list
// takes the owner's project for another account's until its own cloud says otherwise, and its cloud does not hold
// it. Before the cloud's answer and after it, the list offers only opening and revealing it, by every road (the
// pointer, the keys, the menus, the List layout, a screen reader's actions); the library refuses an edit or a move
// to the Trash asked for in any other way; the agent, which reaches the project through the editor, edits nothing
// of it. Nothing the other account's session sends writes to or about the owner's cloud project, every byte of her
// bundle stays, and the owner's own list, shown without opening the project, leaves the link as it was. Her next
// push carries her project as she left it.
TEST_F(ApplicationCloudAccounts, ALinkThatNamesNoAccountGivesAnotherAccountsListNothingThatChangesTheOwnersProject) {
  if (!test::AccessibilityBusSession::isInside())
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLinkedBundle(std::nullopt);
  moveBundleIntoTheLibrary();
  enableTheAgent();
  const QStringList before = bundleFiles();
  const Project original = ProjectDocumentIO::readProject(bundle);
  const qsizetype sent = backend.requests().size();
  holdBackTheCloudList();
  ASSERT_NE(showListAs(kOther), nullptr) << "the list never showed the owner's project";
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, test::kHangMilliseconds));
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  {
    SCOPED_TRACE("before the other account's cloud has answered");
    ASSERT_FALSE(app->appState()->cloudProjects().listedProjectIDs());
    ASSERT_NO_FATAL_FAILURE(expectOnlyOpeningAndRevealing(bus));
  }
  releaseTheCloudList();
  ASSERT_TRUE(waitForTheAccountsCloudList());
  ASSERT_FALSE(app->appState()->cloudProjects().listedProjectIDs()->contains(cloudID));
  {
    SCOPED_TRACE("once the other account's cloud has answered without it");
    ASSERT_NO_FATAL_FAILURE(expectOnlyOpeningAndRevealing(bus));
  }
  // Whatever else asks (another screen), the library refuses it.
  ASSERT_NO_FATAL_FAILURE(expectTheLibraryRefusesToChangeTheBundle());
  quitApp();

  // The agent reaches the project through its editor, which opens it read-only.
  ASSERT_TRUE(openAs(kOther));
  ASSERT_TRUE(editor()->editingMode().readOnly);
  for (const auto& [tool, arguments] :
       {std::pair{QStringLiteral("project_rename"), QJsonObject{{"name", "Renamed"}}},
        std::pair{QStringLiteral("project_set_resolution"), QJsonObject{{"width", 960}, {"height", 720}}}}) {
    const QJsonObject answered = callAgent(tool, arguments);
    EXPECT_TRUE(answered.value("isError").toBool()) << tool.toStdString() << " changed the owner's project";
    EXPECT_TRUE(agentText(answered).contains(AgentToolRegistry::readOnlyRefusalText(editor()->editingMode())))
        << agentText(answered).toStdString();
  }
  quitApp();
  EXPECT_EQ(bundleFiles(), before) << "another account changed the owner's bundle";
  EXPECT_EQ(otherAccountsWritesSince(sent), QStringList{}) << "the other account wrote to the owner's cloud project";

  // The owner's list, shown and closed without opening the project, offers her everything and leaves the link as
  // it was.
  ProjectCard* own = nullptr;
  ASSERT_NE(showListAs(kOwner), nullptr);
  ASSERT_TRUE(waitForTheAccountsCloudList());
  ASSERT_TRUE(QTest::qWaitFor([&] { return (own = listedCard()) && !own->inputs().isAnotherAccounts; },
                              test::kHangMilliseconds));
  const std::optional<test::AtSpiNode> ownNode = bus.nodeOf(own);
  ASSERT_TRUE(ownNode);
  const QStringList heard = bus.actionNames(*ownNode);
  for (const char* name : {"Rename Project", "Remove from Cloud", "Delete Project"})
    EXPECT_TRUE(heard.contains(QString::fromLatin1(name))) << name << " is not offered to its owner";
  quitApp();
  EXPECT_EQ(bundleFiles(), before) << "the owner's list changed her bundle";
  EXPECT_FALSE(CloudProjectsService::readCloudLinkage(bundle)->accountID);

  expectOwnerSyncsItAgain();
  const Project pushed = cloudHead();
  EXPECT_EQ(pushed.name, kName);
  EXPECT_EQ(pushed.resolution, original.resolution);
}

// The owner's own project under a link that names no account: until her cloud has said it holds the project, her
// list offers nothing that writes to it either; once it has, she renames it from its card, deletes it or removes it
// from the cloud as before, and her rename reaches her cloud at her next open.
TEST_F(ApplicationCloudAccounts, TheOwnerKeepsEveryActionOnHerProjectUnderALinkThatNamesNoAccount) {
  writeLinkedBundle(std::nullopt);
  moveBundleIntoTheLibrary();
  holdBackTheCloudList();
  ProjectCard* card = showListAs(kOwner);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, test::kHangMilliseconds));
  const QStringList writing{QStringLiteral("Rename Project"), QStringLiteral("Remove from Cloud"),
                            QStringLiteral("Delete Project")};
  EXPECT_TRUE(card->inputs().isAnotherAccounts) << "her cloud has not answered yet";
  for (const QString& name : writing) EXPECT_FALSE(card->accessibilityActionNames().contains(name));

  releaseTheCloudList();
  ASSERT_TRUE(waitForTheAccountsCloudList());
  ASSERT_TRUE(QTest::qWaitFor([&] { return (card = listedCard()) && !card->inputs().isAnotherAccounts; },
                              test::kHangMilliseconds))
      << "her own project is taken for another account's";
  for (const QString& name : writing)
    EXPECT_TRUE(card->accessibilityActionNames().contains(name)) << name.toStdString();
  auto* shown = card->findChild<VornFoundation::Editor::ProjectCard*>();
  ASSERT_NE(shown, nullptr);
  QTest::mouseMove(shown, shown->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->barButtons().isEmpty(); }, test::kHangMilliseconds));
  QStringList offered;
  for (const VornFoundation::GlyphButton* button : shown->barButtons()) offered << button->options().accessibilityLabel;
  EXPECT_TRUE(offered.contains(QStringLiteral("Rename"))) << offered.join(u',').toStdString();
  EXPECT_FALSE(shown->moreButton()->parentWidget()->isHidden()) << "no More Actions for her own project";

  // Rename, through the Edit Project form.
  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  ASSERT_NE(list, nullptr);
  card->performAccessibilityAction(QStringLiteral("Rename Project"));
  ProjectFormSheet* form = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (form = list->findChild<ProjectFormSheet*>()) != nullptr; },
                              test::kHangMilliseconds));
  const QString renamed = QStringLiteral("Her Renamed Film");
  form->state()->setName(renamed);
  QTest::mouseClick(form->submitButton(), Qt::LeftButton, {}, form->submitButton()->rect().center());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return ProjectDocumentIO::readProject(bundle).name == renamed; }, test::kHangMilliseconds))
      << "her rename was not saved";
  quitApp();
  expectOwnerSyncsItAgain(renamed);
  EXPECT_EQ(cloudHead().name, renamed) << "her rename did not reach her cloud";
}

// A link that names no account, opened while the cloud does not answer for it (offline, or its head does not come):
// until a list of the signed-in account's has come, whose the project is is not known, and it opens read-only and
// without the cloud, saying so. The other account's window and agent change nothing of the owner's bundle, and its
// session writes nothing to her cloud project. The owner, whose list holds the project, opens it from her list as her
// own, editable and linked, the cloud still silent, and her edit reaches her cloud once it answers.
TEST_F(ApplicationCloudAccounts, ALinkThatNamesNoAccountOpensReadOnlyWhileTheCloudIsSilentUnlessTheListHoldsIt) {
  writeLinkedBundle(std::nullopt);
  moveBundleIntoTheLibrary();
  enableTheAgent();
  const QStringList before = bundleFiles();
  const qsizetype sent = backend.requests().size();
  const QString headRoute = QStringLiteral("/v1/projects/{id}/revisions/head");
  backend.script("GET", headRoute, Response::dropped(), 1000);
  holdBackTheCloudList();
  ASSERT_TRUE(openAs(kOther));
  EditorState* state = editor();
  EXPECT_EQ(state->editingMode(), EditorState::EditingMode::readOnlyUntilTheCloudAnswers());
  ASSERT_TRUE(state->transientMessage());
  EXPECT_EQ(state->transientMessage()->text, EditorCloudLink::unansweredProjectText(kName));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->readOnlyBanner() && view->readOnlyBanner()->isVisible(); },
                              test::kHangMilliseconds));
  EXPECT_EQ(view->readOnlyBanner()->accessibleName(),
            ReadOnlyBanner::titleText() + QStringLiteral(". ") + ReadOnlyBanner::unansweredOwnerMessageText());
  EXPECT_FALSE(state->cloudLink().syncEngine());
  EXPECT_FALSE(state->cloudLink().leaseClient());
  EXPECT_FALSE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
  EXPECT_FALSE(state->saveNow()) << "the owner's bundle was written";
  const QJsonObject renamed = callAgent(QStringLiteral("project_rename"), {{"name", "Renamed"}});
  EXPECT_TRUE(renamed.value("isError").toBool()) << "the agent renamed the owner's project";
  EXPECT_TRUE(agentText(renamed).contains(AgentToolRegistry::readOnlyRefusalText(state->editingMode())))
      << agentText(renamed).toStdString();
  quitApp();
  EXPECT_EQ(bundleFiles(), before) << "another account changed the owner's bundle";
  EXPECT_EQ(otherAccountsWritesSince(sent), QStringList{}) << "the other account wrote to the owner's cloud project";

  backend.unscript("GET", QStringLiteral("/v1/projects"));
  backend.dropStalled();
  ASSERT_NE(showListAs(kOwner), nullptr);
  ASSERT_TRUE(waitForTheAccountsCloudList());
  ProjectCard* own = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (own = listedCard()) && !own->inputs().isAnotherAccounts; },
                              test::kHangMilliseconds));
  own->inputs().onOpen();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view = app->mainWindow()->findChild<EditorView*>();
        return editor() && !editor()->isLoadingProject() && editor()->fullProject().name == kName;
      },
      test::kHangMilliseconds));
  state = editor();
  EXPECT_FALSE(state->editingMode().readOnly) << "the owner's own project opened read-only";
  const int cardsBefore = static_cast<int>(state->canvasState().cards().size());
  ASSERT_TRUE(state->generation().completeRailDrop(CardKind::stickyNote, QPointF(320, 280)));
  ASSERT_TRUE(state->saveNow());
  quitApp();
  EXPECT_EQ(ProjectDocumentIO::readProject(bundle).canvas.cards.size(), cardsBefore + 1);
  backend.unscript("GET", headRoute);
  expectOwnerSyncsItAgain();
  EXPECT_EQ(cloudHead().canvas.cards.size(), cardsBefore + 2) << "her edits did not reach her cloud";
}

// The editor's cloud button on another account's project (read-only here, its link naming the owner or no account)
// offers what the read-only banner offers: a copy of one's own, never Move to Cloud. Pressed, it saves that copy as
// the banner's Save a Copy does; the other account's session asks the cloud for nothing of the owner's project, and
// nothing of her bundle changes.
TEST_F(ApplicationCloudAccounts, TheCloudButtonOnAnotherAccountsProjectSavesACopyOfOnesOwn) {
  for (const std::optional<QString>& linkAccount : {std::optional<QString>(kOwner), std::optional<QString>()}) {
    SCOPED_TRACE(linkAccount.value_or(QStringLiteral("no account")).toStdString());
    writeLinkedBundle(linkAccount);
    const QStringList before = bundleFiles();
    const qsizetype sent = backend.requests().size();
    ASSERT_TRUE(openAs(kOther));
    EditorState* state = editor();
    ASSERT_TRUE(state->editingMode().anotherAccounts);
    auto* glyph = view->toolbar()->findChild<CloudSyncStatusView*>(QStringLiteral("editor.toolbar.cloud"));
    ASSERT_NE(glyph, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return glyph->isVisible(); }, test::kHangMilliseconds));
    EXPECT_FALSE(glyph->glyph().movesToCloud) << "the cloud button offers Move to Cloud";
    EXPECT_EQ(glyph->statusText(), CloudSyncGlyphModel::anotherAccountsProject().helpText);
    EXPECT_EQ(glyph->accessibilityValue(), glyph->statusText());
    QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
    EXPECT_FALSE(app->appState()->moveToCloudRequest()) << "Move to Cloud was asked";
    EXPECT_FALSE(glyph->isOverlayPresented());
    QString copy;
    ASSERT_NO_FATAL_FAILURE(waitForTheSavedCopy(*state, copy));
    EXPECT_FALSE(CloudProjectsService::readCloudLinkage(copy)) << "the copy is linked to the owner's cloud project";
    quitApp();
    EXPECT_EQ(bundleFiles(), before) << "the other account changed the owner's bundle";
    EXPECT_EQ(otherAccountsWritesSince(sent), QStringList{}) << "the other account wrote about the owner's project";
    for (qsizetype index = sent; index < backend.requests().size(); ++index) {
      const auto& request = backend.requests().at(index);
      EXPECT_FALSE(request.method == "POST" && request.path == QStringLiteral("/v1/projects"))
          << "a cloud project was asked for under the other account";
    }
    EXPECT_EQ(backend.revisions(cloudText()).size(), 1);
    QDir(copy).removeRecursively();
    QDir(bundle).removeRecursively();
  }
}

// A change made while nobody was signed in to the owner's project (its link naming her, or no account at all): the
// quit leaves it waiting for no account in particular. Another account signing in, its own cloud list come, asks the
// back end nothing of her project (no lease, no push), is told nothing of it, and leaves it waiting; her own sign-in
// pushes it and tells her.
TEST_F(ApplicationCloudAccounts, AChangeMadeWhileNobodyWasSignedInGoesUpOnlyUnderTheOwnersAccount) {
  for (const std::optional<QString>& linkAccount : {std::optional<QString>(kOwner), std::optional<QString>()}) {
    SCOPED_TRACE(linkAccount.value_or(QStringLiteral("no account")).toStdString());
    writeLinkedBundle(linkAccount);
    moveBundleIntoTheLibrary();
    const QStringList folderName{QFileInfo(bundle).completeBaseName()};
    ASSERT_TRUE(launch(bundle, kName, {}, true));
    ASSERT_FALSE(app->appState()->currentUser());
    // Linked to its cloud project as it opens, with no session to push with.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return editor()->cloudLink().syncEngine() != nullptr; }, test::kHangMilliseconds));
    const std::optional<QUuid> note = addSavedNote();
    ASSERT_TRUE(note) << "the project did not take the note signed out";
    quitAsAPerson();
    ASSERT_TRUE(storedSettings().value(WaitingCloudChanges::kSettingsKey).toStringList().contains(bundle))
        << "the quit left nothing waiting";
    ASSERT_TRUE(storedSettings().value(WaitingCloudChanges::kAccountsKey).toMap().value(bundle).toString().isEmpty());

    const qsizetype sent = backend.requests().size();
    ASSERT_NE(showListAs(kOther), nullptr);
    ASSERT_TRUE(waitForTheAccountsCloudList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->waitingChanges()->isRunning(); }, test::kHangMilliseconds));
    EXPECT_EQ(requestsAboutTheProjectBy(kOther, sent), QStringList{})
        << "the other account asked the back end about the owner's waiting change";
    EXPECT_EQ(noticesNamingTheProject(), QStringList{}) << "the other account was told of the owner's change";
    EXPECT_TRUE(storedSettings().value(WaitingCloudChanges::kSettingsKey).toStringList().contains(bundle))
        << "the owner's change no longer waits";
    quitApp();
    EXPECT_EQ(backend.revisions(cloudText()).size(), 1);

    ASSERT_NE(showListAs(kOwner), nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const std::optional<AppNotification> told = shownNotice(QString::fromLatin1(WaitingCloudChanges::kNoticeID));
          return told && told->message == WaitingCloudChanges::pushedText(folderName);
        },
        20'000))
        << noticesNamingTheProject().join(u'\n').toStdString();
    ASSERT_EQ(backend.revisions(cloudText()).size(), 2) << "the owner's sign-in did not push her change";
    QStringList headCards;
    for (const CanvasCard& card : cloudHead().canvas.cards) headCards.append(card.id.toString());
    EXPECT_TRUE(headCards.contains(note->toString()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return storedSettings().value(WaitingCloudChanges::kSettingsKey).toStringList().isEmpty(); },
        test::kHangMilliseconds));
    quitApp();
    QDir(bundle).removeRecursively();
  }
}

// The owner's own Remove from Cloud, from her list's card or from the cloud storage panel: her cloud copy goes, the
// bundle here loses only its link, and the window says what happened here, as the question she confirmed put it,
// and never that the project was removed on another device, also once the list that follows lists its tombstone.
// What it said goes when she signs out.
TEST_F(ApplicationCloudAccounts, TheOwnersOwnRemovalFromTheCloudSaysWhatHappenedHere) {
  for (const bool fromThePanel : {false, true}) {
    SCOPED_TRACE(fromThePanel ? "from the cloud storage panel" : "from the list's card");
    writeLinkedBundle(kOwner);
    moveBundleIntoTheLibrary();
    // What the bundle holds once its link goes with the base revision it names.
    Project unlinked = ProjectDocumentIO::readProject(bundle);
    unlinked.baseRevisionID.reset();
    ProjectCard* card = showListAs(kOwner);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitForTheAccountsCloudList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = listedCard()) && !card->inputs().isAnotherAccounts; },
                                test::kHangMilliseconds));
    const QString id = cloudID.toString(QUuid::WithoutBraces).toUpper();
    if (fromThePanel) {
      app->appState()->openCloudStoragePanel();
      VornFoundation::GlyphButton* remove = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            remove = app->mainWindow()->findChild<VornFoundation::GlyphButton*>(
                QStringLiteral("cloud-storage-panel-delete-from-cloud-") + id);
            return remove && remove->isVisible();
          },
          test::kHangMilliseconds));
      QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    } else {
      card->inputs().onDeleteFromCloud();
    }
    VornFoundation::ActionButton* confirm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          confirm = nullptr;
          for (auto* button : app->mainWindow()->findChildren<VornFoundation::ActionButton*>(
                   QStringLiteral("delete-from-cloud-confirm-button"))) {
            if (button->isVisible()) confirm = button;
          }
          return confirm != nullptr;
        },
        test::kHangMilliseconds));
    const qsizetype sent = backend.requests().size();
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    // The removal, then the list that lists its tombstone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          bool deleted = false;
          bool listedAfter = false;
          for (qsizetype index = sent; index < backend.requests().size(); ++index) {
            const auto& request = backend.requests().at(index);
            deleted |= request.method == "DELETE" && request.path.contains(cloudText());
            listedAfter |= deleted && request.method == "GET" && request.path == QStringLiteral("/v1/projects");
          }
          return listedAfter && !CloudProjectsService::readCloudLinkage(bundle) &&
                 app->appState()->cloudProjects().listsAsDeleted(cloudID) && (card = listedCard()) &&
                 card->inputs().badge().kind == ProjectCloudBadge::Kind::local;
        },
        test::kHangMilliseconds))
        << "the project was not removed from the cloud";
    // The list once more, run to its end with its pass over the tombstones: whatever a pass over this one says, it
    // has said by then.
    const test::Awaited<bool> listed = test::awaitTask(app->appState()->cloudProjects().refresh());
    ASSERT_TRUE(listed.succeeded() && *listed.value);
    const CloudDetachNotice removed = CloudDetachNotice::removedHere(kName, false, true);
    EXPECT_EQ(noticesNamingTheProject(), QStringList{removed.title + u'|' + removed.detail});
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      EXPECT_FALSE(shown.message.contains(QStringLiteral("another device"))) << shown.message.toStdString();
    }
    EXPECT_TRUE(ProjectDocumentIO::readProject(bundle) == unlinked) << "the bundle lost more than its link";
    // What was told names her project: it is hers, and goes with her session.
    app->appState()->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->currentUser() && !app->appState()->isAuthenticating(); },
                                test::kHangMilliseconds));
    EXPECT_EQ(noticesNamingTheProject(), QStringList{}) << "what was told of her project stays after she signed out";
    // The sign-out's own requests (the session's revocation, the account's events) end before the application goes.
    EXPECT_TRUE(QTest::qWaitFor([] { return test::noRequestRunning(); }, test::kHangMilliseconds))
        << test::runningRequests().toStdString();
    quitApp();
    QDir(bundle).removeRecursively();
  }
}

// The cloud button on another account's project, as a screen reader reads it on the accessibility bus: named for
// what a press does, and described by the state in words its tooltip shows. Two presses save two copies of one's
// own, the second under a name of its own, so that the list tells them apart.
TEST_F(ApplicationCloudAccounts, TheCloudButtonOnAnotherAccountsProjectSaysWhatItDoesAndNamesEachCopyApart) {
  if (!test::AccessibilityBusSession::isInside())
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLinkedBundle(kOwner);
  ASSERT_TRUE(openAs(kOther));
  EditorState* state = editor();
  ASSERT_TRUE(state->editingMode().anotherAccounts);
  auto* glyph = view->toolbar()->findChild<CloudSyncStatusView*>(QStringLiteral("editor.toolbar.cloud"));
  ASSERT_NE(glyph, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return glyph->isVisible(); }, test::kHangMilliseconds));
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  const std::optional<test::AtSpiNode> node = bus.nodeOf(glyph);
  ASSERT_TRUE(node) << bus.error().toStdString();
  EXPECT_EQ(bus.name(*node), CloudSyncStatusView::kSaveCopyName);
  EXPECT_EQ(bus.description(*node), CloudSyncGlyphModel::anotherAccountsProject().helpText);
  EXPECT_EQ(bus.description(*node), glyph->toolTip());

  QString first;
  QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  ASSERT_NO_FATAL_FAILURE(waitForTheSavedCopy(*state, first));
  QString second;
  QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
  ASSERT_NO_FATAL_FAILURE(waitForTheSavedCopy(*state, second, 2));
  EXPECT_NE(first, second);
  EXPECT_EQ(ProjectDocumentIO::readProject(first).name, ProjectForkService::copyName(kName));
  EXPECT_EQ(ProjectDocumentIO::readProject(second).name, ProjectForkService::copyName(kName, 2));
  QStringList listed;
  for (const ProjectStub& stub : app->appState()->projectStorage().cachedProjectStubs()) listed.append(stub.name);
  EXPECT_EQ(listed.count(ProjectForkService::copyName(kName)), 1) << listed.join(u',').toStdString();
  quitApp();
  QDir(first).removeRecursively();
  QDir(second).removeRecursively();
}

// The owner's list whose first cloud list the back end fails (a link that names no account, which only her list
// can vouch for): the list says plainly, on screen and on the accessibility bus, that the cloud cannot be reached,
// and her card offers only what it may without the cloud. The list is asked again after a back-off; once it comes,
// the strip shows her storage again and her card every action.
TEST_F(ApplicationCloudAccounts, ACloudListThatFailedIsAskedAgainAndTheListSaysSoMeanwhile) {
  if (!test::AccessibilityBusSession::isInside())
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLinkedBundle(std::nullopt);
  moveBundleIntoTheLibrary();
  backend.script("GET", QStringLiteral("/v1/projects"),
                 Response::errorEnvelope(500, QStringLiteral("BOOM"), QStringLiteral("Down")), 1);
  const auto waits = HeldSleeps::make();
  const qsizetype sent = backend.requests().size();
  ProjectCard* card = showListAs(kOwner, [&] { holdTheCloudServicesWaits(waits); });
  ASSERT_NE(card, nullptr);
  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  ASSERT_NE(list, nullptr);
  const auto storageDetail = [&]() -> QString {
    ProjectAccountRow* strip = list->accountStatusStrip();
    return strip && strip->storage() ? strip->storage()->detailLabel()->text() : QString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return storageDetail() == ProjectAccountText::cloudUnreachableText(); },
                              test::kHangMilliseconds))
      << "the list does not say the cloud cannot be reached: " << storageDetail().toStdString();
  EXPECT_EQ(listRequestsSince(sent), 1);
  EXPECT_TRUE(listedCard()->inputs().isAnotherAccounts) << "her list has not vouched for her project yet";
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  const std::optional<test::AtSpiNode> said = bus.nodeOf(list->accountStatusStrip()->storage()->detailLabel());
  ASSERT_TRUE(said) << bus.error().toStdString();
  EXPECT_EQ(bus.name(*said), ProjectAccountText::cloudUnreachableText());
  const std::optional<test::AtSpiNode> column = bus.nodeOf(list->accountStatusStrip()->storage());
  ASSERT_TRUE(column);
  EXPECT_FALSE(bus.name(*column).isEmpty());

  // The back-off's wait, on the service's clock; once it is over the list is asked again, and comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !waits->held().isEmpty(); }, test::kHangMilliseconds))
      << "the failed list is never asked again";
  EXPECT_GE(waits->held().front().duration, std::chrono::milliseconds(1500));
  waits->releaseAll();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return (card = listedCard()) && !card->inputs().isAnotherAccounts && !storageDetail().isEmpty() &&
               storageDetail() != ProjectAccountText::cloudUnreachableText();
      },
      test::kHangMilliseconds))
      << storageDetail().toStdString();
  EXPECT_EQ(listRequestsSince(sent), 2);
  EXPECT_FALSE(app->appState()->cloudProjects().listFailed());
  for (const char* name : {"Rename Project", "Remove from Cloud", "Delete Project"})
    EXPECT_TRUE(card->accessibilityActionNames().contains(QString::fromLatin1(name))) << name;
  quitApp();
  EXPECT_TRUE(QTest::qWaitFor([&] { return waits->held().isEmpty(); }, test::kHangMilliseconds))
      << "a wait outlived its service";
}

// The owner's list while the back end leaves her first cloud list unanswered: within a few seconds on the cloud
// service's clock (a request left unanswered takes minutes to fail) the list says, on screen and on the
// accessibility bus, that the cloud's projects have not come yet, which her cloud-only project is missing for. Once
// the list comes, the strip shows her storage again and the cloud-only project is there.
TEST_F(ApplicationCloudAccounts, AFirstCloudListThatHasNotComeIsToldWithinAFewSecondsUntilItComes) {
  if (!test::AccessibilityBusSession::isInside())
    return test::AccessibilityBusSession::runCurrentTestInside(QSize(1600, 1000));
  writeLinkedBundle(kOwner);
  moveBundleIntoTheLibrary();
  const QString cloudOnly = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  backend.addProjectWithHead(cloudOnly, QStringLiteral("Harbour Lights"), QJsonArray{}, QString());
  holdBackTheCloudList();
  const auto waits = HeldSleeps::make();
  ASSERT_NE(showListAs(kOwner, [&] { holdTheCloudServicesWaits(waits); }), nullptr);
  auto* list = app->mainWindow()->findChild<ProjectListView*>();
  ASSERT_NE(list, nullptr);
  const auto storageDetail = [&]() -> QString {
    ProjectAccountRow* strip = list->accountStatusStrip();
    return strip && strip->storage() ? strip->storage()->detailLabel()->text() : QString();
  };
  const auto cloudOnlyCard = [&]() -> ProjectCard* {
    for (ProjectCard* card : list->findChildren<ProjectCard*>()) {
      if (card->isVisible() && card->inputs().project.id == QUuid::fromString(cloudOnly)) return card;
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0 && !waits->held().isEmpty(); },
                              test::kHangMilliseconds));
  // The one wait asked of the service's clock is the list's; it runs out within a few seconds.
  ASSERT_EQ(waits->held().size(), 1);
  EXPECT_LE(waits->held().front().duration, std::chrono::seconds(5));
  EXPECT_NE(storageDetail(), ProjectAccountText::cloudListLateText()) << "told before the wait ran out";
  ASSERT_TRUE(waits->release());
  ASSERT_TRUE(QTest::qWaitFor([&] { return storageDetail() == ProjectAccountText::cloudListLateText(); },
                              test::kHangMilliseconds))
      << "the list says nothing of the cloud list that has not come: " << storageDetail().toStdString();
  EXPECT_EQ(cloudOnlyCard(), nullptr);
  test::AtSpiReader bus;
  ASSERT_TRUE(bus.application()) << bus.error().toStdString();
  const std::optional<test::AtSpiNode> said = bus.nodeOf(list->accountStatusStrip()->storage()->detailLabel());
  ASSERT_TRUE(said) << bus.error().toStdString();
  EXPECT_EQ(bus.name(*said), ProjectAccountText::cloudListLateText());

  releaseTheCloudList();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return cloudOnlyCard() && !storageDetail().isEmpty() &&
               storageDetail() != ProjectAccountText::cloudListLateText();
      },
      test::kHangMilliseconds))
      << storageDetail().toStdString();
  EXPECT_NE(storageDetail(), ProjectAccountText::cloudUnreachableText());
  const std::optional<test::AtSpiNode> now = bus.nodeOf(list->accountStatusStrip()->storage()->detailLabel());
  ASSERT_TRUE(now);
  EXPECT_EQ(bus.name(*now), storageDetail());
  EXPECT_TRUE(waits->held().isEmpty());
  quitApp();
}

}  // namespace
}  // namespace vorn::test
