#include "app/AppNotification.h"
#include "app/AppNotificationCenter.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/InstanceHandoff.h"
#include "app/MainWindow.h"
#include "app/shell/RootView.h"
#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/views/SignInView.h"
#include "design/inputs/TextField.h"
#include "support/FakeBackend.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn {
namespace {

// Every log line of this process while it lives.
class CapturedLog {
 public:
  CapturedLog() {
    s_current = this;
    m_previous = qInstallMessageHandler(&CapturedLog::handle);
    QLoggingCategory::setFilterRules(QStringLiteral("studio.vorn.*=true"));
  }
  ~CapturedLog() {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
  }
  QString text() const {
    QMutexLocker lock(&m_mutex);
    return m_lines.join(QLatin1Char('\n'));
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (CapturedLog* log = s_current) {
      QMutexLocker lock(&log->m_mutex);
      log->m_lines << message;
      if (log->m_previous) log->m_previous(type, context, message);
    }
  }
  static inline CapturedLog* s_current = nullptr;
  QtMessageHandler m_previous = nullptr;
  mutable QMutex m_mutex;
  QStringList m_lines;
};

// The running application and a second launch of the real program with a link, as a browser or mail program starts
// it: the second launch hands the link over and exits, and the first carries it out where the person sees it.
class ApplicationDeepLinkTest : public ::testing::Test {
 protected:
  ApplicationDeepLinkTest() {
    AuthSessionCoordinator::shared().clearSession();
    // The instance is named after the data folder, which follows the application's name: this process stands in
    // for the program the second launch looks for.
    m_applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Vorn Studio"));
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  ~ApplicationDeepLinkTest() override {
    QCoreApplication::setApplicationName(m_applicationName);
    AuthSessionCoordinator::shared().clearSession();
  }

  static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, test::kHangMilliseconds); }

  // Starts the real program with `link` in the same folders; it hands over and exits. Its own output is returned.
  QString launchAgain(const QString& link) {
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XCTestBundlePath"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(VORN_STUDIO_BINARY), {link});
    // It hands over in well under a second; generous for the sanitizers' builds on a busy machine. The running
    // instance answers the hand-over from its event loop, which runs meanwhile.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000)) {
      second.kill();
      second.waitForFinished(5000);
      ADD_FAILURE() << "the second launch did not hand over";
    }
    EXPECT_EQ(second.exitCode(), 0);
    return QString::fromUtf8(second.readAll());
  }

  test::TempDir home;
  test::FakeBackend backend;
  test::ScopedEnvironmentVariable apiBase{"VORN_API_BASE_URL", backend.url().toString()};
  test::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", home.path(QStringLiteral("data"))};
  test::ScopedEnvironmentVariable configHome{"XDG_CONFIG_HOME", home.path(QStringLiteral("config"))};
  test::ScopedEnvironmentVariable runtime{"XDG_RUNTIME_DIR", home.path()};
  QString m_applicationName;
};

