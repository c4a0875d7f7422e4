// A local export running while the person leaves its project, every way there is out of it, against the fake back
// end: the export's own engine writes a real (small, quick) movie, and each way out either lets it run to its end,
// its file whole and the window saying so, or asks first. No notice is left that says more than holds.

#include "ApplicationEditorFixture.h"

#include "app/AppCommands.h"
#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppNotificationHost.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/ApplicationEditorScreen.h"
#include "app/MainWindow.h"
#include "app/OutlivingExports.h"
#include "app/SettingsWindow.h"
#include "app/shell/QuitWhileUploadingDialog.h"
#include "backend/EntitlementsChangeMonitor.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "cloud/CloudProjectsService.h"
#include "cloud/sync/api/HeadDocument.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/surfaces/ActivityToast.h"
#include "design/surfaces/Banner.h"
#include "design/surfaces/Modals.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "mediasupport/MediaProbe.h"
#include "platform/WorkPools.h"
#include "platform/ProcessKeeps.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/PreferencesNavigation.h"
#include "preferences/PreferencesView.h"
#include "projects/ProjectOpenPanel.h"
#include "render/export/ExportOptions.h"
#include "render/export/TimelineExport.h"
#include "storage/BundleFiles.h"
#include "storage/CloudLinkage.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ChildTestRun.h"
#include "support/FakeBackend.h"
#include "support/Waits.h"
#include "timeline/bars/TimelineToolbar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using Response = FakeHttpServer::Response;

// Two-second clips: long enough that every way out is taken while the export runs, short enough to write in seconds.
constexpr int kClips = 45;
// Enough of them that an export still runs after a sign-out, a sign-in and a question answered on a quick machine.
constexpr int kLongClips = 240;

// Holds each export at the first picture it decodes until that export's own cancel comes, standing for an export
// that takes minutes on a small machine; the bound only lets go of one nothing ever cancels.
class ExportsHeld {
 public:
  void step(const std::atomic<bool>* cancelled) {
    if (!cancelled) return;
    std::unique_lock guard(m_mutex);
    if (m_taken.contains(cancelled)) return;
    m_taken.insert(cancelled);
    ++m_held;
    m_changed.notify_all();
    for (int i = 0; i < 24'000 && m_holding && !cancelled->load(); ++i) m_changed.wait_for(guard, 10ms);
    --m_held;
    m_changed.notify_all();
  }
  int held() {
    std::lock_guard guard(m_mutex);
    return m_held;
  }
  void stopHolding() {
    std::lock_guard guard(m_mutex);
    m_holding = false;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  QSet<const std::atomic<bool>*> m_taken;
  int m_held = 0;
  bool m_holding = true;
};

// Holds every export the test starts at its first picture (ExportsHeld) until that export is cancelled or the test
// lets go; however the test ends, the application goes first, and the hold with it.
class HoldingExports {
 public:
  explicit HoldingExports(std::function<void()> endTheApplication) : m_endTheApplication(std::move(endTheApplication)) {
    TimelineExport::setPicturePreparedHook([exports = held](const std::atomic<bool>* cancelled) {
      exports->step(cancelled);
    });
  }
  ~HoldingExports() {
    held->stopHolding();
    m_endTheApplication();
    workpools::waitForDone(60'000);
    TimelineExport::setPicturePreparedHook(nullptr);
  }
  HoldingExports(const HoldingExports&) = delete;
  HoldingExports& operator=(const HoldingExports&) = delete;

  const std::shared_ptr<ExportsHeld> held = std::make_shared<ExportsHeld>();

 private:
  std::function<void()> m_endTheApplication;
};

// Tells the run of a test that it is the one on a single processor.
constexpr char kOneProcessorVariable[] = "VORN_APP_RUNNING_EXPORT_ONE_PROCESSOR";
// Tells the run of a test that it is the program whose display goes away, and where its parent's home is.
constexpr char kDisplayGoesAwayVariable[] = "VORN_APP_RUNNING_EXPORT_DISPLAY_GOES_AWAY";
// What that run says once the end is about to come.
constexpr char kTheEndComesLine[] = "The display goes away now.";

class ApplicationRunningExport : public ApplicationEditorFixture {
 protected:
  ApplicationRunningExport() { AuthSessionCoordinator::shared().clearSession(); }
  ~ApplicationRunningExport() override {
    PreferencesNavigation::shared().setTab(PreferencesTab::Case::general);
    view = nullptr;
    app.reset();
    AuthSessionCoordinator::shared().clearSession();
  }

  // The project "Reel" of one video track, written the first time, opened signed in as a person opens it.
  EditorState* openReel() {
    const QString bundle = reelBundle();
    const auto [access, refresh] = backend.issueTokenPair();
    AuthSessionCoordinator::shared().storeTokens(access, refresh);
    if (!launch(bundle, QStringLiteral("Reel"), {}, true)) return nullptr;
    if (!QTest::qWaitFor([&] { return app->appState()->currentUser().has_value(); }, kHangMilliseconds))
      return nullptr;
    return editor();
  }
  void writeReel(const QString& bundle) {
    Project film = project(QStringLiteral("Reel"), {Track::TrackType::video});
    film.resolution = reelResolution;
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    film.assets = {shot};
    // A photo first: the export decodes it before any frame, where HoldingExports holds it.
    const double start = reelPhoto ? 1.0 : 0.0;
    if (reelPhoto) {
      QImage picture(64, 48, QImage::Format_RGB32);
      picture.fill(qRgb(40, 90, 160));
      const Asset photo = imageAsset(QStringLiteral("harbour"), picture);
      film.assets.append(photo);
      film.timeline.tracks[0].clips.append(clipOf(photo, CardKind::image, 1));
    }
    for (int i = 0; i < reelClips; ++i) {
      Clip clip = clipOf(shot, CardKind::video, 2);
      clip.startTime = start + 2.0 * i;
      clip.audioMuted = reelMuted;
      film.timeline.tracks[0].clips.append(clip);
    }
    QDir().mkpath(home.path(QStringLiteral("projects")));
    if (!reelLinked) {
      ProjectDocumentIO::writeNewBundle(film, bundle);
      return;
    }
    // Ada's cloud project, its bundle linked to it as a download leaves it.
    film.id = reelCloudID;
    const QString document =
        HeadDocument::encode(ProjectDocumentIO::projectEncoder(ProjectDocumentIO::relativizingAssetURLs(film, {})));
    const QUuid head = QUuid::fromString(backend.addProjectWithHead(
        reelCloudID.toString(QUuid::WithoutBraces).toLower(), film.name, QJsonArray{}, document));
    film.baseRevisionID = head;
    ProjectDocumentIO::writeNewBundle(film, bundle);
    ProjectListingMetadata listing = *BundleFiles::readListing(bundle);
    CloudLinkage link{reelCloudID, head, film.modifiedAt};
    link.accountID = reelLinkAccount;
    listing.cloud = link;
    BundleFiles::writeListing(bundle, listing);
  }
  // The Reel's bundle, written the first time.
  QString reelBundle() {
    const QString bundle = home.path(QStringLiteral("projects/Reel.vornproj"));
    if (!QFileInfo::exists(bundle)) writeReel(bundle);
    return bundle;
  }

  // The export of the whole timeline to `name` in the home's "out" folder, once it writes.
  QString startExport(EditorState* reel, const QString& name = QStringLiteral("reel.mp4")) {
    ExportOptions options(reel->fullProject().resolution, ExportRange{});
    options.projectFrameRate = 30;
    options.quality = ExportQuality::low;
    options.useNativeAssetSize = true;
    options.nativeAssetSize = QSizeF(640, 360);
    QDir().mkpath(home.path(QStringLiteral("out")));
    const QString movie = home.path(QStringLiteral("out/") + name);
    reel->exports().beginExport(QUrl::fromLocalFile(movie), options);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const EditorExport::ExportState& running = reel->exports().exportState();
          return !running.isRunning() ||
                 (running.kind == EditorExport::ExportState::Kind::exporting && running.progress > 0.02);
        },
        kHangMilliseconds));
    return movie;
  }

