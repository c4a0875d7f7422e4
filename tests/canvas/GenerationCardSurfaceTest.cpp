// The canvas draws the faces of generating and failed cards inside the design system's card surface, in every state
// the canvas knows: the live overlay's picture of such a card, and its snapshot, are the surface's own drawing.
#include "canvas/cards/CardChrome.h"
#include "canvas/cards/GenerationFaces.h"
#include "canvas/layers/CanvasOverlayState.h"
#include "canvas/layers/CardSnapshotRendering.h"
#include "canvas/renderer/CanvasCardOverlayContainer.h"
#include "design/editor/CanvasCardSurface.h"
#include "editor/CanvasEnvironment.h"
#include "editor/CanvasState.h"
#include "editor/InputSelectionMode.h"
#include "mediasupport/PictureDifference.h"
#include "platform/DisplayLink.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace vorn {
namespace {

using Surface = VornFoundation::Editor::CanvasCardSurface;
using Phase = CanvasCardMetadata::GenerationPhase;

// Both the overlay's face and the expected one are painted at this fixed time. With differing
// times a comparison would also measure the face's own animation, not just the surface around it.
constexpr double kGenerationSurfaceFaceClock = 0.9;
const QString kGenerationSurfaceFailure = QStringLiteral("The model is busy.");

// The size of 160 by 120 equals the screen rectangle the tests give the card at zoom 1, so one
// world unit is one screen unit in the overlay pictures.
CanvasCard generationSurfaceCard(bool failed) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = QUuid::createUuid();
  card.kind = CardKind::image;
  card.worldPosition = WorldPoint{150, 120};
  card.worldSize = WorldSize{160, 120};
  card.metadata.prompt = QStringLiteral("A lighthouse at dusk");
  card.metadata.estimatedGenerationCredits = 4;
  card.metadata.generationPhase = failed ? Phase::failed(kGenerationSurfaceFailure) : Phase::generating(0.4);
  return card;
}

// The face the card shows inside its surface, painted into `frame` under the given canvas environment.
void paintGenerationSurfaceFace(QPainter& painter, const CanvasCard& card, const QRectF& frame,
                                const CanvasEnvironment& environment) {
  // The host is never shown; it only carries the environment, installed before the face is built
  // as its child. The face is declared later and so destroyed first, which keeps the host from
  // deleting an object that lives on the stack.
  QWidget host;
  CanvasEnvironment::install(&host, environment);
  // Needs a card whose generation phase is set, as the optional is dereferenced.
  if (card.metadata.generationPhase->kind == Phase::Kind::failed) {
    GenerationFailedView face(card.metadata.generationPhase->message, {}, &host);
    face.paintFace(painter, frame);
  } else {
    GenerationContentView face(card.metadata.prompt, card.metadata.estimatedGenerationCredits, &host);
    face.setClock([] { return kGenerationSurfaceFaceClock; });
    face.paintFace(painter, frame);
  }
}

// The generating card of the ring tests, idle, as the surface alone draws it around its face at `clockSeconds`,
// at the overlay's full-fidelity render size scaled to a picture of `size`.
QImage generationSurfaceRingPicture(const QSize& size, const CanvasCard& card, const CanvasEnvironment& environment,
                                    double clockSeconds) {
  Surface::Options options;
  options.isGenerating = true;
  options.cornerRadius = 16;
  options.selectionColor = fallbackCardSelectionColor();
  options.hoverColor = CanvasCardOverlayContainer::hoverColor();
  // The surface is painted at s times the card's size and scaled back by 1 / s, so the card ends
  // up 160 by 120 but has gone through the same scaling as in the overlay.
  const double s = renderScale(CanvasCardFidelity::full);
  Surface::CanvasContext canvas;
  canvas.renderScale = s;
  const QSizeF face(card.worldSize.width * s, card.worldSize.height * s);
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The transforms apply to the drawing from the last to the first: the face's centre moves to the
  // origin, shrinks by 1 / s, and lands on the picture's centre. Centring makes the result fit
  // whatever even margin the grabbed view has around the card.
  painter.translate(QRectF(QPointF(0, 0), QSizeF(size)).center());
  painter.scale(1 / s, 1 / s);
  painter.translate(-face.width() / 2, -face.height() / 2);
  Surface::paint(painter, QRectF(QPointF(0, 0), face), options, canvas, clockSeconds,
                 [&](QPainter& p) { paintGenerationSurfaceFace(p, card, QRectF(QPointF(0, 0), face), environment); });
  return picture;
}

