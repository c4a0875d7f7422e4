#include "canvas/layers/CanvasObservationDriver.h"
#include "canvas/renderer/CanvasCameraBinding.h"

#include "editor/CanvasState.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

using DriverFactory = std::function<std::unique_ptr<CanvasObservationDriver>(CanvasState&, std::function<void()>)>;

struct DriverCase {
  const char* name;
  DriverFactory make;
  std::function<void(CanvasState&, int step)> change;  // a watched change, distinct for each step
};

const QList<DriverCase>& driverCases() {
  static const QList<DriverCase> cases = {
      {"camera",
       [](CanvasState& s, std::function<void()> f) { return std::make_unique<CanvasCameraBinding>(s, std::move(f)); },
       [](CanvasState& s, int step) { s.setViewportOffset(QPointF(step * 10, 0)); }},
      {"drag state", &CanvasDragStateBinding::makeDriver,
       [](CanvasState& s, int step) {
         s.setDraggingCardIDs(step % 2 ? QSet<QUuid>{QUuid::createUuid()} : QSet<QUuid>{});
       }},
      {"cards", &CanvasCardsBinding::makeDriver,
       [](CanvasState& s, int) { s.setPreviewingCardID(QUuid::createUuid()); }},
      {"strokes", &CanvasStrokesBinding::makeDriver,
       [](CanvasState& s, int) { s.setActiveStrokeID(QUuid::createUuid()); }},
      {"selection", &CanvasSelectionBinding::makeDriver,
       [](CanvasState& s, int step) { s.setMarqueeRect(QRectF(0, 0, step + 1, step + 1)); }},
      {"region boards", &CanvasRegionBoardsBinding::makeDriver,
       [](CanvasState& s, int) { s.setSelectedRegionBoardID(QUuid::createUuid()); }},
  };
  return cases;
}

TEST(CanvasObservationDriver, ChangesInOneTurnCallBackOnceAndChangesDuringTheCallbackNotAtAll) {
  for (const DriverCase& c : driverCases()) {
    SCOPED_TRACE(c.name);
    CanvasState state;
    int calls = 0;
    int step = 1;
    bool changeInCallback = false;
    std::unique_ptr<CanvasObservationDriver> driver = c.make(state, [&] {
      ++calls;
      if (changeInCallback) c.change(state, ++step);
    });
    for (int i = 0; i < 3; ++i) c.change(state, ++step);
    EXPECT_EQ(calls, 0) << "the callback waits for a later turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);

    changeInCallback = true;
    c.change(state, ++step);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2) << "a change made by the callback wakes nothing";
    changeInCallback = false;
    c.change(state, ++step);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3) << "the driver re-armed after the callback";

    c.change(state, ++step);
    driver->stop();
    QCoreApplication::processEvents();
    c.change(state, ++step);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3) << "a stopped driver voids its pending call";
    EXPECT_FALSE(driver->isArmed());
  }
}

TEST(CanvasObservationDriver, UnwatchedChangesWakeNothingAndReleasedDriversLeaveNothingPending) {
  CanvasState state;
  int calls = 0;
  auto camera = std::make_unique<CanvasCameraBinding>(state, [&] { ++calls; });
  auto strokes = CanvasStrokesBinding::makeDriver(state, [&] { ++calls; });
  state.setCanvasScreenSize(QSizeF(800, 600));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0) << "the screen size is outside every read list";

  state.setViewportZoom(1.5);
  camera.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0) << "a released driver's pending call does nothing";
}

TEST(CanvasObservationDriver, ChangesFromAnotherThreadCallBackOnTheMainThread) {
  CanvasState state;
  Qt::HANDLE callbackThread = nullptr;
  CanvasCameraBinding driver(state, [&] { callbackThread = QThread::currentThreadId(); });
  QtConcurrent::run([&] { Q_EMIT state.viewportOffsetChanged(); }).waitForFinished();
  for (int i = 0; i < 3 && !callbackThread; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(callbackThread, QThread::currentThreadId());
}

}  // namespace
}  // namespace vorn
