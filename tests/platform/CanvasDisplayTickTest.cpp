/*
 * Checks the start, stop and callback rules of a display tick, firing its link by hand so that the
 * counts come from known ticks.
 */
#include "platform/CanvasDisplayTick.h"
#include "platform/DisplayLink.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn {
namespace {

TEST(CanvasDisplayTick, StartsOnceStopsCleanlyAndCallsOnlyTheCurrentCallback) {
  CanvasDisplayTick tick;
  tick.stop();
  EXPECT_FALSE(tick.isRunning()) << "stopping a tick never started does nothing";

  int calls = 0;
  tick.onTick = [&] { ++calls; };
  tick.start();
  ASSERT_TRUE(tick.isRunning());
  DisplayLink* first = tick.link();
  tick.start();
  EXPECT_EQ(tick.link(), first) << "a second start makes no second link";
  tick.link()->tickManually(1, 2);
  EXPECT_EQ(calls, 1);

  // The callback is cleared while the link still runs, so the next tick finds none to call: the
  // count stays at 1.
  tick.onTick = nullptr;
  tick.link()->tickManually(2, 3);
  EXPECT_TRUE(tick.isRunning()) << "clearing the callback keeps the link";
  EXPECT_EQ(calls, 1);

  tick.stop();
  EXPECT_FALSE(tick.isRunning()) << "one stop after two starts leaves no link";
  EXPECT_EQ(tick.link(), nullptr);
}

TEST(CanvasDisplayTick, ReleasingTheTickEndsItsRefreshes) {
  // Declared before the tick, so the counter that the callback captures by reference outlives it.
  int calls = 0;
  auto tick = std::make_unique<CanvasDisplayTick>();
  tick->onTick = [&] { ++calls; };
  tick->start();
  ASSERT_TRUE(tick->isRunning());
  tick.reset();
  EXPECT_EQ(calls, 0) << "the old callback is not called once its tick is gone";
}

}  // namespace
}  // namespace vorn
