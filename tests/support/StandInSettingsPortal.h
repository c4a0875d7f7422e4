#pragma once

#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <memory>

namespace vorn::test {

// A session bus of the test's own (dbus-daemon on a socket under /tmp, no service folders) with a stand-in for the
// desktop's settings portal on it: org.freedesktop.portal.Desktop answering org.freedesktop.portal.Settings'
// ReadOne and Read for the values the test sets, and telling a change with SettingChanged. The stand-in answers
// from this process's main thread, so a call to it waits only on the event loop. Valid while the object lives.
class StandInSettingsPortal {
 public:
  StandInSettingsPortal() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    const QString config =
        m_home.write(QStringLiteral("session.conf"),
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
                     "</busconfig>\n");
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10'000)) return;
    QByteArray output;
    while (!output.contains('\n') && m_daemon.waitForReadyRead(10'000)) output += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
    if (m_address.isEmpty()) return;
    m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_connectionName));
    if (!m_bus->isConnected()) return;
    m_object = std::make_unique<Portal>(this);
    if (!m_bus->registerVirtualObject(QString::fromLatin1(kPath), m_object.get())) return;
    m_serving = m_bus->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  ~StandInSettingsPortal() {
    if (m_bus) {
      m_bus->unregisterObject(QString::fromLatin1(kPath));
      QDBusConnection::disconnectFromBus(m_connectionName);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
      m_daemon.terminate();
      if (!m_daemon.waitForFinished(5'000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5'000);
      }
    }
  }
  StandInSettingsPortal(const StandInSettingsPortal&) = delete;
  StandInSettingsPortal& operator=(const StandInSettingsPortal&) = delete;

  // False when dbus-daemon is missing or the stand-in could not take the portal's name.
  bool isServing() const { return m_serving; }
  QString address() const { return m_address; }

  // What Read and ReadOne answer for the key from now on.
  void set(const QString& group, const QString& key, const QVariant& value) { m_values[{group, key}] = value; }
  // Sets the value and tells the bus it changed, as the portal does.
  void change(const QString& group, const QString& key, const QVariant& value) {
    set(group, key, value);
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    m_bus->send(signal);
  }
  // Whether the stand-in answers ReadOne (a portal of version 2) or only Read.
  void setAnswersReadOne(bool answers) { m_answersReadOne = answers; }

 private:
  static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
  static constexpr char kInterface[] = "org.freedesktop.portal.Settings";

  class Portal final : public QDBusVirtualObject {
   public:
    explicit Portal(StandInSettingsPortal* owner) : m_owner(owner) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      if (message.type() != QDBusMessage::MethodCallMessage) return false;
      const bool readOne = message.member() == QLatin1String("ReadOne") && m_owner->m_answersReadOne;
      const bool read = message.member() == QLatin1String("Read");
      if (message.interface() != QLatin1String(kInterface) || (!readOne && !read)) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 QStringLiteral("No such method")));
        return true;
      }
      const QVariantList arguments = message.arguments();
      const auto found = arguments.size() == 2
                             ? m_owner->m_values.constFind({arguments[0].toString(), arguments[1].toString()})
                             : m_owner->m_values.constEnd();
      if (found == m_owner->m_values.constEnd()) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                 QStringLiteral("Requested setting not found")));
        return true;
      }
      // Read wraps the value in one more variant than ReadOne.
      const QVariant value = QVariant::fromValue(QDBusVariant(*found));
      connection.send(message.createReply(readOne ? value : QVariant::fromValue(QDBusVariant(value))));
      return true;
    }

   private:
    StandInSettingsPortal* m_owner;
  };

  TempDir m_home;
  QProcess m_daemon;
  QString m_address;
  QString m_connectionName = QStringLiteral("vorn-test-stand-in-portal");
  std::unique_ptr<QDBusConnection> m_bus;
  std::unique_ptr<Portal> m_object;
  QMap<QPair<QString, QString>, QVariant> m_values;
  bool m_answersReadOne = true;
  bool m_serving = false;
};

}  // namespace vorn::test
