/*
 * Shows a main window and checks its title, its object name and that it has become visible.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(MainWindow, IsTitledAndIdentified) {
  MainWindow window;
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorn Studio"));
  EXPECT_EQ(window.objectName(), QStringLiteral("vorn-main-window"));
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace vorn
