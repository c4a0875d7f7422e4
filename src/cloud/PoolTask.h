#pragma once

// runOnPool lives with the platform layer, where the API client reaches it too.
#include "platform/PoolTask.h"
