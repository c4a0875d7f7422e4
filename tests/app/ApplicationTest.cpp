/*
 * Builds the Application with chosen arguments and environments and checks what a launch sets up:
 * the first route, crash reporting, the updater, Agent Access, push registration and fonts. The
 * crash reporter and the push service belong to the process and outlive an Application, so state
 * can pass from one test to the next unless it is reset. Log captures, prepared settings and crash
 * records have to be in place before the constructor runs, because the launch is what writes or
 * reads them. The remaining tests call the observability and font functions without an
 * Application.
 */
#include "app/Application.h"

#include "agent/AgentAccessCoordinator.h"
#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "app/ResourceFonts.h"
#include "app/SettingsWindow.h"
#include "app/VornAppDelegate.h"
#include "design/tokens/Typography.h"
#include "modifiers/text/TextFontCatalog.h"
#include "backend/push/PushNotificationService.h"
#include "generation/catalog/ModelCatalogService.h"
#include "media/VornObservability.h"
#include "platform/CrashReporter.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Gives each test its own settings file and a crash reporter in its initial state, reset on both
// sides because tests outside this fixture use the same reporter.
class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() { CrashReporter::shared().resetForTesting(); }
  ~ApplicationTest() override { CrashReporter::shared().resetForTesting(); }

  // The program path comes first, as in argv, and the extra arguments follow it. Launches within
  // one test share one settings file, so a value written there before a second launch is read by
  // it.
  Application::LaunchInputs inputs(QStringList extra, LaunchEnvironment environment = {}) {
    return {QStringList{QStringLiteral("/usr/bin/vorn-studio")} + extra, std::move(environment),
            home.path(QStringLiteral("settings.ini"))};
  }

  test::TempDir home;
};

TEST_F(ApplicationTest, VerificationLaunchStartsOnTheProjectListAndQuitsCleanly) {
  Application app(inputs({QStringLiteral("--vorn-verification-mode"), QStringLiteral("vorn://open/abc")}));
  EXPECT_TRUE(app.launchConfiguration().isVerification());
  // Verification mode counts the session as validated and goes straight to the projects; the
  // launch without it in the crash reporting test below starts on the sign-in route.
  EXPECT_EQ(app.appState()->route(), AppRoute::projectList());
  EXPECT_TRUE(app.appState()->hasCompletedInitialSessionValidation());
  EXPECT_EQ(app.appState()->previewDiskCacheCapBytes(), 0);
  EXPECT_FALSE(CrashReporter::shared().isStarted());
  ASSERT_NE(app.updater(), nullptr);
  // The link the program was started with waits for the window's route handler.
  EXPECT_EQ(app.delegate()->pendingURLs(), QList<QUrl>{QUrl(QStringLiteral("vorn://open/abc"))});
  EXPECT_EQ(app.mainWindow()->menuBar()->actions().size(), 6);
  ASSERT_NE(app.appState()->agentAccess(), nullptr);
  EXPECT_EQ(app.appState()->agentAccess()->server(), nullptr);  // Agent Access is off by default

  app.commands()->action(QStringLiteral("settings"))->trigger();
  EXPECT_TRUE(app.settingsWindow()->isVisible());
  EXPECT_EQ(app.settingsWindow()->appState(), app.appState());

  bool hookRan = false;
  app.delegate()->terminationHook = [&] { hookRan = true; };
  // run() blocks until the program quits, so the quit is queued first and fires once the event
  // loop turns.
  QTimer::singleShot(0, [&app] { app.commands()->action(QStringLiteral("quit"))->trigger(); });
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(hookRan);
}

