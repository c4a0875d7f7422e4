/*
 * Builds the canvas provider's tool list by calling one factory per tool, so a new factory reaches
 * agents through this provider only once its call is added here.
 */
#include "agent/tools/CanvasTools.h"

namespace vorn {

QList<AgentTool> CanvasTools::tools() const {
  using namespace canvas_tools;
  return {listCardsTool(),   getCardTool(),          renderCardTool(),  addTextCardTool(),    extractFrameTool(),
          moveCardsTool(),   resizeCardTool(),       deleteCardsTool(), duplicateCardsTool(), setSelectionTool(),
          reorderZTool(),    renameCardTool(),       listBoardsTool(),  createBoardTool(),    updateBoardTool(),
          deleteBoardTool(), moveCardsToBoardTool(), arrangeTool()};
}

}  // namespace vorn
