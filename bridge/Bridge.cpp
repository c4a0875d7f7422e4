#include "Bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <unistd.h>

namespace vorn::bridge {
namespace {

const char kProtocolVersion[] = "2025-06-18";
const char kServerName[] = "Vorn Studio";
const char kBuiltInInstructions[] =
    "Vorn Studio is a macOS video editor driven through MCP tools. The app does not appear to be running: tools/list "
    "is empty until the user opens Vorn Studio and enables Settings > General > Agent Access, at which point the "
    "tools appear automatically. Once connected, call observe first, and the help tool (topics: canvas, boards, "
    "timeline, generation, workflow) for how to use the app well.";
const char kUnavailableToolCallText[] =
    "Vorn Studio isn't running, or Agent Access is turned off. Open the app and enable Settings > General > Agent "
    "Access, then try again.";
const char kUnavailableMessage[] = "Vorn Studio is not running";
const char kEncodingFailureLine[] =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"internal encoding failure"}})";
const char kDebugVariable[] = "VORN_MCP_DEBUG";
const char kDebugPrefix[] = "[vorn-mcp] ";
const char kWatchQueueLabel[] = "studio.vorn.mcp-bridge.watch";
constexpr int kWatchIntervalMs = 1500;
constexpr int kInternalError = -32603;
constexpr int kParseError = -32700;

QByteArray encode(const QJsonObject& object) {
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  if (bytes.isEmpty()) return QByteArray(kEncodingFailureLine);
  return bytes;
}

// Writes all of `bytes` to `fd`, going on after short writes and interrupted calls.
bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

Bridge::Bridge() : m_session(std::make_unique<QNetworkAccessManager>()) {
  // The endpoint is always on loopback; a proxy named in the environment must never see the token.
  m_session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  m_session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  m_session->setAutoDeleteReplies(false);
}

Bridge::~Bridge() { stopWatch(); }

void Bridge::startWatch() {
  if (m_watchQueue) return;
  m_watchQueue = std::make_unique<QThread>();
  m_watchQueue->setObjectName(QLatin1String(kWatchQueueLabel));
  m_watchTimer = new QTimer;
  m_watchTimer->setTimerType(Qt::PreciseTimer);
  m_watchTimer->setInterval(kWatchIntervalMs);
  m_watchTimer->moveToThread(m_watchQueue.get());
  QTimer* timer = m_watchTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [this] { checkAvailability(); });
  QObject::connect(m_watchQueue.get(), &QThread::started, timer, [timer] { timer->start(); });
  QObject::connect(m_watchQueue.get(), &QThread::finished, timer, &QObject::deleteLater);
  m_watchQueue->start();
}

bool Bridge::stopWatch() {
  if (!m_watchQueue) return true;
  m_watchQueue->quit();
  if (!m_watchQueue->wait(QDeadlineTimer(2000))) return false;
  m_watchQueue.reset();
  m_watchTimer = nullptr;
  return true;
}

void Bridge::checkAvailability() {
  const bool available = readDiscoveryFile().has_value();
  bool notify = false;
  {
    std::lock_guard lock(m_stateLock);
    notify = available && !m_appWasAvailable && m_didInitialize;
    m_appWasAvailable = available;
  }
  if (!notify) return;
  debugLog(QStringLiteral("app became available, notifying tools/list_changed"));
  writeLine(encode(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                               {QStringLiteral("method"), QStringLiteral("notifications/tools/list_changed")}}));
}

void Bridge::handleLine(const QByteArray& line) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  const QJsonValue method = document.isObject() ? document.object().value(QLatin1String("method")) : QJsonValue();
  if (error.error != QJsonParseError::NoError || !method.isString()) {
    writeLine(encodeError(QJsonValue::Null, kParseError, QStringLiteral("Parse error")));
    return;
  }
  const QJsonObject message = document.object();
  const QString name = method.toString();
  if (name.startsWith(QLatin1String("notifications/"))) return;
  const QJsonValue id = message.value(QLatin1String("id"));
  if (id.isUndefined() || id.isNull()) return;
  if (name == QLatin1String("initialize")) {
    handleInitialize(id);
  } else {
    forward(line, name, id);
  }
}

