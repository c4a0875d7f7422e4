#pragma once

#include <QImage>
#include <QList>

namespace vorn {

// Decoded frames of a clip for its filmstrip: image 0 sits `localStartTime` seconds after the clip's
// start and the images follow at `fps` per second.
struct ClipFrames {
  QList<QImage> images;
  double localStartTime = 0;
  double fps = 0;
};

}  // namespace vorn
