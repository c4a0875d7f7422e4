/*
 * Feeds each viewport into a running average of its centre's velocity and, once the minimum
 * interval has passed, stretches the viewport along that velocity to find off-screen cards in its
 * way. The average, centre and time persist between calls, so one predictor follows one view.
 */
#include "canvas/playback/ViewportPredictor.h"

#include <cmath>

namespace vorn {

std::optional<ViewportPrediction> ViewportPredictor::update(const PlaybackRect& viewport,
                                                            const std::vector<PredictableCard>& cards, double now) {
  const PlaybackVector2 center = viewport.center();
  // Measured against the last prediction, not the last call: calls between predictions spread
  // their motion over the longer time, which keeps bursts of calls from inflating the speed.
  const double elapsed = now - m_lastUpdate;
  // The first call has no earlier centre and leaves the velocity at zero, yet it predicts at once,
  // since m_lastUpdate starts at minus infinity.
  if (m_lastCenter && elapsed > 0) {
    const PlaybackVector2 measured{(center.x - m_lastCenter->x) / elapsed, (center.y - m_lastCenter->y) / elapsed};
    const double alpha = m_config.velocityAlpha;
    // With alpha 0.4, a smoothed 100 and a measured 200 give 80 + 60 = 140.
    m_smoothedVelocity = PlaybackVector2{measured.x * alpha + m_smoothedVelocity.x * (1 - alpha),
                                         measured.y * alpha + m_smoothedVelocity.y * (1 - alpha)};
  }
  m_lastCenter = center;

  // NaN compares false with the interval, so without its own test it would pass and be stored as a
  // time.
  if (std::isnan(elapsed) || elapsed < m_config.minUpdateInterval) return std::nullopt;
  m_lastUpdate = now;

  const PlaybackVector2 offset{m_smoothedVelocity.x * m_config.predictionWindow,
                               m_smoothedVelocity.y * m_config.predictionWindow};
  const double margin = m_config.sweptMargin;
  // Taking the minimum and maximum covers either direction: edges 0 and 100 with offset -30 and
  // margin 50 sweep from -80 to 150.
  const PlaybackRect swept{std::min(viewport.minX, viewport.minX + offset.x) - margin,
                           std::min(viewport.minY, viewport.minY + offset.y) - margin,
                           std::max(viewport.maxX, viewport.maxX + offset.x) + margin,
                           std::max(viewport.maxY, viewport.maxY + offset.y) + margin};

  ViewportPrediction prediction{m_smoothedVelocity, {}, swept};
  prediction.predictedCards.reserve(cards.size());
  for (const PredictableCard& card : cards) {
    if (!card.bounds.intersects(viewport) && card.bounds.intersects(swept))
      prediction.predictedCards.push_back(card.id);
  }
  return prediction;
}

}  // namespace vorn