  std::optional<AppNotification> notice(const std::function<bool(const AppNotification&)>& which) const {
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (which(shown)) return shown;
    }
    return std::nullopt;
  }
  std::optional<AppNotification> keptNotice() const {
    return notice([](const AppNotification& shown) {
      return shown.id() == QLatin1String(Application::kKeptProjectNoticeID);
    });
  }
  std::optional<AppNotification> exportNotice() const {
    return notice([](const AppNotification& shown) {
      return shown.id().startsWith(QLatin1String(OutlivingExports::kNoticeIDPrefix));
    });
  }
  // What the window's notices say, one a line, for a failure's message.
  std::string shownNotices() const {
    QStringList said;
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications())
      said.append(shown.id() + QStringLiteral(": ") + shown.title.value_or(QString()) + QStringLiteral(" / ") +
                  shown.message);
    return said.join(QLatin1Char('\n')).toStdString();
  }

  // The back end refuses every token; the account, read again as the window comes forward, ends the session.
  void endTheSession() {
    backend.script("GET", QStringLiteral("/v1/me"), Response::errorEnvelope(401, QStringLiteral("AUTH_UNAUTHORIZED")),
                   8);
    backend.script("POST", QStringLiteral("/v1/auth/refresh"),
                   Response::errorEnvelope(400, QString::fromLatin1(AuthSessionCoordinator::kRefreshInvalid)), 8);
    app->appState()->scheduleEntitlementsRefresh(EntitlementsRefreshReason::foreground);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->currentUser(); }, kHangMilliseconds))
        << "the back end's refusal did not end the session";
    ASSERT_EQ(app->appState()->route().kind(), AppRoute::Case::editor) << "the session's end closed the project";
    ASSERT_TRUE(keptNotice()) << shownNotices();
    EXPECT_EQ(keptNotice()->message, QStringLiteral("Your session ended, so you're signed out. The export of "
                                                    "\u201cReel\u201d goes on, and the project stays open until you "
                                                    "close it."));
  }

  // The project has gone, its export has gone on to its end: the file is whole, the window says it was exported and
  // nothing says the project stays open.
  void expectTheExportWentOnToItsEnd(const QString& movie) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->activeEditorState(); }, kHangMilliseconds))
        << "the project stayed open";
    // While it runs the window says it goes on, and how far it has got.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportNotice().has_value(); }, kHangMilliseconds)) << shownNotices();
    if (!app->appState()->outlivingExports().running().isEmpty()) {
      const AppNotification running = *exportNotice();
      EXPECT_EQ(running.title, QStringLiteral("Exporting \u201cReel\u201d"));
      EXPECT_EQ(running.message, QStringLiteral("The project has closed, and its export to \u201creel.mp4\u201d goes "
                                                "on."));
      EXPECT_TRUE(running.progress.has_value());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keptNotice(); }, kHangMilliseconds))
        << "a notice says the closed project stays open:\n"
        << shownNotices();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return exportNotice() && exportNotice()->title == QStringLiteral("Export complete"); }, 300000))
        << shownNotices();
    EXPECT_EQ(exportNotice()->kind, AppNotification::Kind::success);
    EXPECT_EQ(exportNotice()->message, QStringLiteral("\u201cReel\u201d is exported to \u201creel.mp4\u201d."));
    EXPECT_NEAR(probeFile(movie).duration, 2.0 * reelClips, 0.2) << "the file is not whole";
    EXPECT_TRUE(app->appState()->outlivingExports().running().isEmpty());
    EXPECT_FALSE(keptNotice()) << shownNotices();
  }

  // Nothing the window shows names the export, its project or its file, once what changes it has settled.
  void expectNothingNamesTheExport(const char* where) const {
    const auto named = [&] {
      for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
        const QString said = shown.title.value_or(QString()) + u' ' + shown.message;
        if (said.contains(QStringLiteral("Reel")) || said.contains(QStringLiteral("reel")) ||
            said.contains(QStringLiteral("blocked")))
          return true;
        for (const AppNotification::Action& action : shown.actions()) {
          if (action.id == QStringLiteral("cancel-export")) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !named(); }, kHangMilliseconds)) << where << ":\n" << shownNotices();
  }
  // Signs in from the sign-in screen as the account at `email`.
  void signInAs(const QString& email, const QString& accountID) {
    app->appState()->signIn(email, QStringLiteral("correct horse"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return app->appState()->currentUser() && app->appState()->currentUser()->id == accountID &&
                 !app->appState()->isAuthenticating();
        },
        kHangMilliseconds))
        << "the sign-in as " << email.toStdString() << " did not finish";
  }
  // Escape while the export's progress is up: it goes away, and the export goes on.
  void putTheProgressAway(EditorState* reel) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view && view->exportProgressWidget() && view->exportProgressWidget()->isVisible(); },
        kHangMilliseconds))
        << "the export's progress never showed";
    pressInMainWindow(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reel->exports().exportState().kind == EditorExport::ExportState::Kind::idle; },
        kHangMilliseconds))
        << "Escape did not put the export's progress away";
  }
  // What Settings > Account > Sign Out asks; the question is answered Cancel.
  QString signOutQuestion() {
    PreferencesNavigation::shared().setTab(PreferencesTab::Case::account);
    SettingsWindow* settings = app->settingsWindow();
    settings->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
    AccountPreferencesView* account = settings->preferences()->accountPane();
    auto* signOut = settings->findChild<VornFoundation::ActionButton*>(QStringLiteral("preferences.account.signOut"));
    if (!account || !signOut) {
      ADD_FAILURE() << "no Sign Out in Settings";
      return {};
    }
    QTest::mouseClick(signOut, Qt::LeftButton);
    if (!account->signOutConfirmation()) {
      ADD_FAILURE() << "Sign Out asked nothing";
      return {};
    }
    QStringList asked;
    for (QLabel* label : account->signOutConfirmation()->findChildren<QLabel*>()) asked.append(label->text());
    QTest::mouseClick(account->signOutConfirmation()->cancelButton(), Qt::LeftButton);
    settings->hide();
    return asked.join(QLatin1Char('\n'));
  }
  // The agent's export_status, as its answer's state and what goes with it.
  QJsonObject agentsExportStatus() {
    const QJsonObject answered = callAgent(QStringLiteral("export_status"));
    if (answered.value("isError").toBool()) {
      return {{"error", answered.value("content").toArray().at(0).toObject().value("text").toString()}};
    }
    return answered.value("structuredContent").toObject();
  }

  // The quit's question, while it is up.
  QuitWhileUploadingDialog* shownQuestion() const {
    auto* dialog = app->mainWindow()->findChild<QuitWhileUploadingDialog*>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
  }
  static QString paragraphsOf(QuitWhileUploadingDialog* dialog) {
    QStringList paragraphs;
    for (QLabel* label : dialog->findChildren<QLabel*>()) paragraphs.append(label->text());
    return paragraphs.join(QLatin1Char('\n'));
  }

  // The notices that say an export stopped, by the file each names.
  QStringList stoppedNotices() const {
    QStringList files;
    for (const AppNotification& shown : app->notificationCenter()->visibleNotifications()) {
      if (shown.title != QStringLiteral("Export stopped")) continue;
      EXPECT_EQ(shown.kind, AppNotification::Kind::warning);
      for (const QString& file : {QStringLiteral("first.mp4"), QStringLiteral("second.mp4")}) {
        if (shown.message == QStringLiteral("\u201cReel\u201d wasn't exported to \u201c") + file +
                                 QStringLiteral("\u201d: Vorn Studio quit before the export finished."))
          files.append(file);
      }
    }
    files.sort();
    return files;
  }
  // Waits until the cloud list of the account signed in has come.
  bool waitForTheCloudList(const QString& account) {
    return QTest::qWaitFor(
        [&] {
          const CloudProjectsService& cloud = app->appState()->cloudProjects();
          return cloud.accountID() == account && cloud.listedProjectIDs().has_value();
        },
        kHangMilliseconds);
  }
  // Ada's Reel open, the first export's editor closed and the project opened again for the second: both run, held at
  // their photo.
  void runTwoExports(HoldingExports& holding) {
    reelPhoto = true;
    reelClips = 3;
    EditorState* reel = openReel();
    ASSERT_NE(reel, nullptr);
    startExport(reel, QStringLiteral("first.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.held->held() == 1; }, kHangMilliseconds))
        << "the export never began";
    pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->activeEditorState(); }, kHangMilliseconds));
    app->appState()->openProjectFile(QUrl::fromLocalFile(reelBundle()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          reel = editorStateOfActiveEditor(app->appState()->activeEditorState());
          return reel && !reel->isLoadingProject() && reel->fullProject().name == QStringLiteral("Reel");
        },
        kHangMilliseconds))
        << "the project did not open again";
    view = app->mainWindow()->findChild<EditorView*>();
    startExport(reel, QStringLiteral("second.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.held->held() == 2; }, kHangMilliseconds))
        << "the second export never began";
    ASSERT_EQ(app->appState()->outlivingExports().running().size(), 1);
    ASSERT_TRUE(reel->exports().exportState().isRunning());
  }
  // Ada's Reel, opened with a photo before its three clips.
  EditorState* openShortReel() {
    reelPhoto = true;
    reelClips = 3;
    return openReel();
  }
  // Exports of the Reel begun one after another, each put away with Escape: all go on, held at their photo (or, on a
  // small machine, waiting for the pool), each named by its file.
  EditorState* putAwayExports(EditorState* reel, const QStringList& files) {
    if (!reel) return nullptr;
    QDir().mkpath(home.path(QStringLiteral("out")));
    for (const QString& file : files) {
      ExportOptions options(reel->fullProject().resolution, ExportRange{});
      options.projectFrameRate = 30;
      options.quality = ExportQuality::low;
      reel->exports().beginExport(QUrl::fromLocalFile(home.path(QStringLiteral("out/") + file)), options);
      putTheProgressAway(reel);
      if (testing::Test::HasFatalFailure()) return nullptr;
    }
    if (!QTest::qWaitFor([&] { return app->appState()->outlivingExports().running().size() == files.size(); },
                         kHangMilliseconds)) {
      ADD_FAILURE() << "not every export went on: " << app->appState()->outlivingExports().running().size();
      return nullptr;
    }
    return reel;
  }
  // The toasts the window shows now, the first at the top (a toast on its way out has no name).
  QList<VornFoundation::Surface::ActivityToast*> toastsInView() const {
    QList<VornFoundation::Surface::ActivityToast*> shown;
    auto* host = app->mainWindow()->findChild<AppNotificationHost*>();
    if (!host) return shown;
    for (auto* toast : host->findChildren<VornFoundation::Surface::ActivityToast*>()) {
      if (!toast->objectName().isEmpty() && toast->isVisible()) shown.append(toast);
    }
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return shown;
  }
  static QAbstractButton* buttonOf(VornFoundation::Surface::ActivityToast* toast, const QString& title) {
    for (QAbstractButton* button : toast->actionButtons()) {
      if (button->accessibleName() == title) return button;
    }
    return nullptr;
  }
  // The file a toast's message names between its last quotes ("… to “cut-1.mp4” goes on.").
  static QString fileNamed(const VornFoundation::Surface::ActivityToast* toast) {
    const QString& message = toast->options().message;
    const qsizetype close = message.lastIndexOf(QStringLiteral("\u201d"));
    const qsizetype open = message.lastIndexOf(QStringLiteral("\u201c"), close);
    return open < 0 || close < 0 ? QString() : message.mid(open + 1, close - open - 1);
  }
  // The files of the exports whose progress and Cancel Export the window shows now.
  QStringList stoppableInView() const {
    QStringList files;
    for (auto* toast : toastsInView()) {
      if (toast->options().title.value_or(QString()).startsWith(QStringLiteral("Exporting ")) &&
          toast->options().progress && buttonOf(toast, QStringLiteral("Cancel Export")))
        files.append(fileNamed(toast));
    }
    return files;
  }
  // The files the window's "Export stopped" toasts name now.
  QStringList stoppedInView() const {
    QStringList files;
    for (auto* toast : toastsInView()) {
      if (toast->options().title == QStringLiteral("Export stopped")) files.append(fileNamed(toast));
    }
    return files;
  }

  // The part of a run whose display goes away: the two exports run, and Qt's X11 layer, its display gone, calls
  // exit() from inside the event loop. The process ends there, the end of its work run without the loop.
  void endAsTheDisplayGoesAway() {
    HoldingExports holding([this] {
      view = nullptr;
      app.reset();
    });
    ASSERT_NO_FATAL_FAILURE(runTwoExports(holding));
    QTimer::singleShot(0, app->mainWindow(), [] {
      std::printf("%s\n", kTheEndComesLine);
      std::fflush(stdout);
      std::exit(0);
    });
    app->run();
    ADD_FAILURE() << "the run ended, though exit() was called inside it";
  }

  FakeBackend backend;
  ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  // How the project is written the first time it is opened: its clips, its frame, a photo before them, its clips'
  // sound muted, and whether it is Ada's cloud project (held by her cloud), its link naming the account given (or
  // none).
  int reelClips = kClips;
  ProjectResolution reelResolution;
  bool reelPhoto = false;
  bool reelMuted = false;
  bool reelLinked = false;
  std::optional<QString> reelLinkAccount;
  QUuid reelCloudID = QUuid::createUuid();
};

