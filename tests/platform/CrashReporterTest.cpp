/*
 * Follows crash and error reports from capture to delivery against a local HTTP server. A captured
 * report lies as a file in an outbox folder until the service takes it; one that was refused, or
 * that a signal handler wrote as the process died, goes out when a reporter next starts on the
 * same folder. The fixture's tests share the one process-wide reporter, so they reset it between
 * launches and at the end. The remaining tests call the DSN parser, the envelope writer and the
 * crash record reader directly, with no server.
 */
#include "platform/CrashReportEnvelope.h"
#include "platform/CrashReporter.h"
#include "support/ChildTestRun.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace vorn {
namespace {

using test::FakeHttpServer;

// The 7 is the project that dsnFor() puts at the end of its DSN. The two must agree, or reports
// would go to a path the fixture has not routed.
constexpr char kEnvelopePath[] = "/api/7/envelope/";
// Set for the child run alone: its presence tells the crash test to crash instead of checking, and
// its value is the folder the child reports into.
constexpr char kChildOutbox[] = "VORN_CRASH_TEST_OUTBOX";
constexpr char kChildSignal[] = "VORN_CRASH_TEST_SIGNAL";

// Runs the event loop until `done` holds; the bound only means the report never came.
bool runUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(60'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Waits at most 50 ms for an event, so the condition and the deadline are looked at again even
    // when nothing arrives.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

QString dsnFor(const FakeHttpServer& server) {
  return QStringLiteral("http://publickey@127.0.0.1:%1/7").arg(server.port());
}

CrashReporter::Options optionsFor(const FakeHttpServer& server, const QString& outbox) {
  CrashReporter::Options options;
  options.dsn = dsnFor(server);
  options.environment = QStringLiteral("testing");
  options.release = QStringLiteral("vorn-studio@9.9.9");
  options.outboxFolder = outbox;
  return options;
}

// The first three lines of an envelope's body, each a JSON object of its own.
struct Envelope {
  QJsonObject header;
  QJsonObject item;
  QJsonObject event;
};

// A body with too few lines fails the test here and gives empty objects, so the caller's
// comparisons fail too instead of reading past the list. EXPECT is used because ASSERT cannot
// return from a function that has a result.
Envelope readEnvelope(const QByteArray& body) {
  const QList<QByteArray> lines = body.split('\n');
  EXPECT_GE(lines.size(), 3) << body.toStdString();
  if (lines.size() < 3) return {};
  return {QJsonDocument::fromJson(lines[0]).object(), QJsonDocument::fromJson(lines[1]).object(),
          QJsonDocument::fromJson(lines[2]).object()};
}

// A folder that does not exist also gives an empty list, so an empty result alone does not show
// that an outbox was made.
QStringList outboxFiles(const QString& outbox) { return QDir(outbox).entryList(QDir::Files); }

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_server.route("POST", QString::fromLatin1(kEnvelopePath), FakeHttpServer::Response::json(200, R"({"id":"x"})"));
  }
  // Runs before the members are destroyed, so the shared reporter lets go of this test's server
  // and outbox while both still exist, and the next test starts from a fresh one.
  void TearDown() override { CrashReporter::shared().resetForTesting(); }

  FakeHttpServer m_server;
  test::TempDir m_outbox;
};

// The last part of the path is the project and whatever stands before it stays in front of "api":
// "/under/a/path/7/" becomes "/under/a/path/api/7/envelope/". Spaces around the DSN are dropped,
// while a missing key, a missing project or a scheme other than http and https gives no
// destination.
TEST(CrashReportDestination, ReadsWhereADsnSendsItsReports) {
  const struct {
    const char* dsn;
    const char* endpoint;  // empty: not a DSN reports can be sent to
    const char* key;
  } cases[] = {
      {"https://abc123@o1.ingest.example/42", "https://o1.ingest.example/api/42/envelope/", "abc123"},
      {"http://k@127.0.0.1:9000/7", "http://127.0.0.1:9000/api/7/envelope/", "k"},
      {"https://k@reports.example/under/a/path/7/", "https://reports.example/under/a/path/api/7/envelope/", "k"},
      {"  https://k@reports.example/7  ", "https://reports.example/api/7/envelope/", "k"},
      {"ftp://k@reports.example/7", "", ""},
      {"https://reports.example/7", "", ""},
      {"https://k@reports.example/", "", ""},
      {"not a dsn", "", ""},
  };
  for (const auto& c : cases) {
    const std::optional<CrashReportDestination> destination =
        CrashReportDestination::fromDsn(QString::fromLatin1(c.dsn));
    if (*c.endpoint == '\0') {
      EXPECT_FALSE(destination) << c.dsn;
      continue;
    }
    ASSERT_TRUE(destination) << c.dsn;
    EXPECT_EQ(destination->endpoint.toString().toStdString(), c.endpoint) << c.dsn;
    EXPECT_EQ(destination->publicKey.toStdString(), c.key) << c.dsn;
  }
}

