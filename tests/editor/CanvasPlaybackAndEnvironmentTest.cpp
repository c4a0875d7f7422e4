/*
 * Covers two pieces of shared canvas state: a registry of the objects that are playing, and a set
 * of values that widgets read through their parents. The registry tests report objects as playing
 * or stopped and count how often observers run. The environment tests install values on one widget
 * and read them from its descendants, its sibling and its parent.
 */
#include "editor/CanvasEnvironment.h"
#include "editor/CardPlaybackActivityRegistry.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

TEST(CardPlaybackActivityRegistryTest, TracksPlayingSessionsWeakly) {
  CardPlaybackActivityRegistry registry;
  int edges = 0;
  int owner = 0;
  // The owner's address serves purely as a key, so a plain int will do. The same key is needed
  // later to remove the observer.
  registry.addEdgeObserver(&owner, [&edges] { ++edges; });
  auto first = std::make_unique<QObject>();
  QObject second;

  registry.setPlaying(true, first.get());
  // Reporting the same object twice counts it once, yet the observer still runs, which is why
  // three calls give three edges.
  registry.setPlaying(true, first.get());
  EXPECT_EQ(registry.playingCount(), 1);
  registry.setPlaying(false, &second);  // never reported playing: no change, observers still run
  EXPECT_EQ(edges, 3);
  registry.setPlaying(true, &second);
  registry.setPlaying(false, &second);
  EXPECT_TRUE(registry.hasActivePlayback());

  // No setPlaying(false) is sent. The destroyed object has to drop out of the count by itself, or
  // playback would seem active for good.
  first.reset();  // released while playing
  EXPECT_FALSE(registry.hasActivePlayback());
  EXPECT_EQ(registry.playingCount(), 0);
}

TEST(CardPlaybackActivityRegistryTest, OneObserverPerOwner) {
  CardPlaybackActivityRegistry registry;
  int firstCalls = 0;
  int secondCalls = 0;
  int owner = 0;
  QObject a;
  QObject b;
  registry.addEdgeObserver(&owner, [&firstCalls] { ++firstCalls; });
  // A second observer under the same owner replaces the first, so firstCalls stays at 0.
  registry.addEdgeObserver(&owner, [&secondCalls] { ++secondCalls; });
  registry.setPlaying(true, &a);
  registry.setPlaying(true, &b);
  registry.setPlaying(false, &a);
  EXPECT_TRUE(registry.hasActivePlayback());
  EXPECT_EQ(firstCalls, 0);
  EXPECT_EQ(secondCalls, 3);
  int stranger = 0;
  // Removing an owner that never registered is accepted and does nothing.
  registry.removeEdgeObserver(&stranger);
  registry.removeEdgeObserver(&owner);
  registry.setPlaying(false, &b);
  EXPECT_EQ(secondCalls, 3);
  EXPECT_FALSE(registry.hasActivePlayback());
  EXPECT_EQ(&CardPlaybackActivityRegistry::shared(), &CardPlaybackActivityRegistry::shared());
}

TEST(CanvasEnvironmentTest, DefaultsWhereNoHostWroteValues) {
  QWidget face;
  const CanvasEnvironment values = CanvasEnvironment::of(&face);
  EXPECT_TRUE(values.canvasShowCaptions);
  EXPECT_EQ(values.canvasCardRenderScale, 1.5);
  EXPECT_EQ(values.canvasCardFidelity, CanvasCardFidelity::standard);
  EXPECT_EQ(values.canvasImageZoomBucket, ImageZoomBucket::standard);
  EXPECT_EQ(values.canvasLOD, CanvasLOD::detail);
  EXPECT_EQ(values.canvasZoom, 1.0);
  EXPECT_FALSE(values.canvasIsPanning || values.canvasIsZooming || values.canvasCardIsDragging);
  EXPECT_FALSE(values.canvasSuppressSnapshotChrome);
  // The resolvers can be called without a check even when no host set them, and answer nullopt.
  // The actions below are empty by default, so callers must test them before use.
  EXPECT_FALSE(values.assetResolver(QUuid::createUuid()).has_value());
  EXPECT_FALSE(values.assetURLResolver(QUuid::createUuid()).has_value());
  EXPECT_FALSE(values.canvasContextSaveToLibraryAction || values.missingMediaLocateAction ||
               values.canvasCardRetryAction || values.canvasMediaOpenInPlaybackAction ||
               values.canvasContextRetryAction || values.canvasContextAttachToAction);
  EXPECT_EQ(values.canvasPerfMonitor, nullptr);
  EXPECT_TRUE(values.missingAssetIDs.isEmpty());
}

TEST(CanvasEnvironmentTest, ValuesReachOnlyTheHostsSubtree) {
  QWidget window;
  auto* board = new QWidget(&window);
  auto* face = new QWidget(board);
  auto* sibling = new QWidget(&window);
  CanvasEnvironment boardValues;
  boardValues.canvasIsPanning = true;
  boardValues.canvasZoom = 0.5;
  CanvasEnvironment::install(board, boardValues);
  // An install takes a full set of values. Starting from what the face already inherits carries
  // the board's panning flag into the set installed on the face.
  CanvasEnvironment faceValues = CanvasEnvironment::of(face);
  faceValues.canvasCardFidelity = CanvasCardFidelity::full;
  faceValues.canvasCardRenderScale = renderScale(CanvasCardFidelity::full);
  CanvasEnvironment::install(face, faceValues);

  EXPECT_TRUE(CanvasEnvironment::of(face).canvasIsPanning);  // inherited from the board
  EXPECT_EQ(CanvasEnvironment::of(face).canvasCardRenderScale, 2.5);
  // Installing on the face leaves its parent alone: values travel down the widget tree, not up or
  // sideways.
  EXPECT_EQ(CanvasEnvironment::of(board).canvasCardRenderScale, 1.5);
  EXPECT_FALSE(CanvasEnvironment::of(sibling).canvasIsPanning);
  EXPECT_EQ(CanvasEnvironment::of(&window).canvasZoom, 1.0);

  boardValues.canvasZoom = 2.0;
  CanvasEnvironment::install(board, boardValues);  // replaces the board's values
  EXPECT_EQ(CanvasEnvironment::of(board).canvasZoom, 2.0);
}

}  // namespace
}  // namespace vorn
