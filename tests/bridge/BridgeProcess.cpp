/*
 * Runs the bridge program as a child process and exchanges newline-ended JSON with it over its
 * standard streams. The environment is prepared first and handed over in start(), so later changes
 * to it do not reach the running child. Output gathers in m_output, from which readLine() takes
 * one line at a time while staysSilent() only looks. closeInput() and terminate() end the child in
 * different ways and share exitCode() for the result.
 */
#include "bridge/BridgeProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace vorn::test {

QByteArray discoveryJson(std::uint16_t port, const QString& token, const QString& instructions) {
  QJsonObject object{{"port", port},
                     {"token", token},
                     {"pid", QCoreApplication::applicationPid()},
                     {"transport", "http"},
                     {"path", "/mcp"}};
  // Only a null string leaves the key out; an empty but non-null one is still written.
  if (!instructions.isNull()) object.insert("instructions", instructions);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

BridgeProcess::BridgeProcess() : m_environment(QProcessEnvironment::systemEnvironment()) {
  m_environment.insert("VORN_MCP_DISCOVERY_FILE", discoveryPath());
  m_environment.insert("XDG_DATA_HOME", m_dir.path("data"));
  m_environment.insert("HOME", m_dir.path("home"));
  m_environment.remove("VORN_MCP_DEBUG");
  // A proxy in the environment must never be used for the loopback endpoint: this one refuses.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    m_environment.insert(name, "http://127.0.0.1:9");
  }
  // An inherited exemption for loopback would hide a bridge that wrongly goes through the proxy.
  m_environment.remove("no_proxy");
  m_environment.remove("NO_PROXY");
  m_dir.write("discovery/.keep", "");
}

// A failed ASSERT returns from a test early, with the child possibly still running.
BridgeProcess::~BridgeProcess() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(3000);
  }
}

void BridgeProcess::writeDiscovery(const QByteArray& bytes) const { m_dir.write("discovery/mcp.json", bytes); }

void BridgeProcess::removeDiscovery() const { QFile::remove(discoveryPath()); }

bool BridgeProcess::start() {
  m_process.setProcessEnvironment(m_environment);
  m_process.start(QStringLiteral(VORN_MCP_PROGRAM), {});
  return m_process.waitForStarted(5000);
}

void BridgeProcess::send(const QByteArray& bytes) { m_process.write(bytes); }

std::optional<QByteArray> BridgeProcess::readLine(int timeoutMs) {
  // Waits with the event loop running, so that a fake endpoint in this process can answer.
  (void)QTest::qWaitFor(
      [this] {
        m_output += m_process.readAllStandardOutput();
        return m_output.contains('\n');
      },
      timeoutMs);
  // The buffer decides, not the wait: after a time-out a partial line stays for the next call.
  // With "{}\n{" buffered, "{}" is returned and "{" is kept.
  const qsizetype end = m_output.indexOf('\n');
  if (end < 0) return std::nullopt;
  QByteArray line = m_output.left(end);
  m_output.remove(0, end + 1);
  return line;
}

// Empty on a time-out and also for a line that is not a JSON object, which is consumed all the
// same.
std::optional<QJsonObject> BridgeProcess::readObject(int timeoutMs) {
  const std::optional<QByteArray> line = readLine(timeoutMs);
  if (!line) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(*line);
  if (!document.isObject()) return std::nullopt;
  return document.object();
}

// Earlier output not yet read counts as noise too, so 0 ms checks for leftovers.
bool BridgeProcess::staysSilent(int ms) {
  QTest::qWait(ms);
  m_output += m_process.readAllStandardOutput();
  return m_output.isEmpty();
}

QByteArray BridgeProcess::standardError() { return m_process.readAllStandardError(); }

std::optional<int> BridgeProcess::closeInput(int timeoutMs) {
  // Bytes still queued are written before the channel closes.
  m_process.closeWriteChannel();
  return exitCode(timeoutMs);
}

std::optional<int> BridgeProcess::terminate(int timeoutMs) {
  m_process.terminate();
  return exitCode(timeoutMs);
}

bool BridgeProcess::flushInput(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (m_process.bytesToWrite() > 0) {
    // All rounds share one deadline.
    if (deadline.hasExpired() || !m_process.waitForBytesWritten(int(deadline.remainingTime()))) return false;
  }
  return true;
}

std::optional<int> BridgeProcess::exitCode(int timeoutMs) {
  // A process that has ended already is not waited for.
  if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs)) return std::nullopt;
  // Death by an unhandled signal gives no code, so 0 after terminate() means the child exited by
  // itself.
  if (m_process.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return m_process.exitCode();
}

}  // namespace vorn::test