// Each way out of the project that closes it, taken while the export writes: the export goes on without the editor,
// to its end, and the window says so as it runs and once it has ended. Where the session ended first, the project
// stayed open for its export until the way out, and the notice that said so goes with the project; the export is the
// account's, so the sign-in screen names nothing of it, and the account hears of it once it signs in again.
TEST_F(ApplicationRunningExport, EveryWayOutOfTheProjectLetsTheExportRunToItsEnd) {
  const struct {
    const char* name;
    bool sessionEndsFirst;
    std::function<void()> leave;
  } ways[] = {
      {"Ctrl+W", false, [this] { pressInMainWindow(Qt::Key_W, Qt::ControlModifier); }},
      {"File > Close Project", false, [this] { app->commands()->action(QStringLiteral("closeProject"))->trigger(); }},
      {"a password reset link", false,
       [this] {
         ASSERT_TRUE(app->appState()->receiveDeepLink(
             QUrl(QStringLiteral("razovadodo://auth/password-reset?token=reset-token"))));
       }},
      {"the session ends, then Ctrl+W", true, [this] { pressInMainWindow(Qt::Key_W, Qt::ControlModifier); }},
      {"the session ends, then the sign-in from the editor", true, [this] { app->appState()->signInFromEditor(); }},
      {"the session ends, then Get plan", true,
       [this] {
         auto* plans = view->findChild<QAbstractButton*>(QStringLiteral("editor.toolbar.credits"));
         ASSERT_NE(plans, nullptr);
         ASSERT_TRUE(QTest::qWaitFor([&] { return plans->isVisible() && plans->isEnabled(); }, kHangMilliseconds));
         QTest::mouseClick(plans, Qt::LeftButton, {}, plans->rect().center());
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    EditorState* reel = openReel();
    ASSERT_NE(reel, nullptr);
    const QString movie = startExport(reel);
    ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the way out; nothing tested";
    if (way.sessionEndsFirst) {
      ASSERT_NO_FATAL_FAILURE(endTheSession());
    }
    ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the way out; nothing tested";
    ASSERT_NO_FATAL_FAILURE(way.leave());
    if (way.sessionEndsFirst) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return app->appState()->route() == AppRoute::signIn(); }, kHangMilliseconds));
      ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("the sign-in screen"));
      backend.unscript("GET", QStringLiteral("/v1/me"));
      backend.unscript("POST", QStringLiteral("/v1/auth/refresh"));
      ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("usr_01")));
    }
    ASSERT_NO_FATAL_FAILURE(expectTheExportWentOnToItsEnd(movie));
    view = nullptr;
    app.reset();
    QFile::remove(movie);
    backend.unscript("GET", QStringLiteral("/v1/me"));
    backend.unscript("POST", QStringLiteral("/v1/auth/refresh"));
  }
}

