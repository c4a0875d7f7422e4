#include "app/Application.h"
#include "app/InstanceHandoff.h"
#include "design/foundation/DarkLook.h"
#include "platform/FreedMemory.h"
#include "platform/ProcessKeeps.h"

#include <QApplication>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// How long the end of the process waits for work the application's own end left running (it waited already).
constexpr std::chrono::seconds kLastWorkLimit{5};

}  // namespace

int main(int argc, char** argv) {
  vorn::configureAllocator();
  QApplication::setApplicationName(QStringLiteral("Vorn Studio"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  QApplication::setOrganizationDomain(QStringLiteral("vorn.studio"));
  QApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
  QApplication qtApp(argc, argv);
  // The shared pool's threads are the process's workers, whose end the end of the process waits for.
  vorn::processkeeps::addPool(*QThreadPool::globalInstance());
  // One instance per user and data folder: a later launch passes its arguments on and ends, or, when the running
  // instance is going, starts on its own once it has gone.
  auto handoff = std::make_unique<vorn::InstanceHandoff>();
  if (!handoff->acquire()) {
    switch (handoff->handOffOrTakeOver(QCoreApplication::arguments())) {
      case vorn::InstanceHandoff::Launch::handedOff:
        return 0;
      case vorn::InstanceHandoff::Launch::ownInstance:
        break;
      case vorn::InstanceHandoff::Launch::unanswered:
        qCritical("Vorn Studio is already running but did not answer.");
        return 1;
    }
  }
  // Qt-drawn parts (embedded widgets, tooltips, scroll bars) match the application's own controls.
  vorn::VornFoundation::applyDarkLook();
  int code = 0;
  {
    vorn::Application app(vorn::Application::processInputs(), std::move(handoff));
    code = app.run();
  }
  // The application ended its work as it went. Whatever of the process's still works on another thread ends before
  // the libraries and statics clean up at exit; work that will not end would race those clean-ups, so the process
  // then ends at once, without them (its projects were saved before). So does a library's call the end left running
  // by design (a picture's decode nothing can stop), the end having saved, answered and joined everything else.
  const bool ended = vorn::processkeeps::endAllWork(std::chrono::steady_clock::now() + kLastWorkLimit);
  if (!ended) qCritical("Vorn Studio ended with work still running on other threads; it exits without cleaning up.");
  if (!ended || vorn::processkeeps::workLeftRunning() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
