#pragma once

#include "modifiers/text/TextStyleModifier.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

// The face of a text card as a still picture: its text drawn as Markdown (or a placeholder line when
// the text is empty) in the card's text style, top-aligned in a box of a given pixel size and cut off
// at the box's edges. Only TextCardSnapshotCache makes these; main thread only.
struct TextCardStaticContent {
  QString text;
  TextStyleModifier::ResolvedStyle textStyle;
  // Applied to every font size and length inside the box.
  double scale = 1;
  // The box in pixels; none draws the text at its own size.
  std::optional<QSizeF> pixelSize;

  // The line an empty card shows instead of its text.
  static QString placeholderText();

  // The picture, one pixel per layout unit, transparent where nothing is drawn; a null image when
  // the box has no area.
  QImage render() const;
};

}  // namespace vorn