// Signing out on purpose while the export writes: the question says the export goes on and that the next sign-in
// tells of it, and it does, to a whole file. The sign-in screen names nothing of it; the account's next sign-in tells
// how far it got or how it ended.
TEST_F(ApplicationRunningExport, ASignOutSaysTheExportGoesOnAndItDoes) {
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  const QString movie = startExport(reel);
  ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the sign-out; nothing tested";

  ASSERT_NO_FATAL_FAILURE(signOutFromSettings([&] {
    QStringList asked;
    const AccountPreferencesView* account = app->settingsWindow()->preferences()->accountPane();
    for (QLabel* label : account->signOutConfirmation()->findChildren<QLabel*>()) asked.append(label->text());
    EXPECT_TRUE(asked.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("The export of \u201cReel\u201d goes on after you sign out. The next time "
                                             "you sign in on this computer, you\u2019ll see how it\u2019s going or how it "
                                             "ended.")))
        << asked.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the sign-out; nothing tested";
  }));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return app->appState()->route() == AppRoute::signIn() && !app->appState()->currentUser(); },
      kHangMilliseconds))
      << "the sign-out did not end the session";
  ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("the sign-in screen"));
  ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("usr_01")));
  ASSERT_NO_FATAL_FAILURE(expectTheExportWentOnToItsEnd(movie));
}

// Ctrl+Q while the export writes ends the process, and the export with it: the person is asked first, told what
// becomes of the file. "Don’t Quit" keeps everything running, and the export ends whole; asked again, "Quit Anyway"
// quits, and nothing of the file is left; asked a third time and left unanswered, the question goes once the export
// has ended, and the quit it held goes on. An export that outlived its editor is asked about the same way.
TEST_F(ApplicationRunningExport, AQuitWhileTheExportRunsAsksFirstAndSaysWhatBecomesOfTheFile) {
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  QuitWhileUploadingDialog* dialog = nullptr;
  const auto askedToQuit = [&] {
    app->commands()->action(QStringLiteral("quit"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr; }, kHangMilliseconds))
        << "the quit went without asking";
  };

  // Don’t Quit: the export goes on to a whole file.
  QString movie = startExport(reel);
  ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the quit; nothing tested";
  askedToQuit();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title()->text(), QStringLiteral("Quit and stop exporting \u201cReel\u201d?"));
  EXPECT_TRUE(paragraphsOf(dialog).contains(
      QStringLiteral("The export of \u201cReel\u201d to \u201creel.mp4\u201d hasn\u2019t finished. Quitting stops it, "
                     "and \u201creel.mp4\u201d is not written.")))
      << paragraphsOf(dialog).toStdString();
  EXPECT_EQ(dialog->finishButton()->options().title, QStringLiteral("Don\u2019t Quit"));
  EXPECT_EQ(dialog->quitAnywayButton()->options().title, QStringLiteral("Quit Anyway"));
  dialog->finishButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reel->exports().exportState().isRunning(); }, 300000));
  EXPECT_EQ(reel->exports().exportState().kind, EditorExport::ExportState::Kind::finished);
  EXPECT_NEAR(probeFile(movie).duration, 2.0 * kClips, 0.2) << "the file is not whole";
  EXPECT_EQ(shownQuestion(), nullptr);
  reel->exports().dismissExport();

  // Left unanswered: the export ends, the question goes, and the quit goes on.
  movie = startExport(reel, QStringLiteral("again.mp4"));
  ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the quit; nothing tested";
  bool askedAndLeft = false;
  QTimer::singleShot(0, app->mainWindow(), [&] {
    askedToQuit();
    askedAndLeft = dialog != nullptr && reel->exports().exportState().isRunning();
  });
  EXPECT_EQ(app->run(), 0);
  EXPECT_TRUE(askedAndLeft) << "the quit was not asked about while the export ran";
  EXPECT_NEAR(probeFile(movie).duration, 2.0 * kClips, 0.2) << "the quit did not wait for the answer";
  view = nullptr;
  app.reset();

  // Quit Anyway, for an export whose project has closed: nothing of its file is left.
  reel = openReel();
  ASSERT_NE(reel, nullptr);
  movie = startExport(reel, QStringLiteral("stopped.mp4"));
  ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before the close; nothing tested";
  app->commands()->action(QStringLiteral("closeProject"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->outlivingExports().running().isEmpty(); },
                              kHangMilliseconds))
      << "the export did not go on past its project";
  bool answered = false;
  QTimer::singleShot(0, app->mainWindow(), [&] {
    askedToQuit();
    if (!dialog) return;
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Quit and stop exporting \u201cReel\u201d?"));
    EXPECT_TRUE(paragraphsOf(dialog).contains(QStringLiteral("\u201cstopped.mp4\u201d is not written.")))
        << paragraphsOf(dialog).toStdString();
    answered = !app->appState()->outlivingExports().running().isEmpty();
    dialog->quitAnywayButton()->click();
  });
  EXPECT_EQ(app->run(), 0);
  EXPECT_TRUE(answered) << "the export ended before the question could be answered; nothing tested";
  view = nullptr;
  app.reset();
  EXPECT_FALSE(QFileInfo::exists(movie)) << "a quit that stopped the export left its file";
  EXPECT_EQ(QDir(home.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("again.mp4"), QStringLiteral("reel.mp4")}))
      << "the stopped export left its part-written file";
}

// On one processor, where the long runs' pool has two threads: the export of "Harbour Walk" goes on past its closed
// editor, the project is opened again and exported again, and then Generate Captions is asked for its silent clip.
// The run ends with its message while both exports still run, as it does with none. Its extraction and recognition
// queued behind the exports on the long runs' pool, and never began while both ran: nothing told the person
// anything, then or later.
TEST_F(ApplicationRunningExport, ACaptionRunBesideExportsThatOutlivedTheirEditorEndsWithItsMessage) {
  if (!qEnvironmentVariableIsSet(kOneProcessorVariable)) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOneProcessorVariable), QStringLiteral("1"));
    expectCurrentTestPassesInChild(env, 300'000, firstAllowedProcessor());
    return;
  }
  ASSERT_LE(QThread::idealThreadCount(), 1) << "not on one processor";
  Project walk = project(QStringLiteral("Harbour Walk"), {Track::TrackType::video});
  const Asset photo = imageAsset(QStringLiteral("harbour"), [] {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    return picture;
  }());
  const Asset shot = videoAsset(QStringLiteral("pier"), Qt::darkCyan);
  walk.assets = {photo, shot};
  Clip still = clipOf(photo, CardKind::image, 1);
  Clip silent = clipOf(shot, CardKind::video, 2);
  silent.startTime = 1;
  walk.timeline.tracks[0].clips = {still, silent};
  const QString bundle = home.path(QStringLiteral("projects/Harbour Walk.vornproj"));
  QDir().mkpath(home.path(QStringLiteral("projects")));
  ProjectDocumentIO::writeNewBundle(walk, bundle);

  // However the test ends: the exports go with the application, and nothing of theirs runs on.
  const HoldingExports holding([this] {
    view = nullptr;
    app.reset();
  });
  const std::shared_ptr<ExportsHeld>& exports = holding.held;
  const auto exportTo = [&](const QString& name) {
    ExportOptions options(editor()->fullProject().resolution, ExportRange{});
    options.projectFrameRate = 30;
    options.quality = ExportQuality::low;
    QDir().mkpath(home.path(QStringLiteral("out")));
    editor()->exports().beginExport(QUrl::fromLocalFile(home.path(QStringLiteral("out/") + name)), options);
  };

  ASSERT_NE(launch(bundle, walk.name), nullptr);
  exportTo(QStringLiteral("walk.mp4"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return exports->held() == 1; }, kHangMilliseconds)) << "the export never began";
  pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->activeEditorState(); }, kHangMilliseconds));
  ASSERT_EQ(app->appState()->outlivingExports().running().size(), 1) << "the export did not go on past its editor";

  // File > Open brings the project back, and it is exported once more.
  app->appState()->setOpenPanelRunner([bundle](const ProjectOpenPanelRequest&) { return QUrl::fromLocalFile(bundle); });
  app->commands()->action(QStringLiteral("openProject"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorState* state = editorStateOfActiveEditor(app->appState()->activeEditorState());
        return state && !state->isLoadingProject() && state->fullProject().name == walk.name;
      },
      kHangMilliseconds));
  view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_NE(view, nullptr);
  exportTo(QStringLiteral("again.mp4"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return exports->held() == 2; }, kHangMilliseconds)) << "the export never began";

  // Generate Captions for the silent clip, from the timeline's toolbar.
  view->selectSection(EditorSection::editor);
  editor()->timelineState().selectClip(silent.id, false);
  auto* bar = view->findChild<TimelineToolbar*>();
  ASSERT_NE(bar, nullptr);
  VornFoundation::GlyphButton* captions = bar->captionsButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return captions->options().isEnabled; }, kHangMilliseconds));
  QTest::mouseClick(captions, Qt::LeftButton, {}, captions->rect().center());
  VornFoundation::ActionButton* generate = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        generate =
            app->mainWindow()->findChild<VornFoundation::ActionButton*>(QStringLiteral("captions.language.confirm"));
        return generate && generate->isVisible() && generate->isEnabled();
      },
      kHangMilliseconds))
      << "the language chooser never offered Generate";
  QElapsedTimer asked;
  asked.start();
  QTest::mouseClick(generate, Qt::LeftButton, {}, generate->rect().center());

  const QString expected = QStringLiteral("No speech was found in the selected clip(s).");
  VornFoundation::Surface::Banner* toast = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        toast = view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"));
        return toast && toast->isVisible() && toast->messageLabel()->text() == expected;
      },
      // Generous: the recognition of two seconds of sound takes a fraction of a second on an idle core, many times
      // that on a loaded one; the toast ends the wait as soon as it shows.
      120'000))
      << (editor()->transientMessage() ? editor()->transientMessage()->text.toStdString() : std::string("no message"));
  std::printf("the caption run beside two exports answered after %lld ms\n", static_cast<long long>(asked.elapsed()));
  EXPECT_EQ(exports->held(), 2) << "an export ended before the captions; nothing tested";
  EXPECT_EQ(app->appState()->outlivingExports().running().size(), 1);
}