TEST_F(ApplicationTest, TheLaunchStartsPushRegistrationWhichThisDesktopCannotProvide) {
  // Captures from before the launch, so that a failure logged during construction is found too.
  test::LogCapture log;
  Application app(inputs({}));
  ASSERT_EQ(app.delegate()->pushNotifications, &PushNotificationService::shared());
  EXPECT_TRUE(PushNotificationService::shared().isStarted());
  // Permission is granted and the registration asked for (by this launch, or by the first launch of this test
  // process: the service is the process's); the desktop answers this launch's delegate that remote push does not
  // exist here.
  PushNotificationService::shared().center().registerForRemoteNotifications();
  // The desktop's answer is delivered through the event loop, which a plain sleep would not turn.
  // The loop ends on the log line or after five seconds, and the check after it tells which.
  const QDeadlineTimer deadline(5000);
  auto failureLogged = [&] {
    return log.texts(QStringLiteral("studio.vorn.editor.network")).join('\n').contains("APNs registration failed");
  };
  while (!failureLogged() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(failureLogged());
  EXPECT_FALSE(PushNotificationService::shared().currentDeviceToken().has_value());
}

// The inner block destroys the first application before the second is built, so that the two
// launches never overlap.
TEST_F(ApplicationTest, CrashReportingStartsOnlyWithADSNAndThePlaygroundHasNoUpdater) {
  {
    // The spaces around the DSN are deliberate: the options below must hold it trimmed.
    Application app(inputs({}, {{"SENTRY_DSN", " https://key@reports.example/1 "},
                                {"SENTRY_ENVIRONMENT", "staging"},
                                {"XCODE_RUNNING_FOR_PLAYGROUNDS", ""}}));
    EXPECT_EQ(app.appState()->route(), AppRoute::signIn());
    // An ASSERT rather than an EXPECT, because the next line dereferences the options.
    ASSERT_TRUE(CrashReporter::shared().isStarted());
    const auto& options = *CrashReporter::shared().options();
    EXPECT_EQ(options.dsn, QStringLiteral("https://key@reports.example/1"));
    EXPECT_EQ(options.environment, QStringLiteral("staging"));
    EXPECT_FALSE(options.sendDefaultPii);
    EXPECT_EQ(app.updater(), nullptr);
    EXPECT_FALSE(app.commands()->action(QStringLiteral("checkForUpdates"))->isEnabled());

    // Opening a project leaves a breadcrumb with its id while reporting is on.
    ProjectStub stub;
    stub.id = QUuid::createUuid();
    app.appState()->openProject(stub);
    ASSERT_FALSE(CrashReporter::shared().breadcrumbs().isEmpty());
    // The id is written without braces and in capitals: {1b2c...} is expected as 1B2C...
    EXPECT_EQ(CrashReporter::shared().breadcrumbs().last().data.value("project_id"),
              stub.id.toString(QUuid::WithoutBraces).toUpper());
  }
  // The reporter stays started after its application is gone, and the second launch, which has no
  // DSN, would then seem to have started it.
  CrashReporter::shared().resetForTesting();
  // The temporary QSettings writes its file when it is destroyed at the end of this statement,
  // before the launch below reads it. With Agent Access switched on here, the missing server can
  // only come from the test host's suppression and not from the setting being off by default.
  QSettings(home.path(QStringLiteral("settings.ini")), QSettings::IniFormat)
      .setValue(QStringLiteral("vorn.agent.mcpEnabled"), true);
  Application app(inputs({}, {{"XCTestBundlePath", ""}}));
  EXPECT_FALSE(CrashReporter::shared().isStarted());
  // A test host gets neither a preview disk cache nor an agent endpoint.
  EXPECT_EQ(app.appState()->previewDiskCacheCapBytes(), 0);
  EXPECT_TRUE(app.appState()->agentAccess()->suppressedForTestHost());
  EXPECT_EQ(app.appState()->agentAccess()->server(), nullptr);
}

// A report the receiver got, as the reporting service reads it: the event of its third line.
QJsonObject reportedEvent(const test::FakeHttpServer::Request& request) {
  // An envelope holds its header, the item's header and the payload, one to a line, so the event
  // is at index 2. A shorter body or one that does not parse gives an empty object, and the
  // callers' checks then fail on missing values.
  const QList<QByteArray> lines = request.body.split('\n');
  return lines.size() >= 3 ? QJsonDocument::fromJson(lines[2]).object() : QJsonObject();
}

TEST_F(ApplicationTest, WithADsnTheApplicationSendsItsErrorsAndTheCrashOfItsLastRun) {
  test::FakeHttpServer receiver;
  // The path follows from the DSN used below: its last segment, 3, becomes /api/3/envelope/.
  receiver.route("POST", QStringLiteral("/api/3/envelope/"), test::FakeHttpServer::Response::json(200, "{}"));
  // What the last run's signal handler left in this install's outbox.
  const QString outbox = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                             .filePath(QStringLiteral("crash-reports"));
  // The record must lie in the outbox before the Application is built, as it would after a crash.
  ASSERT_TRUE(QDir().mkpath(outbox));
  QFile record(QDir(outbox).filePath(QStringLiteral("crash-4242.record")));
  ASSERT_TRUE(record.open(QIODevice::WriteOnly));
  // The first line becomes the exception's type, SIGSEGV. From the second, the name between the
  // bracket and the plus sign becomes the frame's function, _ZN4vorn8MainView5paintEv, still
  // mangled.
  record.write("signal 11 SIGSEGV\n/usr/bin/vorn-studio(_ZN4vorn8MainView5paintEv+0x2a) [0x55d1c0]\n");
  record.close();
  // Turns the event loop until done() holds, with a fresh minute for each call. done() is asked
  // once more at the end, so a condition met in the last round still counts.
  const auto runUntil = [](const std::function<bool()>& done) {
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  };
  {
    Application app(inputs({}, {{"SENTRY_DSN", QStringLiteral("http://appkey@127.0.0.1:%1/3").arg(receiver.port())},
                                {"SENTRY_ENVIRONMENT", "staging"}}));
    ASSERT_TRUE(CrashReporter::shared().isSending());
    // The application reports what else goes wrong meanwhile too (a catalog it cannot fetch signed out): each report
    // is found by what it tells of.
    const auto reportTelling = [&](const QByteArray& told) -> const test::FakeHttpServer::Request* {
      // Null means that no report tells of it yet, which is what the waits poll for.
      for (const test::FakeHttpServer::Request& request : receiver.requests()) {
        if (request.body.contains(told)) return &request;
      }
      return nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return reportTelling("SIGSEGV") != nullptr; }));
    const QJsonObject crash = reportedEvent(*reportTelling("SIGSEGV"));
    EXPECT_EQ(crash.value("level").toString(), "fatal");
    EXPECT_EQ(crash.value("environment").toString(), "staging");
    const QJsonObject exception = crash.value("exception").toObject().value("values").toArray().first().toObject();
    EXPECT_EQ(exception.value("type").toString(), "SIGSEGV");
    EXPECT_EQ(exception.value("stacktrace").toObject().value("frames").toArray().first().toObject().value("function"),
              "_ZN4vorn8MainView5paintEv");
    // The key is the user part of the DSN, the appkey before the @ sign.
    EXPECT_TRUE(reportTelling("SIGSEGV")->headers.value("x-sentry-auth").contains("sentry_key=appkey"));

    // An error of this run, with the account and the trail that led to it.
    VornObservability::setUser(UserDTO{QStringLiteral("acct-9"), std::nullopt, std::nullopt, std::nullopt, {}});
    // Opening the project comes before the capture because an error carries the trail as it stood
    // when it was captured; this step leaves the project_selected crumb looked for below.
    ProjectStub stub;
    stub.id = QUuid::createUuid();
    app.appState()->openProject(stub);
    VornObservability::capture(observability::AuthSessionInvalidated{QStringLiteral("refresh_rejected")});
    ASSERT_TRUE(runUntil([&] { return reportTelling("refresh_rejected") != nullptr; }));
    const QJsonObject error = reportedEvent(*reportTelling("refresh_rejected"));
    EXPECT_EQ(error.value("user").toObject().value("id").toString(), "acct-9");
    QStringList crumbs;
    for (const QJsonValue& crumb : error.value("breadcrumbs").toObject().value("values").toArray()) {
      crumbs << crumb.toObject().value("message").toString();
    }
    EXPECT_TRUE(crumbs.contains(QStringLiteral("project_selected"))) << crumbs.join(u',').toStdString();
    // Waits inside the block, while the application still runs: a report's file is expected to
    // leave the outbox once the report is sent.
    ASSERT_TRUE(runUntil([&] { return QDir(outbox).entryList(QDir::Files).isEmpty(); }))
        << QDir(outbox).entryList(QDir::Files).join(u' ').toStdString();
  }
  CrashReporter::shared().resetForTesting();
}

