#pragma once

#include "model/CanvasCard.h"
#include "model/ProjectResolution.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

// The sizes, shapes and readouts the floating preview's views share: the pane, its transport bar and
// the full-screen overlay work them out here so each rule has one home and one test.

// Width over height of the project's frame; 16:9 when a side is not above 0.
double projectAspectRatio(const ProjectResolution& resolution);

// The ratio a card's resolution text states: two numbers around " × " (each part trimmed, all of it a
// number); none for any other text, or when the ratio is not a finite number above 0.
std::optional<double> resolutionTextAspectRatio(const QString& text);

// The shape of the preview's media area: the project's without a card, 16:9 for sound cards, the
// loaded still's for an image card when one is given (full screen), else the card's resolution text
// and, failing that, the project's.
double floatingPreviewAspectRatio(const std::optional<CanvasCard>& card, const ProjectResolution& project,
                                  std::optional<QSize> stillSize = std::nullopt);

// Which extra controls the pane's transport bar has room for.
enum class FloatingPreviewTransportLayout { full, speedOnly, minimal };
FloatingPreviewTransportLayout floatingPreviewTransportLayout(double width);

// The framed full-screen preview in a window content area: inset by 40, 68 or 96 points after the
// smaller side, but never below 360 × 280.
QSizeF fullscreenPreviewSize(const QSizeF& space);

// "mm:ss" of whole seconds, truncated; minutes uncapped; negative or not finite reads "00:00".
QString playbackTimeString(double seconds);

}  // namespace vorn