TEST_F(CrashReporterTest, AnEventGoesToTheDsnsServiceWithTheScopeAndTheTrail) {
  CrashReporter& reporter = CrashReporter::shared();
  reporter.start(optionsFor(m_server, m_outbox.path()));
  ASSERT_TRUE(reporter.isSending());
  reporter.setUserID(QStringLiteral("acct-1"));
  reporter.setTag(QStringLiteral("tier_key"), QStringLiteral("pro"));
  reporter.addBreadcrumb({QStringLiteral("project_selected"), QStringLiteral("project"),
                          {{QStringLiteral("project_id"), QStringLiteral("p-1")}}});
  reporter.addBreadcrumb({QStringLiteral("billing_checkout_started"), QStringLiteral("billing"), {}});
  reporter.captureEvent({CrashReporter::kLevelError, QStringLiteral("Export failed"), QStringLiteral("studio.vorn.editor"),
                         {{QStringLiteral("tier_key"), QStringLiteral("free")}, {QStringLiteral("area"), QStringLiteral("export")}},
                         {{QStringLiteral("export"), {{QStringLiteral("codec"), QStringLiteral("h264")}}}}});

  // Both conditions are needed: the server has the request before the reporter has dealt with the
  // answer, so the request count alone could be reached with the report still pending.
  ASSERT_TRUE(runUntil([&] { return m_server.requests().size() == 1 && reporter.pendingReports() == 0; }));
  const FakeHttpServer::Request& request = m_server.requests().first();
  EXPECT_EQ(request.headers.value("content-type"), "application/x-sentry-envelope");
  EXPECT_TRUE(request.headers.value("x-sentry-auth").contains("sentry_key=publickey")) << request.headers.value("x-sentry-auth").toStdString();
  const Envelope envelope = readEnvelope(request.body);
  EXPECT_EQ(envelope.header.value("dsn").toString(), dsnFor(m_server));
  EXPECT_EQ(envelope.item.value("type").toString(), "event");
  const QJsonObject& event = envelope.event;
  // The id stands in the envelope's header and in the event, and both must name the same report.
  EXPECT_EQ(envelope.header.value("event_id").toString(), event.value("event_id").toString());
  EXPECT_EQ(event.value("event_id").toString().size(), 32);
  EXPECT_EQ(event.value("level").toString(), "error");
  EXPECT_EQ(event.value("message").toObject().value("formatted").toString(), "Export failed");
  EXPECT_EQ(event.value("logger").toString(), "studio.vorn.editor");
  EXPECT_EQ(event.value("environment").toString(), "testing");
  EXPECT_EQ(event.value("release").toString(), "vorn-studio@9.9.9");
  EXPECT_EQ(event.value("user").toObject(), (QJsonObject{{"id", "acct-1"}}));
  // The capture's own tag over the scope's.
  EXPECT_EQ(event.value("tags").toObject(), (QJsonObject{{"tier_key", "free"}, {"area", "export"}}));
  EXPECT_EQ(event.value("contexts").toObject().value("export").toObject().value("codec").toString(), "h264");
  const QJsonArray crumbs = event.value("breadcrumbs").toObject().value("values").toArray();
  ASSERT_EQ(crumbs.size(), 2);
  EXPECT_EQ(crumbs[0].toObject().value("message").toString(), "project_selected");
  EXPECT_EQ(crumbs[0].toObject().value("data").toObject().value("project_id").toString(), "p-1");
  EXPECT_EQ(crumbs[1].toObject().value("category").toString(), "billing");
  EXPECT_FALSE(crumbs[1].toObject().value("timestamp").toString().isEmpty());
  // Taken by the service: nothing is left to send again.
  ASSERT_TRUE(runUntil([&] { return outboxFiles(m_outbox.path()).isEmpty(); }));
}

