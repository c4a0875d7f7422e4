/*
 * Turns a parsed message into its reply in two stages. answer settles what needs no tool, using
 * only members set in the constructor, and returns nullopt for a tool call, which runToolCall then
 * passes to the registry. handle chains parsing and both stages, so its callback may run before it
 * returns or later, when the tool has finished.
 */
#include "agent/MCPDispatcher.h"

#include "agent/AgentToolError.h"
#include "agent/AgentToolRegistry.h"
#include "agent/MCPMessages.h"
#include "platform/MainThread.h"

#include <QJsonObject>

namespace vorn {

MCPDispatcher::MCPDispatcher(AgentToolRegistry* registry, AgentHost* appState, QString serverVersion)
    : m_registry(registry), m_appState(appState), m_version(std::move(serverVersion)) {
  assertMainThread();
  if (registry) {
    // Keeps the registry's order in the published list. Without a registry the list is empty and
    // tool calls fail below.
    for (const AgentTool& tool : registry->orderedTools()) m_descriptors.append(MCPToolDescriptor::from(tool));
  }
}

std::optional<MCPDispatcher::Reply> MCPDispatcher::answer(const MCPRoute& route) const {
  const QJsonValue id = route.id.value_or(QJsonValue(QJsonValue::Null));
  switch (route.kind) {
    case MCPRoute::Kind::initialize:
      return Reply{Reply::Kind::json, initializeResult(id, m_version)};
    case MCPRoute::Kind::toolsList:
      return Reply{Reply::Kind::json, toolsListResult(id, m_descriptors)};
    case MCPRoute::Kind::ping:
      return Reply{Reply::Kind::json, resultEnvelope(id, QJsonObject())};
    case MCPRoute::Kind::protocolError:
      // Passes the optional id rather than the local one; errorEnvelope itself writes null when it
      // is absent.
      return Reply{Reply::Kind::json, errorEnvelope(route.id, route.code, route.message)};
    case MCPRoute::Kind::notification:
      return Reply{Reply::Kind::accepted, {}};
    case MCPRoute::Kind::toolCall:
      return std::nullopt;
  }
  return std::nullopt;
}

void MCPDispatcher::runToolCall(const MCPRoute& route, std::function<void(QByteArray)> done) const {
  assertMainThread();
  const QJsonValue id = route.id.value_or(QJsonValue(QJsonValue::Null));
  // The QPointer becomes null when the registry is destroyed, so a late call still gets a reply,
  // delivered at once.
  if (!m_registry) {
    done(toolErrorResult(id, QStringLiteral("internal_error"), QStringLiteral("the tool registry is gone")));
    return;
  }
  m_registry->call(route.name, route.arguments, AgentToolContext{m_appState},
                   [id, done = std::move(done)](AgentToolOutcome outcome) {
                     done(outcome.ok() ? toolSuccessResult(id, *outcome.output) : toolFailureResult(id, outcome.error));
                   });
}

void MCPDispatcher::handle(const QByteArray& body, std::function<void(Reply)> done) const {
  const MCPRoute route = parseRoute(body);
  if (std::optional<Reply> reply = answer(route)) {
    done(std::move(*reply));
    return;
  }
  runToolCall(route, [done = std::move(done)](QByteArray json) { done(Reply{Reply::Kind::json, std::move(json)}); });
}

}  // namespace vorn
