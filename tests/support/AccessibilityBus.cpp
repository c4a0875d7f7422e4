/*
 * Runs the current test again in a child process with a display, session bus and accessibility bus
 * of its own, and reads the tested application over AT-SPI as a screen reader would. AtSpiReader
 * works on the thread that also answers for the windows, so its calls run the event loop while
 * they wait. Its application() has to succeed first: it stores the service name that round trips
 * and nodeOf() depend on. Events arrive through the same loop, so the listeners are read only
 * after a round trip. AtSpiBackgroundReader instead walks the tree with blocking calls on a second
 * thread, and needs the first thread's event loop running to get its answers.
 */
#include "support/AccessibilityBus.h"

#include "support/TempDir.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace vorn::test {
namespace {

// Put into the child's environment only. isInside() tests that it is set, not what it holds, so a
// value of "0" would count as inside too.
constexpr char kInsideVariable[] = "VORN_ACCESSIBILITY_BUS_SESSION";
// Limits one bus call, and also each wait for a helper program to start or to print more output.
constexpr int kCallMilliseconds = 10'000;
// The child builds windows on a display of its own, on a machine whose every core may be busy.
constexpr int kChildMilliseconds = 240'000;

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
// Far more events than any step of a test hears.
constexpr qsizetype kMostAskedEvents = 2'000;
// The registry's desktop and an application's top object both sit at this path; the service name
// in the call decides which one is meant.
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";

// The private session bus: no service folders, a socket of its own under /tmp.
constexpr char kSessionBusConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=/tmp</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Looks in fixed places, unlike the other two programs, which are found through PATH. An empty
// result makes the test skip.
QString busLauncher() {
  for (const char* candidate : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
    if (QFileInfo(QString::fromLatin1(candidate)).isExecutable()) return QString::fromLatin1(candidate);
  }
  return {};
}

// Reads a line a starting program prints (a display number, a bus address).
QByteArray firstLine(QProcess& process) {
  // The time limit applies to each wait for more output, not to the whole line. If no newline ever
  // comes, indexOf() gives -1 and left(-1) is empty, so a half-printed line counts as none and the
  // callers report a failed start. Anything after the first newline is dropped.
  QByteArray output;
  while (!output.contains('\n') && process.waitForReadyRead(kCallMilliseconds))
    output += process.readAllStandardOutput();
  return output.left(output.indexOf('\n')).trimmed();
}

// Asks politely first and kills after five seconds. A process that never started is NotRunning and
// returns at once, so the failure paths can call this on whatever they have.
void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5'000)) {
    process.kill();
    process.waitForFinished(5'000);
  }
}

// Reads an array of (service, path) pairs. QtDBus hands over such a compound value still packed in
// a QDBusArgument; a value of another kind gives an empty list.
QList<AtSpiNode> nodeList(const QVariant& value) {
  QList<AtSpiNode> nodes;
  if (!value.canConvert<QDBusArgument>()) return nodes;
  // It has to be const: the const overloads of beginStructure() and its like read, while the
  // others start writing a new argument.
  const QDBusArgument argument = value.value<QDBusArgument>();
  argument.beginArray();
  while (!argument.atEnd()) {
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    nodes.append({service, path.path()});
  }
  argument.endArray();
  return nodes;
}

// AT-SPI names "no object" by a special path rather than by an empty reply; that path becomes
// nullopt here, so parent() and the background walk never follow it.
std::optional<AtSpiNode> referenceOf(const QVariant& value) {
  if (!value.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = value.value<QDBusArgument>();
  QString service;
  QDBusObjectPath path;
  argument.beginStructure();
  argument >> service >> path;
  argument.endStructure();
  if (service.isEmpty() || path.path() == QLatin1String("/org/a11y/atspi/null")) return std::nullopt;
  return AtSpiNode{service, path.path()};
}

}  // namespace

bool AccessibilityBusSession::isInside() { return qEnvironmentVariableIsSet(kInsideVariable); }

