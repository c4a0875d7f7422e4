#pragma once

#include "agent/AgentToolProvider.h"

#include <QJsonObject>
#include <QString>

namespace vorn {

class EditorState;

// The tools an agent orients itself with and steps through history by: observe, undo, redo and help.
// They head the tool list.
class MetaTools : public AgentToolProvider {
 public:
  QList<AgentTool> tools() const override;

  // The snapshot of an open project that observe, undo and redo answer with. Reads only.
  static QJsonObject workspaceSnapshot(EditorState& editor);
  // The help topics' names in ascending order, joined with ", ".
  static QString helpTopicList();
};

}  // namespace vorn