TEST_F(CrashReporterTest, AReportTheServiceDidNotTakeIsSentAgainAtTheNextStart) {
  // Answers the first request with 503; the report sent after the restart gets the fixture's 200.
  m_server.script("POST", QString::fromLatin1(kEnvelopePath), FakeHttpServer::Response::json(503, "{}"));
  CrashReporter& reporter = CrashReporter::shared();
  reporter.start(optionsFor(m_server, m_outbox.path()));
  reporter.captureEvent({CrashReporter::kLevelWarning, QStringLiteral("Slow save"), {}, {}, {}});
  // No pending report means here that the attempt is over, not that the report was taken: its file
  // must still be in the outbox.
  ASSERT_TRUE(runUntil([&] { return m_server.requests().size() == 1 && reporter.pendingReports() == 0; }));
  ASSERT_EQ(outboxFiles(m_outbox.path()).size(), 1);
  const QString eventID = readEnvelope(m_server.requests().first().body).event.value("event_id").toString();

  // The next launch.
  reporter.resetForTesting();
  reporter.start(optionsFor(m_server, m_outbox.path()));
  ASSERT_TRUE(runUntil([&] { return m_server.requests().size() == 2 && reporter.pendingReports() == 0; }));
  // The same id shows that the kept report was sent again, not a new one made in its place.
  EXPECT_EQ(readEnvelope(m_server.requests().last().body).event.value("event_id").toString(), eventID);
  ASSERT_TRUE(runUntil([&] { return outboxFiles(m_outbox.path()).isEmpty(); }));
}

TEST_F(CrashReporterTest, NothingIsKeptOrSentWithoutADsn) {
  CrashReporter& reporter = CrashReporter::shared();
  // A subfolder that does not exist yet, so the check below can tell whether the reporter created
  // it.
  CrashReporter::Options options = optionsFor(m_server, m_outbox.path(QStringLiteral("outbox")));
  options.dsn.clear();
  reporter.start(options);
  reporter.addBreadcrumb({QStringLiteral("project_selected"), QStringLiteral("project"), {}});
  reporter.captureEvent({CrashReporter::kLevelError, QStringLiteral("Export failed"), {}, {}, {}});
  EXPECT_FALSE(reporter.isStarted());
  EXPECT_FALSE(reporter.isSending());
  EXPECT_TRUE(reporter.events().isEmpty());
  EXPECT_EQ(reporter.pendingReports(), 0);
  EXPECT_FALSE(QDir(m_outbox.path(QStringLiteral("outbox"))).exists());
  EXPECT_TRUE(m_server.requests().isEmpty());
}