// Needs a running test, since the child is started with that test's name. GTEST_SKIP and the
// ASSERT macros return from this function alone, so a calling test goes on after them unless it
// returns itself.
void AccessibilityBusSession::runCurrentTestInside(const QSize& screen) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  const QString launcher = busLauncher();
  if (xvfb.isEmpty() || dbusDaemon.isEmpty() || launcher.isEmpty()) {
    GTEST_SKIP() << "A screen reader's session needs Xvfb, dbus-daemon and at-spi-bus-launcher (the Debian packages "
                    "xvfb, dbus-daemon and at-spi2-core)";
  }
  // Declared outside runOnce, so the attempts share one home folder, and it is still there when
  // the last attempt's programs have been stopped.
  TempDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
  // A runtime folder is expected to be open to its owner only, as the XDG base directory rules
  // demand; this one becomes XDG_RUNTIME_DIR below.
  QFile::setPermissions(home.path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // One session: a display, a session bus and the accessibility bus, and the test run inside them. Its failures to
  // set up are said in `setUpFailure`.
  struct Run {
    // Stays empty once all the helpers have started. The retry loop compares its beginning with
    // "no display", so that wording is more than a message.
    QString setUpFailure;
    bool started = false;
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QString error;
    QByteArray output;
  };
  // Starts display, session bus, accessibility bus and child in that order, because each needs the
  // address or number of those before it. An early return first stops whatever is already running.
  const auto runOnce = [&]() -> Run {
    Run run;
    QProcess display;
    // With -displayfd 1 the server chooses a free display and prints its number on standard output
    // when it is ready. A printed 99 becomes DISPLAY ":99" below, and a 1280 by 800 screen is
    // asked for as "1280x800x24", with 24 bits of colour depth.
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    if (!display.waitForStarted(kCallMilliseconds)) {
      run.setUpFailure = display.errorString();
      return run;
    }
    const QByteArray displayNumber = firstLine(display);
    if (displayNumber.isEmpty()) {
      run.setUpFailure = QStringLiteral("no display: ") + QString::fromLocal8Bit(display.readAllStandardError());
      stop(display);
      return run;
    }

    const QString configPath = home.write(QStringLiteral("session.conf"), kSessionBusConfig);
    QProcess bus;
    // --nofork keeps the daemon as the direct child of this QProcess, so stop() reaches it;
    // --print-address=1 writes the address to standard output, where firstLine() reads it.
    bus.start(dbusDaemon, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    const QByteArray address = bus.waitForStarted(kCallMilliseconds) ? firstLine(bus) : QByteArray();
    if (address.isEmpty()) {
      run.setUpFailure = QStringLiteral("no session bus: ") + bus.errorString() + QLatin1Char(' ') +
                         QString::fromLocal8Bit(bus.readAllStandardError());
      stop(bus);
      stop(display);
      return run;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("run")));
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(displayNumber));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    // These are inherited from the surrounding desktop session. Left in place, they could lead the
    // programs to that session's display or accessibility bus instead of the private ones.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

    QProcess accessibilityBus;
    accessibilityBus.setProcessEnvironment(environment);
    accessibilityBus.setProcessChannelMode(QProcess::MergedChannels);
    // Without this option the launcher would start the accessibility bus only when a client first
    // asks for its address.
    accessibilityBus.start(launcher, {QStringLiteral("--launch-immediately")});
    if (!accessibilityBus.waitForStarted(kCallMilliseconds)) {
      run.setUpFailure = accessibilityBus.errorString();
      stop(bus);
      stop(display);
      return run;
    }

    // From here the changes concern the child alone, as the launcher already has its copy. xcb
    // makes Qt use the X display even if the parent runs on another platform plugin, and the
    // always-on variable wakes Qt's accessibility bridge although no screen reader has announced
    // itself.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QLatin1String(kInsideVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Starts this same test program with a filter such as "--gtest_filter=Suite.Name", which names
    // one test exactly; the check for "1 test" at the end relies on that.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
    run.started = child.waitForStarted(kCallMilliseconds);
    run.finished = run.started && child.waitForFinished(kChildMilliseconds);
    // Killing a child that ran too long closes its output, so the failure message can still show
    // what it printed. run.finished stays false and fails the test further down.
    if (run.started && !run.finished) {
      child.kill();
      child.waitForFinished(5'000);
    }
    run.output = child.readAll();
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.error = child.errorString();
    // The helpers go in reverse order of their start, so none loses the bus or display it uses
    // while it is still running.
    stop(accessibilityBus);
    stop(bus);
    stop(display);
    return run;
  };

  // Xvfb picks a display no other server holds, but a server of another program on the machine that is starting or
  // ending on the same number at that moment can leave the child unable to connect to it: the child then runs nothing
  // of the test, and the session is made afresh (at most three times).
  Run run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = runOnce();
    // Two cases count as having no display: the server gave no number, or the child ended before
    // printing its RUN line. Once that line is out, a failure belongs to the test itself and is
    // not repeated. After a third miss the checks below report the last attempt.
    const bool noDisplay =
        run.setUpFailure.startsWith(QStringLiteral("no display")) ||
        (run.finished && run.output.contains("could not connect to display") && !run.output.contains("[ RUN      ]"));
    if (!noDisplay) break;
  }
  // Checked before `started`, which is also false when a helper failed; otherwise the message
  // would speak of the child instead of the real cause.
  ASSERT_TRUE(run.setUpFailure.isEmpty()) << run.setUpFailure.toStdString();
  const bool started = run.started;
  const bool finished = run.finished;
  const QByteArray& output = run.output;
  ASSERT_TRUE(started) << run.error.toStdString();
  ASSERT_TRUE(finished) << "the test did not finish in its session:\n" << output.toStdString();
  EXPECT_EQ(run.status, QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(run.code, 0) << output.toStdString();
  // An exit code of 0 is not enough: GoogleTest also ends with 0 when the filter matches nothing
  // or the test skips itself, and then it reports 0 tests passed.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// ---- AtSpiStateEvents ----

void AtSpiStateEvents::stateChanged(const QDBusMessage& message) {
  // The first argument is the state's name and the second is 1 when the state was gained. The
  // sender's service and path together identify the element.
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2) return;
  const AtSpiNode node{message.service(), message.path()};
  const QString state = arguments.at(0).toString();
  const bool on = arguments.at(1).toInt() == 1;
  // Only gains are recorded, so after a loss of focus the element that had it last is still the
  // one remembered.
  if (state == QLatin1String("focused") && on) m_lastFocused = node;
  if (state == QLatin1String("selected")) {
    // Removing first keeps an element in the list once at most, and moves one that is selected
    // again to the end.
    m_selected.removeAll(node);
    if (on) m_selected.append(node);
  }
}