void Bridge::handleInitialize(const QJsonValue& id) {
  const std::optional<DiscoveryFile> file = readDiscoveryFile();
  {
    std::lock_guard lock(m_stateLock);
    m_didInitialize = true;
    m_appWasAvailable = file.has_value();
  }
  const QString instructions =
      file && file->instructions ? *file->instructions : QString::fromUtf8(kBuiltInInstructions);
  const QJsonObject result{
      {QStringLiteral("protocolVersion"), QLatin1String(kProtocolVersion)},
      {QStringLiteral("capabilities"),
       QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), true}}}}},
      {QStringLiteral("serverInfo"),
       QJsonObject{{QStringLiteral("name"), QLatin1String(kServerName)}, {QStringLiteral("version"), serverVersion()}}},
      {QStringLiteral("instructions"), instructions},
  };
  writeLine(encodeResult(id, result));
}

void Bridge::forward(const QByteArray& line, const QString& method, const QJsonValue& id) {
  std::optional<DiscoveryFile> file = readDiscoveryFile();
  if (!file) {
    writeLine(unavailableResponse(method, id));
    return;
  }
  PostOutcome outcome = post(line, file->port, file->token);
  switch (outcome.kind) {
    case PostOutcome::Kind::response:
      writeLine(outcome.body);
      return;
    case PostOutcome::Kind::failure:
      debugLog(QStringLiteral("request failed: ") + outcome.reason);
      writeLine(unavailableResponse(method, id));
      return;
    case PostOutcome::Kind::accepted:
      return;
    case PostOutcome::Kind::unauthorized:
      break;
  }

  // The application may have restarted with a new port and token since the file was read.
  debugLog(QStringLiteral("token rejected, re-reading handshake"));
  file = readDiscoveryFile();
  if (!file) {
    writeLine(unavailableResponse(method, id));
    return;
  }
  outcome = post(line, file->port, file->token);
  writeLine(outcome.kind == PostOutcome::Kind::response ? outcome.body : unavailableResponse(method, id));
}

QByteArray Bridge::unavailableResponse(const QString& method, const QJsonValue& id) {
  if (method == QLatin1String("tools/list")) {
    return encodeResult(id, QJsonObject{{QStringLiteral("tools"), QJsonArray()}});
  }
  if (method == QLatin1String("tools/call")) {
    const QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")},
                           {QStringLiteral("text"), QString::fromUtf8(kUnavailableToolCallText)}};
    return encodeResult(id,
                        QJsonObject{{QStringLiteral("content"), QJsonArray{text}}, {QStringLiteral("isError"), true}});
  }
  return encodeError(id, kInternalError, QString::fromUtf8(kUnavailableMessage));
}

QByteArray Bridge::encodeResult(const QJsonValue& id, const QJsonValue& result) {
  return encode(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                            {QStringLiteral("id"), id},
                            {QStringLiteral("result"), result}});
}

QByteArray Bridge::encodeError(const QJsonValue& id, int code, const QString& message) {
  return encode(QJsonObject{
      {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
      {QStringLiteral("id"), id},
      {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}});
}

// The version of the build this program came from, set by the build; "dev" when it has none.
QString Bridge::serverVersion() {
#ifdef VORN_BRIDGE_VERSION
  const QString version = QStringLiteral(VORN_BRIDGE_VERSION);
  if (!version.isEmpty()) return version;
#endif
  return QStringLiteral("dev");
}

void Bridge::writeLine(const QByteArray& bytes) {
  std::lock_guard lock(m_outputLock);
  // A lost line is not worth ending the bridge for: the agent retries or times out.
  writeAll(STDOUT_FILENO, bytes + '\n');
}

void Bridge::debugLog(const QString& message) {
  if (!qEnvironmentVariableIsSet(kDebugVariable)) return;
  writeAll(STDERR_FILENO, kDebugPrefix + message.toUtf8() + '\n');
}

}  // namespace vorn::bridge
