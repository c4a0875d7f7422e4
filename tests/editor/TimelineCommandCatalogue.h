#pragma once

#include "TimelineBuilders.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

// Every timeline command, called with arguments drawn from the current state, for the read-only and
// the randomised invariant tests.
namespace vorn::test {

struct TimelineCommand {
  std::string name;
  std::function<void(TimelineState&, std::mt19937&)> run;
};

std::vector<TimelineCommand> timelineCommandCatalogue();

}  // namespace vorn::test
