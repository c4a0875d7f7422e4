#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// One main for every test executable: a QApplication on the offscreen platform unless the caller
// chose another, so widget tests run without a display.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Studio Tests"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  return RUN_ALL_TESTS();
}
