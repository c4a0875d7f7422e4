/*
 * Carries a signal out of its handler as one byte through a process-wide socket pair. The notifier
 * then wakes the event loop, where ordinary code may run.
 */
#include "platform/UnixSignalQuitter.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn {
namespace {

int g_pipe[2] = {-1, -1};

void handleSignal(int signal) {
  // The write may change errno, which the interrupted code may be about to read.
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

UnixSignalQuitter::UnixSignalQuitter(std::initializer_list<int> signals, QObject* parent) : QObject(parent) {
  // The pair is made once and reused by later instances, since the handlers can reach only
  // globals.
  if (g_pipe[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) qFatal("socketpair failed");
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
  }
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalQuitter::onReadable);

  for (int sig : signals) {
    // A process started with hang-ups ignored (nohup) was asked to outlive its terminal: it goes on doing so.
    if (sig == SIGHUP) {
      struct sigaction inherited = {};
      if (::sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    }
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

UnixSignalQuitter::~UnixSignalQuitter() = default;

void UnixSignalQuitter::onReadable() {
  unsigned char byte = 0;
  // One byte goes per activation; bytes still queued keep the socket readable, so the notifier
  // fires again.
  if (::read(g_pipe[0], &byte, 1) != 1) return;
  m_received = byte;
  Q_EMIT signalReceived(byte);
  if (m_quitHandler) {
    m_quitHandler(byte);
    return;
  }
  QCoreApplication::quit();
}

}  // namespace vorn
