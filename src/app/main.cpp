#include "app/Application.h"
#include "app/InstanceHandoff.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("Vorn Studio"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  QApplication::setOrganizationDomain(QStringLiteral("vorn.studio"));
  QApplication qtApp(argc, argv);
  // One instance per user and data folder: a second launch passes its arguments on and ends.
  if (vorn::InstanceHandoff::handToRunningInstance(QCoreApplication::arguments())) return 0;
  vorn::Application app;
  return app.run();
}
