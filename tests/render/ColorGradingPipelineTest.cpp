/*
 * Covers colour grading and the scopes that measure a picture. The grading tests check the
 * arithmetic on single pixels, then render images to confirm that alpha survives and that inactive
 * nodes add no work. The scope tests feed raw BGRA bytes to a renderer and count pixels per bin,
 * so each expected number follows from the size of the input.
 */
#include "ImageTestSupport.h"
#include "render/color/ColorGradingPipeline.h"
#include "render/color/ScopesRenderer.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::Rgba;

TEST(ColorGradingPipelineTest, InactiveNodesReturnTheVeryImage) {
  const Image image = test::flatImage(2, 2, {0.3f, 0.4f, 0.5f, 1});
  ColorGradingPipeline pipeline;
  ColorGradingNode disabled = ColorGradingNode::identity();
  disabled.contrast = 2;
  disabled.isEnabled = false;
  EXPECT_TRUE(pipeline.apply({}, std::nullopt, image).isSameRecipe(image));
  EXPECT_TRUE(pipeline.apply({ColorGradingNode::identity(), disabled}, std::nullopt, image).isSameRecipe(image));
  ColorGradingNode tiny = ColorGradingNode::identity();
  // This rounds to the float just above 1, so a node counts as inactive only on an exact match,
  // without a tolerance.
  tiny.contrast = 1.0000001f;
  EXPECT_FALSE(pipeline.apply({tiny}, std::nullopt, image).isSameRecipe(image));
}

