#pragma once

#include "model/MediaTime.h"
#include "render/preview/CompositionResult.h"

#include <QImage>

#include <optional>

namespace vorn {

// One frame of a built composition, drawn through a compositor of its own configured from the
// build, for still exports and paused frames. Nothing when the composition has no video; the caller
// reports that as no frame.
std::optional<QImage> renderFrame(const CompositionResult& result, const MediaTime& time);

}  // namespace vorn