// ---- AtSpiEventLog ----

QString AtSpiHeardEvent::spoken() const {
  // Gives one line for a test to compare, for instance "object:state-changed:focused push button
  // 'Save'". Events past the asking limit and sources that did not answer get texts of their own,
  // so they cannot be mistaken for elements without a name.
  if (!asked) return kind + QStringLiteral(" <not asked: too many events> ") + source.path;
  if (!answered) return kind + QStringLiteral(" <no answer from ") + source.path + QLatin1Char('>');
  return kind + QLatin1Char(' ') + role + QStringLiteral(" '") + name + QLatin1Char('\'');
}

// A loss of focus is sent as the same kind with detail 0.
bool AtSpiHeardEvent::isFocus() const { return kind == QLatin1String("object:state-changed:focused") && detail == 1; }

void AtSpiEventLog::objectEvent(const QDBusMessage& message) {
  // "StateChanged" with "focused" is told as "object:state-changed:focused".
  QString member;
  for (const QChar c : message.member()) {
    if (c.isUpper() && !member.isEmpty()) member += QLatin1Char('-');
    member += c.toLower();
  }
  const QVariantList arguments = message.arguments();
  QString kind = QStringLiteral("object:") + member;
  // The first argument refines the kind: ChildrenChanged with "add" becomes
  // "object:children-changed:add". When it is empty no colon is added, so SelectionChanged stays
  // "object:selection-changed".
  if (!arguments.isEmpty() && !arguments.constFirst().toString().isEmpty())
    kind += QLatin1Char(':') + arguments.constFirst().toString();
  heard(kind, message);
}

void AtSpiEventLog::focusEvent(const QDBusMessage& message) { heard(QStringLiteral("focus:"), message); }

// Records the event before anything is asked, so the log keeps the order of arrival. While
// m_holding is set the questions wait until heardEvents() calls askHeld().
void AtSpiEventLog::heard(QString kind, const QDBusMessage& message) {
  AtSpiHeardEvent event;
  event.kind = std::move(kind);
  const QVariantList arguments = message.arguments();
  if (arguments.size() > 1) event.detail = arguments.at(1).toInt();
  event.source = {message.service(), message.path()};
  m_events.append(event);
  if (!m_holding) askHeld();
}

void AtSpiEventLog::askHeld() {
  // One at a time, in the order they came, as a screen reader's queue of events is worked: an event that comes
  // while a source is asked (the answer comes through this thread's event loop) is asked about once that is done.
  if (m_asking) return;
  m_asking = true;
  for (; m_nextToAsk < m_events.size(); ++m_nextToAsk) {
    // Works on a copy and by index: asking may run the event loop, which can append to m_events
    // and move its storage, so a reference or iterator could dangle.
    AtSpiHeardEvent asked = m_events.at(m_nextToAsk);
    // An application that tells of a change each time it is asked would keep the reader asking for ever.
    if (m_nextToAsk >= kMostAskedEvents) continue;
    asked.asked = true;
    if (m_ask) m_ask(asked);
    // The log may have been shortened while the source was being asked; there is then no entry
    // left to write the answer to.
    if (m_nextToAsk < m_events.size()) m_events[m_nextToAsk] = asked;
  }
  m_asking = false;
}

// ---- AtSpiReader ----

AtSpiReader::AtSpiReader() {
  // QtDBus keeps connections by name for the whole process, and connecting under a name in use
  // returns the existing connection. The counter gives each reader its own.
  static std::atomic<int> serial = 0;
  m_connectionName = QStringLiteral("vorn-test-atspi-reader-%1").arg(++serial);
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  // The launcher is another process: a blocking call is safe here.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, kCallMilliseconds);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    m_error = QStringLiteral("no accessibility bus on the session bus: ") + reply.errorMessage();
    // A name that was never connected yields a disconnected connection. call() notices this and
    // answers with m_error, so the reader can still be used and fails with the real reason.
    m_bus = QDBusConnection(m_connectionName);
    return;
  }
  m_bus = QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), m_connectionName);
  if (!m_bus.isConnected())
    m_error = QStringLiteral("cannot connect to the accessibility bus: ") + m_bus.lastError().message();
}

AtSpiReader::~AtSpiReader() { QDBusConnection::disconnectFromBus(m_connectionName); }

