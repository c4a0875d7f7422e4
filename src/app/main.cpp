#include "app/Application.h"
#include "app/InstanceHandoff.h"
#include "design/foundation/DarkLook.h"
#include "platform/FreedMemory.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
  vorn::configureAllocator();
  QApplication::setApplicationName(QStringLiteral("Vorn Studio"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  QApplication::setOrganizationDomain(QStringLiteral("vorn.studio"));
  QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
  QApplication qtApp(argc, argv);
  // One instance per user and data folder: a later launch passes its arguments on and ends.
  auto handoff = std::make_unique<vorn::InstanceHandoff>();
  if (!handoff->acquire()) {
    if (vorn::InstanceHandoff::handToRunningInstance(QCoreApplication::arguments())) return 0;
    qCritical("Vorn Studio is already running but did not answer.");
    return 1;
  }
  // Qt-drawn parts (embedded widgets, tooltips, scroll bars) match the application's own controls.
  vorn::VornFoundation::applyDarkLook();
  vorn::Application app(vorn::Application::processInputs(), std::move(handoff));
  return app.run();
}
