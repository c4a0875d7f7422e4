#pragma once

namespace vorn {

class AgentHost;

// What every tool handler is given besides its arguments: the application, through which it reaches
// the open project. Tools that need a project throw AgentToolError::noProjectOpen() when there is none.
struct AgentToolContext {
  AgentHost* appState = nullptr;
};

}  // namespace vorn
