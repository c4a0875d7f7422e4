#pragma once

// Calls the agent endpoint of the application a probe runs, over its socket, as an agent does: used by the probes that
// time work asked for through the endpoint.
#include "BenchEventLoop.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTcpSocket>

#include <cstdio>
#include <optional>

namespace vorn::bench {

// The body of a whole HTTP answer, or none while it is still coming.
inline std::optional<QByteArray> answerBody(const QByteArray& received) {
  const qsizetype headerEnd = received.indexOf("\r\n\r\n");
  if (headerEnd < 0) return std::nullopt;
  const QByteArray header = received.left(headerEnd).toLower();
  const qsizetype at = header.indexOf("content-length:");
  if (at < 0) return std::nullopt;
  const qsizetype lineEnd = header.indexOf("\r\n", at);
  const qsizetype length = header.mid(at + 15, lineEnd < 0 ? -1 : lineEnd - at - 15).trimmed().toLongLong();
  if (received.size() < headerEnd + 4 + length) return std::nullopt;
  return received.mid(headerEnd + 4, length);
}

// The whole HTTP request of a call of the tool `name` with `arguments`, under the endpoint's `token`.
inline QByteArray toolCallRequest(const QString& token, int id, const QString& name, const QJsonObject& arguments) {
  const QByteArray body = QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                                    {"id", id},
                                                    {"method", "tools/call"},
                                                    {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}})
                              .toJson(QJsonDocument::Compact);
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8() +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Calls tools of the agent endpoint one at a time, each answer awaited with the event loop turning.
class AgentCaller {
 public:
  AgentCaller(quint16 port, QString token) : m_port(port), m_token(std::move(token)) {}

  // The tool's structured result, or none (said on stderr) when it failed or no answer came.
  std::optional<QJsonObject> call(const QString& name, const QJsonObject& arguments) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    socket.write(toolCallRequest(m_token, ++m_nextID, name, arguments));
    QByteArray received;
    std::optional<QByteArray> answer;
    spinUntil(
        [&] {
          received += socket.readAll();
          answer = answerBody(received);
          return answer.has_value();
        },
        600'000);
    if (!answer) {
      std::fprintf(stderr, "%s: no answer\n", qPrintable(name));
      return std::nullopt;
    }
    const QJsonObject result = QJsonDocument::fromJson(*answer).object().value("result").toObject();
    if (result.value("isError").toBool() || result.isEmpty()) {
      std::fprintf(stderr, "%s failed: %s\n", qPrintable(name), answer->left(600).constData());
      return std::nullopt;
    }
    return result.value("structuredContent").toObject();
  }

 private:
  quint16 m_port;
  QString m_token;
  int m_nextID = 0;
};

}  // namespace vorn::bench