// Registries differ in what RegisterEvent takes: some want the event with a list of properties and
// an application name, others the event alone. The longer form is tried first, and the short one
// after an error.
bool AtSpiReader::registerEvent(const QString& event) {
  const QString registry = QStringLiteral("org.a11y.atspi.Registry");
  const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
  QDBusMessage reply =
      call(registry, registryPath, registry, QStringLiteral("RegisterEvent"), {event, QStringList(), QString()});
  if (reply.type() != QDBusMessage::ReplyMessage) {
    reply = call(registry, registryPath, registry, QStringLiteral("RegisterEvent"), {event});
  }
  if (reply.type() != QDBusMessage::ReplyMessage) {
    m_error = QStringLiteral("the registry took no listener for %1: %2").arg(event, reply.errorMessage());
    return false;
  }
  return true;
}

// Asks a cheap question for the sake of its place in the queue: what the application sent earlier
// has arrived by the time the answer does. It does nothing until application() has set m_service.
void AtSpiReader::roundTrip() {
  if (!m_service.isEmpty())
    (void)call(m_service, QLatin1String(kRootPath), QLatin1String(kAccessible), QStringLiteral("GetRoleName"));
}

bool AtSpiReader::listenForFocus() {
  if (!m_bus.isConnected()) return false;
  // An empty service and an empty path match every sender and every object. The slot takes the
  // whole message because the source is found in its header, not in its arguments.
  if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                     QStringLiteral("StateChanged"), &m_stateEvents, SLOT(stateChanged(QDBusMessage)))) {
    m_error = QStringLiteral("cannot listen to the bus's events: ") + m_bus.lastError().message();
    return false;
  }
  // The event's name in the form the registry hands on to the applications (a screen reader's library turns
  // "object:state-changed:focused" into it).
  if (!registerEvent(QStringLiteral("Object:StateChanged:Focused"))) return false;
  // The registry told the application before it answered; a question the application answers after that one
  // comes back once the application has heard it.
  roundTrip();
  return true;
}

// Also sets up the focus listener, so state changes then reach both m_stateEvents and m_eventLog.
// A false return leaves the reason in m_error.
bool AtSpiReader::listenAsScreenReader() {
  if (!listenForFocus()) return false;
  const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
  for (const char* member : {"StateChanged", "ChildrenChanged", "PropertyChange", "SelectionChanged"}) {
    if (!m_bus.connect(QString(), QString(), object, QString::fromLatin1(member), &m_eventLog,
                       SLOT(objectEvent(QDBusMessage)))) {
      m_error = QStringLiteral("cannot listen to the bus's events: ") + m_bus.lastError().message();
      return false;
    }
  }
  if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"),
                     &m_eventLog, SLOT(focusEvent(QDBusMessage)))) {
    m_error = QStringLiteral("cannot listen to the bus's events: ") + m_bus.lastError().message();
    return false;
  }
  // What Orca registers for that the bridge sends: "focus:", "object:state-changed", "object:children-changed",
  // "object:property-change" and "object:selection-changed", in the registry's form.
  for (const char* event : {"Focus:", "Object:StateChanged", "Object:ChildrenChanged", "Object:PropertyChange",
                            "Object:SelectionChanged"}) {
    if (!registerEvent(QString::fromLatin1(event))) return false;
  }
  // Lets events from before or during the registration arrive and then drops them, so the log
  // starts empty for what the test does next.
  roundTrip();
  QCoreApplication::processEvents();
  m_eventLog.clear();
  return true;
}

// The order matters: the round trip brings in what was already sent, processEvents() hands it to
// the log, and askHeld() then asks about entries still waiting. Asking earlier would miss the
// newest events.
QList<AtSpiHeardEvent> AtSpiReader::heardEvents() {
  roundTrip();
  QCoreApplication::processEvents();
  m_eventLog.askHeld();
  return m_eventLog.events();
}

// Fetches events under way before clearing; otherwise they would turn up later as if the next step
// had caused them.
void AtSpiReader::forgetHeardEvents() {
  roundTrip();
  QCoreApplication::processEvents();
  m_eventLog.clear();
}

// Asks three questions and fills in the event only if all three were answered. Otherwise it leaves
// the event as it was, and spoken() reports that there was no answer.
void AtSpiReader::askAbout(AtSpiHeardEvent& event) {
  const QDBusMessage name =
      call(event.source.service, event.source.path, QStringLiteral("org.freedesktop.DBus.Properties"),
           QStringLiteral("Get"), {QLatin1String(kAccessible), QStringLiteral("Name")});
  const QDBusMessage role =
      call(event.source.service, event.source.path, QLatin1String(kAccessible), QStringLiteral("GetRoleName"));
  const QDBusMessage state =
      call(event.source.service, event.source.path, QLatin1String(kAccessible), QStringLiteral("GetState"));
  // An element in no state at all (hidden, disabled and out of the keyboard's reach) still answers; one gone answers
  // with an error.
  const auto replied = [](const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
  };
  if (!replied(name) || !replied(role) || !replied(state)) return;
  event.answered = true;
  // Properties.Get returns its value wrapped in a D-Bus variant, which has to be opened first;
  // GetRoleName returns a plain string.
  event.name = name.arguments().constFirst().value<QDBusVariant>().variant().toString();
  event.role = role.arguments().constFirst().toString();
  event.states = statesIn(state);
}

