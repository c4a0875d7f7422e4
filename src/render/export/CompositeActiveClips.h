#pragma once

#include "model/MediaTime.h"
#include "platform/image/Image.h"
#include "render/export/ActiveVideoClip.h"

#include <QList>
#include <QSizeF>

namespace vorn {

// Stacks the layers of one frame, first clip at the bottom, over an opaque black background (or a
// transparent one): each clip's remaining modifiers are applied through the kernel registry, its
// first enabled "video.opacity" scales its alpha, and an adjustment clip modifies everything below
// it. The compositor and the frame renderer both draw through this, so playback, export and paused
// frames show the same picture. Only builds a recipe; pure, any thread.
// The picture a media, still or transition clip lays over what is below: its remaining modifiers
// through the kernel registry, then its opacity. Pure, any thread.
Image activeClipPicture(const ActiveVideoClip& clip, const MediaTime& time, const QSizeF& renderSize);

Image compositeActiveClips(const QList<ActiveVideoClip>& clips, const MediaTime& time, bool transparentBackground,
                           const QSizeF& renderSize);

}  // namespace vorn
