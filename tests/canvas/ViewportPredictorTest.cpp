/*
 * Tests the predictor that names cards about to come into view, and the rectangle arithmetic
 * behind it. Each update takes the viewport, the cards and a time in seconds, smooths the
 * velocity, and widens the viewport by a margin and by the expected motion. Cards that meet the
 * widened area but not the viewport itself are predicted. State carries over between updates, so
 * the tests feed times in rising order and use a new predictor for each case.
 */
#include "canvas/playback/ViewportPredictor.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

PlaybackCardID newCard() { return PlaybackCardID{QUuid::createUuid()}; }

const PlaybackRect kViewport{0, 0, 1000, 800};

TEST(ViewportPredictor, FirstCallPredictsCardsWithinTheMarginOnly) {
  ViewportPredictor predictor;
  // With no motion yet, the sweep is the viewport plus 50 on each side, so it ends at x = 1050: a
  // card starting at 1020 is predicted, one at 1060 is not. The card at 1000 only touches the
  // edge, which already counts as being in view.
  const PredictableCard nearby{newCard(), {1020, 100, 1100, 200}};
  const PredictableCard beyond{newCard(), {1060, 100, 1100, 200}};
  const PredictableCard touching{newCard(), {1000, 100, 1100, 200}};
  const PredictableCard inside{newCard(), {10, 10, 20, 20}};
  const auto prediction = predictor.update(kViewport, {beyond, touching, nearby, inside}, 0);
  ASSERT_TRUE(prediction.has_value());
  EXPECT_EQ(prediction->predictedCards, std::vector<PlaybackCardID>{nearby.id});
  EXPECT_EQ(prediction->sweptViewport, (PlaybackRect{-50, -50, 1050, 850}));
  EXPECT_EQ(prediction->smoothedVelocity, PlaybackVector2::zero());
}

TEST(ViewportPredictor, ThrottlesPredictionsButKeepsSmoothing) {
  ViewportPredictor predictor;
  ASSERT_TRUE(predictor.update(kViewport, {}, 1.0));
  // 0.01 s after the last prediction is too soon for another, but the movement is still taken into
  // the velocity. Further down, 0.05 s is enough.
  EXPECT_FALSE(predictor.update(kViewport.offsetBy({10, 0}), {}, 1.01));
  // 10 units over the 0.01 s since the last prediction, weighted 0.4.
  EXPECT_NEAR(predictor.smoothedVelocity().x, 400, 1e-9);
  // At the same time as the last prediction: no velocity, no prediction.
  ViewportPredictor same;
  same.update(kViewport, {}, 1.0);
  EXPECT_FALSE(same.update(kViewport.offsetBy({10, 0}), {}, 1.0));
  EXPECT_EQ(same.smoothedVelocity(), PlaybackVector2::zero());
  EXPECT_TRUE(same.update(kViewport.offsetBy({10, 0}), {}, 1.05));
}

TEST(ViewportPredictor, SweepsAheadOfSteadyMotion) {
  ViewportPredictor predictor;
  std::optional<ViewportPrediction> last;
  // 100 units every 0.1 s is 1000 per second. With a weight of 0.4 the error shrinks to 0.6 of
  // itself each step, and after 30 steps it is about 0.0002, within the tolerance.
  for (int step = 0; step <= 30; ++step) {
    last = predictor.update(kViewport.offsetBy({100.0 * step, 0}), {}, 0.1 * step);
  }
  ASSERT_TRUE(last);
  EXPECT_NEAR(predictor.smoothedVelocity().x, 1000, 1e-3);
  EXPECT_NEAR(predictor.smoothedSpeed(), 1000, 1e-3);
  const PlaybackRect viewport = kViewport.offsetBy({3000, 0});
  // The leading edge gains the margin of 50 plus 500, which is half a second of travel at 1000
  // units per second. The trailing edge gains only the margin.
  EXPECT_NEAR(last->sweptViewport.maxX, viewport.maxX + 550, 1e-3);
  EXPECT_NEAR(last->sweptViewport.minX, viewport.minX - 50, 1e-9);

  // Ahead in the direction of motion comes into the prediction; a card inside the view never does.
  const PlaybackRect moved = kViewport.offsetBy({3100, 0});
  // 400 units ahead lies within the 550 swept; the card behind ends 300 units back, well past the
  // margin of 50.
  const PredictableCard ahead{newCard(), {moved.maxX + 400, 100, moved.maxX + 500, 200}};
  const PredictableCard behind{newCard(), {moved.minX - 400, 100, moved.minX - 300, 200}};
  const PredictableCard visible{newCard(), {moved.minX + 10, 10, moved.minX + 20, 20}};
  const auto next = predictor.update(moved, {visible, behind, ahead}, 3.1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->predictedCards, std::vector<PlaybackCardID>{ahead.id});
}

TEST(ViewportPredictor, KeepsTheOrderOfTheCardsGiven) {
  ViewportPredictor predictor;
  // Both cards lie within the margin, and the farther one is given first, so sorting by distance
  // would swap them and fail.
  const PredictableCard far{newCard(), {1040, 0, 1045, 5}};
  const PredictableCard close{newCard(), {1001, 0, 1005, 5}};
  EXPECT_EQ(predictor.update(kViewport, {far, close}, 0)->predictedCards,
            (std::vector<PlaybackCardID>{far.id, close.id}));
}

TEST(PlaybackRect, Geometry) {
  const PlaybackRect rect = PlaybackRect::fromOrigin(10, 20, 30, 40);
  EXPECT_EQ(rect, (PlaybackRect{10, 20, 40, 60}));
  EXPECT_EQ(rect.center(), (PlaybackVector2{25, 40}));
  EXPECT_DOUBLE_EQ(rect.diagonal(), 50);
  // A negative inset widens: -5 in x turns 10..40 into 5..45, while 5 in y narrows 20..60 to
  // 25..55.
  EXPECT_EQ(rect.insetBy(-5, 5), (PlaybackRect{5, 25, 45, 55}));
  EXPECT_EQ(rect.united(PlaybackRect{0, 30, 15, 100}), (PlaybackRect{0, 20, 40, 100}));
  // Edges are inclusive, so sharing only the corner (40, 60) counts as meeting.
  EXPECT_TRUE(rect.intersects(PlaybackRect{40, 60, 50, 70}));
  EXPECT_FALSE(rect.intersects(PlaybackRect{40.001, 60, 50, 70}));
}

}  // namespace
}  // namespace vorn