// The crash itself, in a run of this test of its own: the reporter started as the application starts it, then the
// signal. The run that asked for it then starts reporting as the next launch does.
TEST_F(CrashReporterTest, ACrashIsWrittenDownAndSentAtTheNextLaunch) {
  // This branch runs in the child process. It never reaches the checks below, which belong to the
  // parent.
  if (qEnvironmentVariableIsSet(kChildOutbox)) {
    CrashReporter::Options options;
    options.dsn = QStringLiteral("http://publickey@127.0.0.1:9/7");
    options.outboxFolder = qEnvironmentVariable(kChildOutbox);
    CrashReporter::shared().start(options);
    if (qEnvironmentVariable(kChildSignal) == u"abort") std::abort();
    std::raise(SIGSEGV);
    // Reached only if the signal did not end the process. The child then exits normally and the
    // parent's check for a crash exit fails.
    return;
  }
  const struct {
    const char* how;
    const char* name;
  } cases[] = {{"segv", "SIGSEGV"}, {"abort", "SIGABRT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // A new folder for each signal, so the single file expected below can only be this child's.
    test::TempDir outbox;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildOutbox), outbox.path());
    environment.insert(QString::fromLatin1(kChildSignal), QString::fromLatin1(c.how));
    // The sanitizers' own handlers would turn the signal into a report and an exit of their own.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
    environment.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0"));
    child.setProcessEnvironment(environment);
    // Puts the child's error output into readAll() as well, so a failure shows what the child
    // printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, filtered to the current test, which then takes the
    // child branch above.
    child.start(QCoreApplication::applicationFilePath(), {test::currentTestFilter()});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ASSERT_TRUE(child.waitForFinished(60'000)) << child.readAll().toStdString();
    // The reporter's handler must still let the signal kill the process: a handler that wrote its
    // record and exited would show as a normal exit.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
    const QStringList left = outboxFiles(outbox.path());
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.first().startsWith(u"crash-")) << left.first().toStdString();

    // The server keeps its requests across the cases, so the second one starts from a count of 1
    // and waits for 2.
    const qsizetype before = m_server.requests().size();
    CrashReporter& reporter = CrashReporter::shared();
    reporter.start(optionsFor(m_server, outbox.path()));
    ASSERT_TRUE(runUntil([&] { return m_server.requests().size() == before + 1 && reporter.pendingReports() == 0; }));
    const QJsonObject event = readEnvelope(m_server.requests().last().body).event;
    EXPECT_EQ(event.value("level").toString(), "fatal");
    // The child set no release, so this one comes from the options of the launch that sends the
    // report.
    EXPECT_EQ(event.value("release").toString(), "vorn-studio@9.9.9");
    const QJsonObject exception = event.value("exception").toObject().value("values").toArray().first().toObject();
    EXPECT_EQ(exception.value("type").toString().toStdString(), c.name);
    // The default of true makes a missing "handled" fail the check, as a wrong one would.
    EXPECT_FALSE(exception.value("mechanism").toObject().value("handled").toBool(true));
    EXPECT_FALSE(exception.value("stacktrace").toObject().value("frames").toArray().isEmpty());
    ASSERT_TRUE(runUntil([&] { return outboxFiles(outbox.path()).isEmpty(); }));
    // Lets the next case start the shared reporter on its own outbox.
    reporter.resetForTesting();
  }
}

TEST(CrashReportEnvelope, AReportStaysWithinWhatTheServiceTakes) {
  CrashReportEvent event;
  event.eventID = CrashReportEvent::newEventID();
  event.timestamp = QDateTime::currentDateTimeUtc();
  event.level = QStringLiteral("error");
  event.message = QString(100'000, u'm');
  CrashReportScope scope;
  for (int i = 0; i < 400; ++i) {
    scope.breadcrumbs.append({QDateTime::currentDateTimeUtc(), QString(8'000, u'b'), QStringLiteral("c"), {}, "info", "default"});
  }
  const QByteArray envelope = crashReportEnvelope(event, scope, QDateTime::currentDateTimeUtc());
  EXPECT_LE(envelope.size(), kMaximumEnvelopeBytes);
  const QJsonObject payload = readEnvelope(envelope).event;
  EXPECT_EQ(payload.value("message").toObject().value("formatted").toString().size(), 8192);
  const QJsonArray crumbs = payload.value("breadcrumbs").toObject().value("values").toArray();
  EXPECT_GT(crumbs.size(), 0);
  EXPECT_LT(crumbs.size(), 400);
}

// The first line gives the signal's number and name, and the two lines after it become one frame
// each. A record is refused when it is empty, does not start as a signal line, lacks the name, or
// has a number that is not a positive integer.
TEST(CrashReportEnvelope, ReadsOnlyWhatTheSignalHandlerWrites) {
  const std::optional<CrashReportEvent::Crash> crash =
      readCrashRecord("signal 11 SIGSEGV\n/usr/bin/vorn-studio(main+0x1f) [0x55d1]\n/lib/libc.so.6(+0x271ca) [0x7f00]\n");
  ASSERT_TRUE(crash);
  EXPECT_EQ(crash->signal, 11);
  EXPECT_EQ(crash->name, "SIGSEGV");
  EXPECT_EQ(crash->frames.size(), 2);
  for (const char* other : {"", "garbage", "signal x SIGSEGV\n", "signal 11\n", "signal -3 SIGX\n"}) {
    EXPECT_FALSE(readCrashRecord(other)) << other;
  }
}

}  // namespace
}  // namespace vorn
