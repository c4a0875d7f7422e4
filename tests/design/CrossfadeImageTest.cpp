/*
 * Checks two image views: one that shows a new picture by a timed fade or at once, and one that
 * letterboxes the frames a shared host pushes to it. No test waits for real time: the fade's
 * animation clock is moved by hand, then the layer state or rendered pixels are compared. A first
 * picture fades in under either delivery, so the tests of later changes finish that fade before
 * they set the next image.
 */
#include "design/shared/CrossfadeImage.h"
#include "design/foundation/ReduceMotion.h"
#include "design/shared/LivePreviewLayerView.h"

#include <QPainter>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::VornFoundation {
namespace {

// Every call allocates its own pixels, so two calls with the same colour give equal pictures that
// are still different images; the identity test depends on this.
QImage solidImage(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// DrawChildren alone leaves out the window background, so the black fill stays wherever the widget
// paints nothing, and the letterbox checks can look for black.
QImage renderWidget(QWidget& widget) {
  QImage out(widget.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::black);
  widget.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
  return out;
}

// Moving the clock to the full duration makes Qt stop the animation inside the call, so the end
// state can be read on the next line. The assert returns from this helper only; the calling test
// carries on.
void finishFade(CrossfadeImage& view) {
  QVariantAnimation* fade = view.fadeAnimation();
  ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
  fade->setCurrentTime(fade->duration());
}

TEST(ContentModeRect, FitLetterboxesAndFillCovers) {
  const QRectF bounds(0, 0, 200, 100);
  // Fit takes the smaller scale, min(200/100, 100/100) = 1, and centres: x = (200 - 100) / 2 = 50.
  // Fill takes the larger, 2, so the height overflows and y = (100 - 200) / 2 = -50.
  EXPECT_EQ(contentModeRect(QSizeF(100, 100), bounds, ImageContentMode::Fit), QRectF(50, 0, 100, 100));
  EXPECT_EQ(contentModeRect(QSizeF(100, 100), bounds, ImageContentMode::Fill), QRectF(0, -50, 200, 200));
  EXPECT_TRUE(contentModeRect(QSizeF(), bounds, ImageContentMode::Fit).isEmpty());
}

TEST(CrossfadeImage, FirstImageFadesInWhateverTheDelivery) {
  for (const auto delivery : {CrossfadeImage::Delivery::Discrete, CrossfadeImage::Delivery::Continuous}) {
    CrossfadeImage view({ImageContentMode::Fit, 0.18, delivery});
    const QImage first = solidImage(4, 4, Qt::red);
    view.setImage(first);
    EXPECT_FALSE(view.layers().back);
    EXPECT_EQ(view.layers().frontOpacity, 0.0);
    // The option is in seconds and the animation in milliseconds: 0.18 becomes 180.
    EXPECT_EQ(view.fadeAnimation()->duration(), 180);
    finishFade(view);
    EXPECT_EQ(view.layers(), (CrossfadeLayerState{std::nullopt, first, 1.0}));
  }
}

TEST(CrossfadeImage, WithLessMotionAskedForTheNewPictureIsThereAtOnce) {
  setReduceMotionProvider([] { return true; });
  CrossfadeImage view({ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Discrete});
  const QImage first = solidImage(4, 4, Qt::red);
  const QImage second = solidImage(4, 4, Qt::blue);
  view.setImage(first);
  view.setImage(second);
  const CrossfadeLayerState shown = view.layers();
  // The provider is not tied to this view, so it is cleared before the test ends; left in place,
  // later tests would find no running fade to finish.
  setReduceMotionProvider({});
  EXPECT_NE(view.fadeAnimation()->state(), QAbstractAnimation::Running) << "no fade runs";
  EXPECT_EQ(shown.front, second);
  EXPECT_EQ(shown.frontOpacity, 1.0) << "the new picture is whole at once";
}

TEST(CrossfadeImage, PresentsChangesByImageIdentity) {
  const QImage a = solidImage(4, 4, Qt::red);
  const QImage b = solidImage(4, 4, Qt::red);  // same pixels, another image
  using Delivery = CrossfadeImage::Delivery;
  using Outcome = CrossfadeImage::Outcome;
  // Each case starts from image a fully shown. A QImage copy shares its pixels with a, so it
  // counts as the same image, while b is a change despite its equal pixels.
  const struct {
    QImage next;
    Delivery delivery;
    Outcome outcome;
    CrossfadeLayerState after;
  } cases[] = {
      {a, Delivery::Discrete, Outcome::Unchanged, {std::nullopt, a, 1.0}},
      {QImage(a), Delivery::Continuous, Outcome::Unchanged, {std::nullopt, a, 1.0}},
      {b, Delivery::Discrete, Outcome::CrossFade, {a, b, 0.0}},
      {b, Delivery::Continuous, Outcome::Immediate, {std::nullopt, b, 1.0}},
  };
  for (const auto& c : cases) {
    // present edits the state in place, so every case needs a fresh one.
    CrossfadeLayerState state{std::nullopt, a, 1.0};
    EXPECT_EQ(CrossfadeImage::present(state, c.next, c.delivery), c.outcome);
    EXPECT_EQ(state, c.after);
  }
}

TEST(CrossfadeImage, DiscreteChangeShowsBothLayersThenOnlyTheNewOne) {
  CrossfadeImage view({ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Discrete});
  view.resize(20, 20);
  const QImage red = solidImage(4, 4, Qt::red);
  const QImage blue = solidImage(4, 4, Qt::blue);
  view.setImage(red);
  finishFade(view);

  view.setImage(blue);
  // 18 of 180 ms: early enough that the old red still shows under the incoming blue.
  view.fadeAnimation()->setCurrentTime(view.fadeAnimation()->duration() / 10);
  const QColor during = renderWidget(view).pixelColor(10, 10);
  EXPECT_GT(during.red(), 0);
  EXPECT_GT(during.blue(), 0);

  finishFade(view);
  EXPECT_EQ(view.layers(), (CrossfadeLayerState{std::nullopt, blue, 1.0}));
  EXPECT_EQ(renderWidget(view).pixelColor(10, 10), QColor(Qt::blue));
}

TEST(CrossfadeImage, ContinuousChangeSwapsAtOnce) {
  CrossfadeImage view({ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Continuous});
  view.resize(20, 20);
  view.setImage(solidImage(4, 4, Qt::red));
  finishFade(view);
  const QImage blue = solidImage(4, 4, Qt::blue);
  view.setImage(blue);
  EXPECT_EQ(view.fadeAnimation()->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(view.layers(), (CrossfadeLayerState{std::nullopt, blue, 1.0}));
  EXPECT_EQ(renderWidget(view).pixelColor(10, 10), QColor(Qt::blue));
}

TEST(CrossfadeImage, SecondChangeMidFadeDropsTheOldBackLayer) {
  CrossfadeImage view({ImageContentMode::Fit, 0.18, CrossfadeImage::Delivery::Discrete});
  const QImage a = solidImage(4, 4, Qt::red);
  const QImage b = solidImage(4, 4, Qt::green);
  const QImage c = solidImage(4, 4, Qt::blue);
  view.setImage(a);
  finishFade(view);
  view.setImage(b);
  view.fadeAnimation()->setCurrentTime(50);
  // At 50 of 180 ms b is still fading in over a. The new image moves b to the back, lets a go and
  // starts the clock again from 0.
  view.setImage(c);
  EXPECT_EQ(view.layers(), (CrossfadeLayerState{b, c, 0.0}));
  EXPECT_EQ(view.fadeAnimation()->currentTime(), 0);
  finishFade(view);
  EXPECT_EQ(view.layers(), (CrossfadeLayerState{std::nullopt, c, 1.0}));
}

TEST(LivePreviewLayerView, LetterboxesTheFrameWithoutFading) {
  auto host = std::make_shared<LivePreviewLayerHost>();
  LivePreviewLayerView view(solidImage(4, 4, Qt::red), host);
  view.resize(40, 20);
  // A square frame in a view twice as wide as tall: full height, bars left and right.
  host->showFrame(solidImage(10, 10, Qt::white));
  // The 10 by 10 frame scales by 2 to 20 by 20 and covers x from 10 to 29, so columns 2 and 37
  // fall in the bars.
  const QImage out = renderWidget(view);
  EXPECT_EQ(out.pixelColor(2, 10), QColor(Qt::black));
  EXPECT_EQ(out.pixelColor(37, 10), QColor(Qt::black));
  EXPECT_EQ(out.pixelColor(20, 1), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(20, 18), QColor(Qt::white));
}

TEST(LivePreviewLayerView, HostPointsAtTheNewestViewAndForgetsAGoneOne) {
  auto host = std::make_shared<LivePreviewLayerHost>();
  auto first = std::make_unique<LivePreviewLayerView>(QImage(), host);
  EXPECT_EQ(host->view(), first.get());
  LivePreviewLayerView second(QImage(), host);
  EXPECT_EQ(host->view(), &second);

  const QImage frame = solidImage(2, 2, Qt::green);
  // A refresh makes its view the host's target again, although the other view was created later.
  first->refresh(frame);
  EXPECT_EQ(host->view(), first.get());
  host->showFrame(solidImage(2, 2, Qt::blue));
  EXPECT_EQ(first->image().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_TRUE(second.image().isNull());

  // Destroying the target clears the host's pointer; it does not fall back to the second view,
  // which is still alive.
  first.reset();
  EXPECT_EQ(host->view(), nullptr);
  host->showFrame(frame);  // no target: nothing happens

  LivePreviewLayerView unhosted(frame, nullptr);
  unhosted.refresh(solidImage(2, 2, Qt::red));
  EXPECT_EQ(host->view(), nullptr);
}

}  // namespace
}  // namespace vorn::VornFoundation