// An export whose progress is put away with Escape while its project stays open: the window says that it goes on and
// how far it has got, the sign-out's question names it, Ctrl+Q asks before stopping it (Return keeps it, as the filled
// Don’t Quit offers), and its end is told: the file written whole, or why it was not.
TEST_F(ApplicationRunningExport, AnExportWhoseProgressIsPutAwayIsToldAskedAboutAndItsEndSaid) {
  reelClips = kLongClips;
  const struct {
    const char* name;
    QString file;
    bool blocked;
  } ends[] = {{"written", QStringLiteral("reel.mp4"), false}, {"failed", QStringLiteral("blocked.mp4"), true}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    EditorState* reel = openReel();
    ASSERT_NE(reel, nullptr);
    const QString movie = startExport(reel, end.file);
    // A folder where the file is to go, which its rename into place cannot replace.
    if (end.blocked) home.write(QStringLiteral("out/") + end.file + QStringLiteral("/kept.txt"), "kept");
    ASSERT_TRUE(reel->exports().exportState().isRunning()) << "the export ended before Escape; nothing tested";
    ASSERT_NO_FATAL_FAILURE(putTheProgressAway(reel));
    const auto stillRunning = [&] { return !app->appState()->outlivingExports().running().isEmpty(); };

    ASSERT_TRUE(QTest::qWaitFor([&] { return exportNotice().has_value(); }, kHangMilliseconds)) << shownNotices();
    ASSERT_TRUE(stillRunning()) << "the export ended before its notice was read; nothing tested";
    EXPECT_EQ(exportNotice()->title, QStringLiteral("Exporting \u201cReel\u201d"));
    EXPECT_EQ(exportNotice()->message, QStringLiteral("The export to \u201c") + end.file +
                                           QStringLiteral("\u201d goes on."));
    EXPECT_TRUE(exportNotice()->progress.has_value());

    const QString asked = signOutQuestion();
    ASSERT_TRUE(stillRunning()) << "the export ended before the sign-out's question; nothing tested";
    EXPECT_TRUE(asked.contains(QStringLiteral("The export of \u201cReel\u201d goes on after you sign out.")))
        << asked.toStdString();

    app->commands()->action(QStringLiteral("quit"))->trigger();
    QuitWhileUploadingDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr; }, kHangMilliseconds))
        << "the quit went without asking";
    ASSERT_TRUE(stillRunning()) << "the export ended before the quit's question; nothing tested";
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Quit and stop exporting \u201cReel\u201d?"));
    EXPECT_TRUE(paragraphsOf(dialog).contains(QStringLiteral("Quitting stops it, and \u201c") + end.file +
                                              QStringLiteral("\u201d is not written.")))
        << paragraphsOf(dialog).toStdString();
    EXPECT_EQ(dialog->finishButton()->options().title, QStringLiteral("Don\u2019t Quit"));
    pressInMainWindow(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownQuestion() == nullptr; }, kHangMilliseconds));
    EXPECT_FALSE(processkeeps::workIsEnding()) << "Return quit, though Don\u2019t Quit is the filled button";

    const QString title = end.blocked ? QStringLiteral("Export failed") : QStringLiteral("Export complete");
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportNotice() && exportNotice()->title == title; }, 300000))
        << shownNotices();
    if (end.blocked) {
      EXPECT_EQ(exportNotice()->kind, AppNotification::Kind::error);
      EXPECT_TRUE(exportNotice()->message.startsWith(
          QStringLiteral("\u201cReel\u201d wasn't exported to \u201cblocked.mp4\u201d. ")))
          << exportNotice()->message.toStdString();
      EXPECT_TRUE(exportNotice()->message.contains(QStringLiteral("Is a directory")))
          << "the failure does not say why: " << exportNotice()->message.toStdString();
    } else {
      EXPECT_EQ(exportNotice()->kind, AppNotification::Kind::success);
      EXPECT_EQ(exportNotice()->message, QStringLiteral("\u201cReel\u201d is exported to \u201creel.mp4\u201d."));
      EXPECT_NEAR(probeFile(movie).duration, 2.0 * reelClips, 0.2) << "the file is not whole";
    }
    view = nullptr;
    app.reset();
  }
}

// What the "Exporting" notice says of the project holds while it shows: closed, then opened again, then closed.
TEST_F(ApplicationRunningExport, TheExportingNoticeSaysOfTheProjectWhatHoldsWhileItShows) {
  reelClips = kLongClips;
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  const QString movie = startExport(reel);
  const QString closed =
      QStringLiteral("The project has closed, and its export to \u201creel.mp4\u201d goes on.");
  const QString open = QStringLiteral("The export to \u201creel.mp4\u201d goes on.");
  const auto says = [&](const QString& message) {
    return QTest::qWaitFor([&] { return exportNotice() && exportNotice()->message == message; }, kHangMilliseconds);
  };
  const auto stillRunning = [&] { return !app->appState()->outlivingExports().running().isEmpty(); };

  pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(says(closed)) << shownNotices();
  app->appState()->openProjectFile(QUrl::fromLocalFile(home.path(QStringLiteral("projects/Reel.vornproj"))));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        EditorState* again = editorStateOfActiveEditor(app->appState()->activeEditorState());
        return again && !again->isLoadingProject() && again->fullProject().name == QStringLiteral("Reel");
      },
      kHangMilliseconds))
      << "the project did not open again";
  view = app->mainWindow()->findChild<EditorView*>();
  ASSERT_TRUE(stillRunning()) << "the export ended before the project opened again; nothing tested";
  EXPECT_TRUE(says(open)) << "the notice still says the open project has closed:\n" << shownNotices();
  pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(stillRunning()) << "the export ended before the project closed again; nothing tested";
  EXPECT_TRUE(says(closed)) << shownNotices();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !stillRunning(); }, 300000));
  EXPECT_NEAR(probeFile(movie).duration, 2.0 * reelClips, 0.2) << "the file is not whole";
}

