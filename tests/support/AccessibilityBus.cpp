#include "support/AccessibilityBus.h"

#include "support/TempDir.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace vorn::test {
namespace {

constexpr char kInsideVariable[] = "VORN_ACCESSIBILITY_BUS_SESSION";
constexpr int kCallMilliseconds = 10'000;
// The child builds windows on a display of its own, on a machine whose every core may be busy.
constexpr int kChildMilliseconds = 240'000;

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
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

QString busLauncher() {
  for (const char* candidate : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
    if (QFileInfo(QString::fromLatin1(candidate)).isExecutable()) return QString::fromLatin1(candidate);
  }
  return {};
}

// Reads a line a starting program prints (a display number, a bus address).
QByteArray firstLine(QProcess& process) {
  QByteArray output;
  while (!output.contains('\n') && process.waitForReadyRead(kCallMilliseconds)) output += process.readAllStandardOutput();
  return output.left(output.indexOf('\n')).trimmed();
}

void stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5'000)) {
    process.kill();
    process.waitForFinished(5'000);
  }
}

QList<AtSpiNode> nodeList(const QVariant& value) {
  QList<AtSpiNode> nodes;
  if (!value.canConvert<QDBusArgument>()) return nodes;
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

void AccessibilityBusSession::runCurrentTestInside(const QSize& screen) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  const QString launcher = busLauncher();
  if (xvfb.isEmpty() || dbusDaemon.isEmpty() || launcher.isEmpty()) {
    GTEST_SKIP() << "A screen reader's session needs Xvfb, dbus-daemon and at-spi-bus-launcher (the Debian packages "
                    "xvfb, dbus-daemon and at-spi2-core)";
  }
  TempDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
  QFile::setPermissions(home.path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcess display;
  display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
  ASSERT_TRUE(display.waitForStarted(kCallMilliseconds)) << display.errorString().toStdString();
  const QByteArray displayNumber = firstLine(display);
  ASSERT_FALSE(displayNumber.isEmpty()) << display.readAllStandardError().toStdString();

  const QString configPath = home.write(QStringLiteral("session.conf"), kSessionBusConfig);
  QProcess bus;
  bus.start(dbusDaemon, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
  ASSERT_TRUE(bus.waitForStarted(kCallMilliseconds)) << bus.errorString().toStdString();
  const QByteArray address = firstLine(bus);
  if (address.isEmpty()) {
    stop(display);
    FAIL() << "no session bus: " << bus.readAllStandardError().toStdString();
  }

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("run")));
  environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(displayNumber));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));

  QProcess accessibilityBus;
  accessibilityBus.setProcessEnvironment(environment);
  accessibilityBus.setProcessChannelMode(QProcess::MergedChannels);
  accessibilityBus.start(launcher, {QStringLiteral("--launch-immediately")});
  ASSERT_TRUE(accessibilityBus.waitForStarted(kCallMilliseconds)) << accessibilityBus.errorString().toStdString();

  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
  environment.insert(QLatin1String(kInsideVariable), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
  const bool started = child.waitForStarted(kCallMilliseconds);
  const bool finished = started && child.waitForFinished(kChildMilliseconds);
  if (started && !finished) {
    child.kill();
    child.waitForFinished(5'000);
  }
  const QByteArray output = child.readAll();
  stop(accessibilityBus);
  stop(bus);
  stop(display);
  ASSERT_TRUE(started) << child.errorString().toStdString();
  ASSERT_TRUE(finished) << "the test did not finish in its session:\n" << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// ---- AtSpiFocusEvents ----

void AtSpiFocusEvents::stateChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("focused") || arguments.at(1).toInt() != 1)
    return;
  m_last = AtSpiNode{message.service(), message.path()};
}

// ---- AtSpiReader ----

AtSpiReader::AtSpiReader() {
  static std::atomic<int> serial = 0;
  m_connectionName = QStringLiteral("vorn-test-atspi-reader-%1").arg(++serial);
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  // The launcher is another process: a blocking call is safe here.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, kCallMilliseconds);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    m_error = QStringLiteral("no accessibility bus on the session bus: ") + reply.errorMessage();
    m_bus = QDBusConnection(m_connectionName);
    return;
  }
  m_bus = QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), m_connectionName);
  if (!m_bus.isConnected()) m_error = QStringLiteral("cannot connect to the accessibility bus: ") + m_bus.lastError().message();
}

AtSpiReader::~AtSpiReader() { QDBusConnection::disconnectFromBus(m_connectionName); }

bool AtSpiReader::listenForFocus() {
  if (!m_bus.isConnected()) return false;
  if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                     QStringLiteral("StateChanged"), &m_focusEvents, SLOT(stateChanged(QDBusMessage)))) {
    m_error = QStringLiteral("cannot listen to the bus's events: ") + m_bus.lastError().message();
    return false;
  }
  // The event's name in the form the registry hands on to the applications (a screen reader's library turns
  // "object:state-changed:focused" into it).
  const QString registry = QStringLiteral("org.a11y.atspi.Registry");
  const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
  const QString event = QStringLiteral("Object:StateChanged:Focused");
  QDBusMessage reply =
      call(registry, registryPath, registry, QStringLiteral("RegisterEvent"), {event, QStringList(), QString()});
  if (reply.type() != QDBusMessage::ReplyMessage) {
    reply = call(registry, registryPath, registry, QStringLiteral("RegisterEvent"), {event});
  }
  if (reply.type() != QDBusMessage::ReplyMessage) {
    m_error = QStringLiteral("the registry took no listener: ") + reply.errorMessage();
    return false;
  }
  // The registry told the application before it answered; a question the application answers after that one
  // comes back once the application has heard it.
  if (!m_service.isEmpty())
    (void)call(m_service, QLatin1String(kRootPath), QLatin1String(kAccessible), QStringLiteral("GetRoleName"));
  return true;
}

