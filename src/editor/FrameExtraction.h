#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"

#include <QString>

#include <optional>
#include <variant>

namespace vorn {

// A still taken from a video card's source: the image card that shows it and the source time it was
// taken at, in seconds.
struct ExtractedFrame {
  CanvasCard card;
  double seconds = 0;
};

// Why no still came of an extraction. The agent tools pass the kind and text on as their own error.
struct FrameExtractionError {
  enum class Kind { invalidParams, notFound, readOnly, internalError };
  Kind kind = Kind::internalError;
  QString message;

  friend bool operator==(const FrameExtractionError&, const FrameExtractionError&) = default;
};

using FrameExtractionOutcome = std::variant<ExtractedFrame, FrameExtractionError>;

// The timing and naming rules of frame extraction, kept apart from the editor so they can be checked
// on their own.
namespace frame_extraction {

inline constexpr double kDefaultFrameRate = 24;
// An earlier still within this distance of the asked time is the same frame.
inline constexpr double kReuseTolerance = 1.0 / 120.0;

// The asset's "fps" entry when its whole text is a number above 0, else 24.
double frameRate(const Asset& asset);
// One frame before the recorded duration (0 without one), never below 0.
double lastFrameSeconds(const Asset& asset);
// The last frame when nothing is asked for; otherwise the asked time held to 0 … the last frame.
double timeUsed(const Asset& asset, std::optional<double> requested);
// "<label> · LAST FRAME", or "<label> · FRAME @ 2.50S" for an asked time.
QString label(const QString& sourceLabel, std::optional<double> requested, double seconds);

}  // namespace frame_extraction
}  // namespace vorn
