#pragma once

#include "agent/AgentTool.h"

#include <QList>

namespace vorn {

// A family of tools. Stateless: `tools()` builds the list afresh, in a fixed order.
class AgentToolProvider {
 public:
  virtual ~AgentToolProvider() = default;
  virtual QList<AgentTool> tools() const = 0;
};

}  // namespace vorn