TEST(ColorGradingPipelineTest, NodeMathAndAlpha) {
  // Each channel isolates one control: red has only lift, green only gamma and blue only gain.
  ColorGradingNode node = ColorGradingNode::identity();
  node.lift = {0.2f, 0, 0};
  node.gamma = {1, 0, 1};
  node.gain = {1, 1, 2};
  float rgb[3] = {0, 0.5f, 0.75f};
  ColorGradingPipeline::gradePixel(node, rgb);
  // Lift is weighted by the distance from white, so black receives all of it: 0 + 0.2 * (1 - 0) =
  // 0.2.
  EXPECT_NEAR(rgb[0], 0.2f, 1e-6);
  EXPECT_NEAR(rgb[1], 0.0f, 1e-6);  // gamma 0 acts as 0.0001: 0.5^10000
  EXPECT_NEAR(rgb[2], 1.5f, 1e-6);  // not clamped

  // Lift and offset leave transparent pixels transparent and alpha unchanged.
  ColorGradingNode lifted = ColorGradingNode::identity();
  lifted.lift = {0.3f, 0.3f, 0.3f};
  lifted.offset = {0.1f, 0.1f, 0.1f};
  const Image image = test::makeImage(2, 1, [](int x, int) { return Rgba{0.5f, 0.5f, 0.5f, x == 0 ? 0.0f : 0.5f}; });
  const PixelBuffer out = test::renderPixels(ColorGradingPipeline().apply({lifted}, std::nullopt, image));
  EXPECT_EQ(test::pixel(out, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(test::pixel(out, 1, 0)[3], 0.5f);
  // The maths works on colour with alpha divided out: 0.5 + 0.15 + 0.1 = 0.75. Grading the
  // premultiplied 0.25 directly would give a different result.
  EXPECT_NEAR(test::straightPixel(out, 1, 0)[0], 0.5f + 0.3f * 0.5f + 0.1f, 1e-6);
}

TEST(ColorGradingPipelineTest, TransferCurves) {
  EXPECT_EQ(ColorGradingPipeline::hlg(0), 0.0f);
  // One twelfth is where the curve's square-root part meets its logarithmic part: sqrt(3 / 12) =
  // 0.5.
  EXPECT_NEAR(ColorGradingPipeline::hlg(1.0f / 12), 0.5f, 1e-6);
  EXPECT_NEAR(ColorGradingPipeline::hlg(1), 1.0f, 1e-6);
  // Input above 1 is held at 1 before the curve is applied.
  EXPECT_EQ(ColorGradingPipeline::hlg(4), ColorGradingPipeline::hlg(1));
  // The PQ curve does not start at exactly zero, hence a small expected value here where HLG has
  // 0.
  EXPECT_NEAR(ColorGradingPipeline::pq(0), 7.3e-7, 1e-7);
  EXPECT_NEAR(ColorGradingPipeline::pq(1), 1.0f, 1e-6);

  const Image image = test::makeImage(2, 1, [](int x, int) { return Rgba{0.5f, 0.5f, 0.5f, x == 0 ? 0.0f : 1.0f}; });
  EXPECT_TRUE(
      ColorGradingPipeline::applyTransfer(image, ColorGradingPipeline::TransferFunction::none).isSameRecipe(image));
  const PixelBuffer pq =
      test::renderPixels(ColorGradingPipeline::applyTransfer(image, ColorGradingPipeline::TransferFunction::pq));
  EXPECT_EQ(test::pixel(pq, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(test::pixel(pq, 1, 0)[3], 1.0f);
}

TEST(ColorGradingPipelineTest, NodeCodingRoundTripsAndNeedsEveryKey) {
  ColorGradingNode node = ColorGradingNode::identity();
  node.name = QStringLiteral("Warm");
  node.gain = {1.25f, 1, 0.5f};
  node.temperature = 0.5f;
  const QJsonObject json = node.toJson();
  EXPECT_EQ(ColorGradingNode::fromJson(json), node);
  QJsonObject missing = json;
  // One absent key makes the whole node fail to decode; no default is filled in.
  missing.remove(QStringLiteral("tint"));
  EXPECT_FALSE(ColorGradingNode::fromJson(missing).has_value());
  // The identity node has a fixed id, not a new one for each call.
  EXPECT_EQ(ColorGradingNode::identity().id, ColorGradingNode::identity().id);
}

TEST(ScopesRendererTest, BlackFrameAndPerChannelMaxima) {
  // The sizes are 4 waveform columns, 8 waveform rows and 16 histogram bins per channel.
  auto renderer = ScopesRenderer::make({4, 8, 16});
  ASSERT_TRUE(renderer.value.has_value());
  const std::vector<std::uint8_t> black(5 * 3 * 4, 0);
  const ScopesResult dark = *renderer.value->analyze(black.data(), black.size(), 5, 3).value;
  std::uint64_t perRow0 = 0;
  // Five image columns are spread over four waveform columns, so single cells hold uneven counts.
  // The sum of the darkest row must still be all 5 * 3 = 15 pixels.
  for (std::int64_t x = 0; x < 4; ++x) perRow0 += dark.waveformLuma[std::size_t(x)];
  EXPECT_EQ(perRow0, 15u);
  // The histogram holds red, green and blue one after another, so with 16 bins each the darkest
  // bins are at 0, 16 and 32.
  EXPECT_EQ(dark.histogramRGB[0], 15u);
  EXPECT_EQ(dark.histogramRGB[16], 15u);
  EXPECT_EQ(dark.histogramRGB[32], 15u);

  // Two pixels: (r 255, g 0, b 0) and (r 255, g 128, b 0), stored BGRA.
  const std::vector<std::uint8_t> two{0, 0, 255, 255, 0, 128, 255, 255};
  const ScopesResult result = *renderer.value->analyze(two.data(), two.size(), 2, 1).value;
  // Both pixels share a red bin and a blue bin, giving 2 and 2, while green 0 and 128 fall into
  // different bins, giving 1.
  EXPECT_EQ(result.histogramMax, (std::array<std::uint32_t, 3>{2, 1, 2}));
  EXPECT_EQ(result.histogramRGB[15], 2u);  // full red lands in the top bin
}

TEST(ScopesRendererTest, PaddedRowsAndShortBuffers) {
  auto renderer = ScopesRenderer::make({2, 2, 2});
  // Two rows of one white pixel, each row padded with four bytes of black that must be skipped.
  const std::vector<std::uint8_t> padded{255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0};
  const ScopesResult result = *renderer.value->analyze(padded.data(), padded.size(), 1, 2, 8).value;
  // Each channel has a dark bin and a bright one. Had the black padding been read as pixels, the
  // dark bins would not be 0.
  EXPECT_EQ(result.histogramRGB, (std::vector<std::uint32_t>{0, 2, 0, 2, 0, 2}));
  EXPECT_EQ(result.waveformLuma[2], 2u);  // row 1 (bright), column 0
  // Two rows of 8 bytes need 16, so 15 is refused although the last visible pixel ends at byte 12:
  // the final row's padding must be present too.
  const auto shortBuffer = renderer.value->analyze(padded.data(), padded.size() - 1, 1, 2, 8);
  EXPECT_FALSE(shortBuffer.value.has_value());
  EXPECT_EQ(shortBuffer.error, ScopesRenderer::RendererError::bufferAllocationFailed);
  EXPECT_FALSE(ScopesRenderer::make({-1, 2, 2}).value.has_value());
  // These sizes ask for 2^40 waveform cells, which must be refused with an error.
  EXPECT_FALSE(ScopesRenderer::make({1 << 20, 1 << 20, 2}).value.has_value());
}

}  // namespace
}  // namespace vorn
