#pragma once

#include "platform/image/Image.h"
#include "platform/image/ImageRect.h"

#include <QImage>

namespace vorn {

// A clip's picture at a reduced preview tier, made by the frame renderer by averaging down the picture the full
// frame (and the export) draws, so that the tier shows the full frame scaled down. It draws as that average.
// A kernel that repeats the picture's edges outwards and cuts its result back to them (a blur) needs more: the
// full frame repeats its own edge pixels, and its cut keeps the pixels whose centres lie in the picture. Averaged
// down, both fall inside the tier's edge pixels, which the picture covers only in part: repeating those would
// spread their transparency into the picture, and cutting at them would keep what the full frame drops. So the
// picture keeps the full frame's picture with its edges repeated, averaged down when a kernel first asks, and the
// share of each of its pixels that the full frame's cut keeps. Kernels read every picture's edges through the
// functions here; a picture of any other kind keeps its own.
namespace TierPicture {

// `drawn` is `full` averaged down `reduction` times and cut to the pixels it covers; `full` is the full frame's
// picture, frame-sized, top row first, and `fullExtent` where the picture lies in it (in the full frame's
// pixels, y up). `drawn` itself when `reduction` is 1 or `full` is null.
Image make(const Image& drawn, const QImage& full, int reduction, const ImageRect& fullExtent);

// `picture` with its edge pixels repeated outwards without end. For a tier picture, also under per-pixel
// operations made since, the full frame's picture so repeated and averaged down, the operations applied to it.
Image clampedToExtent(const Image& picture);

// `result` cut to `rect` as the full frame cuts it, `pixelScale` (the tier's pixels per pixel of the project's
// frame) taken into account: the full frame keeps its pixels whose centres lie in the rectangle, so a reduced
// tier weighs each of its pixels by the share of it those cover. A plain cut at the full scale.
Image cropped(const Image& result, const ImageRect& rect, double pixelScale);

// Where the full frame's picture lies, at the tier's scale; `picture`'s own extent for any other picture.
ImageRect extent(const Image& picture);

}  // namespace TierPicture

}  // namespace vorn