TEST_F(ApplicationDeepLinkTest, AResetLinkFromALaterLaunchAsksForTheNewPasswordAndSendsItWithTheToken) {
  // A token that no other log text holds by chance.
  const QString token = QStringLiteral("abcQ7tok");
  CapturedLog log;
  auto handoff = std::make_unique<InstanceHandoff>();
  ASSERT_TRUE(handoff->acquire());
  Application app({QStringList{QStringLiteral("/usr/bin/vorn-studio")}, {}, home.path(QStringLiteral("settings.ini"))},
                  std::move(handoff));
  AppState* state = app.appState();
  app.mainWindow()->show();
  ASSERT_TRUE(settle([state] { return state->hasCompletedInitialSessionValidation(); }));
  auto* root = app.mainWindow()->findChild<RootView*>();
  ASSERT_NE(root, nullptr);

  const QString secondOutput = launchAgain(QStringLiteral("razovadodo://auth/password-reset?token=") + token);
  EXPECT_FALSE(secondOutput.contains(token)) << secondOutput.toStdString();

  // The sign-in screen turns to the new password.
  VornFoundation::TextField* field = nullptr;
  ASSERT_TRUE(settle([&] {
    auto* screen = root->authLayer() ? qobject_cast<SignInView*>(root->authLayer()->content()) : nullptr;
    field = screen ? screen->findChild<VornFoundation::TextField*>(QStringLiteral("auth-new-password-field")) : nullptr;
    return field && field->isVisible();
  }));
  EXPECT_EQ(state->pendingPasswordResetToken(), std::optional<QString>(token));
  EXPECT_EQ(state->authNotice(), AuthNotice::of(AuthNotice::Kind::passwordResetReady));
  QTest::keyClicks(field->lineEdit(), QStringLiteral("new horse battery"));
  auto* screen = qobject_cast<SignInView*>(root->authLayer()->content());
  auto* confirm = screen->findChild<VornFoundation::TextField*>(QStringLiteral("auth-confirm-password-field"));
  ASSERT_NE(confirm, nullptr);
  QTest::keyClicks(confirm->lineEdit(), QStringLiteral("new horse battery"));
  auto* submit = screen->findChild<QAbstractButton*>(QStringLiteral("auth-password-reset-submit-button"));
  ASSERT_NE(submit, nullptr);
  ASSERT_TRUE(settle([submit] { return submit->isEnabled(); }));
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());

  ASSERT_TRUE(settle([state] { return state->authNotice() == AuthNotice::of(AuthNotice::Kind::passwordResetComplete); }));
  const auto reset = std::find_if(backend.requests().begin(), backend.requests().end(), [](const auto& request) {
    return request.path == QStringLiteral("/v1/auth/password/reset");
  });
  ASSERT_NE(reset, backend.requests().end());
  const QJsonObject body = QJsonDocument::fromJson(reset->body).object();
  EXPECT_EQ(body.value(QStringLiteral("token")).toString(), token);
  EXPECT_EQ(body.value(QStringLiteral("newPassword")).toString(), QStringLiteral("new horse battery"));
  EXPECT_FALSE(state->pendingPasswordResetToken());
  EXPECT_FALSE(log.text().contains(token)) << log.text().toStdString();
}

TEST_F(ApplicationDeepLinkTest, ALinkThatIsNoDeepLinkIsLoggedWithoutItsQuery) {
  CapturedLog log;
  Application app({QStringList{QStringLiteral("/usr/bin/vorn-studio"),
                               QStringLiteral("otherapp://callback/path?code=secretcode1#frag")},
                   {},
                   home.path(QStringLiteral("settings.ini"))});
  AppState* state = app.appState();
  app.mainWindow()->show();
  ASSERT_TRUE(settle([state] { return state->hasCompletedInitialSessionValidation(); }));
  EXPECT_TRUE(settle([&log] { return log.text().contains(QStringLiteral("No handler for the link")); }));
  EXPECT_TRUE(log.text().contains(QStringLiteral("otherapp://callback/path"))) << log.text().toStdString();
  EXPECT_FALSE(log.text().contains(QStringLiteral("secretcode1"))) << log.text().toStdString();
  EXPECT_FALSE(state->pendingDeepLink());
}

