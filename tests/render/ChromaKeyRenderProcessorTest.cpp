/*
 * Tests green-screen keying at three levels: whole images rendered to pixels, the colour cube that
 * maps a colour to its keyed result, and the small cache that holds such cubes. It also covers the
 * preview rewrites, which change a modifier's parameters so that the ordinary keying path shows a
 * matte or the unkeyed picture. The cube cache is shared by the whole process, so its test has to
 * fill it completely before looking at its contents.
 */
#include "ImageTestSupport.h"
#include "render/kernels/ChromaKeyRenderProcessor.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::Rgba;

// Each call makes a new id, which lets the preview test tell two keys apart. Without a colour the
// parameter is left out altogether, and that absence is what turns keying off.
Modifier chromaKey(std::optional<ModifierColor> key,
                   std::initializer_list<std::pair<const char*, ModifierValue>> values = {}) {
  Modifier m;
  m.id = QUuid::createUuid();
  m.kindID = QStringLiteral("filter.chromaKey");
  if (key) m.parameters.setValue(QStringLiteral("keyColor"), ModifierValue::makeColor(*key));
  for (const auto& [k, v] : values) m.parameters.setValue(QString::fromLatin1(k), v);
  return m;
}

// A green field with a white square in its middle.
Image greenScreen() {
  return test::makeImage(16, 16, [](int x, int y) {
    const bool square = x >= 5 && x < 11 && y >= 5 && y < 11;
    return square ? Rgba{1, 1, 1, 1} : Rgba{0, 1, 0, 1};
  });
}

TEST(ChromaKeyRenderProcessorTest, GreenFieldIsKeyedOutAndTheWhiteSquareStays) {
  const Image image = greenScreen();
  const Image keyed = ChromaKeyRenderProcessor::apply(chromaKey(ModifierColor{0, 1, 0, 1}), image);
  EXPECT_EQ(keyed.extent(), image.extent());
  const PixelBuffer out = test::renderPixels(keyed);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool square = x >= 5 && x < 11 && y >= 5 && y < 11;
      const Rgba p = test::pixel(out, x, y);
      if (square) {
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(p[c], 1, 1e-5) << x << "," << y;
      } else {
        // Alpha alone decides here: a keyed pixel must be fully transparent.
        ASSERT_NEAR(p[3], 0, 1e-6) << x << "," << y;
      }
    }
  }

  // In matte mode the alpha is shown as an opaque grey picture: the removed field turns black with
  // alpha 1, and the kept square turns white.
  const PixelBuffer matte = test::renderPixels(ChromaKeyRenderProcessor::apply(
      chromaKey(ModifierColor{0, 1, 0, 1}, {{"_chromaMatte", ModifierValue::makeBool(true)}}), image));
  EXPECT_EQ(test::pixel(matte, 0, 0), (Rgba{0, 0, 0, 1}));
  const Rgba kept = test::pixel(matte, 7, 7);
  EXPECT_NEAR(kept[0], 1, 1e-5);
  EXPECT_EQ(kept[3], 1);
}

TEST(ChromaKeyRenderProcessorTest, WithoutAKeyColourThePictureIsUntouched) {
  const Image image = greenScreen();
  // The result must be the input image itself, not a new image with equal pixels, even though a
  // tolerance is set.
  EXPECT_TRUE(
      ChromaKeyRenderProcessor::apply(chromaKey(std::nullopt, {{"tolerance", ModifierValue::makeDouble(1)}}), image)
          .isSameRecipe(image));
}

TEST(ChromaKeyRenderProcessorTest, SpillChannelChoice) {
  using S = ChromaKeyRenderProcessor::SpillChannel;
  EXPECT_EQ(ChromaKeyRenderProcessor::spillChannel(0, 1, 0), S::green);
  // A grey key has no dominant channel, so there is no spill to suppress.
  EXPECT_EQ(ChromaKeyRenderProcessor::spillChannel(0.5, 0.5, 0.5), std::nullopt);
  // Red and green tie for the largest value, and red wins.
  EXPECT_EQ(ChromaKeyRenderProcessor::spillChannel(1, 1, 0), S::red);
  EXPECT_EQ(ChromaKeyRenderProcessor::spillChannel(0.1, 0.2, 0.9), S::blue);
}