// A shown overlay holding one card's entry, with its rings on a clock the test steps and refreshed only by the
// test: its display link is manual, so no real refresh redraws between the test's own.
struct GenerationRingOverlay {
  // State and overlay are declared before the window, which owns the container as its child, so
  // they outlive the container that was built on them.
  CanvasState state;
  CanvasOverlayState overlay;
  QWidget window;
  CanvasCardOverlayContainer* container = nullptr;
  double clock = 0;

  explicit GenerationRingOverlay(const CanvasCard& card) {
    window.resize(400, 300);
    container = new CanvasCardOverlayContainer(state, overlay, &window);
    // Set before the entry and the show that can start the ring, so no tick comes from a real
    // display.
    container->setRingLinkDelivery(DisplayLink::Delivery::manual);
    container->setGeometry(window.rect());
    // The lambda reads the field through this: a test turns the ring by assigning clock, and the
    // fixture must stay where it was built.
    container->setClock([this] { return clock; });
    state.setCards({card});
    overlay.setEntries({entryAt(card, QRectF(70, 60, 160, 120))});
    // The face widgets come with the entries, so they can be found and given the fixed time only
    // from here on.
    for (GenerationContentView* face : window.findChildren<GenerationContentView*>()) {
      face->setClock([] { return kGenerationSurfaceFaceClock; });
    }
    // Shown last, when all the clocks are in place, so no paint uses the real time.
    window.show();
  }

  static CanvasOverlayState::Entry entryAt(const CanvasCard& card, const QRectF& screenRect) {
    CanvasOverlayState::Entry entry;
    entry.card = card;
    entry.viewportZoom = 1;
    entry.fidelity = CanvasCardFidelity::full;
    entry.screenRect = screenRect;
    return entry;
  }
};

// Counts the paints a widget receives.
class GenerationRingPaintCounter : public QObject {
 public:
  explicit GenerationRingPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget, so counting does not stop the painting.
    return false;
  }
};

