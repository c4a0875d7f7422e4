#pragma once

#include "agent/AgentHost.h"
#include "editor/EditorState.h"
#include "support/HttpAnswer.h"
#include "support/Waits.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

namespace vorn::test {

// The application as the endpoint sees it, with the test's editor as the open project.
class EditorEndpointHost : public AgentHost {
 public:
  class Access : public AgentEditorAccess {
   public:
    explicit Access(EditorState* editor) : m_editor(editor) {}
    bool isEditable() const override { return !m_editor || !m_editor->editingMode().readOnly; }
    void setAgentUndoLabel(const std::optional<QString>& label) override {
      if (m_editor) m_editor->setAgentUndoLabel(label);
    }
    EditorState* editorState() const override { return m_editor.data(); }

   private:
    QPointer<EditorState> m_editor;
  };

  EditorState* editor = nullptr;
  bool testOrPreviewHost = false;
  std::shared_ptr<AgentEditorAccess> activeEditor() const override {
    return editor ? std::make_shared<Access>(editor) : nullptr;
  }
  bool isTestOrPreviewHost() const override { return testOrPreviewHost; }
  // The cloud project list as the host last listed it: bytes used by project id.
  QHash<QUuid, qint64> cloudBytesUsed;
  std::optional<qint64> cloudProjectBytesUsed(const QUuid& projectID) const override {
    const auto found = cloudBytesUsed.constFind(projectID);
    if (found == cloudBytesUsed.constEnd()) return std::nullopt;
    return *found;
  }
  bool signedIn = true;
  bool isSignedIn() const override { return signedIn; }
};

// Whether `received` holds a whole answer: its head and all of its body, by its Content-Length or its chunks.
inline bool isWholeAnswer(const QByteArray& received) { return httpAnswerBody(received).has_value(); }

// Sends one HTTP request and returns the whole answer, head and body, once all of it is in (or what came within
// `waitMs`).
inline QByteArray postOnce(quint16 port, const QByteArray& message, int waitMs = 5000) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(test::kHangMilliseconds)) return {};
  socket.write(message);
  QByteArray received;
  // The server answers on the main thread, so the event loop has to run while we wait.
  (void)QTest::qWaitFor(
      [&] {
        received += socket.readAll();
        return isWholeAnswer(received);
      },
      waitMs);
  return received;
}

// The HTTP request of one JSON-RPC call to the endpoint, carrying the server's token.
inline QByteArray mcpRequest(const QString& token, int id, const QString& method, const QJsonObject& params) {
  const QByteArray body =
      QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})
          .toJson(QJsonDocument::Compact);
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8() +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The "result" of a whole answer from the endpoint, head and body.
inline QJsonObject mcpResultOf(const QByteArray& response) {
  return QJsonDocument::fromJson(httpAnswerBody(response).value_or(QByteArray()))
      .object()
      .value("result")
      .toObject();
}

// The message a failed tool call reports.
inline QString toolErrorOf(const QJsonObject& result) {
  const QString text = result.value("content").toArray().at(0).toObject().value("text").toString();
  return QJsonDocument::fromJson(text.toUtf8()).object().value("message").toString();
}

}  // namespace vorn::test
