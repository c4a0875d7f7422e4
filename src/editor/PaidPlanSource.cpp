#include "editor/PaidPlanSource.h"

// The interface's meta-object is made from its header with this source.