TEST(GenerationCardSurface, TheOverlaysRingTurnsWithTheClockAsTheSurfaceDrawsItAtThatAngle) {
  const CanvasCard card = generationSurfaceCard(false);
  GenerationRingOverlay fixture(card);
  CanvasOverlayEntryView* view = fixture.container->entryView(card.id);
  ASSERT_NE(view, nullptr);
  // Asked from the container for an equal entry, so that the expected face is painted under the
  // conditions the overlay gives the real one.
  const CanvasEnvironment environment =
      fixture.container->entryEnvironment(GenerationRingOverlay::entryAt(card, QRectF(70, 60, 160, 120)));

  // One turn every two seconds: a quarter, a half, three quarters and a whole turn on from the start.
  QImage atRest;
  for (const double seconds : {0.0, 0.5, 1.0, 1.5, 2.0}) {
    SCOPED_TRACE(seconds);
    // The base is a whole number of two-second turns, so 0.0 stands at the start of a turn and 0.5
    // a quarter on. Half seconds are exact in a double of this size.
    fixture.clock = 1'800'000'000.0 + seconds;
    // grab() paints the view at once with the clock just set, so the manual link need not tick.
    const QImage drawn = view->grab().toImage();
    EXPECT_LE(test::largestChannelDifference(
                  drawn, generationSurfaceRingPicture(drawn.size(), card, environment, fixture.clock)),
              2);
    // Matching the surface would also succeed if both drawings ignored the clock. Comparing with
    // the first picture rules that out: a quarter turn must change some channel by more than 40, a
    // whole turn by no more than 2.
    if (seconds == 0.0) {
      atRest = drawn;
    } else if (seconds == 2.0) {
      EXPECT_LE(test::largestChannelDifference(drawn, atRest), 2) << "a whole turn comes back to the start";
    } else {
      EXPECT_GT(test::largestChannelDifference(drawn, atRest), 40) << "the ring has moved on";
    }
  }

  // While the camera moves the ring rests at its start, whatever the clock says.
  fixture.clock = 1'800'000'000.5;
  // The clock now stands a quarter turn on, while the picture expected below is drawn for the
  // start of the turn. A ring that still followed the clock would not match it.
  fixture.state.setZooming(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->showsTurningRing(); }, test::kHangMilliseconds));
  const QImage zooming = view->grab().toImage();
  // The expected face needs the zooming flag as well, since it is painted under this environment
  // and not under the live one.
  CanvasEnvironment stillEnvironment = environment;
  stillEnvironment.canvasIsZooming = true;
  EXPECT_LE(test::largestChannelDifference(
                zooming, generationSurfaceRingPicture(zooming.size(), card, stillEnvironment, 1'800'000'000.0)),
            2);
}

TEST(GenerationCardSurface, TheOverlayRedrawsATurningRingAtMostThirtyTimesASecond) {
  const CanvasCard card = generationSurfaceCard(false);
  GenerationRingOverlay fixture(card);
  CanvasOverlayEntryView* view = fixture.container->entryView(card.id);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(fixture.container->isRingTicking());
  // Delivers the paints left over from showing the window before the counter exists, so they are
  // not taken for redraws of the ring.
  QCoreApplication::processEvents();
  GenerationRingPaintCounter counter(view);
  ASSERT_NE(fixture.container->ringLink(), nullptr);
  // Ticks the link by hand, then delivers any repaint the tick has asked for, so the difference in
  // the count belongs to this one refresh.
  const auto paintsAfterRefresh = [&](double hostTime) {
    const int before = counter.paints;
    fixture.container->ringLink()->tickManually(hostTime, hostTime + 1.0 / 60);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return counter.paints - before;
  };
  EXPECT_GT(paintsAfterRefresh(10.0), 0);
  // A display refresh 1/60 s later is too soon; the next one, 1/30 s after the last redraw, redraws.
  EXPECT_EQ(paintsAfterRefresh(10.0 + 1.0 / 60), 0);
  // The skipped refresh must not restart the measure. Counted from it the gap would again be 1/60
  // s, and a 60 Hz display would never redraw the ring.
  EXPECT_GT(paintsAfterRefresh(10.0 + 1.0 / 30), 0);
}

TEST(GenerationCardSurface, TheOverlayStopsTickingWhenNoTurningRingIsInView) {
  using Fixture = GenerationRingOverlay;
  const struct Case {
    const char* name;
    std::function<void(Fixture&, const CanvasCard&)> change;
  } cases[] = {
      {"the card's generation completes",
       [](Fixture& f, const CanvasCard& card) {
         // The state and the overlay's entry each hold the card, so the new phase is given to
         // both.
         CanvasCard done = card;
         done.metadata.generationPhase = Phase::complete();
         f.state.setCards({done});
         f.overlay.setEntries({Fixture::entryAt(done, QRectF(70, 60, 160, 120))});
       }},
      {"the card's generation fails",
       [](Fixture& f, const CanvasCard& card) {
         CanvasCard failed = card;
         failed.metadata.generationPhase = Phase::failed(kGenerationSurfaceFailure);
         f.state.setCards({failed});
         f.overlay.setEntries({Fixture::entryAt(failed, QRectF(70, 60, 160, 120))});
       }},
      {"the entry leaves the overlay", [](Fixture& f, const CanvasCard&) { f.overlay.setEntries({}); }},
      {"the card is deleted", [](Fixture& f, const CanvasCard&) { f.state.setCards({}); }},
      {"the card is placed out of view",
       [](Fixture& f, const CanvasCard& card) {
         // The window is 400 wide, so a card starting at x 640 is wholly outside though its entry
         // remains. The pan in the next case does the same through the transform: y 60 to 180
         // becomes -340 to -220.
         f.overlay.setEntries({Fixture::entryAt(card, QRectF(640, 60, 160, 120))});
       }},
      {"the view pans the card away",
       [](Fixture& f, const CanvasCard&) { f.container->setHostTransform(QTransform::fromTranslate(0, -400)); }},
      {"the canvas zooms", [](Fixture& f, const CanvasCard&) { f.state.setZooming(true); }},
      {"the canvas pans", [](Fixture& f, const CanvasCard&) { f.state.setPanning(true); }},
      {"the overlay is hidden", [](Fixture& f, const CanvasCard&) { f.window.hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasCard card = generationSurfaceCard(false);
    // A new fixture for each case, seen ticking first, so that the stop can only come from that
    // case's change.
    Fixture fixture(card);
    ASSERT_TRUE(fixture.container->isRingTicking());
    c.change(fixture, card);
    // Waited for with the event loop running, as a stop need not happen within the call that
    // causes it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.container->isRingTicking(); }, test::kHangMilliseconds));
  }

  // A failed card has no ring to turn, and an overlay that is not shown ticks for nothing.
  GenerationRingOverlay failed(generationSurfaceCard(true));
  EXPECT_FALSE(failed.container->isRingTicking());
  CanvasState state;
  CanvasOverlayState overlay;
  // Has no parent and is declared after the state and overlay it refers to, so it is destroyed
  // before them.
  CanvasCardOverlayContainer unshown(state, overlay);
  const CanvasCard card = generationSurfaceCard(false);
  state.setCards({card});
  overlay.setEntries({GenerationRingOverlay::entryAt(card, QRectF(70, 60, 160, 120))});
  EXPECT_FALSE(unshown.isRingTicking());
  // Shown again, the ring turns again.
  unshown.resize(400, 300);
  // Showing alone has to start the ring: the entry set while hidden is kept, and at 400 by 300 its
  // rectangle lies in view.
  unshown.show();
  EXPECT_TRUE(unshown.isRingTicking());
}

TEST(GenerationCardSurface, TheOverlayDrawsEveryStateOfAGeneratingOrFailedCardAsTheSurfaceDoes) {
  const struct Case {
    const char* name;
    bool failed;
    bool selected;
    bool hovered;
    bool picked;
  } cases[] = {
      {"failed", true, false, false, false},
      {"failed hovered", true, false, true, false},
      {"failed selected", true, true, false, false},
      {"failed picked as an input", true, false, false, true},
      {"generating", false, false, false, false},
      {"generating hovered", false, false, true, false},
      {"generating selected", false, true, false, false},
      {"generating picked as an input", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasState state;
    CanvasOverlayState overlay;
    QWidget window;
    window.resize(400, 300);
    // Owned by the window, which is never shown in this test; grab() paints hidden widgets too.
    auto* container = new CanvasCardOverlayContainer(state, overlay, &window);
    container->setGeometry(window.rect());
    // The ring at rest, where the surface draws it without a clock.
    container->setClock([] { return 0.0; });
    const CanvasCard card = generationSurfaceCard(c.failed);
    state.setCards({card});
    if (c.selected) state.setSelectedCardIDs({card.id});
    if (c.picked) {
      // Picking goes through the state's input selection and not through the selected ids, and the
      // accepted kinds include the card's own.
      InputSelectionMode picking;
      picking.acceptedInputKinds = {CardKind::image};
      picking.picked = {card.id};
      state.setInputSelection(picking);
    }
    if (c.hovered) state.setHoveredCardID(card.id);

    CanvasOverlayState::Entry entry;
    entry.card = card;
    entry.viewportZoom = 1;
    entry.fidelity = CanvasCardFidelity::full;
    entry.screenRect = QRectF(70, 60, 160, 120);
    overlay.setEntries({entry});
    CanvasOverlayEntryView* view = container->entryView(card.id);
    ASSERT_NE(view, nullptr);
    for (GenerationContentView* face : view->findChildren<GenerationContentView*>()) {
      face->setClock([] { return kGenerationSurfaceFaceClock; });
    }
    const QImage drawn = view->grab().toImage();

    // The same card drawn by the surface alone, at the overlay's render size scaled to the screen.
    Surface::Options options;
    // The surface has no option for a picked input: it is drawn as a selected card, and only the
    // selection colour tells the two apart.
    options.isSelected = c.selected || c.picked;
    options.isHovered = c.hovered;
    options.isGenerating = !c.failed;
    options.cornerRadius = 16;
    options.selectionColor =
        c.picked ? CanvasCardOverlayContainer::pickedInputSelectionColor() : fallbackCardSelectionColor();
    options.hoverColor = CanvasCardOverlayContainer::hoverColor();
    const double s = renderScale(CanvasCardFidelity::full);
    Surface::CanvasContext canvas;
    canvas.renderScale = s;
    const QSizeF face(card.worldSize.width * s, card.worldSize.height * s);
    const CanvasEnvironment environment = container->entryEnvironment(entry);
    // Takes its size from the grabbed picture, so the two can be compared pixel by pixel.
    QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      // The inner block ends the painter before the picture is read.
      QPainter painter(&expected);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.translate(QRectF(QPointF(0, 0), QSizeF(drawn.size())).center());
      painter.scale(1 / s, 1 / s);
      painter.translate(-face.width() / 2, -face.height() / 2);
      // Without a clock the surface draws the ring at its start, which is also where the overlay's
      // clock of 0 puts it.
      Surface::paint(painter, QRectF(QPointF(0, 0), face), options, canvas, std::nullopt, [&](QPainter& p) {
        paintGenerationSurfaceFace(p, card, QRectF(QPointF(0, 0), face), environment);
      });
    }
    EXPECT_LE(test::largestChannelDifference(drawn, expected), 2);
  }
}

TEST(GenerationCardSurface, TheSnapshotOfAFailedCardIsTheSurfaceAroundTheFailedFace) {
  for (const CanvasCardFidelity fidelity : {CanvasCardFidelity::standard, CanvasCardFidelity::full}) {
    const CanvasCard card = generationSurfaceCard(true);
    CardSnapshotRenderContext context;
    context.backingScale = 1;
    const QImage snapshot = CardSnapshotRendering::renderImage(card, fidelity, context, std::nullopt);
    ASSERT_FALSE(snapshot.isNull());

    const CardSnapshotRendering::RasterGeometry geometry =
        CardSnapshotRendering::rasterGeometry(card, fidelity, context.backingScale);
    // The render scale depends on the fidelity, so each pass builds its expected picture from its
    // own geometry.
    const double s = geometry.renderScale;
    Surface::Options options;
    options.cornerRadius = 16;
    options.selectionColor = fallbackCardSelectionColor();
    Surface::CanvasContext canvas;
    canvas.renderScale = s;
    // The snapshot keeps 16 world units to the left of and above the card, so the face starts at
    // 16 * s on both axes. The overlay pictures are centred instead.
    const QRectF face(16 * s, 16 * s, card.worldSize.width * s, card.worldSize.height * s);
    QImage expected(geometry.pixels, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      QPainter painter(&expected);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      // Takes render-scale coordinates to the picture's pixels. No translation is needed, as the
      // margin is already part of the face's rectangle.
      painter.scale(geometry.pointScale, geometry.pointScale);
      // Painted under a default environment, as no overlay container takes part in a snapshot.
      Surface::paint(painter, face, options, canvas, std::nullopt,
                     [&](QPainter& p) { paintGenerationSurfaceFace(p, card, face, CanvasEnvironment()); });
    }
    // The render scale is printed on failure to tell which fidelity was being drawn.
    EXPECT_LE(test::largestChannelDifference(snapshot, expected), 2) << renderScale(fidelity);
  }
}

}  // namespace
}  // namespace vorn
