#pragma once

#include "model/MediaTime.h"
#include "platform/image/Image.h"
#include "render/export/ActiveVideoClip.h"

#include <QList>
#include <QSizeF>

namespace vorn {

// Composites the clips of one frame (bottom first) over a background cropped to the render size:
// each clip's modifier kernels (opacity aside) then its opacity, laid over with source-over; an
// adjustment clip's kernels act on the composite so far. The frame renderer's narrow form of the
// compositing step that playback and export share; it should give way to that step once it exists.
Image compositeFrameClips(const QList<ActiveVideoClip>& clips, const MediaTime& time, bool transparentBackground,
                          const QSizeF& renderSize);

}  // namespace vorn