// Runs outside the fixture, so it resets the shared reporter itself at both ends.
TEST(ObservabilityUser, ScopeCarriesTheAccountIdAndOnlyTheKnownFacts) {
  CrashReporter& reporter = CrashReporter::shared();
  reporter.resetForTesting();
  VornObservability::setUser(
      UserDTO{QStringLiteral("acct-1"), UserTierDTO{QStringLiteral("pro"), {}, {}, {}, 1}, true, false, {}});
  EXPECT_EQ(reporter.userID(), QStringLiteral("acct-1"));
  // Compares the whole table, so an additional tag fails the test as much as a missing one.
  EXPECT_EQ(reporter.tags(),
            (QHash<QString, QString>{{"tier_key", "pro"}, {"email_verified", "true"}, {"mfa_enabled", "false"}}));
  // This account brings no facts, and the tags of acct-1 must go with it: setting a user replaces
  // the earlier tags instead of merging into them.
  VornObservability::setUser(UserDTO{QStringLiteral("acct-2"), std::nullopt, std::nullopt, std::nullopt, {}});
  EXPECT_EQ(reporter.userID(), QStringLiteral("acct-2"));
  EXPECT_TRUE(reporter.tags().isEmpty());
  // Puts tags back, so that signing out on the next step has something to clear.
  VornObservability::setUser(
      UserDTO{QStringLiteral("acct-1"), UserTierDTO{QStringLiteral("pro"), {}, {}, {}, 1}, true, true, {}});
  VornObservability::setUser(std::nullopt);
  EXPECT_EQ(reporter.userID(), std::nullopt);
  EXPECT_TRUE(reporter.tags().isEmpty());
  reporter.resetForTesting();
}

