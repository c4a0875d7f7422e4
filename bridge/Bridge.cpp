#include "Bridge.h"

#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cmath>

#include <unistd.h>

namespace vorn::bridge {
namespace {

const char kProtocolVersion[] = "2025-06-18";
const char kServerName[] = "Vorn Studio";
const char kBuiltInInstructions[] =
    "Vorn Studio is a desktop video editor driven through MCP tools. The app does not appear to be running: tools/list "
    "is empty until the user opens Vorn Studio and enables Settings > General > Agent Access, at which point the "
    "tools appear automatically. Once connected, call observe first, and the help tool (topics: canvas, boards, "
    "timeline, generation, workflow) for how to use the app well.";
const char kUnavailableToolCallText[] =
    "Vorn Studio isn't running, or Agent Access is turned off. Open the app and enable Settings > General > Agent "
    "Access, then try again.";
const char kUnavailableMessage[] = "Vorn Studio is not running";
const char kTimedOutText[] =
    "Vorn Studio took the request but did not answer in time. The call may still complete in the app: check the "
    "project (for example with observe) before trying it again.";
const char kRefusedText[] =
    "Vorn Studio is running but refused the connection or closed it without answering; it may be busy with other "
    "calls. Try again in a moment. If the call changes the project, check the project (for example with observe) "
    "before trying it again.";
const char kRefusedMessage[] = "Vorn Studio refused the connection or closed it without answering";
const char kMalformedAnswerMessage[] = "Vorn Studio sent a malformed answer";
const char kEncodingFailureLine[] =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"internal encoding failure"}})";
const char kDebugVariable[] = "VORN_MCP_DEBUG";
const char kDebugPrefix[] = "[vorn-mcp] ";
const char kWatchQueueLabel[] = "studio.vorn.mcp-bridge.watch";
constexpr int kWatchIntervalMs = 1500;
constexpr int kInternalError = -32603;
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
// The longest line the input takes (InputLines::kMaxLineBytes), which the application's limit is.
constexpr qint64 kMostLineBytes = 1048576;

QByteArray encode(const QJsonObject& object) {
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  if (bytes.isEmpty()) return QByteArray(kEncodingFailureLine);
  return bytes;
}

// An answer to a request: the id goes in as the agent's own text, never through a JSON number. The
// members come in the order Qt's writer gives every other message.
QByteArray encodeWithId(const QByteArray& id, QLatin1String key, const QJsonObject& value) {
  const QByteArray valueText = QJsonDocument(value).toJson(QJsonDocument::Compact);
  if (valueText.isEmpty()) return QByteArray(kEncodingFailureLine);
  const QByteArray idAndVersion = "\"id\":" + id + ",\"jsonrpc\":\"2.0\"";
  const QByteArray member = '"' + QByteArray(key.data(), key.size()) + "\":" + valueText;
  return '{' + (key < QLatin1String("id") ? member + ',' + idAndVersion : idAndVersion + ',' + member) + '}';
}

// Two id texts name the same id when they are equal, or equal once read (a number the application
// echoed through a double, or a string with other escapes).
bool sameId(const QByteArray& answered, const QByteArray& sent) {
  if (answered == sent) return true;
  const QJsonValue a = QJsonDocument::fromJson('[' + answered + ']').array().at(0);
  const QJsonValue b = QJsonDocument::fromJson('[' + sent + ']').array().at(0);
  return !a.isUndefined() && a == b;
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

// A tools/call answered with a failed tool result whose one text says why.
QByteArray failedToolCall(const QByteArray& id, const QString& why) {
  const QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), why}};
  return Bridge::encodeResult(
      id, QJsonObject{{QStringLiteral("content"), QJsonArray{text}}, {QStringLiteral("isError"), true}});
}

}  // namespace

Bridge::Bridge() = default;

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
  // Qt's reader alone would pass a byte-order mark or a raw NUL on to the application.
  const std::optional<JsonText> text = JsonText::read(line);
  const QJsonDocument document = text && text->isObject() ? QJsonDocument::fromJson(text->compact()) : QJsonDocument();
  const QJsonValue method = document.isObject() ? document.object().value(QLatin1String("method")) : QJsonValue();
  if (!method.isString()) {
    refuseLine();
    return;
  }
  const QString name = method.toString();
  if (name.startsWith(QLatin1String("notifications/"))) return;
  const std::optional<QByteArray> id = text->member(QLatin1String("id"));
  if (!id || *id == "null") return;
  if (name == QLatin1String("initialize")) {
    handleInitialize(*id);
  } else {
    forward(line, name, *id);
  }
}

void Bridge::refuseLine() { writeLine(encodeError("null", kParseError, QStringLiteral("Parse error"))); }

void Bridge::refuseOverlongLine(qint64 length, bool beganAsObject, const QByteArray& id) {
  // Text that is no message is answered as any other such line.
  if (!beganAsObject) {
    refuseLine();
    return;
  }
  // Answered under the request's own id, so that the agent learns why at once instead of waiting out its time-out.
  writeLine(encodeError(id.isEmpty() ? QByteArrayLiteral("null") : id, kInvalidRequest,
                        QStringLiteral("Request too large: the message is %1 bytes, and Vorn Studio accepts messages "
                                       "of less than %2 bytes (1 MiB)")
                            .arg(length)
                            .arg(kMostLineBytes)));
}

