#pragma once

#include <QImage>

namespace vorn {

// A decoded picture for a preview tier below full, made from the picture the full tier (and the export)
// draws from: each pixel the mean of the `factor` × `factor` block it covers, a block cut short at the right
// or bottom edge the mean of what it holds. A reduced frame so shows the full frame scaled down, fine detail
// included, rather than the source filtered a second, different way.
namespace ReducedPicture {

// Premultiplied, eight or sixteen bits a channel as `picture` has; `picture` itself when `factor` <= 1.
QImage averaged(const QImage& picture, int factor);

}  // namespace ReducedPicture

}  // namespace vorn
