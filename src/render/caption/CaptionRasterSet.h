#pragma once

#include "modifiers/text/CaptionEffect.h"
#include "platform/image/Image.h"

#include <QList>
#include <QRectF>
#include <QUuid>

namespace vorn {

// The pictures of one caption word: drawn in the style's fill colour and in its active colour, both
// 1.15 times the box size with the extent at the origin. `rect` is the word's box in frame pixels,
// origin top-left, y down.
struct CaptionWordRaster {
  Image base;
  Image active;
  QRectF rect;
  bool isEmphasized = false;
};

// The prepared pictures of one caption line, made on the main thread and handed as an immutable
// value to whichever thread composes frames.
struct CaptionRasterSet {
  QUuid lineID;
  QList<CaptionWordRaster> words;
  CaptionEffect effect = CaptionEffect::pop;
  double intensity = 1;
};

}  // namespace vorn
