#pragma once

#include "agent/AgentHost.h"
#include "editor/EditorState.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>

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
};

// Sends one HTTP request and returns the whole answer, head and body, once its Content-Length is in.
inline QByteArray postOnce(quint16 port, const QByteArray& message) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(2000)) return {};
  socket.write(message);
  QByteArray received;
  // The server answers on the main thread, so the event loop has to run while we wait.
  (void)QTest::qWaitFor(
      [&] {
        received += socket.readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0) return false;
        const qsizetype lengthAt = received.indexOf("Content-Length: ");
        if (lengthAt < 0 || lengthAt > headEnd) return false;
        const qsizetype length =
            received.mid(lengthAt + 16, received.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
        return received.size() >= headEnd + 4 + length;
      },
      5000);
  return received;
}

}  // namespace vorn::test
