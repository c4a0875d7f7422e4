/*
 * Tests the crop preview in two stages: the static geometry functions with plain numbers, then a
 * shown widget driven by mouse events. Screen rectangles and drags measure y downwards from the
 * top, while the state stores the crop from the bottom edge and the vertical offset with the
 * opposite sign. Both are fractions of the image, so pixel drags are divided by the size of the
 * fitted image. Widget tests write through the state and read the result back from it.
 */
#include "export/crop/CropPreviewBody.h"

#include "modifiers/visual/CropRotateModifier.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

using Corner = CropPreviewBody::Corner;

// Compares with a tolerance because the values come from floating-point divisions; an exact
// rectangle comparison could fail on the last digits.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// Clearing the parameters makes tests start from the full crop with no offset.
Modifier previewModifier() {
  Modifier modifier = CropRotateModifier::shared().makeModifier();
  modifier.parameters = {};
  return modifier;
}

// An inset of 20 on every side leaves 960 by 560 of the 1000 by 600 area. A 1920 by 1080 source is
// limited by the width, so it becomes 960 by 540 and is centred at y = (600 - 540) / 2 = 30. A 40
// wide area has nothing left after the inset and gives an empty rectangle.
TEST(CropPreviewBodyLayoutTest, ImageRectangleFitsTheSourceInsideTheInset) {
  const struct {
    const char* name;
    QSizeF area;
    QSizeF source;
    QRectF expected;
  } cases[] = {
      {"wide source", {1000, 600}, {1920, 1080}, {20, 30, 960, 540}},
      {"unknown size arrives as a square", {1000, 600}, {1024, 1024}, {220, 20, 560, 560}},
      {"zero height counts as one", {1000, 600}, {2, 0}, {20, 60, 960, 480}},
      {"zero width keeps the usable area", {1000, 600}, {0, 1080}, {20, 20, 960, 560}},
      {"area too small", {40, 600}, {1920, 1080}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRect(CropPreviewBody::imageRect(c.area, c.source), c.expected);
  }
}

// A dragged corner moves two edges, which are held inside the image and at least 0.05 away from
// the opposite ones. From left 0.2 and right 0.7, a drag of -0.4 would put the left edge at -0.2;
// it stops at 0 and the width becomes 0.7.
TEST(CropPreviewBodyLayoutTest, CornerDragsStopAtTheEdgesAndKeepTheOppositeEdges) {
  const QSizeF image(960, 540);
  const struct {
    const char* name;
    QRectF start;
    Corner corner;
    QPointF fraction;  // of the image size
    QRectF expected;
  } cases[] = {
      {"inward from the full crop", {0, 0, 1, 1}, Corner::topLeading, {0.1, 0.1}, {0.1, 0.1, 0.9, 0.9}},
      {"two widths right stops at the minimum", {0, 0, 1, 1}, Corner::topLeading, {2, 0}, {0.95, 0, 0.05, 1}},
      {"bottom trailing inward", {0, 0, 1, 1}, Corner::bottomTrailing, {-0.25, -0.5}, {0, 0, 0.75, 0.5}},
      {"past the left edge keeps the right edge", {0.2, 0, 0.5, 1}, Corner::topLeading, {-0.4, 0}, {0, 0, 0.7, 1}},
      {"past the right edge keeps the left edge",
       {0.2, 0.2, 0.5, 0.5},
       Corner::topTrailing,
       {0.6, 0},
       {0.2, 0.2, 0.8, 0.5}},
      {"up past the top", {0, 0.5, 1, 0.5}, Corner::topTrailing, {0, -0.8}, {0, 0, 1, 1}},
      {"bottom leading down and right", {0, 0, 1, 0.5}, Corner::bottomLeading, {0.5, 0.25}, {0.5, 0, 0.5, 0.75}},
      {"a stored crop outside the image comes back inside",
       {-0.2, 0, 1.5, 1},
       Corner::bottomTrailing,
       {0, 0},
       {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF translation(c.fraction.x() * image.width(), c.fraction.y() * image.height());
    expectRect(CropPreviewBody::draggedCrop(c.start, c.corner, translation, image), c.expected);
  }
}

TEST(CropPreviewBodyLayoutTest, PanClampsAndHandlesStayInside) {
  const QSizeF image(960, 540);
  EXPECT_EQ(CropPreviewBody::pannedOffset({0, 0}, {1.5 * 960, 0}, image), QPointF(1, 0));
  // Starts from 0.5 and moves three image widths left, to -2.5, which is held at -1. Vertically
  // 270 / 540 gives 0.5, positive because this function works in screen direction.
  EXPECT_EQ(CropPreviewBody::pannedOffset({0.5, 0}, {-1.5 * 960 * 2, 270}, image), QPointF(-1, 0.5));
  // A corner on the image's left edge puts its handle 16 points inside; a narrow image lets the far bound win.
  EXPECT_EQ(CropPreviewBody::handleCenter(Corner::topLeading, {0, 0, 960, 540}, image), QPointF(16, 16));
  // Away from the image edges the handle sits exactly on its corner.
  EXPECT_EQ(CropPreviewBody::handleCenter(Corner::bottomTrailing, {100, 50, 200, 100}, image), QPointF(300, 150));
  // The near bound asks for 16 and the far bound for 20 - 16 = 4, and the far one is applied last.
  EXPECT_EQ(CropPreviewBody::handleCenter(Corner::topLeading, {0, 0, 20, 20}, QSizeF(20, 20)), QPointF(4, 4));
  EXPECT_EQ(CropPreviewBody::accessibleLabel(Corner::bottomLeading), QStringLiteral("Bottom left crop handle"));
}

// With this widget size and source the image occupies (20, 30, 960, 540) in the view, which the
// pixel values in the tests below are based on.
class CropPreviewBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = std::make_unique<CropRotateState>(previewModifier(), QSizeF(1920, 1080));
    body = std::make_unique<CropPreviewBody>(state.get(), CropPreviewSource::image(std::nullopt));
    body->resize(1000, 600);
    body->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(body.get()));
  }

  // Sends the events to the body itself, even over a handle, so the body has to work out what was
  // hit. Positions are rounded to whole pixels, so expected fractions are exact only for
  // whole-pixel drags.
  void drag(QPointF from, QPointF by) {
    const QPoint start = from.toPoint();
    QTest::mousePress(body.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(body.get(), start + QPoint(int(by.x() / 2), int(by.y() / 2)));
    QTest::mouseMove(body.get(), start + by.toPoint());
    QTest::mouseRelease(body.get(), Qt::LeftButton, {}, start + by.toPoint());
  }

  // The body holds a plain pointer to the state. Members are destroyed in reverse order, so the
  // state has to be declared first to outlive it.
  std::unique_ptr<CropRotateState> state;
  std::unique_ptr<CropPreviewBody> body;
};

TEST_F(CropPreviewBodyTest, CornerDragsWriteTheStoredCropFromWhereTheLastDragLeftIt) {
  const QList<QRectF> handles = body->handleRects();
  ASSERT_EQ(handles.size(), 4);
  // A drag under ten points does nothing.
  drag(handles[0].center(), {9, 0});
  // The press landed on the top-left handle but moved nine pixels, so the stored crop must still
  // be untouched.
  EXPECT_EQ(state->cropRect(), QRectF(0, 0, 1, 1));

  drag(handles[0].center(), {96, 54});  // a tenth of the 960 × 540 image each way
  // On screen (0.1, 0.1, 0.9, 0.9); stored from the bottom edge.
  expectRect(state->cropRect(), {0.1, 0, 0.9, 0.9});
  expectRect(body->cropRectInView(), {20 + 96, 30 + 54, 864, 486});

  // The handles moved with the crop, so they are read again; the list taken at the start is out of
  // date. Index 3 is the bottom-right handle, and -96 / 960 takes the width from 0.9 to 0.8.
  drag(body->handleRects()[3].center(), {-96, 0});
  expectRect(state->cropRect(), {0.1, 0, 0.8, 0.9});
}

TEST_F(CropPreviewBodyTest, DragsOnThePicturePanAlongTheScreen) {
  drag({500, 300}, {1440, 0});
  // 1440 / 960 is 1.5 widths, held at the limit of 1.
  EXPECT_EQ(state->offset(), QPointF(1, 0));
  // -480 / 960 takes the horizontal offset from 1 to 0.5, and 135 / 540 is a quarter of the
  // height.
  drag({500, 300}, {-480, 135});
  // The new pan starts from the current offset; down on screen is negative in the stored offset.
  EXPECT_NEAR(state->offset().x(), 0.5, 1e-12);
  EXPECT_NEAR(state->offset().y(), -0.25, 1e-12);
}

TEST_F(CropPreviewBodyTest, HandlesOnlyForFreeCrops) {
  // Looks at the visible child widgets that assistive tools see, because handleRects alone would
  // not show that they were left behind after a preset change.
  const auto shownHandleNames = [this] {
    QStringList names;
    for (QWidget* child : body->findChildren<QWidget*>())
      if (child->isVisible() && child->accessibleDescription() == QStringLiteral("Drag to resize the crop"))
        names.append(child->accessibleName());
    return names;
  };
  EXPECT_EQ(shownHandleNames(), (QStringList{"Top left crop handle", "Top right crop handle", "Bottom left crop handle",
                                             "Bottom right crop handle"}));
  state->applyAspectPreset(CropRotateGeometry::AspectPreset::landscape16x9);
  EXPECT_TRUE(body->handleRects().isEmpty());
  EXPECT_TRUE(shownHandleNames().isEmpty());
  // Where the top-left handle was, a drag now pans.
  drag({36, 46}, {96, 0});
  // The crop stays whole while the offset takes 96 / 960 = 0.1, so the press was treated as a pan.
  EXPECT_EQ(state->cropRect(), QRectF(0, 0, 1, 1));
  EXPECT_NEAR(state->offset().x(), 0.1, 1e-12);
  state->applyAspectPreset(CropRotateGeometry::AspectPreset::free);
  EXPECT_EQ(body->handleRects().size(), 4);
  EXPECT_EQ(shownHandleNames().size(), 4);
}

TEST(CropPreviewBodySourceTest, PictureComesFromTheLoaderOnlyWithAUrl) {
  CropRotateState state(previewModifier(), QSizeF(64, 36));
  int calls = 0;
  QImage poster(64, 36, QImage::Format_ARGB32_Premultiplied);
  poster.fill(Qt::red);
  // Returns an already finished future, so the picture needs no worker thread. It refers to calls
  // and poster, which are declared before the widgets and outlive them.
  const auto loader = [&](const CropPreviewSource& source) {
    ++calls;
    EXPECT_EQ(source.kind, CropPreviewSource::Kind::video);
    return QtFuture::makeReadyFuture(std::optional<QImage>(poster));
  };
  CropPreviewBody withoutUrl(&state, CropPreviewSource::video(std::nullopt, QUuid::createUuid()), nullptr, loader);
  EXPECT_EQ(calls, 0);

  CropPreviewBody failing(&state, CropPreviewSource::video(QUrl::fromLocalFile("/v.mov"), QUuid::createUuid()), nullptr,
                          [&](const CropPreviewSource&) {
                            ++calls;
                            return QtFuture::makeReadyFuture(std::optional<QImage>());
                          });
  CropPreviewBody loaded(&state, CropPreviewSource::video(QUrl::fromLocalFile("/v.mov"), QUuid::createUuid()), nullptr,
                         loader);
  // Both loads were requested during construction, before any events ran, and the widget without a
  // URL requested none.
  EXPECT_EQ(calls, 2);
  QTRY_VERIFY(loaded.hasPicture());
  // Gives the failing widget a chance to handle its empty result too, so that the check below does
  // not pass merely because nothing has been delivered yet.
  QCoreApplication::processEvents();
  EXPECT_FALSE(failing.hasPicture());
  EXPECT_FALSE(withoutUrl.hasPicture());
}

}  // namespace
}  // namespace vorn