// scripts/install-deps makes the faces Debian lacks and the build puts them beside the programs: timecodes, counters
// and sticky notes draw in the interface's own faces, not in a stand-in.
TEST_F(ApplicationTest, TheLaunchRegistersTheFiveInterfaceFontsAndTheRolesDrawInThem) {
  test::LogCapture log;
  Application app(inputs({QStringLiteral("--vorn-verification-mode")}));
  const QString launched = log.texts(QStringLiteral("studio.vorn.editor.runtime")).join('\n');
  // Entries are joined with newlines and the last has none after it, hence the two forms. Either
  // way nothing may follow the word fonts, where a launch with missing faces would go on with a
  // bracket.
  EXPECT_TRUE(launched.contains(QStringLiteral("; 5 of 5 interface fonts\n")) ||
              launched.endsWith(QStringLiteral("; 5 of 5 interface fonts")))
      << launched.toStdString();
  const struct {
    VornTypography::Role role;
    const char* family;
    QFont::Weight weight;
  } roles[] = {
      {VornTypography::technical, "Space Grotesk", QFont::Normal},
      {VornTypography::technicalEmphasis, "Space Grotesk", QFont::Medium},
      {VornTypography::entryNote, "Caveat", QFont::Normal},
      {VornTypography::wordmarkEntry, "Noto Serif Display", QFont::Normal},
  };
  for (const auto& r : roles) {
    // QFont holds what was asked for, QFontInfo what is really used. A face that did not register
    // shows up here as the family that replaced it.
    const QFontInfo drawn(r.role.font());
    EXPECT_EQ(drawn.family().toStdString(), r.family) << r.role.faceName().toStdString();
    EXPECT_EQ(drawn.weight(), r.weight) << r.role.faceName().toStdString();
  }
  // A timecode's digits keep their places as they change.
  const QFontMetricsF metrics(VornTypography::technical.font());
  // Each digit is measured against 0, so 1:11 takes the same width as 0:00.
  for (char digit = '1'; digit <= '9'; ++digit) {
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0')));
  }
  const QFontInfo sticky(
      TextFontCatalog::font(TextFontCatalog::face(QStringLiteral("Handwritten")), 18, QFont::Medium));
  EXPECT_EQ(sticky.family(), QStringLiteral("Caveat"));
}

