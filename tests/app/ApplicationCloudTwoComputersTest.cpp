// Two computers on one cloud project, each a whole application with a home of its own, on one fake back end: this
// computer runs in the test, the other is a copy of this executable started with its own home (and killed outright
// where a crash is the point). The other computer is told what its person does one line at a time on its input and
// answers each with one line.

#include "ApplicationEditorFixture.h"
#include "EditorCloseSettled.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/ProjectSyncEngine.h"
#include "cloud/sync/api/Gzip.h"
#include "cloud/sync/api/HeadDocument.h"
#include "cloud/views/CloudNoticeBanner.h"
#include "cloud/views/CloudSyncStatusView.h"
#include "design/controls/ActionButton.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorGeneration.h"
#include "editor/EditorState.h"
#include "editor/support/ReadOnlyBanner.h"
#include "editor/view/EditorView.h"
#include "storage/BundleFiles.h"
#include "storage/ProjectDocumentIO.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace vorn {
namespace {

constexpr char kDeskVariable[] = "VORN_TWO_COMPUTERS_DESK";
constexpr char kBundleVariable[] = "VORN_TWO_COMPUTERS_BUNDLE";
constexpr char kSettingsVariable[] = "VORN_TWO_COMPUTERS_SETTINGS";
constexpr char kAccessVariable[] = "VORN_TWO_COMPUTERS_ACCESS";
constexpr char kRefreshVariable[] = "VORN_TWO_COMPUTERS_REFRESH";
constexpr char kHomeVariable[] = "VORN_TWO_COMPUTERS_HOME";
constexpr char kBackendVariable[] = "VORN_TWO_COMPUTERS_BACKEND";
constexpr char kReplyPrefix[] = "desk: ";
const QString kProjectName = QStringLiteral("Harbour");

QString envText(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// ---- What a person does, on either computer ------------------------------------------------------------------------

VornFoundation::ActionButton* visibleButton(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (auto* button : window->findChildren<VornFoundation::ActionButton*>(name)) {
      if (button->isVisible() && button->isEnabled()) return button;
    }
  }
  return nullptr;
}

// Clicks the button once it shows; false when it never did.
bool clickWhenShown(const QString& name) {
  VornFoundation::ActionButton* button = nullptr;
  if (!QTest::qWaitFor([&] { return (button = visibleButton(name)) != nullptr; }, 10'000)) return false;
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  return true;
}

EditorState* editorOf(Application& app) { return editorStateOfActiveEditor(app.appState()->activeEditorState()); }

// A sticky note made from the canvas rail at a spot of its own, saved with File > Save and sent with Sync Now's
// flush; waits until the push has been answered. Answers the new card's id, or none.
std::optional<QUuid> addNote(Application& app, int index, bool waitForPush = true) {
  EditorState* state = editorOf(app);
  if (!state || state->editingMode().readOnly) return std::nullopt;
  QSet<QUuid> before;
  for (const CanvasCard& card : state->canvasState().cards()) before.insert(card.id);
  if (!state->generation().completeRailDrop(CardKind::stickyNote, QPointF(300 + 40 * index, 260 + 30 * index)))
    return std::nullopt;
  std::optional<QUuid> made;
  for (const CanvasCard& card : state->canvasState().cards()) {
    if (!before.contains(card.id)) made = card.id;
  }
  if (!made) return std::nullopt;
  app.commands()->action(QStringLiteral("save"))->trigger();
  const QString bundle = state->projectPath().value_or(QString());
  const bool saved = QTest::qWaitFor(
      [&] {
        for (const CanvasCard& card : ProjectDocumentIO::readProject(bundle).canvas.cards) {
          if (card.id == *made) return true;
        }
        return false;
      },
      10'000);
  if (!saved || !state->cloudLink().syncEngine()) return std::nullopt;
  ProjectSyncEngine* engine = state->cloudLink().syncEngine();
  // The save hands the project to the engine; pushing it at once spares the quiet interval.
  if (!QTest::qWaitFor([&] { return engine->isDirty() || engine->isRunning(); }, 5000)) return std::nullopt;
  engine->flush();
  if (!waitForPush) return made;
  if (!QTest::qWaitFor([&] { return !engine->isRunning() && !engine->isDirty(); }, 20'000)) return std::nullopt;
  return made;
}

QStringList cardIDs(Application& app) {
  QStringList ids;
  if (EditorState* state = editorOf(app)) {
    for (const CanvasCard& card : state->canvasState().cards()) ids.append(card.id.toString(QUuid::WithoutBraces));
  }
  ids.sort();
  return ids;
}

QString syncStateText(Application& app) {
  EditorState* state = editorOf(app);
  if (!state || !state->cloudLink().syncEngine()) return QStringLiteral("none");
  const SyncState sync = state->cloudLink().syncEngine()->state();
  QString text = sync.kind() == SyncState::Kind::idle ? QStringLiteral("idle") : QStringLiteral("busy-or-failed");
  if (sync.failure() && sync.failure()->kind() == SyncFailure::Kind::conflictForked) text = QStringLiteral("forked");
  return text + (state->cloudLink().cloudForkNotice() ? QStringLiteral(" notice") : QString());
}

// Carries out one line's command; answers the reply line.
QString carryOut(Application& app, const QString& line) {
  EditorState* state = editorOf(app);
  const QString command = line.section(QLatin1Char(' '), 0, 0);
  const QString argument = line.section(QLatin1Char(' '), 1);
  if (!state) return QStringLiteral("failed no editor");
  if (command == QLatin1String("take-over")) {
    if (!clickWhenShown(QStringLiteral("editor.lease-collision.take-over"))) return QStringLiteral("failed no dialog");
    return QTest::qWaitFor(
               [&] { return !state->editingMode().readOnly && !state->cloudLink().pendingLeaseCollision(); }, 10'000)
               ? QStringLiteral("ok")
               : QStringLiteral("failed still read-only");
  }
  if (command == QLatin1String("take-back")) {
    if (!clickWhenShown(QStringLiteral("editor.read-only.take-back"))) return QStringLiteral("failed no banner");
    return QTest::qWaitFor([&] { return !state->editingMode().readOnly; }, 10'000) ? QStringLiteral("ok")
                                                                                     : QStringLiteral("failed");
  }
  if (command == QLatin1String("open-read-only")) {
    if (!clickWhenShown(QStringLiteral("editor.lease-collision.open-read-only")))
      return QStringLiteral("failed no dialog");
    return QTest::qWaitFor([&] { return state->editingMode().readOnly; }, 10'000) ? QStringLiteral("ok")
                                                                                  : QStringLiteral("failed");
  }
  if (command == QLatin1String("wait-holder")) {
    // The computer this one names as editing, by the name its banner shows.
    const bool named = QTest::qWaitFor(
        [&] { return state->editingMode().holder && state->editingMode().holder->deviceName == argument; }, 15'000);
    return named ? QStringLiteral("ok")
                 : QStringLiteral("failed naming ") +
                       (state->editingMode().holder ? state->editingMode().holder->deviceName : QStringLiteral("none"));
  }
  if (command == QLatin1String("wait-read-only")) {
    return QTest::qWaitFor([&] { return state->editingMode().readOnly; }, 10'000) ? QStringLiteral("ok")
                                                                                    : QStringLiteral("failed");
  }
  if (command == QLatin1String("wait-head")) {
    const QUuid head = QUuid::fromString(argument);
    return QTest::qWaitFor([&] { return state->fullProject().baseRevisionID == head; }, 15'000)
               ? QStringLiteral("ok")
               : QStringLiteral("failed at ") + state->fullProject().baseRevisionID.value_or(QUuid()).toString();
  }
  if (command == QLatin1String("note") || command == QLatin1String("note-unanswered")) {
    const std::optional<QUuid> made = addNote(app, argument.toInt(), command == QLatin1String("note"));
    return made ? QStringLiteral("ok ") + made->toString(QUuid::WithoutBraces) : QStringLiteral("failed");
  }
  if (command == QLatin1String("cards")) return QStringLiteral("ok ") + cardIDs(app).join(QLatin1Char(','));
  if (command == QLatin1String("sync")) return QStringLiteral("ok ") + syncStateText(app);
  return QStringLiteral("failed unknown command");
}

// The other computer: its application on the bundle in its home, signed in with its own tokens, doing what each line
// of its input says until the input ends.
void runOtherComputer() {
  // Its own home and the test's back end, over what the test fixture of this process set for itself.
  const QString home = envText(kHomeVariable);
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
  // The stored settings too, which stay for the computer's next start as the rest of its home does.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, home + QStringLiteral("/config"));
  }
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", (home + QStringLiteral("/library")).toLocal8Bit());
  qputenv("VORN_API_BASE_URL", qgetenv(kBackendVariable));
  AuthSessionCoordinator::shared().storeTokens(envText(kAccessVariable), envText(kRefreshVariable));
  Application app(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), envText(kBundleVariable)},
      {},
      envText(kSettingsVariable)});
  app.mainWindow()->resize(1440, 900);
  app.mainWindow()->show();
  const bool loaded = QTest::qWaitFor(
      [&] {
        EditorState* state = editorOf(app);
        return state && !state->isLoadingProject() && state->fullProject().name == kProjectName &&
               state->cloudLink().syncEngine();
      },
      15'000);
  std::printf("%s%s\n", kReplyPrefix, loaded ? "ready" : "failed to open");
  std::fflush(stdout);
  QByteArray input;
  for (;;) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    if (::poll(&waiting, 1, 10) > 0) {
      char buffer[512];
      const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (read <= 0) break;
      input.append(buffer, read);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
      const QString line = QString::fromUtf8(input.left(end)).trimmed();
      input.remove(0, end + 1);
      if (line == QLatin1String("quit")) {
        if (EditorState* state = editorOf(app)) {
          state->close();
          // The close's last push and lease release end before this computer's application goes.
          (void)QTest::qWaitFor([state] { return test::editorCloseHasEnded(*state); }, 10'000);
        }
        return;
      }
      std::printf("%s%s\n", kReplyPrefix, qPrintable(carryOut(app, line)));
      std::fflush(stdout);
    }
  }
}

// ---- The test's side -----------------------------------------------------------------------------------------------

// The other computer as the test drives it.
class OtherComputer {
 public:
  OtherComputer(const QString& home, const QString& bundle, const std::pair<QString, QString>& tokens,
                const QUrl& backend) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kDeskVariable), QStringLiteral("1"));
    environment.insert(QLatin1String(kBundleVariable), bundle);
    environment.insert(QLatin1String(kSettingsVariable), home + QStringLiteral("/settings.ini"));
    environment.insert(QLatin1String(kAccessVariable), tokens.first);
    environment.insert(QLatin1String(kRefreshVariable), tokens.second);
    environment.insert(QLatin1String(kHomeVariable), home);
    environment.insert(QLatin1String(kBackendVariable), backend.toString());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QDir().mkpath(home + QStringLiteral("/library"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ApplicationCloudTwoComputers.TheOtherComputer")});
  }
  ~OtherComputer() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.write("quit\n");
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  // The next reply line, while this process's event loop (and the fake back end in it) runs.
  QString reply(int milliseconds = 40'000) {
    QString line;
    (void)QTest::qWaitFor(
        [&] {
          m_output += m_process.readAllStandardOutput();
          for (qsizetype end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n')) {
            const QByteArray text = m_output.left(end);
            m_output.remove(0, end + 1);
            if (text.startsWith(kReplyPrefix)) {
              line = QString::fromUtf8(text.mid(qsizetype(sizeof kReplyPrefix) - 1));
              return true;
            }
          }
          return m_process.state() == QProcess::NotRunning;
        },
        milliseconds);
    return line.isEmpty() ? QStringLiteral("no answer: ") + QString::fromLocal8Bit(m_process.readAllStandardError().right(2000))
                          : line;
  }
  QString ask(const QString& command) {
    m_process.write(command.toUtf8() + '\n');
    return reply();
  }
  // Killed outright, as a crash or a pulled plug ends it.
  void kill() {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
  bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }

 private:
  QProcess m_process;
  QByteArray m_output;
};

class ApplicationCloudTwoComputers : public test::ApplicationEditorFixture {
 protected:
  ApplicationCloudTwoComputers() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationCloudTwoComputers() override {
    backend.answerStalled(test::FakeHttpServer::Response::dropped());
    if (EditorState* state = editor()) {
      state->close();
      (void)QTest::qWaitFor([&] { return !backend.leases().contains(cloudText()); }, 5000);
    }
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // The cloud project with its first head, and a bundle linked to it at `bundle` (as a download leaves it).
  void makeCloudProject() {
    linked = project(kProjectName, {Track::TrackType::video});
    // The viewport an opened project keeps, so that opening it changes nothing there is to push.
    linked.canvas.savedViewport = SavedViewport{0, 0, 1};
    // A project moved to the cloud keeps its id there.
    cloudID = linked.id;
    const QString document =
        HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(linked, {})));
    firstHead = QUuid::fromString(backend.addProjectWithHead(cloudText(), linked.name, QJsonArray{}, document));
    linked.baseRevisionID = firstHead;
  }
  void writeLinkedBundle(const QString& bundle) const {
    QDir().mkpath(QFileInfo(bundle).absolutePath());
    ProjectDocumentIO::writeNewBundle(linked, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    listing.cloud = CloudLinkage{cloudID, firstHead, linked.modifiedAt};
    BundleFiles::writeListing(bundle, listing);
  }
  QString cloudText() const { return cloudID.toString(QUuid::WithoutBraces).toLower(); }
  QString headText() { return backend.projects().value(cloudText()).value(QStringLiteral("headRevisionId")).toString(); }
  // The card ids of the head's document.
  QStringList headCardIDs() {
    QStringList ids;
    const QJsonObject head = backend.revisions(cloudText()).last();
    const auto gzip = HeadDocument::strictBase64(head.value(QStringLiteral("documentGzipBase64")).toString());
    if (!gzip) return ids;
    for (const CanvasCard& card : HeadDocument::decodeProject(Gzip::decode(*gzip)).canvas.cards)
      ids.append(card.id.toString(QUuid::WithoutBraces));
    ids.sort();
    return ids;
  }
  // Each revision is built on the one before it: nothing was refused and copied aside.
  bool revisionsFormOneLine() {
    const QList<QJsonObject> revisions = backend.revisions(cloudText());
    for (qsizetype i = 1; i < revisions.size(); ++i) {
      if (revisions[i].value(QStringLiteral("parentRevisionId")) != revisions[i - 1].value(QStringLiteral("revisionId")))
        return false;
    }
    return true;
  }

  // What the read-only banner of this computer says.
  QString bannerText() const {
    ReadOnlyBanner* banner = view ? view->readOnlyBanner() : nullptr;
    return banner && banner->isVisible() ? banner->shownMessage() : QString();
  }
  // The row titles of this computer's cloud details, opened from the toolbar's glyph and closed again.
  QStringList cloudDetailRows() {
    QStringList rows;
    auto* glyph = view->toolbar()->findChild<CloudSyncStatusView*>(QStringLiteral("editor.toolbar.cloud"));
    if (!glyph || !QTest::qWaitFor([glyph] { return glyph->isVisible(); }, 5000)) return rows;
    QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
    if (!QTest::qWaitFor([glyph] { return glyph->overlay() && glyph->overlay()->isVisible(); }, 5000)) return rows;
    for (QLabel* label : glyph->overlay()->findChildren<QLabel*>(QStringLiteral("editor.cloud-overlay.figure-label")))
      rows << label->text();
    QTest::keyClick(glyph->overlay(), Qt::Key_Escape);
    return rows;
  }
  // Requests this computer sent to `method` `path` (a prefix), by its bearer token.
  int requestsFromHere(const QByteArray& method, const QString& path, const QString& access) const {
    int count = 0;
    for (const auto& request : backend.requests()) {
      count += request.method == method && request.path.startsWith(path) &&
                       request.headers.value("authorization") == "Bearer " + access.toUtf8()
                   ? 1
                   : 0;
    }
    return count;
  }

  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  test::TempDir otherHome;
  test::TempDir thirdHome;
  QUuid cloudID = QUuid::createUuid();
  QUuid firstHead;
  Project linked;
};

// Run as the other computer only; in the test's own run it does nothing.
TEST_F(ApplicationCloudTwoComputers, TheOtherComputer) {
  if (envText(kDeskVariable).isEmpty()) GTEST_SKIP() << "the other computer's side, started by the tests below";
  runOtherComputer();
}

// Editing handed over and back twice, with a note added on each side each time: every revision builds on the one
// before, no conflicted copy is made, the head holds every note and both computers show the same cards.
TEST_F(ApplicationCloudTwoComputers, HandingEditingOverAndBackTwiceKeepsEveryEditInOneProject) {
  makeCloudProject();
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  const QString here = home.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(here);
  ASSERT_NE(launch(here, kProjectName), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->cloudLink().syncEngine() && backend.leases().contains(cloudText()); },
                              test::kHangMilliseconds));
  EXPECT_FALSE(state->cloudLink().syncEngine()->isDirty()) << "the bundle opens as the cloud holds it";

  const QString there = otherHome.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(there);
  OtherComputer other(otherHome.path(), there, backend.issueTokenPair(), backend.url());
  ASSERT_EQ(other.reply(), QStringLiteral("ready"));

  QStringList notes;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The other computer takes over and adds a note; this one, read-only, follows it.
    ASSERT_EQ(other.ask(round == 0 ? QStringLiteral("take-over") : QStringLiteral("take-back")), QStringLiteral("ok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->editingMode().readOnly; }, test::kHangMilliseconds));
    QString answer = other.ask(QStringLiteral("note %1").arg(2 * round));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("ok "))) << answer.toStdString();
    notes.append(answer.mid(3));
    const QUuid theirs = QUuid::fromString(headText());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->fullProject().baseRevisionID == theirs; }, 15'000));
    EXPECT_TRUE(cardIDs(*app).contains(notes.last()));

    // This computer takes editing back with Take Back Editing and adds its own; the other one follows.
    ASSERT_TRUE(clickWhenShown(QStringLiteral("editor.read-only.take-back")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->editingMode().readOnly; }, test::kHangMilliseconds));
    ASSERT_EQ(other.ask(QStringLiteral("wait-read-only")), QStringLiteral("ok"));
    const std::optional<QUuid> mine = addNote(*app, 2 * round + 1);
    ASSERT_TRUE(mine);
    notes.append(mine->toString(QUuid::WithoutBraces));
    EXPECT_EQ(syncStateText(*app), QStringLiteral("idle")) << "pushed on the other computer's revision, not forked";
    ASSERT_EQ(other.ask(QStringLiteral("wait-head ") + headText()), QStringLiteral("ok"));
  }

  EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy in the cloud";
  EXPECT_TRUE(revisionsFormOneLine());
  EXPECT_EQ(backend.revisions(cloudText()).size(), 5);
  const QStringList inHead = headCardIDs();
  for (const QString& note : notes) EXPECT_TRUE(inHead.contains(note)) << note.toStdString();
  EXPECT_EQ(cardIDs(*app), inHead);
  EXPECT_EQ(other.ask(QStringLiteral("cards")), QStringLiteral("ok ") + inHead.join(QLatin1Char(',')));
  EXPECT_EQ(other.ask(QStringLiteral("sync")), QStringLiteral("ok idle"));
  EXPECT_FALSE(state->cloudLink().cloudForkNotice().has_value());
  EXPECT_EQ(QDir(home.path(QStringLiteral("projects"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
  EXPECT_EQ(QDir(otherHome.path(QStringLiteral("projects"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// The computer ends (killed outright) after its finalise landed but before the answer came; opened again, the
// person adds a note at once: the note goes out on top of the revision that landed, with no conflicted copy.
TEST_F(ApplicationCloudTwoComputers, AnEditRightAfterACrashMidFinalizeGoesOutWithoutACopy) {
  makeCloudProject();
  const QString there = otherHome.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(there);
  const auto tokens = backend.issueTokenPair();
  QString beforeCrash;
  {
    OtherComputer computer(otherHome.path(), there, tokens, backend.url());
    ASSERT_EQ(computer.reply(), QStringLiteral("ready"));
    backend.answerCommittedFinalizesWith(test::FakeHttpServer::Response::stalled());
    const QString answer = computer.ask(QStringLiteral("note-unanswered 0"));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("ok "))) << answer.toStdString();
    beforeCrash = answer.mid(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() > 0; }, 15'000));
    computer.kill();
    EXPECT_TRUE(computer.crashed());
  }
  backend.answerStalled(test::FakeHttpServer::Response::dropped());
  ASSERT_EQ(backend.revisions(cloudText()).size(), 2) << "the finalise landed";
  const QString landed = headText();
  // The lease of the killed program is still live; the same computer takes it again when it opens the project.

  OtherComputer computer(otherHome.path(), there, tokens, backend.url());
  ASSERT_EQ(computer.reply(), QStringLiteral("ready"));
  const QString answer = computer.ask(QStringLiteral("note 1"));
  ASSERT_TRUE(answer.startsWith(QStringLiteral("ok "))) << answer.toStdString();
  const QString afterCrash = answer.mid(3);
  EXPECT_EQ(computer.ask(QStringLiteral("sync")), QStringLiteral("ok idle"));

  EXPECT_EQ(backend.projects().size(), 1) << "no conflicted copy in the cloud";
  const QList<QJsonObject> revisions = backend.revisions(cloudText());
  ASSERT_EQ(revisions.size(), 3);
  EXPECT_EQ(revisions.last().value(QStringLiteral("parentRevisionId")).toString(), landed);
  const QStringList inHead = headCardIDs();
  EXPECT_TRUE(inHead.contains(beforeCrash));
  EXPECT_TRUE(inHead.contains(afterCrash));
  EXPECT_EQ(computer.ask(QStringLiteral("cards")), QStringLiteral("ok ") + inHead.join(QLatin1Char(',')));
  EXPECT_EQ(QDir(otherHome.path(QStringLiteral("projects"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// This computer's note is on its way when the other computer takes editing over: the note's push meets the other
// computer's lease and this computer turns read-only, pushing nothing from then on. Once the other computer's edit
// lands, this one shows that edit, with its own note kept in a separate copy that the banner names.
TEST_F(ApplicationCloudTwoComputers, AReadOnlyComputerFollowsTheCloudAndKeepsItsRefusedEditAsACopy) {
  makeCloudProject();
  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  const QString here = home.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(here);
  ASSERT_NE(launch(here, kProjectName), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->cloudLink().syncEngine() && backend.leases().contains(cloudText()); },
                              test::kHangMilliseconds));
  const QString there = otherHome.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(there);
  OtherComputer other(otherHome.path(), there, backend.issueTokenPair(), backend.url());
  ASSERT_EQ(other.reply(), QStringLiteral("ready"));
  const QString revisionsPath = QStringLiteral("/v1/projects/%1/revisions/").arg(cloudText());
  const auto pushesFromHere = [&] { return requestsFromHere("PUT", revisionsPath, access); };

  backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"),
                 test::FakeHttpServer::Response::stalled());
  const std::optional<QUuid> mine = addNote(*app, 0, false);
  ASSERT_TRUE(mine);
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 1; }, 15'000)) << "the note's push is on its way";
  ASSERT_EQ(other.ask(QStringLiteral("take-over")), QStringLiteral("ok"));
  const test::FakeBackend::ProjectLease lease = backend.leases().value(cloudText());
  backend.answerStalled(test::FakeHttpServer::Response::errorEnvelope(
      409, QStringLiteral("PROJECT_LEASE_HELD"), QStringLiteral("Another device edits"),
      QJsonDocument(QJsonObject{{QStringLiteral("deviceId"), lease.deviceId},
                                {QStringLiteral("deviceName"), lease.deviceName},
                                {QStringLiteral("expiresAt"), lease.expiresAt.toUTC().toString(Qt::ISODateWithMs)}})
          .toJson(QJsonDocument::Compact)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->editingMode().readOnly; }, 15'000));
  ProjectSyncEngine* engine = state->cloudLink().syncEngine();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isRunning(); }, test::kHangMilliseconds));
  EXPECT_TRUE(engine->isDirty()) << "the note is on this computer only";
  EXPECT_EQ(backend.revisions(cloudText()).size(), 1);
  const int pushesBeforeReadOnly = pushesFromHere();
  // The cloud details say the last change on this computer is not in the cloud.
  const QStringList figures = cloudDetailRows();
  EXPECT_TRUE(figures.contains(QStringLiteral("Not in the cloud"))) << figures.join(QLatin1Char('|')).toStdString();

  // The other computer's edit lands; this computer follows it and keeps its own note apart.
  const QString answer = other.ask(QStringLiteral("note 1"));
  ASSERT_TRUE(answer.startsWith(QStringLiteral("ok "))) << answer.toStdString();
  const QString theirs = answer.mid(3);
  const QUuid head = QUuid::fromString(headText());
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->fullProject().baseRevisionID == head; }, 20'000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return state->cloudLink().cloudForkNotice().has_value(); }, test::kHangMilliseconds));
  const QStringList shown = cardIDs(*app);
  EXPECT_TRUE(shown.contains(theirs));
  EXPECT_FALSE(shown.contains(mine->toString(QUuid::WithoutBraces)));
  EXPECT_EQ(shown, headCardIDs()) << "the open project is the cloud's";
  EXPECT_TRUE(state->editingMode().readOnly);
  EXPECT_FALSE(engine->isDirty());

  // The copy: a cloud project of its own holding this computer's note, named in the banner.
  const CloudForkNotice notice = *state->cloudLink().cloudForkNotice();
  ASSERT_EQ(backend.projects().size(), 2);
  const QString copyID = notice.forkProjectID.toString(QUuid::WithoutBraces).toLower();
  ASSERT_TRUE(backend.projects().contains(copyID));
  const QJsonObject copyHead = backend.revisions(copyID).last();
  const auto gzip = HeadDocument::strictBase64(copyHead.value(QStringLiteral("documentGzipBase64")).toString());
  ASSERT_TRUE(gzip);
  QStringList inCopy;
  for (const CanvasCard& card : HeadDocument::decodeProject(Gzip::decode(*gzip)).canvas.cards)
    inCopy.append(card.id.toString(QUuid::WithoutBraces));
  EXPECT_TRUE(inCopy.contains(mine->toString(QUuid::WithoutBraces)));
  CloudNoticeBanner* banner = view->cloudForkBanner();
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([banner] { return banner->isVisible(); }, test::kHangMilliseconds));
  const QString copyName = backend.projects().value(copyID).value(QStringLiteral("name")).toString();
  EXPECT_TRUE(copyName.contains(QStringLiteral("conflicted copy"))) << copyName.toStdString();
  EXPECT_TRUE(banner->shownDetail().contains(copyName)) << banner->shownDetail().toStdString();
  EXPECT_EQ(pushesFromHere(), pushesBeforeReadOnly) << "nothing went out while read-only";
  EXPECT_TRUE(revisionsFormOneLine());
}

// This computer opens the project while the other one holds the lease and while its own lease requests and project
// events get no answer: it opens editable, without a dialog, and its note's push is held up; the other computer adds
// a note. Back online, it asks for the lease again, is told the other computer holds it, and turns read-only naming
// that computer; it then shows the other computer's revision, with its own note kept in a separate copy, and pushes
// nothing into the project.
TEST_F(ApplicationCloudTwoComputers, AComputerThatOpenedWithoutTheLeaseFollowsTheHolderAndKeepsItsNoteAsACopy) {
  makeCloudProject();
  const QString there = otherHome.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(there);
  const std::pair<QString, QString> otherTokens = backend.issueTokenPair();
  backend.nameDeviceOfToken(otherTokens.first, QStringLiteral("Vorn Studio (Desk A)"));
  OtherComputer other(otherHome.path(), there, otherTokens, backend.url());
  ASSERT_EQ(other.reply(), QStringLiteral("ready"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.leases().contains(cloudText()); }, test::kHangMilliseconds));
  const test::FakeBackend::ProjectLease held = backend.leases().value(cloudText());

  const auto [access, refresh] = backend.issueTokenPair();
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  const QString leasePath = QStringLiteral("/v1/projects/%1/lease").arg(cloudText());
  // Every attempt of the first ask is dropped (the network stack may send a dropped one twice, so there are enough
  // for both); the project's events hang until the network comes back.
  backend.script("POST", QStringLiteral("/v1/projects/{id}/lease"), test::FakeHttpServer::Response::dropped(),
                 2 * APIClient::kMaxAttempts);
  backend.script("GET", QStringLiteral("/v1/projects/{id}/events"), test::FakeHttpServer::Response::stalled());
  const QString here = home.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(here);
  ASSERT_NE(launch(here, kProjectName), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return state->cloudLink().leaseClient() &&
               state->cloudLink().leaseClient()->status() == ProjectLeaseClient::Status::unavailable();
      },
      15'000));
  backend.unscript("POST", QStringLiteral("/v1/projects/{id}/lease"));
  const int firstAsk = requestsFromHere("POST", leasePath, access);
  EXPECT_GE(firstAsk, APIClient::kMaxAttempts);
  EXPECT_FALSE(state->editingMode().readOnly);
  EXPECT_FALSE(state->cloudLink().pendingLeaseCollision());
  EXPECT_EQ(visibleButton(QStringLiteral("editor.lease-collision.take-over")), nullptr) << "no collision dialog";

  backend.script("PUT", QStringLiteral("/v1/projects/{id}/revisions/{revision}"),
                 test::FakeHttpServer::Response::stalled());
  const std::optional<QUuid> mine = addNote(*app, 0, false);
  ASSERT_TRUE(mine);
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.stalledCount() == 2; }, 15'000)) << "events and the note's push";
  const QString answer = other.ask(QStringLiteral("note 1"));
  ASSERT_TRUE(answer.startsWith(QStringLiteral("ok "))) << answer.toStdString();
  const QString theirs = answer.mid(3);
  const QUuid head = QUuid::fromString(headText());

  // Back online.
  backend.dropStalled();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->editingMode().readOnly; }, 20'000));
  ASSERT_TRUE(state->editingMode().holder);
  EXPECT_EQ(state->editingMode().holder->deviceId, held.deviceId);
  EXPECT_GT(requestsFromHere("POST", leasePath, access), firstAsk) << "it asked again";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return bannerText().contains(QStringLiteral("Desk A")); }, test::kHangMilliseconds));
  EXPECT_EQ(bannerText(),
            QStringLiteral("\u201CVorn Studio (Desk A)\u201D is editing this project. You can still play, "
                           "inspect and export it."));

  ASSERT_TRUE(QTest::qWaitFor([&] { return state->fullProject().baseRevisionID == head; }, 20'000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->cloudLink().cloudForkNotice().has_value(); }, 20'000));
  const QStringList shown = cardIDs(*app);
  EXPECT_TRUE(shown.contains(theirs));
  EXPECT_FALSE(shown.contains(mine->toString(QUuid::WithoutBraces)));
  EXPECT_EQ(shown, headCardIDs()) << "the open project is the cloud's";
  EXPECT_TRUE(state->editingMode().readOnly);

  // The copy: a cloud project of its own holding this computer's note, named in the banner.
  const CloudForkNotice notice = *state->cloudLink().cloudForkNotice();
  const QString copyID = notice.forkProjectID.toString(QUuid::WithoutBraces).toLower();
  ASSERT_TRUE(backend.projects().contains(copyID));
  const auto gzip = HeadDocument::strictBase64(
      backend.revisions(copyID).last().value(QStringLiteral("documentGzipBase64")).toString());
  ASSERT_TRUE(gzip);
  QStringList inCopy;
  for (const CanvasCard& card : HeadDocument::decodeProject(Gzip::decode(*gzip)).canvas.cards)
    inCopy.append(card.id.toString(QUuid::WithoutBraces));
  EXPECT_TRUE(inCopy.contains(mine->toString(QUuid::WithoutBraces)));
  CloudNoticeBanner* forkBanner = view->cloudForkBanner();
  ASSERT_NE(forkBanner, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([forkBanner] { return forkBanner->isVisible(); }, test::kHangMilliseconds));
  EXPECT_TRUE(
      forkBanner->shownDetail().contains(backend.projects().value(copyID).value(QStringLiteral("name")).toString()));

  EXPECT_EQ(backend.revisions(cloudText()).size(), 2) << "nothing of this computer's went into the project";
  EXPECT_TRUE(revisionsFormOneLine());
  EXPECT_EQ(other.ask(QStringLiteral("cards")), QStringLiteral("ok ") + headCardIDs().join(QLatin1Char(',')));
  // This computer's work never reached the project: its details have no time of a sync from here.
  EXPECT_FALSE(cloudDetailRows().contains(QStringLiteral("Last synced from this computer")));
}

// Three computers on one project: A edits, B opens read-only beside it, then C takes editing over and A takes it back.
// Each change the back end announces renames who B's window names, as it does on the computer that lost the lease.
TEST_F(ApplicationCloudTwoComputers, EveryComputerNamesWhoeverTookTheLeaseLast) {
  makeCloudProject();
  const QString deskA = QStringLiteral("Vorn Studio (Desk A)");
  const QString deskC = QStringLiteral("Vorn Studio (Desk C)");
  const QString thereA = otherHome.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(thereA);
  const std::pair<QString, QString> tokensA = backend.issueTokenPair();
  backend.nameDeviceOfToken(tokensA.first, deskA);
  OtherComputer a(otherHome.path(), thereA, tokensA, backend.url());
  ASSERT_EQ(a.reply(), QStringLiteral("ready"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend.leases().contains(cloudText()); }, test::kHangMilliseconds));

