#pragma once

#include "model/Clip.h"
#include "platform/image/Image.h"

#include <QImage>
#include <QSizeF>

#include <optional>

namespace vorn {

// A still picture as every path draws it (the paused preview, playback and export): a picture larger than
// the frame is first scaled down with a smoothing filter, and what is drawn keeps the picture's own shape.
namespace StillPicture {

// The factor a picture of `natural` size is scaled by to fit within `maxSize`: below 1 only when it is
// larger; 1 when either size is empty.
double fitScale(const QSizeF& natural, const std::optional<QSizeF>& maxSize);

// The size within which a still of `natural` size that `clip` draws into a frame of `frameSize` is held: the
// size the clip's conform mode gives the picture in the frame, enlarged by the most the clip ever magnifies it
// (its transform's scale, its crop's zoom, the handheld zoom), so a picture the clip zooms into keeps the
// detail it shows; never beyond the picture's own size. Every path that draws the clip's still asks this.
QSizeF limitFor(const Clip& clip, const QSizeF& natural, const QSizeF& frameSize);

// The size a picture of `size` is held at within `maxSize`: scaled down to fit, each side rounded to whole pixels
// (at least one), or `size` itself when it fits already.
QSize fittedSize(const QSize& size, const std::optional<QSizeF>& maxSize);

// `image` scaled down, smoothed, to fittedSize(), or as it is when it fits already.
QImage scaledToFit(const QImage& image, const std::optional<QSizeF>& maxSize);

// `picture`, a picture of `natural` size scaled to whole pixels, as an image whose extent is the picture's
// own shape at the scale it was drawn at. Rounding a side to whole pixels changes the shape a little; the
// frame's fit then fills the rows and columns the full picture fills, and every path the same ones.
Image withNaturalShape(const QImage& picture, const QSizeF& natural);

// A decoded still as every path holds it: scaled to fit within `maxSize`; 8-bit RGBA for pictures of eight bits a
// channel or fewer, 16 bits a channel (premultiplied when opaque, so drawing it converts nothing) for deeper ones.
QImage held(const QImage& decoded, const std::optional<QSizeF>& maxSize);

// A decoded still ready to draw: held() with its own shape, as the paused preview draws it.
Image fitted(const QImage& decoded, const std::optional<QSizeF>& maxSize);

}  // namespace StillPicture

}  // namespace vorn
