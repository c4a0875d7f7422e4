#pragma once

namespace vorn {

// The resolution class of image, video and text thumbnails for the canvas zoom.
enum class ImageZoomBucket { low, standard, full };

// The bucket for effective zoom z coming from `current`, with hysteresis like the level of detail.
inline ImageZoomBucket nextImageZoomBucket(ImageZoomBucket current, double z) {
  switch (current) {
    case ImageZoomBucket::low:
      return z > 0.75 ? ImageZoomBucket::standard : ImageZoomBucket::low;
    case ImageZoomBucket::standard:
      if (z < 0.6) return ImageZoomBucket::low;
      return z > 1.1 ? ImageZoomBucket::full : ImageZoomBucket::standard;
    case ImageZoomBucket::full:
      return z < 1.0 ? ImageZoomBucket::standard : ImageZoomBucket::full;
  }
  return current;
}

}  // namespace vorn
