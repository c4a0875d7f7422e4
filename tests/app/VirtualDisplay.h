#pragma once

#include "support/Waits.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <sys/prctl.h>

namespace vorn::test {

// Ends a process the test started, whatever the test's end.
inline void stopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(10'000);
}

// A virtual display of the test's own: Xvfb picks a display number no other server holds, and says it.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    // Goes with this test's process, should that end before it ends the server.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_server.start(
        xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24")});
    if (!m_server.waitForStarted(kHangMilliseconds)) return;
    QElapsedTimer waiting;
    waiting.start();
    QByteArray said;
    while (!said.contains('\n') && waiting.elapsed() < kHangMilliseconds && m_server.state() == QProcess::Running) {
      m_server.waitForReadyRead(100);
      said += m_server.readAllStandardOutput();
    }
    const QByteArray number = said.trimmed();
    if (!number.isEmpty()) m_name = QLatin1Char(':') + QString::fromLatin1(number);
  }
  ~VirtualDisplay() { stopProcess(m_server); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when there is no display.
  const QString& name() const { return m_name; }
  QString failure() { return m_server.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(m_server.readAll()); }

  // The display goes away as a display server does when the session ends: every client's connection breaks.
  bool end() {
    m_server.terminate();
    return m_server.waitForFinished(kHangMilliseconds);
  }

 private:
  QProcess m_server;
  QString m_name;
};

}  // namespace vorn::test
