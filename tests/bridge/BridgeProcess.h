#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn::test {

// The contents of a discovery file naming the test process itself, which is alive.
QByteArray discoveryJson(std::uint16_t port, const QString& token, const QString& instructions = QString());

// One run of the vorn-mcp program with its standard streams on pipes. Its discovery file is
// `discoveryPath()` (through VORN_MCP_DISCOVERY_FILE) unless the test clears that variable, and its
// data folder is a temporary one, so the user's own files are never touched.
class BridgeProcess {
 public:
  BridgeProcess();
  ~BridgeProcess();

  QProcessEnvironment& environment() { return m_environment; }
  QString discoveryPath() const { return m_dir.path(QStringLiteral("discovery/mcp.json")); }
  const TempDir& dir() const { return m_dir; }
  void writeDiscovery(const QByteArray& bytes) const;
  void removeDiscovery() const;

  bool start();
  void send(const QByteArray& bytes);
  void sendLine(const QByteArray& line) { send(line + '\n'); }
  // The next line written to standard output, or none when nothing complete came in time.
  std::optional<QByteArray> readLine(int timeoutMs = 5000);
  std::optional<QJsonObject> readObject(int timeoutMs = 5000);
  // True when no output at all arrives within `ms`.
  bool staysSilent(int ms);
  QByteArray standardError();
  // Closes standard input and waits for the exit; the exit code, or none when it did not exit soon.
  std::optional<int> closeInput(int timeoutMs = 3000);
  // Closes standard input without waiting, so that answers can still be read.
  void endInput() { m_process.closeWriteChannel(); }
  // Sends SIGTERM and waits for the exit; the exit code, or none when it did not exit by itself soon.
  std::optional<int> terminate(int timeoutMs = 3000);
  qint64 processId() const { return m_process.processId(); }
  // Waits until everything sent so far has gone into the pipe; the event loop does not run meanwhile.
  bool flushInput(int timeoutMs = 10000);

 private:
  TempDir m_dir;
  QProcessEnvironment m_environment;
  QProcess m_process;
  std::optional<int> exitCode(int timeoutMs);

  QByteArray m_output;
};

}  // namespace vorn::test
