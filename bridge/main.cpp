#include "Bridge.h"
#include "InputLines.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace {

// Standard error belongs to the debug log alone; Qt's own warnings would be read as noise by the
// agent app that shows it.
void discardQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  // An agent that goes away mid-answer must not kill the bridge with SIGPIPE; the write just fails.
  std::signal(SIGPIPE, SIG_IGN);
  qInstallMessageHandler(discardQtMessages);
  QCoreApplication app(argc, argv);

  vorn::bridge::Bridge bridge;
  bridge.startWatch();

  vorn::bridge::InputLines input(STDIN_FILENO);
  while (const std::optional<QByteArray> line = input.next()) {
    if (line->isEmpty()) continue;
    bridge.handleLine(*line);
  }

  // The watch must not hold the process open; if it is stuck on a write nobody reads, leave anyway.
  if (!bridge.stopWatch()) std::_Exit(0);
  return 0;
}
