#pragma once

#include "../../media/FakeHardwareSignals.h"
#include "media/HardwareProfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::test {

// A profile of an entry machine (8 GiB) with nothing constraining it.
inline std::unique_ptr<HardwareProfile> entryMachineProfile() {
  return std::make_unique<HardwareProfile>(FakeHardwareSignals::machine(8, 4));
}

// Runs the event loop until `done` holds. The timer is only a fuse against a hang: a passing test never waits
// for it.
inline void runEventsUntil(const std::function<bool()>& done) {
  if (done()) return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(0);
  QTimer fuse;
  fuse.setSingleShot(true);
  QObject::connect(&fuse, &QTimer::timeout, &loop, &QEventLoop::quit);
  fuse.start(20000);
  loop.exec();
  ASSERT_TRUE(done()) << "gave up waiting";
}

// The lines of the media category written while it lives.
class MediaLogCapture {
 public:
  MediaLogCapture() {
    s_lines.clear();
    m_previous = qInstallMessageHandler(&MediaLogCapture::handle);
  }
  ~MediaLogCapture() { qInstallMessageHandler(m_previous); }
  QStringList linesContaining(const QString& text) const { return s_lines.filter(text); }

 private:
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QString::fromLatin1(context.category).endsWith(QStringLiteral(".media"))) {
      s_lines.append(message);
    }
  }
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

}  // namespace vorn::test
