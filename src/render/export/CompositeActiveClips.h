#pragma once

#include "model/MediaTime.h"
#include "platform/image/Image.h"
#include "render/export/ActiveVideoClip.h"

#include <QList>
#include <QSizeF>

namespace vorn {

// The picture a media, still or transition clip lays over what is below: its remaining modifiers
// through the kernel registry, then its opacity. `pixelScale` is the frame's pixels per pixel of the
// project's frame (below 1 for a reduced preview tier), which the kernels measure their pixel lengths
// by. Pure, any thread.
Image activeClipPicture(const ActiveVideoClip& clip, const MediaTime& time, const QSizeF& renderSize,
                        double pixelScale = 1);

// Stacks the layers of one frame, first clip at the bottom, over an opaque black background (or a
// transparent one): each clip's remaining modifiers are applied through the kernel registry, its
// first enabled "video.opacity" scales its alpha, and an adjustment clip modifies everything below
// it. The compositor and the frame renderer both draw through this, so playback, export and paused
// frames show the same picture, a reduced tier with every pixel length at its scale. Only builds a
// recipe; pure, any thread.
Image compositeActiveClips(const QList<ActiveVideoClip>& clips, const MediaTime& time, bool transparentBackground,
                           const QSizeF& renderSize, double pixelScale = 1);

}  // namespace vorn
