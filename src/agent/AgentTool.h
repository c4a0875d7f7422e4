#pragma once

#include "agent/AgentToolContext.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace vorn {

// An inline image of a tool result.
struct AgentToolImage {
  QByteArray data;
  QString mimeType;

  friend bool operator==(const AgentToolImage&, const AgentToolImage&) = default;
};

// What a tool hands back: its JSON result and the images it made, in order.
struct AgentToolOutput {
  QJsonValue structured;
  QList<AgentToolImage> images;
};

// How a tool call ended: the output, or the exception the handler raised (normally an AgentToolError).
struct AgentToolOutcome {
  std::optional<AgentToolOutput> output;
  std::exception_ptr error;

  static AgentToolOutcome success(AgentToolOutput value) { return {std::move(value), nullptr}; }
  static AgentToolOutcome failure(std::exception_ptr e) { return {std::nullopt, std::move(e)}; }
  bool ok() const { return output.has_value(); }
};

using AgentToolReply = std::function<void(AgentToolOutcome)>;

// A tool's behaviour. It runs on the main thread and may finish later (waiting for a render or the
// network): it must call `reply` exactly once, on the main thread. Throwing before replying counts as
// a failed call.
using AgentToolHandler =
    std::function<void(const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply)>;

// A tool that finishes before it returns: it returns its output or throws.
using AgentToolSyncHandler =
    std::function<AgentToolOutput(const AgentToolContext& context, const QJsonValue& arguments)>;

// The descriptor every agent tool is written as. Every descriptor states all four hint flags.
struct AgentTool {
  QString name;
  QString title;
  QString description;
  QJsonValue inputSchema;
  bool readOnly = false;
  bool destructive = false;
  bool idempotent = false;
  bool openWorld = false;
  // The tool changes nothing of the open project (it writes a file of its own elsewhere, as an export does), so it
  // runs on another account's project too, which is read-only only so that nothing of it changes here.
  bool leavesProjectAsItIs = false;
  AgentToolHandler handler;

  // Wraps a synchronous body as a handler.
  static AgentToolHandler synchronous(AgentToolSyncHandler body) {
    return
        [body = std::move(body)](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
          AgentToolOutcome outcome;
          try {
            outcome = AgentToolOutcome::success(body(context, arguments));
          } catch (...) {
            outcome = AgentToolOutcome::failure(std::current_exception());
          }
          reply(std::move(outcome));
        };
  }
};

}  // namespace vorn