// A project folder named in Latin-1 ("Caf\xe9.vornproj") reaches the application as its argument is decoded, with
// the stray byte replaced: there is no folder by that name to open. The person is told why, by name, instead of
// nothing happening; a name that leads nowhere is said to lead nowhere.
TEST_F(ApplicationDeepLinkTest, AProjectGivenOnTheCommandLineThatCannotBeReachedSaysWhy) {
  const QByteArray latin1 = QFile::encodeName(home.path(QStringLiteral("projects"))) + "/Caf\xe9.vornproj";
  ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral("projects"))));
  ASSERT_EQ(::mkdir(latin1.constData(), 0700), 0);
  // Qt cannot name that folder to remove it with the rest of the home.
  struct RemovedAtEnd {
    const QByteArray& path;
    ~RemovedAtEnd() { ::rmdir(path.constData()); }
  } removedAtEnd{latin1};
  const QString asDecoded = QString::fromLocal8Bit(latin1);
  const QString missing = home.path(QStringLiteral("projects/Gone.vornproj"));
  // Bundles that are there but whose document cannot be read: wrong types, nesting past what the reader takes,
  // no document at all.
  const auto bundleHolding = [&](const QString& name, const std::optional<QByteArray>& document) {
    const QString bundle = home.path(QStringLiteral("projects/") + name);
    EXPECT_TRUE(QDir().mkpath(bundle));
    if (document) {
      QFile file(bundle + QStringLiteral("/project.json"));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(*document);
    }
    return bundle;
  };
  const QString wrongTypes =
      bundleHolding(QStringLiteral("Types.vornproj"), QByteArray(R"({"name": 5, "timeline": "none", "canvas": []})"));
  const QString deep =
      bundleHolding(QStringLiteral("Deep.vornproj"), QByteArray(100000, '[') + QByteArray(100000, ']'));
  const QString empty = bundleHolding(QStringLiteral("Empty.vornproj"), std::nullopt);
  const struct {
    QString argument;
    QString message;
    // The message starts so and goes on with the reader's reason.
    bool reasonFollows = false;
  } cases[] = {
      {asDecoded, QStringLiteral("\u201cCaf\ufffd.vornproj\u201d could not be opened: its name is not UTF-8 text, and "
                                 "Vorn Studio reads file names as UTF-8. Rename the folder in the file manager, then "
                                 "open it again.")},
      {missing,
       QStringLiteral("\u201cGone.vornproj\u201d could not be opened: there is no project folder at %1.").arg(missing)},
      {wrongTypes, QStringLiteral("\u201cTypes.vornproj\u201d could not be opened: "), true},
      {deep, QStringLiteral("\u201cDeep.vornproj\u201d could not be opened: "), true},
      {empty, QStringLiteral("\u201cEmpty.vornproj\u201d could not be opened: The file \u201cproject.json\u201d "
                             "couldn\u2019t be opened because there is no such file.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument.toStdString());
    CapturedLog log;
    Application app({QStringList{QStringLiteral("/usr/bin/vorn-studio"), c.argument},
                     {},
                     home.path(QStringLiteral("settings.ini"))});
    app.mainWindow()->show();
    const auto shown = [&]() -> std::optional<AppNotification> {
      for (const AppNotification& notice : app.notificationCenter()->visibleNotifications()) {
        if (notice.id() == QStringLiteral("launch.projectNotOpened")) return notice;
      }
      return std::nullopt;
    };
    ASSERT_TRUE(settle([&] { return shown().has_value(); }));
    if (c.reasonFollows) {
      EXPECT_TRUE(shown()->message.startsWith(c.message)) << shown()->message.toStdString();
      EXPECT_GT(shown()->message.size(), c.message.size() + 8) << "and why";
      EXPECT_FALSE(shown()->message.endsWith(QStringLiteral("the project could not be read.")))
          << shown()->message.toStdString();
      EXPECT_LT(shown()->message.size(), 600);
    } else {
      EXPECT_EQ(shown()->message, c.message);
    }
    EXPECT_EQ(shown()->kind, AppNotification::Kind::error);
    EXPECT_EQ(shown()->title, QStringLiteral("The project could not be opened"));
    // The log names the project too.
    EXPECT_TRUE(log.text().contains(QFileInfo(c.argument).fileName())) << log.text().toStdString();
    EXPECT_NE(app.appState()->route().kind(), AppRoute::Case::editor) << "no editor of nothing";
  }
}

}  // namespace
}  // namespace vorn
