#include "platform/CrashSignalRecorder.h"

#include "platform/MainThread.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::crashsignals {
namespace {

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaximumFrames = 64;

// Read by the handler, so fixed in size and filled before the handler can run.
char g_path[4096];
struct sigaction g_previous[std::size(kSignals)];
bool g_installed = false;
// A stack of its own for the handler, so a crash that ran out of stack can still be written down.
alignas(16) char g_handlerStack[64 * 1024];

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
  }
  return "SIGNAL";
}

void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

void writeNumber(int fd, int number) {
  char digits[16];
  int count = 0;
  unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 16);
  char text[16];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  writeAll(fd, text, static_cast<size_t>(count));
}

void handleCrash(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    writeAll(fd, "signal ", 7);
    writeNumber(fd, signal);
    writeAll(fd, " ", 1);
    const char* name = signalName(signal);
    writeAll(fd, name, std::strlen(name));
    writeAll(fd, "\n", 1);
    void* frames[kMaximumFrames];
    const int count = ::backtrace(frames, kMaximumFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  // The handler before ours takes the signal: a fault raised by an instruction comes again as the handler returns,
  // one sent by raise() or kill() is sent once more.
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
  }
  errno = saved;
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void install(const QString& path) {
  assertMainThread();
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.size() >= static_cast<qsizetype>(sizeof(g_path))) return;
  if (g_installed) uninstall();
  std::memcpy(g_path, encoded.constData(), static_cast<size_t>(encoded.size()));
  g_path[encoded.size()] = '\0';
  // The first backtrace loads the unwinder, which must not happen inside the handler.
  void* warm[1];
  ::backtrace(warm, 1);
  stack_t stack{};
  stack.ss_sp = g_handlerStack;
  stack.ss_size = sizeof(g_handlerStack);
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = handleCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

void uninstall() {
  assertMainThread();
  if (!g_installed) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

}  // namespace vorn::crashsignals
