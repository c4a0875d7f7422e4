#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

namespace vorn::timeline_tools {

// The sentence that ends the description of every tool that may change the project.
inline QString readOnlySentence() {
  return QStringLiteral(
      " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
      "Studio first.");
}

// A property of a plain JSON type: {"type": type, "description": description}.
inline QJsonObject plainProperty(const QString& type, const QString& description) {
  return {{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

// A descriptor with all four hints off; callers switch on the ones their tool has.
inline AgentTool descriptor(const QString& name, const QString& title, const QString& description,
                            const QJsonObject& inputSchema) {
  AgentTool tool;
  tool.name = name;
  tool.title = title;
  tool.description = description;
  tool.inputSchema = inputSchema;
  return tool;
}

}  // namespace vorn::timeline_tools
