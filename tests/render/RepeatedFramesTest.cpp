#include "render/export/RepeatedFrames.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace vorn {
namespace {

// Two recipes draw the same pixels when they are the same steps, with the same values, over the same source pictures:
// a photograph placed over black, built again for the next frame, is the frame drawn before; another source of the
// same pixels, another move, crop or colour, or any pixel operation (whose function says nothing of what it draws)
// is not.
TEST(RepeatedFramesTest, RecipesDrawTheSamePixelsWhenTheirStepsAndSourcesAreTheSame) {
  const Image photo = test::flatImage(4, 3, {0.2f, 0.4f, 0.6f, 1});
  const Image twin = test::flatImage(4, 3, {0.2f, 0.4f, 0.6f, 1});
  const auto placed = [](const Image& source, double dx, float black) {
    return source.transformed(AffineTransform{1, 0, 0, 1, dx, 0})
        .cropped(ImageRect{0, 0, 8, 3})
        .compositedOver(Image::constantColor(black, black, black));
  };
  const auto grey = [](const Image& source) {
    return source.applyingPixelOperation(
        PixelOperation{QStringLiteral("grey"), PixelOperation::AlphaMode::unpremultiplied, [](const PixelSpan&) {}});
  };
  const Image frame = placed(photo, 2, 0);
  const Image greyed = grey(photo);
  const struct {
    const char* name;
    Image other;
    bool same;
  } cases[] = {
      {"the very recipe", frame, true},
      {"the same steps built again", placed(photo, 2, 0), true},
      {"the same steps over a clamped edge", photo.clampedToExtent().cropped(ImageRect{0, 0, 4, 3}), false},
      {"another source of the same pixels", placed(twin, 2, 0), false},
      {"another move", placed(photo, 3, 0), false},
      {"another background", placed(photo, 2, 0.5f), false},
      {"another crop",
       photo.transformed(AffineTransform{1, 0, 0, 1, 2, 0})
           .cropped(ImageRect{0, 0, 5, 3})
           .compositedOver(Image::constantColor(0, 0, 0)),
       false},
      {"the picture alone", photo, false},
      {"an empty recipe", Image(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RepeatedFrames::drawSamePixels(frame, c.other), c.same);
    EXPECT_EQ(RepeatedFrames::drawSamePixels(c.other, frame), c.same);
  }
  // A pixel operation is its own node alone.
  EXPECT_TRUE(RepeatedFrames::drawSamePixels(greyed, greyed));
  EXPECT_FALSE(RepeatedFrames::drawSamePixels(greyed, grey(photo)));
  EXPECT_TRUE(RepeatedFrames::drawSamePixels(photo.clampedToExtent(), photo.clampedToExtent()));

  // The frames kept are found by the recipes that draw them, the oldest let go past the few kept.
  RepeatedFrames kept;
  QImage first(8, 3, QImage::Format_ARGB32_Premultiplied);
  first.fill(Qt::red);
  QImage second(8, 3, QImage::Format_ARGB32_Premultiplied);
  second.fill(Qt::green);
  QImage third(8, 3, QImage::Format_ARGB32_Premultiplied);
  third.fill(Qt::blue);
  kept.keep(frame, first);
  EXPECT_EQ(kept.find(placed(photo, 2, 0)).value_or(QImage()).constBits(), first.constBits());
  EXPECT_FALSE(kept.find(placed(photo, 3, 0)));
  kept.keep(placed(photo, 3, 0), second);
  kept.keep(placed(photo, 4, 0), third);
  EXPECT_FALSE(kept.find(frame));
  kept.keep(frame, QImage());
  EXPECT_EQ(kept.find(placed(photo, 4, 0)).value_or(QImage()).constBits(), third.constBits());

  // A frame another thread is drawing is that thread's frame, not drawn again; one whose drawing came to nothing is
  // drawn by the thread that asks for it next.
  RepeatedFrames shared;
  ASSERT_FALSE(shared.find(frame));
  std::optional<QImage> waited;
  std::thread other([&] { waited = shared.find(placed(photo, 2, 0)); });
  shared.keep(frame, first);
  other.join();
  ASSERT_TRUE(waited);
  EXPECT_EQ(waited->constBits(), first.constBits());
  ASSERT_FALSE(shared.find(placed(photo, 5, 0)));
  std::optional<QImage> drawsItself = first;
  std::thread next([&] {
    drawsItself = shared.find(placed(photo, 5, 0));
    if (!drawsItself) shared.keep(placed(photo, 5, 0), second);
  });
  shared.keep(placed(photo, 5, 0), QImage());
  next.join();
  EXPECT_FALSE(drawsItself);
  EXPECT_EQ(shared.find(placed(photo, 5, 0)).value_or(QImage()).constBits(), second.constBits());
}

}  // namespace
}  // namespace vorn