// Two accounts on one computer. Ada's export goes on past her sign-out, as its question says; the sign-in screen, and
// Grace signed in after her, see nothing of it, and nothing of Grace's stops it. Grace's quit still asks first,
// counting the export without naming it, and her sign-out names nothing of it. Ada, signed in again after its end,
// is told that it was written.
TEST_F(ApplicationRunningExport, AnotherAccountNeitherSeesNorStopsAnExportAndItsOwnerHearsHowItEnded) {
  backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
  reelClips = kLongClips;
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  const QString movie = startExport(reel);
  const auto stillRunning = [&] { return !app->appState()->outlivingExports().running().isEmpty(); };
  ASSERT_NO_FATAL_FAILURE(signOutFromSettings());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return app->appState()->route() == AppRoute::signIn() && !app->appState()->currentUser() &&
               !app->appState()->activeEditorState();
      },
      kHangMilliseconds));
  ASSERT_TRUE(stillRunning()) << "the export ended with the sign-out; nothing tested";
  ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("the sign-in screen"));

  ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("grace@example.com"), QStringLiteral("usr_02")));
  ASSERT_TRUE(stillRunning()) << "the export ended before the other account signed in; nothing tested";
  ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("the other account's project list"));

  app->commands()->action(QStringLiteral("quit"))->trigger();
  QuitWhileUploadingDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr; }, kHangMilliseconds))
      << "the other account's quit would stop the export unasked";
  ASSERT_TRUE(stillRunning()) << "the export ended before the quit's question; nothing tested";
  EXPECT_EQ(dialog->title()->text(), QStringLiteral("Quit and stop an export under way?"));
  const QString paragraphs = paragraphsOf(dialog);
  EXPECT_TRUE(paragraphs.contains(QStringLiteral("An export started by an account that isn\u2019t signed in "
                                                 "hasn\u2019t finished. Quitting stops it, and its file is not written.")))
      << paragraphs.toStdString();
  EXPECT_FALSE(paragraphs.contains(QStringLiteral("Reel")) || paragraphs.contains(QStringLiteral("reel")))
      << "the question names the other account's export: " << paragraphs.toStdString();
  pressInMainWindow(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownQuestion() == nullptr; }, kHangMilliseconds));
  EXPECT_FALSE(processkeeps::workIsEnding());

  const QString asked = signOutQuestion();
  EXPECT_FALSE(asked.contains(QStringLiteral("Reel")) || asked.contains(QStringLiteral("export")))
      << "the other account's sign-out names the export: " << asked.toStdString();

  ASSERT_TRUE(QTest::qWaitFor([&] { return !stillRunning(); }, 300000));
  EXPECT_NEAR(probeFile(movie).duration, 2.0 * reelClips, 0.2) << "the file is not whole";
  ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("the other account's project list, after the export's end"));

  app->appState()->signOut();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !app->appState()->currentUser() && !app->appState()->isAuthenticating(); }, kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("usr_01")));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return exportNotice() && exportNotice()->title == QStringLiteral("Export complete"); }, kHangMilliseconds))
      << "the owner is not told how her export ended:\n"
      << shownNotices();
  EXPECT_EQ(exportNotice()->message, QStringLiteral("\u201cReel\u201d is exported to \u201creel.mp4\u201d."));
}

// Another account's quit, answered Quit Anyway, stops the export it was asked about; the owner's next sign-in, at a
// later launch, says that the quit stopped it and that its file was not written.
TEST_F(ApplicationRunningExport, AQuitThatStopsAnotherAccountsExportIsToldToItsOwnerAtHerNextSignIn) {
  backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
  reelClips = kLongClips;
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  const QString movie = startExport(reel);
  ASSERT_NO_FATAL_FAILURE(signOutFromSettings());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return app->appState()->route() == AppRoute::signIn() && !app->appState()->currentUser() &&
               !app->appState()->activeEditorState();
      },
      kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("grace@example.com"), QStringLiteral("usr_02")));
  bool asked = false;
  QTimer::singleShot(0, app->mainWindow(), [&] {
    app->commands()->action(QStringLiteral("quit"))->trigger();
    QuitWhileUploadingDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr; }, kHangMilliseconds)) return;
    asked = dialog->title()->text() == QStringLiteral("Quit and stop an export under way?") &&
            !app->appState()->outlivingExports().running().isEmpty();
    dialog->quitAnywayButton()->click();
  });
  EXPECT_EQ(app->run(), 0);
  EXPECT_TRUE(asked) << "the quit did not ask about the other account's export while it ran";
  view = nullptr;
  app.reset();
  EXPECT_FALSE(QFileInfo::exists(movie)) << "the quit did not stop the export";

  reel = openReel();
  ASSERT_NE(reel, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return exportNotice() && exportNotice()->title == QStringLiteral("Export stopped"); }, kHangMilliseconds))
      << "the owner is not told that the quit stopped her export:\n"
      << shownNotices();
  EXPECT_EQ(exportNotice()->message, QStringLiteral("\u201cReel\u201d wasn't exported to \u201creel.mp4\u201d: Vorn "
                                                    "Studio quit before the export finished."));
}

// The agent follows the export it started to its end wherever it runs: its progress put away, its project closed.
// Another account signed in meanwhile is told nothing of it; its own account, signed in again, is told where it went.
TEST_F(ApplicationRunningExport, TheAgentFollowsItsExportToItsEndForItsAccountAlone) {
  backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
  // The agent exports at the project's own size and quality (HEVC): a small frame and a minute write in seconds,
  // long enough for its progress to be put away and its project closed meanwhile.
  reelClips = 30;
  reelResolution = ProjectResolution{320, 180};
  enableTheAgent();
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  QDir().mkpath(home.path(QStringLiteral("out")));
  const QString movie = home.path(QStringLiteral("out/agent.mp4"));
  const QJsonObject started = callAgent(QStringLiteral("export_start"), {{"path", movie}});
  ASSERT_EQ(started.value("structuredContent").toObject().value("state").toString(), QStringLiteral("preparing"))
      << QJsonDocument(started).toJson().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonObject status = agentsExportStatus();
        return status.value("state") != QStringLiteral("preparing") &&
               (status.value("state") != QStringLiteral("exporting") || status.value("progress").toDouble() > 0.02);
      },
      kHangMilliseconds));
  const auto stillRunning = [&] { return !app->appState()->outlivingExports().running().isEmpty(); };

  ASSERT_NO_FATAL_FAILURE(putTheProgressAway(reel));
  QJsonObject status = agentsExportStatus();
  ASSERT_TRUE(stillRunning()) << "the export ended as its progress was put away; nothing tested";
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("exporting"))
      << "the agent lost its export as its progress was put away: " << QJsonDocument(status).toJson().toStdString();

  pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->activeEditorState(); }, kHangMilliseconds));
  status = agentsExportStatus();
  ASSERT_TRUE(stillRunning()) << "the export ended as its project closed; nothing tested";
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("exporting"))
      << "the agent lost its export as its project closed: " << QJsonDocument(status).toJson().toStdString();

  ASSERT_NO_FATAL_FAILURE(signOutFromSettings());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return app->appState()->route() == AppRoute::signIn() && !app->appState()->currentUser() &&
               !app->appState()->activeEditorState();
      },
      kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("grace@example.com"), QStringLiteral("usr_02")));
  status = agentsExportStatus();
  EXPECT_FALSE(status.contains("state")) << "the other account's agent is told of the export: "
                                         << QJsonDocument(status).toJson().toStdString();
  EXPECT_FALSE(QJsonDocument(status).toJson().contains("agent.mp4"));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !stillRunning(); }, 300000));
  app->appState()->signOut();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !app->appState()->currentUser() && !app->appState()->isAuthenticating(); }, kHangMilliseconds));
  ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("usr_01")));
  status = agentsExportStatus();
  EXPECT_EQ(status.value("state").toString(), QStringLiteral("finished")) << QJsonDocument(status).toJson().toStdString();
  EXPECT_EQ(status.value("path").toString(), movie);
  EXPECT_NEAR(probeFile(movie).duration, 2.0 * reelClips, 0.2) << "the file is not whole";
}

