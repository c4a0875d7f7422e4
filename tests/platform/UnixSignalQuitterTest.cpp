#include "platform/UnixSignalQuitter.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace vorn {
namespace {

// A signal raised while the event loop runs must end the loop through quit(), not kill the process.
TEST(UnixSignalQuitter, SignalEndsTheEventLoopOnTheMainThread) {
  for (int sig : {SIGTERM, SIGINT}) {
    UnixSignalQuitter quitter({SIGTERM, SIGINT});
    QTimer::singleShot(0, [sig] { ::raise(sig); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::exit(3);
    });
    watchdog.start(5000);
    const int code = QCoreApplication::exec();
    EXPECT_FALSE(timedOut) << "signal " << sig;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(quitter.receivedSignal(), sig);
  }
}

}  // namespace
}  // namespace vorn
