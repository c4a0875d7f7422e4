#pragma once

#include "support/ChildTestRun.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace vorn::test {

// A Secret Service (gnome-keyring) on a session bus of the test's own, for tests that run their parts in child copies
// of their program: libsecret keeps the first bus it connects to, so every part that needs the keyring is a process
// of its own. The keyring is started by the bus when it is first asked for, as a desktop starts it on demand, and
// only once the gate is open; its login collection is unlocked or left locked (an unlock prompt cannot be shown
// without a display, so it ends as a cancelled one does). The parent lists the steps: children that run the test in a
// part the variable names, and what happens to the keyring between them.
class PrivateSecretService {
 public:
  // The part a child plays, from the variable the parent set.
  static QByteArray part(const char* variable) { return qgetenv(variable); }

  // Whether the machine can run one; the reason to skip otherwise.
  static std::optional<QString> missingTools() {
    for (const char* tool : {"dbus-run-session", "dbus-send", "gnome-keyring-daemon"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        return QStringLiteral(
                   "no %1 (the Debian packages dbus-daemon, dbus-bin and gnome-keyring, which "
                   "scripts/install-deps installs)")
            .arg(QLatin1String(tool));
    }
    QLibrary libsecret(QStringLiteral("secret-1"), 0);
    if (!libsecret.load()) return QStringLiteral("no libsecret (the Debian package libsecret-1-0)");
    libsecret.unload();
    return std::nullopt;
  }

  explicit PrivateSecretService(const char* variable) : m_variable(variable) {
    QDir(m_home.path()).mkpath(QStringLiteral("run"));
    QDir(m_home.path()).mkpath(QStringLiteral("services"));
    QFile::setPermissions(m_home.path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Steps, in order.
  // The test again in a child, playing `part`.
  void child(const QString& part) { m_script += childLine(part); }
  // Lets the keyring start, unlocked or left locked, when it is next asked for (it does not start by itself).
  void openGate(bool unlocked = true) {
    m_script += QStringLiteral("touch '%1'\n").arg(gate());
    m_script +=
        unlocked ? QStringLiteral("touch '%1'\n").arg(unlockFlag()) : QStringLiteral("rm -f '%1'\n").arg(unlockFlag());
  }
  // Stops the keyring if it runs and closes the gate: the next call waits for openGate().
  void stopKeyring() {
    m_script += QStringLiteral("rm -f '%1'\n").arg(gate());
    m_script += QStringLiteral(
        "pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | "
        "awk '/uint32/ {print $2}')\n"
        "if [ -n \"$pid\" ]; then kill $pid 2>/dev/null; for attempt in $(seq 1 100); do "
        "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; fi\n");
  }
  // The path a child creates to open the gate itself (a slow keyring answering at last).
  QString gate() const { return m_home.path(QStringLiteral("keyring-gate")); }

  // Runs the steps on the private bus; fails the test unless every child passed.
  void run(int finishMilliseconds = 120'000) {
    writeBusFiles();
    // The keyring goes before the bus does.
    const QString steps = m_script;
    stopKeyring();
    const QString script = QStringLiteral("status=0\n") + m_script + QStringLiteral("exit $status\n");
    m_script = steps;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path(QStringLiteral("run")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    // Children run as a person launches the application: their tokens go to the keyring.
    environment.remove(QStringLiteral("XCTestBundlePath"));
    environment.remove(QStringLiteral("XCTestConfigurationFilePath"));
    test::expectChildPasses(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
                            {QStringLiteral("--config-file=") + m_home.path(QStringLiteral("session.conf")),
                             QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                             QStringLiteral("sh"), QCoreApplication::applicationFilePath(), test::currentTestFilter()},
                            environment, finishMilliseconds);
    // Nothing the bus started is left waiting at the gate, or running the keyring, once the run has ended.
    QStringList left = processesNaming(m_home.path());
    for (QDeadlineTimer deadline(test::kHangMilliseconds); !left.isEmpty() && !deadline.hasExpired();
         left = processesNaming(m_home.path())) {
      QThread::msleep(10);
    }
    EXPECT_TRUE(left.isEmpty()) << "still running: " << left.join(QStringLiteral("; ")).toStdString();
  }

  // The command lines of the processes that name `text`, this process aside.
  static QStringList processesNaming(const QString& text) {
    QStringList found;
    const QByteArray wanted = text.toUtf8();
    const QString own = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (pid == own || pid.toLongLong() == 0) continue;
      QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
      if (!commandLine.open(QIODevice::ReadOnly)) continue;
      QByteArray line = commandLine.readAll();
      if (!line.contains(wanted)) continue;
      found << pid + QLatin1Char(' ') + QString::fromUtf8(line.replace('\0', ' ')).trimmed();
    }
    return found;
  }

  // In a child: the folder the parent made for this run (settings files and the like go there).
  static QString childHome() { return qEnvironmentVariable("HOME"); }

  // In a child: locks the keyring's login collection, as a person (or a screen lock) does; true when it did.
  static bool lockKeyring() {
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lock, QDBus::Block, 10'000);
    return reply.type() == QDBusMessage::ReplyMessage;
  }

  // In a child: counts the unlock prompts the keyring is asked to show from now on, as a screen reader or the person
  // would see them come up.
  class PromptWatch {
   public:
    PromptWatch() {
      m_monitor.setProcessChannelMode(QProcess::MergedChannels);
      m_monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--session"),
                       QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'"),
                       QStringLiteral("type='method_call',path='%1'").arg(QLatin1String(kMark))});
      m_monitor.waitForStarted(10'000);
      // The monitor says so once it listens.
      m_monitor.waitForReadyRead(10'000);
      m_seen = m_monitor.readAll();
    }
    ~PromptWatch() {
      m_monitor.terminate();
      if (!m_monitor.waitForFinished(5'000)) m_monitor.kill();
      m_monitor.waitForFinished(5'000);
    }
    // The prompts asked for so far. A call of the watch's own goes on the bus after them, and the monitor, which
    // shows the calls in the order the bus passed them on, has caught up once it shows that one, however late its
    // output comes on a loaded machine.
    int count() {
      QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.DBus"), QLatin1String(kMark), QStringLiteral("org.freedesktop.DBus.Peer"),
          QStringLiteral("Ping")));
      ++m_marks;
      const QByteArray mark = QByteArray("path=") + kMark;
      QDeadlineTimer hang(kHangMilliseconds);
      while (m_seen.count(mark) < m_marks && !hang.hasExpired() && m_monitor.state() == QProcess::Running) {
        m_monitor.waitForReadyRead(1'000);
        m_seen += m_monitor.readAll();
      }
      return int(m_seen.count("member=Prompt"));
    }

   private:
    static constexpr char kMark[] = "/studio/vorn/PromptWatch";
    QProcess m_monitor;
    QByteArray m_seen;
    qsizetype m_marks = 0;
  };

 private:
  QString childLine(const QString& part) const {
    return QStringLiteral("%1='%2' \"$@\" || status=1\n").arg(QLatin1String(m_variable), part);
  }
  QString unlockFlag() const { return m_home.path(QStringLiteral("keyring-unlocked")); }
  void writeBusFiles() {
    QFile starter(m_home.path(QStringLiteral("start-keyring.sh")));
    starter.open(QIODevice::WriteOnly);
    // The gate may never open (a keyring that never answers): the script ends by itself once the test's folder has
    // gone or whoever started it (the bus) has, rather than wait for ever.
    starter.write(QStringLiteral("#!/bin/sh\n"
                                 "while [ ! -e '%1' ]; do\n"
                                 "  [ -d '%3' ] && kill -0 \"$PPID\" 2>/dev/null || exit 1\n"
                                 "  sleep 0.05\n"
                                 "done\n"
                                 "if [ -e '%2' ]; then\n"
                                 "  printf '%s' vorn-test | gnome-keyring-daemon --foreground --unlock "
                                 "--components=secrets\n"
                                 "  exit $?\n"
                                 "fi\n"
                                 "exec gnome-keyring-daemon --foreground --components=secrets\n")
                      .arg(gate(), unlockFlag(), m_home.path())
                      .toUtf8());
    starter.close();
    starter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile service(m_home.path(QStringLiteral("services/org.freedesktop.secrets.service")));
    service.open(QIODevice::WriteOnly);
    // Quoted, should the folder's name hold spaces.
    service.write(
        QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\nExec='%1'\n").arg(starter.fileName()).toUtf8());
    service.close();
    QFile config(m_home.path(QStringLiteral("session.conf")));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig>\n"
                                "  <type>session</type>\n"
                                "  <listen>unix:tmpdir=/tmp</listen>\n"
                                "  <auth>EXTERNAL</auth>\n"
                                "  <servicedir>%1</servicedir>\n"
                                "  <limit name=\"service_start_timeout\">300000</limit>\n"
                                "  <policy context=\"default\">\n"
                                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                "    <allow eavesdrop=\"true\"/>\n"
                                "    <allow own=\"*\"/>\n"
                                "  </policy>\n"
                                "</busconfig>\n")
                     .arg(m_home.path(QStringLiteral("services")))
                     .toUtf8());
    config.close();
  }

  const char* m_variable;
  // Short: the bus's and the keyring's sockets go in the runtime folder inside it.
  test::TempDir m_home{test::TempDir::Place::shortPath};
  QString m_script;
};

}  // namespace vorn::test
