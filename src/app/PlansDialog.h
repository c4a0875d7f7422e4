#pragma once

// The plans dialog's context, section and purchase context live with the billing views that draw them; the
// application state keeps their values.
#include "billing/PlansDialogContext.h"