// Ada's cloud project, opened from the file manager with nobody signed in, its link naming her or naming no account
// (her cloud list holds it), is exported and its editor closed: the export is hers. The sign-in screen, and Grace
// signed in after, neither see its names nor can stop it, and Grace's quit counts it without naming it, also once her
// cloud list has come; Ada, signed in, sees it go on with Cancel Export, and how it ended. It counted as this
// computer's, which everyone here saw and could stop.
TEST_F(ApplicationRunningExport, AnExportStartedWithNobodySignedInIsItsProjectOwnersAlone) {
  backend.addAccount(QStringLiteral("usr_02"), QStringLiteral("grace@example.com"));
  reelPhoto = true;
  reelClips = 3;
  reelLinked = true;
  for (const std::optional<QString>& linkAccount :
       {std::optional<QString>(QStringLiteral("usr_01")), std::optional<QString>()}) {
    SCOPED_TRACE(linkAccount ? "the link names Ada" : "the link names no account");
    reelLinkAccount = linkAccount;
    reelCloudID = QUuid::createUuid();
    QDir(home.path(QStringLiteral("projects/Reel.vornproj"))).removeRecursively();
    HoldingExports holding([this] {
      view = nullptr;
      app.reset();
    });
    ASSERT_NE(launch(reelBundle(), QStringLiteral("Reel"), {}, true), nullptr);
    ASSERT_FALSE(app->appState()->currentUser());
    const QString movie = startExport(editor());
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.held->held() == 1; }, kHangMilliseconds))
        << "the export never began";
    pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->activeEditorState(); }, kHangMilliseconds));
    ASSERT_EQ(app->appState()->outlivingExports().running().size(), 1) << "the export did not go on past its editor";
    ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("signed out, the project closed"));

    ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("grace@example.com"), QStringLiteral("usr_02")));
    ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("another account's project list"));
    ASSERT_TRUE(waitForTheCloudList(QStringLiteral("usr_02")));
    ASSERT_NO_FATAL_FAILURE(expectNothingNamesTheExport("another account's project list, its cloud listed"));
    app->commands()->action(QStringLiteral("quit"))->trigger();
    QuitWhileUploadingDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownQuestion()) != nullptr; }, kHangMilliseconds))
        << "the other account's quit would stop the export unasked";
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Quit and stop an export under way?"));
    EXPECT_FALSE(paragraphsOf(dialog).contains(QStringLiteral("Reel")) ||
                 paragraphsOf(dialog).contains(QStringLiteral("reel")))
        << "the question names Ada's export: " << paragraphsOf(dialog).toStdString();
    pressInMainWindow(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownQuestion() == nullptr; }, kHangMilliseconds));
    ASSERT_FALSE(processkeeps::workIsEnding());

    app->appState()->signOut();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app->appState()->currentUser() && !app->appState()->isAuthenticating(); }, kHangMilliseconds));
    ASSERT_NO_FATAL_FAILURE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("usr_01")));
    const auto stoppable = [&] {
      const std::optional<AppNotification> shown = exportNotice();
      if (!shown || shown->title != QStringLiteral("Exporting \u201cReel\u201d")) return false;
      for (const AppNotification::Action& action : shown->actions()) {
        if (action.id == QStringLiteral("cancel-export")) return true;
      }
      return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(stoppable, kHangMilliseconds)) << "Ada is not shown her export:\n" << shownNotices();
    ASSERT_FALSE(app->appState()->outlivingExports().running().isEmpty());
    holding.held->stopHolding();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return exportNotice() && exportNotice()->title == QStringLiteral("Export complete"); }, 300000))
        << shownNotices();
    EXPECT_EQ(exportNotice()->message, QStringLiteral("\u201cReel\u201d is exported to \u201creel.mp4\u201d."));
    EXPECT_TRUE(QFileInfo::exists(movie));
    QFile::remove(movie);
    app->appState()->signOut();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app->appState()->currentUser() && !app->appState()->isAuthenticating(); }, kHangMilliseconds));
  }
}

// Ada's export whose editor has closed and her export of the project opened again both run as the process's work
// ends without the quit's question: a SIGTERM, the terminal's hang-up, or the display gone (Qt's X11 layer then calls
// exit() from inside the event loop, and the end runs without the loop). Both stop, and the next launch tells Ada,
// signed in, that neither file was written. Only the exports of an account not signed in were kept: she was told
// nothing.
TEST_F(ApplicationRunningExport, EveryExportTheEndOfWorkStopsIsToldToItsOwnerAtTheNextLaunch) {
  if (qEnvironmentVariableIsSet(kDisplayGoesAwayVariable)) return endAsTheDisplayGoesAway();
  const struct {
    const char* name;
    int signal;
  } roads[] = {{"SIGTERM", SIGTERM}, {"the terminal's hang-up", SIGHUP}, {"the display gone", 0}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    QFile::remove(home.path(QStringLiteral("settings.ini")));
    QString out = home.path(QStringLiteral("out"));
    if (road.signal) {
      HoldingExports holding([this] {
        view = nullptr;
        app.reset();
      });
      ASSERT_NO_FATAL_FAILURE(runTwoExports(holding));
      QTimer::singleShot(0, app->mainWindow(), [signal = road.signal] { ::kill(::getpid(), signal); });
      EXPECT_EQ(app->run(), 0);
      // The application goes as the program's main lets it go, the exports still held: nothing but the end stops them.
      view = nullptr;
      app.reset();
    } else {
      // The program whose display goes away is a run of this test of its own, its temporary folders in this home;
      // what it keeps is in its settings, which the next launch here reads.
      const QString runs = home.path(QStringLiteral("display-run"));
      QDir(runs).removeRecursively();
      QDir().mkpath(runs);
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QString::fromLatin1(kDisplayGoesAwayVariable), QStringLiteral("1"));
      env.insert(QStringLiteral("TMPDIR"), runs);
      for (const char* shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(shard));
      QProcess child;
      child.setProcessEnvironment(env);
      child.setProcessChannelMode(QProcess::MergedChannels);
      child.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
      const bool finished = child.waitForFinished(300'000);
      if (!finished) {
        child.kill();
        child.waitForFinished(5'000);
      }
      const QByteArray output = child.readAll();
      ASSERT_TRUE(finished) << output.toStdString();
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
      EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
      ASSERT_TRUE(output.contains(kTheEndComesLine)) << output.toStdString();
      EXPECT_FALSE(output.contains("Failure")) << output.toStdString();
      QStringList settings;
      for (QDirIterator found(runs, {QStringLiteral("settings.ini")}, QDir::Files, QDirIterator::Subdirectories);
           found.hasNext();)
        settings.append(found.next());
      ASSERT_EQ(settings.size(), 1) << settings.join(u' ').toStdString();
      ASSERT_TRUE(QFile::copy(settings.first(), home.path(QStringLiteral("settings.ini"))));
      out = QFileInfo(settings.first()).absolutePath() + QStringLiteral("/out");
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList()) << "a stopped export left a file";

    // The next launch, Ada signed in.
    ASSERT_NE(openReel(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stoppedNotices().size() == 2; }, kHangMilliseconds))
        << "Ada is not told that the end stopped her exports:\n"
        << shownNotices();
    EXPECT_EQ(stoppedNotices(), (QStringList{QStringLiteral("first.mp4"), QStringLiteral("second.mp4")}));
    view = nullptr;
    app.reset();
  }
}

// The agent's export answers export_status as it did while its editor showed it once its progress is put away and
// once its project has closed, to its end: a timeline on which nothing sounds (every clip muted) is said, with what it
// means for the file. After the hand-on its answers lacked `mixIsEmpty` and its warning.
TEST_F(ApplicationRunningExport, TheAgentsExportAnswersWithWhatItFoundWhereverItRuns) {
  reelPhoto = true;
  reelMuted = true;
  reelClips = 3;
  reelResolution = ProjectResolution{320, 180};
  enableTheAgent();
  HoldingExports holding([this] {
    view = nullptr;
    app.reset();
  });
  EditorState* reel = openReel();
  ASSERT_NE(reel, nullptr);
  QDir().mkpath(home.path(QStringLiteral("out")));
  const QString movie = home.path(QStringLiteral("out/agent.mp4"));
  const QJsonObject started = callAgent(QStringLiteral("export_start"), {{"path", movie}});
  ASSERT_EQ(started.value("structuredContent").toObject().value("state").toString(), QStringLiteral("preparing"))
      << QJsonDocument(started).toJson().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return holding.held->held() == 1; }, kHangMilliseconds))
      << "the export never began";
  const auto expectSaysNothingSounds = [&](const char* where, const QString& state) {
    SCOPED_TRACE(where);
    const QJsonObject status = agentsExportStatus();
    EXPECT_EQ(status.value("state").toString(), state) << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(status.value("mixIsEmpty"), true) << QJsonDocument(status).toJson().toStdString();
    EXPECT_TRUE(status.value("warning").toString().contains(QStringLiteral("no sound stream")))
        << QJsonDocument(status).toJson().toStdString();
  };
  const auto stillRunning = [&] { return !app->appState()->outlivingExports().running().isEmpty(); };
  expectSaysNothingSounds("in its editor", QStringLiteral("exporting"));
  ASSERT_NO_FATAL_FAILURE(putTheProgressAway(reel));
  ASSERT_TRUE(stillRunning());
  expectSaysNothingSounds("its progress put away", QStringLiteral("exporting"));
  pressInMainWindow(Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->appState()->activeEditorState(); }, kHangMilliseconds));
  ASSERT_TRUE(stillRunning());
  expectSaysNothingSounds("its project closed", QStringLiteral("exporting"));
  holding.held->stopHolding();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stillRunning(); }, 300000));
  expectSaysNothingSounds("ended", QStringLiteral("finished"));
  EXPECT_EQ(agentsExportStatus().value("path").toString(), movie);
}

