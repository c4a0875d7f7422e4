/*
 * Builds fake agent tools for tests: makeTool fills in an AgentTool around a handler the test
 * supplies, and ListProvider serves a fixed list of such tools through the AgentToolProvider
 * interface.
 */
#pragma once

#include "agent/AgentTool.h"
#include "agent/AgentToolProvider.h"

#include <QList>

namespace vorn::test {

// A provider holding whatever tools a test gives it.
class ListProvider : public AgentToolProvider {
 public:
  explicit ListProvider(QList<AgentTool> tools) : m_tools(std::move(tools)) {}
  QList<AgentTool> tools() const override { return m_tools; }

 private:
  QList<AgentTool> m_tools;
};

inline AgentTool makeTool(const QString& name, bool readOnly, AgentToolHandler handler) {
  AgentTool tool;
  tool.name = name;
  tool.title = name + QStringLiteral(" title");
  tool.description = name + QStringLiteral(" description");
  tool.inputSchema = QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}};
  tool.readOnly = readOnly;
  // The hints all follow from one flag: readOnly true gives a harmless, repeatable tool, false a
  // destructive one.
  tool.destructive = !readOnly;
  tool.idempotent = readOnly;
  tool.openWorld = false;
  tool.handler = std::move(handler);
  return tool;
}

}  // namespace vorn::test
