#pragma once

#include "agent/AgentTool.h"
#include "agent/MCPRoute.h"
#include "agent/MCPToolDescriptor.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The JSON-RPC 2.0 vocabulary of the MCP endpoint: reading a message into a route and building every
// answer body. Stateless and safe on any thread.
namespace mcp {

inline constexpr char kProtocolVersion[] = "2025-06-18";
inline constexpr char kServerName[] = "Vorn Studio";

// The text agents receive on initialize and that the discovery file carries.
const QString& serverInstructions();

// Any JSON document, scalars included; nullopt when the bytes are not JSON (or empty).
std::optional<QJsonValue> decodeJSON(const QByteArray& bytes);
// The compact JSON encoding of any value.
QByteArray encodeJSON(const QJsonValue& value);

}  // namespace mcp

MCPRoute parseRoute(const QByteArray& body);

QByteArray resultEnvelope(const QJsonValue& id, const QJsonValue& result);
QByteArray errorEnvelope(const std::optional<QJsonValue>& id, int code, const QString& message);
QByteArray initializeResult(const QJsonValue& id, const QString& version);
QByteArray toolsListResult(const QJsonValue& id, const QList<MCPToolDescriptor>& descriptors);

QString compactJSONText(const QJsonValue& value);
QByteArray toolSuccessResult(const QJsonValue& id, const AgentToolOutput& output);
QByteArray toolErrorResult(const QJsonValue& id, const QString& code, const QString& message);
// The tool-result body for a failed call, whatever the handler threw.
QByteArray toolFailureResult(const QJsonValue& id, const std::exception_ptr& error);

}  // namespace vorn
