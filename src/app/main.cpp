#include "app/Application.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("Vorn Studio"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  QApplication::setOrganizationDomain(QStringLiteral("vorn.studio"));
  QApplication qtApp(argc, argv);
  vorn::Application app;
  return app.run();
}
