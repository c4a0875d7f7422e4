#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace vorn {

// What one JSON-RPC message asks for, decided before anything runs.
struct MCPRoute {
  enum class Kind { initialize, toolsList, toolCall, ping, protocolError, notification };

  Kind kind = Kind::notification;
  // The request's "id" member, any JSON type (JSON null included); absent for notifications and for
  // protocol errors raised before an id could be read.
  std::optional<QJsonValue> id;
  QString name;          // toolCall
  QJsonValue arguments;  // toolCall
  int code = 0;          // protocolError
  QString message;       // protocolError

  static MCPRoute initialize(QJsonValue id) { return {Kind::initialize, std::move(id), {}, {}, 0, {}}; }
  static MCPRoute toolsList(QJsonValue id) { return {Kind::toolsList, std::move(id), {}, {}, 0, {}}; }
  static MCPRoute ping(QJsonValue id) { return {Kind::ping, std::move(id), {}, {}, 0, {}}; }
  static MCPRoute toolCall(QJsonValue id, QString name, QJsonValue arguments) {
    return {Kind::toolCall, std::move(id), std::move(name), std::move(arguments), 0, {}};
  }
  static MCPRoute protocolError(std::optional<QJsonValue> id, int code, QString message) {
    return {Kind::protocolError, std::move(id), {}, {}, code, std::move(message)};
  }
  static MCPRoute notification() { return {}; }

  friend bool operator==(const MCPRoute&, const MCPRoute&) = default;
};

}  // namespace vorn