void Bridge::handleInitialize(const QByteArray& id) {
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

void Bridge::forward(const QByteArray& line, const QString& method, const QByteArray& id) {
  std::optional<DiscoveryFile> file = readDiscoveryFile();
  if (!file) {
    writeLine(unavailableResponse(method, id));
    return;
  }
  const PostOutcome outcome = post(line, file->port, file->token);
  if (outcome.kind != PostOutcome::Kind::unauthorized) {
    answer(outcome, method, id, true);
    return;
  }

  // A rejected token is the one answer given before the message was looked at, so sending it again
  // cannot run it twice. The application may have restarted with a new port and token.
  debugLog(QStringLiteral("token rejected, re-reading handshake"));
  file = readDiscoveryFile();
  if (!file) {
    writeLine(unavailableResponse(method, id));
    return;
  }
  answer(post(line, file->port, file->token), method, id, false);
}

void Bridge::answer(const PostOutcome& outcome, const QString& method, const QByteArray& id, bool logFailure) {
  const auto logged = [logFailure](const QString& reason) {
    if (logFailure) debugLog(QStringLiteral("request failed: ") + reason);
  };
  switch (outcome.kind) {
    case PostOutcome::Kind::response:
      if (const std::optional<QByteArray> response = checkedResponse(outcome.body, id)) {
        writeLine(*response);
        return;
      }
      logged(QStringLiteral("malformed answer"));
      writeLine(encodeError(id, kInternalError, QString::fromUtf8(kMalformedAnswerMessage)));
      return;
    case PostOutcome::Kind::badRequest:
      logged(QStringLiteral("http 400"));
      writeLine(encodeError(id, kInvalidRequest, QStringLiteral("Invalid Request")));
      return;
    case PostOutcome::Kind::tooLarge:
      logged(QStringLiteral("request too large"));
      writeLine(encodeError(id, kInvalidRequest, outcome.reason));
      return;
    case PostOutcome::Kind::abandoned:
      return;
    case PostOutcome::Kind::timedOut:
      logged(outcome.reason);
      writeLine(timedOutResponse(method, id));
      return;
    case PostOutcome::Kind::refused:
      logged(outcome.reason);
      writeLine(refusedResponse(method, id));
      return;
    case PostOutcome::Kind::accepted:
      // Only a notification may go unanswered, and the bridge never forwards those.
      logged(QStringLiteral("request accepted without an answer"));
      break;
    case PostOutcome::Kind::failure:
      logged(outcome.reason);
      break;
    case PostOutcome::Kind::unauthorized:
      break;
  }
  writeLine(unavailableResponse(method, id));
}

std::optional<QByteArray> Bridge::checkedResponse(const QByteArray& body, const QByteArray& id) {
  const std::optional<JsonText> text = JsonText::read(body);
  if (!text || !text->isObject()) return std::nullopt;
  const QJsonObject object = QJsonDocument::fromJson(text->compact()).object();
  if (object.value(QLatin1String("jsonrpc")) != QJsonValue(QLatin1String("2.0"))) return std::nullopt;
  const bool hasResult = object.contains(QLatin1String("result"));
  const QJsonValue error = object.value(QLatin1String("error"));
  if (hasResult == !error.isUndefined()) return std::nullopt;
  if (!error.isUndefined()) {
    const QJsonValue code = error.toObject().value(QLatin1String("code"));
    if (!error.isObject() || !code.isDouble() || code.toDouble() != std::trunc(code.toDouble()) ||
        !error.toObject().value(QLatin1String("message")).isString()) {
      return std::nullopt;
    }
  }
  // The application reads ids through doubles, so a large number may come back spelled otherwise;
  // the agent gets its id back as it wrote it.
  const std::optional<QByteArray> answered = text->member(QLatin1String("id"));
  if (!answered || !sameId(*answered, id)) return std::nullopt;
  return text->withMember(QLatin1String("id"), id);
}

QByteArray Bridge::unavailableResponse(const QString& method, const QByteArray& id) {
  if (method == QLatin1String("tools/list")) {
    return encodeResult(id, QJsonObject{{QStringLiteral("tools"), QJsonArray()}});
  }
  if (method == QLatin1String("tools/call")) {
    return failedToolCall(id, QString::fromUtf8(kUnavailableToolCallText));
  }
  return encodeError(id, kInternalError, QString::fromUtf8(kUnavailableMessage));
}

QByteArray Bridge::timedOutResponse(const QString& method, const QByteArray& id) {
  if (method == QLatin1String("tools/call")) {
    return failedToolCall(id, QString::fromUtf8(kTimedOutText));
  }
  return encodeError(id, kInternalError, QString::fromUtf8(kTimedOutText));
}

QByteArray Bridge::refusedResponse(const QString& method, const QByteArray& id) {
  // No tools can be listed now; the list follows once the application answers again.
  if (method == QLatin1String("tools/list")) return unavailableResponse(method, id);
  if (method == QLatin1String("tools/call")) {
    return failedToolCall(id, QString::fromUtf8(kRefusedText));
  }
  return encodeError(id, kInternalError, QString::fromUtf8(kRefusedMessage));
}

QByteArray Bridge::encodeResult(const QByteArray& id, const QJsonObject& result) {
  return encodeWithId(id, QLatin1String("result"), result);
}

QByteArray Bridge::encodeError(const QByteArray& id, int code, const QString& message) {
  return encodeWithId(id, QLatin1String("error"),
                      QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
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