std::optional<AtSpiNode> AtSpiReader::lastFocused() {
  // What the application sent before it answers this arrives before the answer.
  roundTrip();
  QCoreApplication::processEvents();
  return m_stateEvents.lastFocused();
}

QList<AtSpiNode> AtSpiReader::heardSelected() {
  roundTrip();
  QCoreApplication::processEvents();
  return m_stateEvents.selected();
}

// Gives back a message in every case: the answer, or an error reply for a lost connection or a
// timeout, so callers need only look at its type. Timers, slots and user interface events can run
// during the wait, so state read before a call may have changed after it.
QDBusMessage AtSpiReader::call(const QString& service, const QString& path, const QString& interface,
                               const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  if (!m_bus.isConnected()) return message.createErrorReply(QDBusError::Disconnected, m_error);
  QDBusPendingCall pending = m_bus.asyncCall(message, kCallMilliseconds);
  // The answer may come from this very thread's accessibility bridge, so the event loop runs while waiting, woken by
  // each event (the answer's among them) rather than looking again after a sleep: a screen reader's handler asks
  // about every event it hears. What was deleted later goes as the loop's turns go.
  QDBusPendingCallWatcher watcher(pending);
  // The call may be over before the watcher is connected, so its state is read once directly and
  // the signal covers the rest.
  bool answered = pending.isFinished();
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
  QTimer wake;
  // WaitForMoreEvents sleeps until something happens; this tick wakes it every 50 ms, so the
  // deadline is noticed even when nothing else does.
  wake.start(50);
  // One second longer than the call's own limit, 11 seconds against 10, so D-Bus normally reports
  // the timeout itself and this only catches a call that never finishes.
  const QDeadlineTimer deadline(kCallMilliseconds + 1'000);
  while (!answered && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // processEvents() alone does not carry out deleteLater(). With this line such objects really
    // go during a call, so a pointer to one must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  if (!pending.isFinished()) return message.createErrorReply(QDBusError::Timeout, QStringLiteral("no answer"));
  return pending.reply();
}

// Finds this process among the applications on the desktop by asking the bus daemon for the
// process id behind each service. It looks again for up to 20 seconds, because the bridge
// registers some time after the start.
std::optional<AtSpiNode> AtSpiReader::application() {
  if (!m_bus.isConnected()) return std::nullopt;
  const qint64 pid = QCoreApplication::applicationPid();
  std::optional<AtSpiNode> found;
  // The bridge registers with the registry once it has connected: the desktop lists the application then.
  (void)QTest::qWaitFor(
      [&] {
        const QDBusMessage reply = call(QStringLiteral("org.a11y.atspi.Registry"), QLatin1String(kRootPath),
                                        QLatin1String(kAccessible), QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
          m_error = QStringLiteral("the registry does not answer: ") + reply.errorMessage();
          return false;
        }
        for (const AtSpiNode& candidate : nodeList(reply.arguments().constFirst())) {
          const QDBusMessage owner =
              call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                   {candidate.service});
          if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
              owner.arguments().constFirst().toLongLong() == pid) {
            found = candidate;
            // roundTrip() and nodeOf() need this name, and so do the listeners that rely on the
            // round trip; call application() before them.
            m_service = candidate.service;
            return true;
          }
        }
        m_error = QStringLiteral("this process is not on the accessibility bus");
        return false;
      },
      20'000);
  return found;
}

// Builds the address from Qt's own id for the element, without asking the bus: an id of 2147483650
// gives the path ending in "/accessible/2147483650". It returns nullopt for a null widget, one
// without an accessible interface, or before application() has succeeded.
std::optional<AtSpiNode> AtSpiReader::nodeOf(QWidget* widget) {
  QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  if (!element || m_service.isEmpty()) return std::nullopt;
  return AtSpiNode{m_service, QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element))};
}

// Climbs from the node to the root and demands at each step that the parent lists the child too,
// since a link upwards alone does not let a reader walk down to it. The root itself needs maxDepth
// 1, and an element two levels below it needs 3.
bool AtSpiReader::isReachable(const AtSpiNode& node, const AtSpiNode& root, int maxDepth) {
  AtSpiNode current = node;
  for (int depth = 0; depth < maxDepth; ++depth) {
    if (current == root) return true;
    const std::optional<AtSpiNode> up = parent(current);
    if (!up || !children(*up).contains(current)) return false;
    current = *up;
  }
  return false;
}