TEST(ResourceFonts, RegistersFontsThatLoadAndSkipsMissingOrBrokenOnes) {
  // Needs a real font file to copy. On a machine without it the test is skipped, since its absence
  // says nothing about the registration.
  const QString installed = QStringLiteral("/usr/share/fonts/truetype/noto/NotoSerifDisplay-Italic.ttf");
  if (!QFile::exists(installed)) GTEST_SKIP() << "fonts-noto-core is not installed";
  test::TempDir first;
  test::TempDir second;
  // Bears the name of an interface font but holds no font data, so it is found and then fails to
  // load.
  first.write(QStringLiteral("Caveat-Regular.ttf"), QByteArray("not a font"));
  QFile::copy(installed, second.path(QStringLiteral("NotoSerifDisplay-Italic.ttf")));
  // The broken file in the first directory does not stop the search in the second, and names come
  // back without their .ttf ending.
  EXPECT_EQ(registerResourceFonts({first.path(), second.path()}), QStringList{"NotoSerifDisplay-Italic"});
  // A directory that does not exist gives an empty list and no error.
  EXPECT_EQ(registerResourceFonts({first.path(QStringLiteral("missing"))}), QStringList{});
}

TEST(ResourceFonts, TheLaunchLogNamesTheFontsThatWereNotFound) {
  // The text follows the order of kResourceFontNames, not that of the input: Caveat before
  // SpaceGrotesk-Medium comes out the other way round. Names outside that list are not counted, so
  // the third case passes three and reads 2 of 5. With all five found there is no bracket, and
  // with none found the registered part is left out.
  const struct {
    QStringList registered;
    const char* described;
  } cases[] = {
      {kResourceFontNames, "5 of 5 interface fonts"},
      {{QStringLiteral("NotoSerifDisplay-Regular"), QStringLiteral("NotoSerifDisplay-Italic")},
       "2 of 5 interface fonts (2 registered: NotoSerifDisplay-Regular, NotoSerifDisplay-Italic; 3 not found, drawn "
       "in the system face: SpaceGrotesk-Regular, SpaceGrotesk-Medium, Caveat-Regular)"},
      {{QStringLiteral("Caveat-Regular"), QStringLiteral("SpaceGrotesk-Medium"), QStringLiteral("Elsewhere")},
       "2 of 5 interface fonts (2 registered: SpaceGrotesk-Medium, Caveat-Regular; 3 not found, drawn in the system "
       "face: NotoSerifDisplay-Regular, NotoSerifDisplay-Italic, SpaceGrotesk-Regular)"},
      {{}, "0 of 5 interface fonts (5 not found, drawn in the system face: NotoSerifDisplay-Regular, "
           "NotoSerifDisplay-Italic, SpaceGrotesk-Regular, SpaceGrotesk-Medium, Caveat-Regular)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeRegisteredFonts(c.registered).toStdString(), c.described);
}

}  // namespace
}  // namespace vorn
