#pragma once

#include "model/Modifier.h"
#include "model/Project.h"

namespace vorn {

// Repairs applied to every project right after it is decoded, before anyone sees it, in this order.
// They change the value in memory only; the repaired form reaches disk with the next save.

// Every canvas card gets the default size of its kind and media: stored sizes are never trusted.
void resetCardWorldSizes(Project& project);

// Modifiers of retired kinds on clips and cards are rewritten to their current kinds.
void migrateLegacyModifiers(Project& project);

// The modifier of a retired kind rewritten to its current kind, or the modifier itself. Only
// "image.hsl" is retired: it becomes "image.brightnessContrast" with the lightness halved into brightness.
Modifier migratingLegacyKind(const Modifier& modifier);

}  // namespace vorn
