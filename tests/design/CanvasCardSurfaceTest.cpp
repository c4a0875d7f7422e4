/*
 * Checks how a canvas card's chrome is worked out, drawn and animated. The first tests call the
 * static functions with plain values: resolve() turns card options and canvas state into a Chrome,
 * and ringAngle() turns seconds into degrees. Later ones build the widget under a parent canvas
 * and change that canvas's ViewEnvironment, which the surface picks up without an event loop
 * running. The last ones compare pixels, with the clock fixed so that the ring stands at a known
 * angle.
 */
#include "design/editor/CanvasCardSurface.h"
#include "design/tokens/Palette.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::VornFoundation::Editor {
namespace {

using Chrome = CanvasCardSurface::Chrome;
using Options = CanvasCardSurface::Options;
using Context = CanvasCardSurface::CanvasContext;

// Hover border and hairline grow with the scale but stop at 1.5 and 0.5: at scale 2 they are 3 and
// 1, while at 0.5 they stay at 1.5 and 0.5 instead of halving. The corner radius has no such
// floor, so 12 becomes 6 at scale 0.5.
TEST(CanvasCardSurface, BorderWidthsFollowTheRenderScaleDownToTheirMinimums) {
  const QColor hover = Palette::srgb(0.2, 0.8, 0.4);
  const struct {
    double scale;
    double border;
    double hairline;
    double radius;
  } cases[] = {{2, 3, 1, 24}, {0.5, 1.5, 0.5, 6}, {1, 1.5, 0.5, 12}};
  for (const auto& c : cases) {
    const Chrome chrome =
        CanvasCardSurface::resolve({false, true, false, 12, std::nullopt, hover}, {false, false, c.scale});
    EXPECT_EQ(chrome.kind, Chrome::Kind::Border) << c.scale;
    EXPECT_DOUBLE_EQ(chrome.borderWidth, c.border) << c.scale;
    EXPECT_DOUBLE_EQ(chrome.hairlineWidth, c.hairline) << c.scale;
    EXPECT_DOUBLE_EQ(chrome.cornerRadius, c.radius) << c.scale;
    EXPECT_EQ(chrome.borderColor, Palette::withOpacity(hover, 0.62));
    EXPECT_EQ(chrome.hairlineColor, Palette::withOpacity(Palette::accent(), 0.14));
  }
  // A selected border stays three points wide at any scale.
  EXPECT_DOUBLE_EQ(
      CanvasCardSurface::resolve({true, false, false, 12, std::nullopt, hover}, {false, false, 0.5}).borderWidth, 3);
  // The hover colour is passed here too, but without the hovered flag it must not reach the
  // border.
  EXPECT_EQ(CanvasCardSurface::resolve({false, false, false, 12, std::nullopt, hover}, {}).borderColor,
            Palette::withOpacity(Palette::border(), 0.85));
}

// The first case sets all three flags at once, so it fails if selection or hover is tested before
// generating.
TEST(CanvasCardSurface, GeneratingBeatsSelectionAndSelectionDefaultsToTheSelectionColour) {
  const Chrome generating = CanvasCardSurface::resolve({true, true, true, 12, std::nullopt, Qt::white}, {});
  EXPECT_EQ(generating.kind, Chrome::Kind::Ring);
  EXPECT_TRUE(generating.ringAnimates);
  EXPECT_EQ(generating.glowColor, Palette::withOpacity(Palette::orchid(), 0.16));
  EXPECT_DOUBLE_EQ(generating.glowRadius, 10);

  const Chrome selected = CanvasCardSurface::resolve({true, false, false, 12, std::nullopt, Qt::white}, {});
  EXPECT_EQ(selected.borderColor, Palette::selection());
  EXPECT_EQ(selected.glowColor, Palette::withOpacity(Palette::selection(), 0.3));
  EXPECT_DOUBLE_EQ(selected.glowRadius, 12);

  // A colour in the optional field replaces the palette's selection colour for the border.
  const Chrome custom = CanvasCardSurface::resolve({true, false, false, 12, QColor(Qt::red), Qt::white}, {});
  EXPECT_EQ(custom.borderColor, QColor(Qt::red));
}

TEST(CanvasCardSurface, SnapshotsKeepTheGlowButDrawNoChrome) {
  // Both values are needed because a generating card and a selected one take their glow from
  // different cases; the card is selected in both rounds, so a glow is due each time.
  for (const bool generating : {false, true}) {
    const Chrome chrome =
        CanvasCardSurface::resolve({true, false, generating, 12, std::nullopt, Qt::white}, {false, false, 1, true});
    EXPECT_EQ(chrome.kind, Chrome::Kind::None);
    EXPECT_GT(chrome.glowColor.alpha(), 0);
  }
}

// The angle advances 180 degrees a second and wraps at a full turn: 3 seconds is 540 degrees,
// which comes back as 180.
TEST(CanvasCardSurface, RingTurnsOnceEveryTwoSecondsAndStillsWhileTheCameraMoves) {
  EXPECT_DOUBLE_EQ(CanvasCardSurface::ringAngle(0), 0);
  EXPECT_DOUBLE_EQ(CanvasCardSurface::ringAngle(0.5), 90);
  EXPECT_DOUBLE_EQ(CanvasCardSurface::ringAngle(3), 180);
  const QVector<QColor>& colors = CanvasCardSurface::spectrumColors();
  // This must stop the test on failure, since first() and last() need a list that is not empty.
  // Equal end colours let the gradient close on itself without a seam.
  ASSERT_EQ(colors.size(), 8);
  EXPECT_EQ(colors.first(), colors.last());

  // Either camera movement on its own stills the ring. The kind stays Ring, so the card keeps its
  // look and just stops turning.
  const struct {
    bool zooming;
    bool panning;
    bool animates;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    const Chrome chrome =
        CanvasCardSurface::resolve({false, false, true, 12, std::nullopt, Qt::white}, {c.zooming, c.panning, 1, false});
    EXPECT_EQ(chrome.kind, Chrome::Kind::Ring);
    EXPECT_EQ(chrome.ringAnimates, c.animates);
  }
}

// The timer depends on the options and the canvas together, so the test changes one at a time and
// looks after each step. The canvas is not shown, so visibility is no condition for the timer
// here.
TEST(CanvasCardSurface, RingTimerRunsOnlyWhileGeneratingAndTheCanvasIsStill) {
  QWidget canvas;
  auto* surface =
      new CanvasCardSurface({false, false, false, 12, std::nullopt, Qt::white}, new QLabel("face"), &canvas);
  EXPECT_FALSE(surface->isRingTimerActive());

  // setOptions() takes the whole set, so a change starts from a copy of the current options to
  // keep the other fields.
  Options generating = surface->options();
  generating.isGenerating = true;
  surface->setOptions(generating);
  EXPECT_TRUE(surface->isRingTimerActive());

  // The value is set on the parent, not the surface. The check follows at once, so the change has
  // to arrive during the call to set().
  ViewEnvironment::set(&canvas, Environment::canvasIsZooming, true);
  EXPECT_FALSE(surface->isRingTimerActive());
  ViewEnvironment::set(&canvas, Environment::canvasIsZooming, false);
  EXPECT_TRUE(surface->isRingTimerActive());

  // A snapshot has no ring to turn, so the timer stops although isGenerating is still true.
  ViewEnvironment::set(&canvas, Environment::suppressSnapshotChrome, true);
  EXPECT_FALSE(surface->isRingTimerActive());
  ViewEnvironment::set(&canvas, Environment::suppressSnapshotChrome, false);

  // The chrome is resolved again when the environment changes: radius 12 at scale 2 gives 24.
  ViewEnvironment::set(&canvas, Environment::canvasRenderScale, 2.0);
  EXPECT_DOUBLE_EQ(surface->chrome().cornerRadius, 24);

  generating.isGenerating = false;
  surface->setOptions(generating);
  EXPECT_FALSE(surface->isRingTimerActive());
}

TEST(CanvasCardSurface, ContentSitsInsideTheShadowMargin) {
  auto* face = new QLabel("face");
  CanvasCardSurface surface({false, false, false, 12, std::nullopt, Qt::white}, face);
  surface.resize(200, 120);
  // Qt holds back a hidden widget's resize event until it is shown, so the face's geometry is read
  // after show().
  surface.show();
  const int m = CanvasCardSurface::kShadowMargin;
  EXPECT_EQ(face->geometry(), QRect(m, m, 200 - 2 * m, 120 - 2 * m));
  EXPECT_EQ(face->parentWidget(), &surface);
}

// Returns the largest gap in any one channel, alpha included: pixels that differ by 2 in red and 5
// in alpha give 5. Images of different sizes give 255, the largest gap possible, so they fail any
// small tolerance.
int surfaceLargestDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int column = 0; column < x.width(); ++column) {
      const QRgb p = x.pixel(column, row);
      const QRgb q = y.pixel(column, row);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

// The widget and the painter are one drawing: what a host that paints its faces gets is what the widget shows.
TEST(CanvasCardSurface, TheWidgetShowsWhatThePainterDrawsInEveryState) {
  const QColor hover = Palette::accent();
  const struct {
    const char* name;
    bool selected, hovered, generating, snapshot;
    double scale;
  } cases[] = {
      {"idle", false, false, false, false, 1},
      {"hovered", false, true, false, false, 1},
      {"selected", true, false, false, false, 1},
      {"generating", false, false, true, false, 1},
      {"generating selected", true, false, true, false, 1},
      {"snapshot", true, false, false, true, 1},
      {"idle at scale 2", false, false, false, false, 2},
      {"generating at scale 2", false, false, true, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget canvas;
    canvas.resize(260, 180);
    // Set before the surface exists, so it has to read the values already in place as well as
    // react to later changes.
    ViewEnvironment::set(&canvas, Environment::suppressSnapshotChrome, c.snapshot);
    ViewEnvironment::set(&canvas, Environment::canvasRenderScale, c.scale);
    const Options options{c.selected, c.hovered, c.generating, 12, std::nullopt, hover};
    auto* surface = new CanvasCardSurface(options, nullptr, &canvas);
    // The same 0.25 seconds goes to paint() below. With differing times the two rings would stand
    // at different angles and the generating cases would not match.
    surface->setClock([] { return 0.25; });
    surface->setGeometry(canvas.rect());
    QImage shown(surface->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the image transparent where the card draws
    // nothing, as in the painted one.
    surface->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);

    QImage painted(shown.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
      QPainter painter(&painted);
      const int m = CanvasCardSurface::kShadowMargin;
      // paint() takes the card's own rectangle, so the shadow margin is taken off each side to
      // match where the widget places its card.
      CanvasCardSurface::paint(painter, QRectF(painted.rect()).adjusted(m, m, -m, -m), options,
                               {false, false, c.scale, c.snapshot}, 0.25, {});
    }
    // One level per channel is allowed for rounding.
    EXPECT_LE(surfaceLargestDifference(shown, painted), 1);
  }
}

// The ring's wide halo is blurred, so it shows a little past the card's edge, where a plain stroke inside the edge
// would leave only the glow and the shadow.
TEST(CanvasCardSurface, TheRingsHaloIsBlurredPastTheCardsEdge) {
  // With the chrome suppressed the glow stays but the ring goes, which gives the picture to
  // compare against. The image is 228 wide: a card of 200 with 14 on each side.
  const auto painted = [](bool suppressChrome) {
    QImage image(228, 228, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CanvasCardSurface::paint(painter, QRectF(14, 14, 200, 200), {false, false, true, 12, std::nullopt, Qt::white},
                             {false, false, 1, suppressChrome}, 0.0, {});
    return image;
  };
  const QImage ringed = painted(false);
  const QImage glowOnly = painted(true);
  // The middle of the top edge, three pixels above the card, whose top is at 14.
  const QPoint outside(114, 14 - 3);
  EXPECT_GT(qAlpha(ringed.pixel(outside)), qAlpha(glowOnly.pixel(outside)));
}

// The ring's colours run clockwise from its angle, as the platform's angular gradients do: just below three
// o'clock lies the spectrum's start (red into orange), just above it its end (violet into red).
TEST(CanvasCardSurface, TheRingsColoursRunClockwiseFromItsAngle) {
  QWidget canvas;
  canvas.resize(228, 228);
  auto* surface = new CanvasCardSurface({false, false, true, 12, std::nullopt, Qt::white}, nullptr, &canvas);
  // Time 0 puts the ring at angle 0, so the spectrum starts at three o'clock.
  surface->setClock([] { return 0.0; });
  surface->setGeometry(canvas.rect());
  const QImage shown = surface->grab().toImage();
  // The last pixel column inside the card's right edge, where the ring is drawn.
  const int edge = 228 - CanvasCardSurface::kShadowMargin - 1;
  // Image rows count downwards, so adding 40 to the middle row 114 lands below three o'clock, a
  // little way clockwise from the start. Orange has more green than violet and less blue, so
  // swapped results mean the gradient runs the other way.
  const QColor below = shown.pixelColor(edge, 114 + 40);
  const QColor above = shown.pixelColor(edge, 114 - 40);
  EXPECT_GT(below.green(), above.green()) << "orange below, violet above";
  EXPECT_LT(below.blue(), above.blue()) << "orange below, violet above";
}

}  // namespace
}  // namespace vorn::VornFoundation::Editor