  const auto [access, refresh] = backend.issueTokenPair();
  backend.nameDeviceOfToken(access, QStringLiteral("Vorn Studio (Desk B)"));
  AuthSessionCoordinator::shared().storeTokens(access, refresh);
  const QString here = home.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(here);
  ASSERT_NE(launch(here, kProjectName), nullptr);
  EditorState* state = editor();
  ASSERT_TRUE(clickWhenShown(QStringLiteral("editor.lease-collision.open-read-only")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->editingMode().readOnly; }, test::kHangMilliseconds));
  const auto names = [&](const QString& desk) {
    return QTest::qWaitFor(
        [&] {
          return state->editingMode().holder && state->editingMode().holder->deviceName == desk &&
                 bannerText() == QStringLiteral("\u201C") + desk +
                                     QStringLiteral(
                                         "\u201D is editing this project. You can still play, inspect and "
                                         "export it.");
        },
        15'000);
  };
  ASSERT_TRUE(names(deskA)) << bannerText().toStdString();

  const QString thereC = thirdHome.path(QStringLiteral("projects/Harbour.vornproj"));
  writeLinkedBundle(thereC);
  const std::pair<QString, QString> tokensC = backend.issueTokenPair();
  backend.nameDeviceOfToken(tokensC.first, deskC);
  OtherComputer c(thirdHome.path(), thereC, tokensC, backend.url());
  ASSERT_EQ(c.reply(), QStringLiteral("ready"));
  ASSERT_EQ(c.ask(QStringLiteral("take-over")), QStringLiteral("ok"));
  EXPECT_TRUE(names(deskC)) << bannerText().toStdString();
  EXPECT_EQ(a.ask(QStringLiteral("wait-holder ") + deskC), QStringLiteral("ok"));
  EXPECT_EQ(state->cloudLink().leaseClient()->status().holder->deviceName, deskC);

  ASSERT_EQ(a.ask(QStringLiteral("take-back")), QStringLiteral("ok"));
  EXPECT_TRUE(names(deskA)) << bannerText().toStdString();
  EXPECT_EQ(c.ask(QStringLiteral("wait-holder ") + deskA), QStringLiteral("ok"));
  EXPECT_TRUE(state->editingMode().readOnly) << "a bystander stays read-only";
  // Nothing of this computer's ever reached the cloud.
  EXPECT_FALSE(cloudDetailRows().contains(QStringLiteral("Last synced from this computer")));
}

}  // namespace
}  // namespace vorn
