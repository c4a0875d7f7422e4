#pragma once

#include "agent/AgentToolProvider.h"

namespace vorn {

// The tools an agent reads and edits the open project's canvas with: cards, region boards, stacking,
// selection and grid arrangement. Every edit is one undo step under the agent's label.
class CanvasTools : public AgentToolProvider {
 public:
  QList<AgentTool> tools() const override;
};

// The individual tools, in the files that build them.
namespace canvas_tools {

AgentTool listCardsTool();
AgentTool getCardTool();
AgentTool renderCardTool();
AgentTool extractFrameTool();

AgentTool addTextCardTool();
AgentTool moveCardsTool();
AgentTool resizeCardTool();
AgentTool duplicateCardsTool();
AgentTool reorderZTool();
AgentTool renameCardTool();

AgentTool listBoardsTool();
AgentTool createBoardTool();
AgentTool updateBoardTool();
AgentTool deleteBoardTool();
AgentTool moveCardsToBoardTool();

AgentTool deleteCardsTool();
AgentTool setSelectionTool();
AgentTool arrangeTool();

}  // namespace canvas_tools
}  // namespace vorn