std::optional<AtSpiNode> AtSpiReader::lastFocused() {
  // What the application sent before it answers this arrives before the answer.
  if (!m_service.isEmpty())
    (void)call(m_service, QLatin1String(kRootPath), QLatin1String(kAccessible), QStringLiteral("GetRoleName"));
  QCoreApplication::processEvents();
  return m_focusEvents.last();
}

QDBusMessage AtSpiReader::call(const QString& service, const QString& path, const QString& interface,
                               const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  if (!m_bus.isConnected()) return message.createErrorReply(QDBusError::Disconnected, m_error);
  QDBusPendingCall pending = m_bus.asyncCall(message, kCallMilliseconds);
  // The answer may come from this very thread's accessibility bridge, so the event loop runs while waiting.
  (void)QTest::qWaitFor([&] { return pending.isFinished(); }, kCallMilliseconds + 1'000);
  if (!pending.isFinished()) return message.createErrorReply(QDBusError::Timeout, QStringLiteral("no answer"));
  return pending.reply();
}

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

std::optional<AtSpiNode> AtSpiReader::nodeOf(QWidget* widget) {
  QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  if (!element || m_service.isEmpty()) return std::nullopt;
  return AtSpiNode{m_service, QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element))};
}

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
  const QDBusMessage reply = call(node.service, node.path, QLatin1String(kAccessible), QStringLiteral("GetState"));
  QList<unsigned> states;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return states;
  QList<uint> words;
  const QVariant value = reply.arguments().constFirst();
  if (value.canConvert<QDBusArgument>()) {
    value.value<QDBusArgument>() >> words;
  } else {
    words = value.value<QList<uint>>();
  }
  for (int word = 0; word < words.size(); ++word) {
    for (unsigned bit = 0; bit < 32; ++bit) {
      if (words.at(word) & (1u << bit)) states.append(unsigned(word) * 32 + bit);
    }
  }
  return states;
}

bool AtSpiReader::hasState(const AtSpiNode& node, State state) { return states(node).contains(unsigned(state)); }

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

bool AtSpiReader::doAction(const AtSpiNode& node, const QString& actionName) {
  const int index = static_cast<int>(actionNames(node).indexOf(QRegularExpression(
      QStringLiteral("^%1$").arg(QRegularExpression::escape(actionName)), QRegularExpression::CaseInsensitiveOption)));
  if (index < 0) return false;
  const QDBusMessage reply =
      call(node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index});
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().constFirst().toBool();
}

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

bool AtSpiReader::setCurrentValue(const AtSpiNode& node, double value) {
  const QDBusMessage reply =
      call(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
           {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"),
            QVariant::fromValue(QDBusVariant(value))});
  return reply.type() == QDBusMessage::ReplyMessage;
}

void AtSpiReader::walk(const AtSpiNode& node, int depth, int maxDepth, bool showingOnly,
                       const std::function<bool(const AtSpiNode&, int)>& visit, bool& stop) {
  if (stop) return;
  if (visit(node, depth)) {
    stop = true;
    return;
  }
  if (depth >= maxDepth) return;
  for (const AtSpiNode& child : children(node)) {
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
  walk(root, 0, maxDepth, showingOnly,
       [&](const AtSpiNode& node, int) {
         if (!matches(node)) return false;
         found = node;
         return true;
       },
       stop);
  return found;
}

std::optional<AtSpiNode> AtSpiReader::find(const AtSpiNode& root, const QString& role, const QString& name,
                                           bool showingOnly, int maxDepth) {
  return findWhere(
      root,
      [&](const AtSpiNode& node) {
        return (role.isEmpty() || roleName(node) == role) && (name.isEmpty() || this->name(node) == name);
      },
      showingOnly, maxDepth);
}

QList<AtSpiNode> AtSpiReader::findAll(const AtSpiNode& root, const QString& role, const QString& name,
                                      bool showingOnly, int maxDepth) {
  QList<AtSpiNode> all;
  bool stop = false;
  walk(root, 0, maxDepth, showingOnly,
       [&](const AtSpiNode& node, int) {
         if (roleName(node) == role && (name.isEmpty() || this->name(node) == name)) all.append(node);
         return false;
       },
       stop);
  return all;
}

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

QString AtSpiReader::dump(const AtSpiNode& root, int maxDepth) {
  QString text;
  bool stop = false;
  walk(root, 0, maxDepth, true,
       [&](const AtSpiNode& node, int depth) {
         text += QString(depth * 2, QLatin1Char(' ')) + roleName(node) + QStringLiteral(" '") + name(node) +
                 QStringLiteral("' [") + description(node) + QStringLiteral("]\n");
         return false;
       },
       stop);
  return text;
}

}  // namespace vorn::test