// An invalid QVariant stands for failure. Callers that convert it straight away get an empty
// string or 0, while the value readers test isValid() to tell a missing value from zero.
QVariant AtSpiReader::property(const AtSpiNode& node, const QString& interface, const QString& name) {
  const QDBusMessage reply = call(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("Get"), {interface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString AtSpiReader::name(const AtSpiNode& node) {
  return property(node, QLatin1String(kAccessible), QStringLiteral("Name")).toString();
}

QString AtSpiReader::description(const AtSpiNode& node) {
  return property(node, QLatin1String(kAccessible), QStringLiteral("Description")).toString();
}

QString AtSpiReader::roleName(const AtSpiNode& node) {
  const QDBusMessage reply = call(node.service, node.path, QLatin1String(kAccessible), QStringLiteral("GetRoleName"));
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
             ? reply.arguments().constFirst().toString()
             : QString();
}

QList<AtSpiNode> AtSpiReader::children(const AtSpiNode& node) {
  const QDBusMessage reply = call(node.service, node.path, QLatin1String(kAccessible), QStringLiteral("GetChildren"));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return nodeList(reply.arguments().constFirst());
}

std::optional<AtSpiNode> AtSpiReader::parent(const AtSpiNode& node) {
  return referenceOf(property(node, QLatin1String(kAccessible), QStringLiteral("Parent")));
}

QList<unsigned> AtSpiReader::states(const AtSpiNode& node) {
  return statesIn(call(node.service, node.path, QLatin1String(kAccessible), QStringLiteral("GetState")));
}

QList<unsigned> AtSpiReader::statesIn(const QDBusMessage& reply) {
  QList<unsigned> states;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return states;
  QList<uint> words;
  const QVariant value = reply.arguments().constFirst();
  // The list may arrive still packed or already converted, depending on which types QtDBus knows,
  // so both forms are read.
  if (value.canConvert<QDBusArgument>()) {
    value.value<QDBusArgument>() >> words;
  } else {
    words = value.value<QList<uint>>();
  }
  // The states come as a set of bits spread over 32-bit words, and the number of a state is word *
  // 32 + bit. Words 0x1000 and 0x2 give state 12 from the first and state 33 from the second.
  for (int word = 0; word < words.size(); ++word) {
    for (unsigned bit = 0; bit < 32; ++bit) {
      if (words.at(word) & (1u << bit)) states.append(unsigned(word) * 32 + bit);
    }
  }
  return states;
}

bool AtSpiReader::hasState(const AtSpiNode& node, State state) { return states(node).contains(unsigned(state)); }

// Takes the names from the object's introspection XML, so it lists what the object itself declares
// on the bus; `<interface name="org.a11y.atspi.Action">` gives "org.a11y.atspi.Action".
QStringList AtSpiReader::interfaces(const AtSpiNode& node) {
  const QDBusMessage reply = call(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                  QStringLiteral("Introspect"));
  QStringList names;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return names;
  static const QRegularExpression interface(QStringLiteral("<interface name=\"([^\"]+)\""));
  for (const QRegularExpressionMatch& match : interface.globalMatch(reply.arguments().constFirst().toString())) {
    names.append(match.captured(1));
  }
  return names;
}

// A position in this list is the action's index on the bus, which doAction() relies on. A reply
// without arguments therefore still adds an empty name instead of moving the later ones up.
QStringList AtSpiReader::actionNames(const AtSpiNode& node) {
  const QVariant count = property(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("NActions"));
  QStringList names;
  for (int i = 0; i < count.toInt(); ++i) {
    const QDBusMessage reply =
        call(node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetName"), {i});
    names.append(reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString());
  }
  return names;
}

// Compares the whole name without regard to case: "press" finds "Press" but not "Press all". The
// name is escaped so that signs in it are not read as a pattern, and the first match wins.
bool AtSpiReader::doAction(const AtSpiNode& node, const QString& actionName) {
  const int index = static_cast<int>(actionNames(node).indexOf(QRegularExpression(
      QStringLiteral("^%1$").arg(QRegularExpression::escape(actionName)), QRegularExpression::CaseInsensitiveOption)));
  if (index < 0) return false;
  const QDBusMessage reply =
      call(node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index});
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().constFirst().toBool();
}

// An element without this interface gives nullopt, which keeps it apart from one whose value is 0.
std::optional<double> AtSpiReader::currentValue(const AtSpiNode& node) {
  const QVariant value = property(node, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"));
  return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<double> AtSpiReader::minimumValue(const AtSpiNode& node) {
  const QVariant value = property(node, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("MinimumValue"));
  return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<double> AtSpiReader::maximumValue(const AtSpiNode& node) {
  const QVariant value = property(node, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("MaximumValue"));
  return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// Set expects a variant, so the number is wrapped; a bare double would give the call another
// signature. True means the request was answered without an error, and currentValue() tells what
// value the element has now.
bool AtSpiReader::setCurrentValue(const AtSpiNode& node, double value) {
  const QDBusMessage reply =
      call(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
           {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"),
            QVariant::fromValue(QDBusVariant(value))});
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Visits a node before its children, in the order the application lists them. A visitor that
// returns true ends the whole walk, because `stop` is shared by every level of the recursion.
void AtSpiReader::walk(const AtSpiNode& node, int depth, int maxDepth, bool showingOnly,
                       const std::function<bool(const AtSpiNode&, int)>& visit, bool& stop) {
  if (stop) return;
  if (visit(node, depth)) {
    stop = true;
    return;
  }
  // Elements at maxDepth are visited but their children are not asked for, so a maxDepth of 0
  // visits the root alone.
  if (depth >= maxDepth) return;
  for (const AtSpiNode& child : children(node)) {
    // A child that is not showing is left out with everything below it. The root is never tested,
    // so a walk can start from a hidden one.
    if (showingOnly && !hasState(child, showing)) continue;
    walk(child, depth + 1, maxDepth, showingOnly, visit, stop);
    if (stop) return;
  }
}

std::optional<AtSpiNode> AtSpiReader::findWhere(const AtSpiNode& root,
                                                const std::function<bool(const AtSpiNode&)>& matches, bool showingOnly,
                                                int maxDepth) {
  std::optional<AtSpiNode> found;
  bool stop = false;
  walk(
      root, 0, maxDepth, showingOnly,
      [&](const AtSpiNode& node, int) {
        if (!matches(node)) return false;
        found = node;
        return true;
      },
      stop);
  return found;
}

// An empty role or name matches anything. The role is compared first, so the second bus call for
// the name is spent only on elements whose role fits.
std::optional<AtSpiNode> AtSpiReader::find(const AtSpiNode& root, const QString& role, const QString& name,
                                           bool showingOnly, int maxDepth) {
  return findWhere(
      root,
      [&](const AtSpiNode& node) {
        return (role.isEmpty() || roleName(node) == role) && (name.isEmpty() || this->name(node) == name);
      },
      showingOnly, maxDepth);
}

// Here the role is always compared, while an empty name still matches any. The visitor never
// returns true, so the walk covers everything within reach and the results are in tree order.
QList<AtSpiNode> AtSpiReader::findAll(const AtSpiNode& root, const QString& role, const QString& name, bool showingOnly,
                                      int maxDepth) {
  QList<AtSpiNode> all;
  bool stop = false;
  walk(
      root, 0, maxDepth, showingOnly,
      [&](const AtSpiNode& node, int) {
        if (roleName(node) == role && (name.isEmpty() || this->name(node) == name)) all.append(node);
        return false;
      },
      stop);
  return all;
}

// Searches the tree afresh on each look. The time limit is checked between searches, so a slow
// walk over a large window can run past it.
std::optional<AtSpiNode> AtSpiReader::waitFor(const AtSpiNode& root, const QString& role, const QString& name,
                                              int timeoutMilliseconds) {
  std::optional<AtSpiNode> found;
  (void)QTest::qWaitFor(
      [&] {
        found = find(root, role, name);
        return found.has_value();
      },
      timeoutMilliseconds);
  return found;
}

// Writes one line for each showing element, indented two spaces per level. A child of the root
// might read "  push button 'Save' [Saves the project]".
QString AtSpiReader::dump(const AtSpiNode& root, int maxDepth) {
  QString text;
  bool stop = false;
  walk(
      root, 0, maxDepth, true,
      [&](const AtSpiNode& node, int depth) {
        text += QString(depth * 2, QLatin1Char(' ')) + roleName(node) + QStringLiteral(" '") + name(node) +
                QStringLiteral("' [") + description(node) + QStringLiteral("]\n");
        return false;
      },
      stop);
  return text;
}

}  // namespace vorn::test

// ---- AtSpiBackgroundReader ----

namespace vorn::test {
namespace {

// A walk reads at most this many objects, so that one round of a large window still ends in seconds.
constexpr int kObjectsPerRound = 3'000;

// Does not run an event loop while it waits, unlike AtSpiReader::call(). It belongs on the
// background thread: on the thread that answers for the windows it would wait for an answer which
// that same thread has to give.
QDBusMessage blockingCall(const QDBusConnection& bus, const AtSpiNode& node, const QString& interface,
                          const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
  message.setArguments(arguments);
  return bus.call(message, QDBus::Block, kCallMilliseconds);
}

}  // namespace

AtSpiBackgroundReader::AtSpiBackgroundReader(AtSpiNode application, int maxDepth)
    : m_root(std::move(application)), m_maxDepth(maxDepth) {
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, kCallMilliseconds);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    m_error = QStringLiteral("no accessibility bus on the session bus: ") + reply.errorMessage();
    // No thread was started, so the reader counts as finished from the beginning; the waits and
    // the destructor would otherwise sit out their full time limits.
    m_finished = true;
    return;
  }
  const QString address = reply.arguments().constFirst().toString();
  // Comes last, as the new thread uses the members at once. The address is copied into it, since
  // the local string ends with the constructor.
  m_thread = std::thread([this, address] { run(address); });
}

AtSpiBackgroundReader::~AtSpiBackgroundReader() {
  // Has to run on the thread whose event loop answers the reader. Joining straight away would
  // block that loop while the reader still waits for an answer, so the loop runs for up to 20
  // seconds first and join() follows.
  m_stop = true;
  // The call under way is answered by this thread's event loop.
  (void)QTest::qWaitFor([this] { return m_finished.load(); }, kCallMilliseconds * 2);
  if (m_thread.joinable()) m_thread.join();
}

QString AtSpiBackgroundReader::error() const { return m_error; }

// Takes effect with the next round; a walk already under way goes on from the root it started
// with.
void AtSpiBackgroundReader::readFrom(const AtSpiNode& root) {
  const std::lock_guard<std::mutex> hold(m_rootLock);
  m_root = root;
}

AtSpiNode AtSpiBackgroundReader::root() const {
  const std::lock_guard<std::mutex> hold(m_rootLock);
  return m_root;
}

// Counts rounds that end after the call, and the first of them may already be half done. At 7
// rounds a count of 2 waits for 9, which guarantees one round that began after the call.
bool AtSpiBackgroundReader::waitForRounds(int count, int timeoutMilliseconds) {
  const int target = m_rounds.load() + count;
  return waitUntil([&] { return m_rounds.load() >= target; }, timeoutMilliseconds);
}

// Only the path is compared, not the service. The flag is cleared first so that an earlier visit
// does not count, and the lock is let go during the wait because the reader needs it to set the
// flag.
bool AtSpiBackgroundReader::waitForReaching(const AtSpiNode& node, int timeoutMilliseconds) {
  {
    const std::lock_guard<std::mutex> hold(m_rootLock);
    m_watchedPath = node.path;
    m_reachedWatched = false;
  }
  const bool reached = waitUntil(
      [this] {
        const std::lock_guard<std::mutex> hold(m_rootLock);
        return m_reachedWatched;
      },
      timeoutMilliseconds);
  const std::lock_guard<std::mutex> hold(m_rootLock);
  m_watchedPath.clear();
  return reached;
}

// Looks every 5 ms and also stops when the reader's thread has finished, since nothing more can
// come from it then. The result is a fresh look at the condition, so it tells whether it was met
// and not why the wait ended.
bool AtSpiBackgroundReader::waitUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  // A loop of its own rather than QTest::qWaitFor, which sleeps between looks: each of the reader's calls is
  // answered as soon as it arrives.
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || m_finished.load()) loop.quit();
  });
  look.start(5);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(timeoutMilliseconds);
  if (!done() && !m_finished.load()) loop.exec();
  return done();
}

void AtSpiBackgroundReader::run(const QString& address) {
  static std::atomic<int> serial = 0;
  const QString name = QStringLiteral("vorn-test-atspi-background-reader-%1").arg(++serial);
  {
    // The inner block lets go of this handle before the connection is closed by name below it.
    const QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    while (!m_stop.load() && bus.isConnected()) {
      int budget = kObjectsPerRound;
      read(bus, root(), 0, budget);
      // Counts a walk that ran out of its budget, or was told to stop, like a complete one.
      ++m_rounds;
    }
  }
  QDBusConnection::disconnectFromBus(name);
  // Set last, as the destructor takes it to mean that the thread makes no more calls and can be
  // joined.
  m_finished = true;
}

// The budget is shared by the whole round through the reference. With 1 left, one more object is
// read; with 0 left, this call and the remaining ones return at once, which ends the round early.
void AtSpiBackgroundReader::read(const QDBusConnection& bus, const AtSpiNode& node, int depth, int& budget) {
  if (m_stop.load() || budget-- <= 0) return;
  const QString accessible = QLatin1String(kAccessible);
  const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
  // The count first, then the object's details, then each child by its index, its own subtree read before the
  // next is asked for: the count a screen reader works from is as old as that walk.
  const QDBusMessage counted =
      blockingCall(bus, node, properties, QStringLiteral("Get"), {accessible, QStringLiteral("ChildCount")});
  // A failed question counts as no children, so an object that has gone is passed over without
  // further steps below it.
  const int count = counted.type() == QDBusMessage::ReplyMessage && !counted.arguments().isEmpty()
                        ? counted.arguments().constFirst().value<QDBusVariant>().variant().toInt()
                        : 0;
  for (const char* property : {"Name", "Description", "Parent"})
    blockingCall(bus, node, properties, QStringLiteral("Get"), {accessible, QString::fromLatin1(property)});
  for (const char* method : {"GetRoleName", "GetState", "GetRelationSet", "GetAttributes", "GetIndexInParent",
                             "GetInterfaces", "GetApplication"})
    blockingCall(bus, node, accessible, QString::fromLatin1(method));
  // The u suffix matters: the argument must travel as an unsigned number, and a plain 0 would be
  // sent as a signed one.
  blockingCall(bus, node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {0u});
  blockingCall(bus, node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
  {
    const std::lock_guard<std::mutex> hold(m_rootLock);
    // Set after the object's details were asked for but before its children, so waitForReaching()
    // can return while the subtree is still being read.
    if (node.path == m_watchedPath) m_reachedWatched = true;
  }
  if (depth >= m_maxDepth) return;
  for (int index = 0; index < count && !m_stop.load(); ++index) {
    const QDBusMessage child = blockingCall(bus, node, accessible, QStringLiteral("GetChildAtIndex"), {index});
    // The count may be out of date by now. An index that no longer has a child gives an error or a
    // null reference, and the walk goes on with the next one.
    if (child.type() != QDBusMessage::ReplyMessage || child.arguments().isEmpty()) continue;
    if (const std::optional<AtSpiNode> found = referenceOf(child.arguments().constFirst()))
      read(bus, *found, depth + 1, budget);
  }
}

}  // namespace vorn::test
