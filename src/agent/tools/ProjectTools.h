#pragma once

#include "agent/AgentToolProvider.h"

#include <QJsonObject>

#include <optional>

namespace vorn {

class AgentHost;
class EditorState;
struct Project;

// The tools for the open project as a whole: its summary with sync and lease status, its output
// resolution, its name and its media list.
class ProjectTools : public AgentToolProvider {
 public:
  QList<AgentTool> tools() const override;

  static QJsonObject projectSummary(const Project& project, const std::optional<QJsonObject>& cloud);
  // The sync facts come from the editor's sync engine, the bytes from the host's cloud project list (none without a
  // host).
  static QJsonObject cloudStatus(EditorState& editor, const AgentHost* host);
  static QJsonObject leaseStatus(EditorState& editor);
};

}  // namespace vorn
