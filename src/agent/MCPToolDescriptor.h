/*
 * Copies the publishable part of an AgentTool with from() and turns that copy into one JSON entry
 * of the tool list with jsonValue().
 */
#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vorn {

// A tool as the MCP tool list publishes it: the descriptor without its handler, safe to share across
// threads.
struct MCPToolDescriptor {
  QString name;
  QString title;
  QString description;
  QJsonValue inputSchema;
  bool readOnly = false;
  bool destructive = false;
  bool idempotent = false;
  bool openWorld = false;

  // Filled by position, so the order must match the fields above; the four flags are all bool, and
  // swapping two of them would still compile and publish wrong hints.
  static MCPToolDescriptor from(const AgentTool& tool) {
    return {tool.name,     tool.title,       tool.description, tool.inputSchema,
            tool.readOnly, tool.destructive, tool.idempotent,  tool.openWorld};
  }

  // The title is written twice, at the top level and inside annotations, and the four hints are
  // written even when false.
  QJsonObject jsonValue() const {
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("inputSchema"), inputSchema},
                       {QStringLiteral("annotations"), QJsonObject{{QStringLiteral("title"), title},
                                                                   {QStringLiteral("readOnlyHint"), readOnly},
                                                                   {QStringLiteral("destructiveHint"), destructive},
                                                                   {QStringLiteral("idempotentHint"), idempotent},
                                                                   {QStringLiteral("openWorldHint"), openWorld}}}};
  }
};

}  // namespace vorn
