#pragma once

#include "agent/AgentToolContext.h"
#include "model/JsonCoding.h"

#include <QJsonValue>

namespace vorn {

class EditorState;

// Whether the editor holds the user's project: loaded, not failed and not closed. While a project
// loads, its editor holds an empty placeholder that no tool may read or change.
bool holdsOpenProject(const EditorState& editor);
// The open project's editor, or null when no project is open (still loading, failed to load, or its
// editor has gone).
EditorState* activeEditorState(const AgentToolContext& context);
// The same for tools that need a project: throws AgentToolError::noProjectOpen() when there is none.
EditorState& requireEditorState(const AgentToolContext& context);

// A model value exactly as the project document codes it, so that agents read clips, tracks,
// transitions, timelines and assets in their file form. A value the coding refuses (a non-finite
// number) throws the coding error unchanged.
template <typename T>
QJsonValue agentJSONValue(const T& value) {
  return encodeJson(value);
}

}  // namespace vorn
