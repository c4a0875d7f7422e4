#include "Bridge.h"
#include "InputLines.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard error belongs to the debug log alone; Qt's own warnings would be read as noise by the
// agent app that shows it.
void discardQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

int g_terminateWrite = -1;

// Agent apps stop their server with SIGTERM when closing its input was not enough; that is then
// handled as the end of input, by the input loop rather than in the handler.
void onTerminate(int) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = ::write(g_terminateWrite, "x", 1);
  errno = saved;
}

int terminateSignalPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_terminateWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  return fds[0];
}

}  // namespace

int main(int argc, char** argv) {
  // An agent that goes away mid-answer must not kill the bridge with SIGPIPE; the write just fails.
  std::signal(SIGPIPE, SIG_IGN);
  qInstallMessageHandler(discardQtMessages);
  QCoreApplication app(argc, argv);

  vorn::bridge::InputLines input(STDIN_FILENO, terminateSignalPipe());
  vorn::bridge::Bridge bridge;
  bridge.setInput(&input);
  bridge.startWatch();

  while (const std::optional<vorn::bridge::InputLines::Line> line = input.next()) {
    if (line->overlong) {
      bridge.refuseOverlongLine(line->length, line->beganAsObject, line->id);
    } else if (!line->bytes.isEmpty()) {
      bridge.handleLine(line->bytes);
    }
  }

  // The watch must not hold the process open; if it is stuck on a write nobody reads, leave anyway.
  if (!bridge.stopWatch()) std::_Exit(0);
  return 0;
}