// Four exports of Ada's go on, their progress put away, while the window holds other notices: each one's progress and
// its Cancel Export can be reached in the window, with the mouse, the keyboard and a screen reader, and each one's
// Cancel Export stops that one. The window showed three of them; the fourth had no progress and no Cancel Export in
// sight until another went.
TEST_F(ApplicationRunningExport, EveryExportUnderWayCanBeStoppedFromTheWindow) {
  HoldingExports holding([this] {
    view = nullptr;
    app.reset();
  });
  const QStringList files{QStringLiteral("cut-1.mp4"), QStringLiteral("cut-2.mp4"), QStringLiteral("cut-3.mp4"),
                          QStringLiteral("cut-4.mp4")};
  EditorState* reel = openShortReel();
  ASSERT_NE(reel, nullptr);
  // Other notices came first, more than the window shows at once.
  for (const char* id : {"test.other.1", "test.other.2", "test.other.3"}) {
    AppNotification other(QString::fromLatin1(id));
    other.message = QStringLiteral("Something else happened.");
    app->notificationCenter()->post(other);
  }
  ASSERT_NE(putAwayExports(reel, files), nullptr);
  QSet<QString> reached;
  const auto gather = [&] {
    for (const QString& file : stoppableInView()) reached.insert(file);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return !stoppableInView().isEmpty(); }, kHangMilliseconds)) << shownNotices();
  gather();
  // The person goes on through them: with the mouse, then from the keyboard, as a screen reader names the button.
  for (int press = 0; press < 2 * files.size() && reached.size() < files.size(); ++press) {
    VornFoundation::Surface::ActivityToast* toast = nullptr;
    for (auto* each : toastsInView()) {
      if (buttonOf(each, QStringLiteral("Next Export"))) toast = each;
    }
    if (!toast) break;
    const QString before = fileNamed(toast);
    QAbstractButton* next = buttonOf(toast, QStringLiteral("Next Export"));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(next);
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Next Export"));
    EXPECT_TRUE(next->focusPolicy() & Qt::TabFocus) << "the keyboard cannot reach Next Export";
    if (press % 2 == 0) {
      QTest::mouseClick(next, Qt::LeftButton);
    } else {
      next->setFocus(Qt::TabFocusReason);
      QTest::keyClick(next, Qt::Key_Space);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QStringList now = stoppableInView();
          return !now.isEmpty() && !now.contains(before);
        },
        kHangMilliseconds))
        << "Next Export showed no other export:\n"
        << shownNotices();
    gather();
  }
  EXPECT_EQ(reached.size(), files.size()) << "reached " << reached.size() << " of " << files.size() << ":\n"
                                          << shownNotices();

  // Cancel Export on the one shown stops it, and it alone.
  QString cancelled;
  for (auto* toast : toastsInView()) {
    if (QAbstractButton* cancel = buttonOf(toast, QStringLiteral("Cancel Export"))) {
      cancelled = fileNamed(toast);
      QTest::mouseClick(cancel, Qt::LeftButton);
      break;
    }
  }
  ASSERT_FALSE(cancelled.isEmpty());
  QSet<QString> left;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !stoppableInView().contains(cancelled); }, kHangMilliseconds))
      << shownNotices();
  for (int press = 0; press < 2 * files.size(); ++press) {
    for (const QString& file : stoppableInView()) left.insert(file);
    VornFoundation::Surface::ActivityToast* toast = nullptr;
    for (auto* each : toastsInView()) {
      if (buttonOf(each, QStringLiteral("Next Export"))) toast = each;
    }
    if (!toast) break;
    const QString before = fileNamed(toast);
    QTest::mouseClick(buttonOf(toast, QStringLiteral("Next Export")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stoppableInView().contains(before); }, kHangMilliseconds));
  }
  EXPECT_FALSE(left.contains(cancelled)) << "the export stopped is still shown as going on";
  EXPECT_EQ(left.size(), files.size() - 1) << "Cancel Export stopped more than its own export";
}

// Five of Ada's exports go on, their progress put away, as a SIGTERM ends the process: more than the window shows at
// once. Each is told at the next launches until she has seen it: dismissed, or in view long enough. The one she
// dismissed is not told again; the one that waited beyond the notices in view at the launch she quit is told at the
// next.
TEST_F(ApplicationRunningExport, EveryExportASignalStopsIsToldAtTheNextLaunchesUntilSeen) {
  const QStringList files{QStringLiteral("cut-1.mp4"), QStringLiteral("cut-2.mp4"), QStringLiteral("cut-3.mp4"),
                          QStringLiteral("cut-4.mp4"), QStringLiteral("cut-5.mp4")};
  {
    HoldingExports holding([this] {
      view = nullptr;
      app.reset();
    });
    ASSERT_NE(putAwayExports(openShortReel(), files), nullptr);
    QTimer::singleShot(0, app->mainWindow(), [] { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(app->run(), 0);
    view = nullptr;
    app.reset();
  }
  QSet<QString> told;
  // The next launch: three in view. Ada dismisses one, the next comes into view, and she quits.
  ASSERT_NE(openReel(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedInView().size() == 3; }, kHangMilliseconds)) << shownNotices();
  const QStringList firstInView = stoppedInView();
  for (const QString& file : firstInView) told.insert(file);
  const QString dismissed = firstInView.first();
  for (auto* toast : toastsInView()) {
    if (fileNamed(toast) == dismissed) QTest::mouseClick(buttonOf(toast, QStringLiteral("Dismiss")), Qt::LeftButton);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return stoppedInView().size() == 3 && !stoppedInView().contains(dismissed); },
                              kHangMilliseconds))
      << shownNotices();
  QSet<QString> inViewAtTheFirst;
  for (const QString& file : stoppedInView()) inViewAtTheFirst.insert(file);
  for (const QString& file : firstInView) inViewAtTheFirst.insert(file);
  for (const QString& file : std::as_const(inViewAtTheFirst)) told.insert(file);
  view = nullptr;
  app.reset();

  // The launch after: what she had not seen, until she has dismissed all there is.
  ASSERT_NE(openReel(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !stoppedInView().isEmpty(); }, kHangMilliseconds))
      << "nothing is told at the launch after:\n"
      << shownNotices();
  QSet<QString> toldAtTheSecond;
  for (int round = 0; round < 2 * files.size() && !stoppedInView().isEmpty(); ++round) {
    const QStringList now = stoppedInView();
    for (const QString& file : now) toldAtTheSecond.insert(file);
    for (auto* toast : toastsInView()) {
      if (fileNamed(toast) == now.first())
        QTest::mouseClick(buttonOf(toast, QStringLiteral("Dismiss")), Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stoppedInView().contains(now.first()); }, kHangMilliseconds));
  }
  for (const QString& file : std::as_const(toldAtTheSecond)) told.insert(file);
  EXPECT_FALSE(toldAtTheSecond.contains(dismissed)) << "what she dismissed is told again";
  for (const QString& file : files) {
    if (!inViewAtTheFirst.contains(file)) {
      EXPECT_TRUE(toldAtTheSecond.contains(file)) << file.toStdString() << " waited unseen and was forgotten";
    }
  }
  EXPECT_EQ(told.size(), files.size()) << "told " << told.size() << " of " << files.size();
  view = nullptr;
  app.reset();
  QSettings kept(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
  EXPECT_FALSE(kept.contains(QLatin1String(OutlivingExports::kEndedWhileAwayKey))) << "kept once all were seen";
}

}  // namespace
}  // namespace vorn::test
