#pragma once

#include "canvas/playback/PlaybackCardID.h"
#include "canvas/playback/PlaybackRect.h"
#include "canvas/playback/PlaybackVector2.h"

#include <limits>
#include <optional>
#include <vector>

namespace vorn {

// Tuning of the viewport predictor; a default-constructed value is the standard one.
struct ViewportPredictorConfig {
  double velocityAlpha = 0.4;       // weight of the newest velocity measurement
  double predictionWindow = 0.5;    // seconds of look-ahead along the smoothed velocity
  double sweptMargin = 50;          // canvas units added on every side of the swept area
  double minUpdateInterval = 0.05;  // seconds between two predictions

  friend bool operator==(const ViewportPredictorConfig&, const ViewportPredictorConfig&) = default;
};

// A card the viewport may reach.
struct PredictableCard {
  PlaybackCardID id;
  PlaybackRect bounds;

  friend bool operator==(const PredictableCard&, const PredictableCard&) = default;
};

struct ViewportPrediction {
  PlaybackVector2 smoothedVelocity;            // of the viewport centre, units per second
  std::vector<PlaybackCardID> predictedCards;  // not visible yet but in the swept area, in the order given
  PlaybackRect sweptViewport;                  // the area tested

  friend bool operator==(const ViewportPrediction&, const ViewportPrediction&) = default;
};

// Anticipates where the canvas view is heading: smooths the velocity of the viewport's centre,
// sweeps the viewport along it for a short look-ahead, widens it by a margin and names the cards
// that are off screen now but lie in the swept area. Its cards feed the lifecycle's `predicted`
// signal and its speed the lifecycle's velocity. A plain value: its owner serialises the calls.
class ViewportPredictor {
 public:
  explicit ViewportPredictor(const ViewportPredictorConfig& config = ViewportPredictorConfig()) : m_config(config) {}

  // Every call feeds the smoothing; a prediction comes at most once per minUpdateInterval.
  std::optional<ViewportPrediction> update(const PlaybackRect& viewport, const std::vector<PredictableCard>& cards,
                                           double now);

  const ViewportPredictorConfig& config() const { return m_config; }
  PlaybackVector2 smoothedVelocity() const { return m_smoothedVelocity; }
  double smoothedSpeed() const { return m_smoothedVelocity.length(); }

 private:
  ViewportPredictorConfig m_config;
  PlaybackVector2 m_smoothedVelocity;
  double m_lastUpdate = -std::numeric_limits<double>::infinity();
  std::optional<PlaybackVector2> m_lastCenter;
};

}  // namespace vorn
