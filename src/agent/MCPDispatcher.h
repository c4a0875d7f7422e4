#pragma once

#include "agent/MCPRoute.h"
#include "agent/MCPToolDescriptor.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace vorn {

class AgentHost;
class AgentToolRegistry;

// The JSON-RPC side of the MCP endpoint, free of any transport: one message in, one reply out. The HTTP
// endpoint splits the road across its threads (routing and immediate answers on its own thread, tool
// calls on the main thread); tests drive the whole road through handle().
class MCPDispatcher {
 public:
  struct Reply {
    enum class Kind { json, accepted };
    Kind kind = Kind::json;
    QByteArray body;  // the JSON body; empty for an accepted notification
  };

  // Main thread: copies the registry's tool list once, so the list never changes while it serves.
  MCPDispatcher(AgentToolRegistry* registry, AgentHost* appState, QString serverVersion);

  const QList<MCPToolDescriptor>& toolDescriptors() const { return m_descriptors; }

  // Any thread: the answer of every route except a tool call (nullopt for a tool call).
  std::optional<Reply> answer(const MCPRoute& route) const;

  // Main thread: runs a tool-call route through the registry; `done` gets the tool-result body, on the
  // main thread, once the call has finished. Tool failures are tool results, never JSON-RPC errors.
  void runToolCall(const MCPRoute& route, std::function<void(QByteArray)> done) const;

  // Main thread: parse, answer or run, and reply.
  void handle(const QByteArray& body, std::function<void(Reply)> done) const;

 private:
  QPointer<AgentToolRegistry> m_registry;
  AgentHost* m_appState;
  QString m_version;
  QList<MCPToolDescriptor> m_descriptors;
};

}  // namespace vorn