TEST(ChromaKeyRenderProcessorTest, CubeAlphaAndSpill) {
  // Key green, inner 0.0875, outer 0.1235.
  const double keyCb = -0.331264, keyCr = -0.418688;
  // The key pair is the Cb and Cr of pure green under BT.601 weights: -0.331264 and -0.418688 are
  // the green terms of the two sums.
  const std::vector<float> withSpill = ChromaKeyRenderProcessor::makeCubeData(
      ChromaKeyRenderProcessor::SpillChannel::green, keyCb, keyCr, 0.0875, 0.1235, 0.3);
  const std::vector<float> noSpill =
      ChromaKeyRenderProcessor::makeCubeData(std::nullopt, keyCb, keyCr, 0.0875, 0.1235, 0);
  auto cell = [](const std::vector<float>& data, int r, int g, int b) {
    // There are 64 steps per axis with red varying fastest, and four floats per cell. Cell (20,
    // 50, 20) starts at 4 * (20 + 3200 + 81920) = 340560, and index i stands for the value i / 63.
    return &data[std::size_t(4 * (r + 64 * g + 4096 * b))];
  };
  EXPECT_EQ(cell(withSpill, 0, 63, 0)[3], 0.0f);    // the key itself
  EXPECT_EQ(cell(withSpill, 63, 63, 63)[3], 1.0f);  // white is far from green
  // A greenish grey far from the key is kept, with its green pulled towards the others.
  const float* greenish = cell(withSpill, 20, 50, 20);
  // This colour lies about 0.28 from the key in the Cb/Cr plane, well beyond the outer radius of
  // 0.1235, so it stays opaque.
  EXPECT_EQ(greenish[3], 1.0f);
  EXPECT_LT(greenish[1], 50 / 63.0f);
  // Spill 0: colours unchanged apart from the premultiplication.
  const float* plain = cell(noSpill, 20, 50, 20);
  // Colours are stored multiplied by alpha, so the expected green is scaled by the cell's own
  // alpha.
  EXPECT_FLOAT_EQ(plain[1], float(50 / 63.0 * plain[3]));
}

TEST(ChromaKeyRenderProcessorTest, CacheKeepsTheLastFourAndQuantisesKeys) {
  // Only red varies between calls, so the first component of a cached key identifies its entry.
  // Four different reds push out whatever earlier tests left in the cache.
  auto use = [](double r) { return ChromaKeyRenderProcessor::cachedCube(r, 0.9, 0.1, 0.1, 0.2, 0.3); };
  use(0.11);
  use(0.12);
  use(0.13);
  use(0.14);
  // A hit moves the entry to the newest place. The order becomes 0.12, 0.13, 0.14, 0.11, which
  // makes 0.12 the next to go.
  use(0.11);  // back to the end
  use(0.15);  // evicts 0.12
  std::vector<double> reds;
  for (const auto& key : ChromaKeyRenderProcessor::cachedKeys()) reds.push_back(key[0]);
  EXPECT_EQ(reds, (std::vector<double>{0.13, 0.14, 0.11, 0.15}));
  // Keys within 0.0001 share a cube.
  EXPECT_EQ(ChromaKeyRenderProcessor::cachedCube(0.2, 0.9, 0.1, 0.25 * 0.35, 0.2, 0.3),
            ChromaKeyRenderProcessor::cachedCube(0.2, 0.9, 0.1, 0.2500001 * 0.35, 0.2, 0.3));
}

TEST(ChromaKeyRenderProcessorTest, PreviewRewritesTouchOnlyTheNamedModifiers) {
  const Modifier first = chromaKey(ModifierColor{0, 1, 0, 1});
  const Modifier second = chromaKey(ModifierColor{0, 0, 1, 1});
  Modifier other;
  other.id = first.id;  // same id, other kind: never rewritten
  other.kindID = QStringLiteral("video.opacity");
  const QList<Modifier> list{first, second, other};

  // The last argument names the modifier to bypass. Removing its key colour is enough, because
  // keying without a colour returns the picture untouched.
  const QList<Modifier> bypassed = ChromaKeyRenderProcessor::chromaKeyPreviewModifiers(list, std::nullopt, first.id);
  EXPECT_FALSE(bypassed[0].parameters.value(QStringLiteral("keyColor")).has_value());
  EXPECT_EQ(bypassed[1], second);
  EXPECT_EQ(bypassed[2], other);

  // The middle argument asks for the matte. Naming the same modifier in both places applies both
  // changes to it.
  const QList<Modifier> both = ChromaKeyRenderProcessor::chromaKeyPreviewModifiers(list, second.id, second.id);
  EXPECT_EQ(both[1].parameters.value(QStringLiteral("_chromaMatte")), ModifierValue::makeBool(true));
  EXPECT_FALSE(both[1].parameters.value(QStringLiteral("keyColor")).has_value());

  RenderPlan plan;
  plan.fps = 25;
  EXPECT_EQ(ChromaKeyRenderProcessor::withChromaKeyPreview(plan, std::nullopt, std::nullopt), plan);
}

}  // namespace
}  // namespace vorn
