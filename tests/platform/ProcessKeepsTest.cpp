#include "platform/ProcessKeeps.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

namespace vorn {
namespace {

// What the keeps of this test did, in order. The keeps stay registered for the life of the process, so they only
// write here.
struct KeepCalls {
  std::mutex mutex;
  QStringList calls;
  void add(const QString& call) {
    std::lock_guard lock(mutex);
    calls << call;
  }
  QStringList take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

KeepCalls& keepCalls() {
  static KeepCalls* made = new KeepCalls;
  return *made;
}

// Registers two keeps once a process; the first, when first let go of, makes a third (as a cache emptied may make
// another on its first use), which registers from inside forgetAll.
void registerTheKeeps() {
  static std::once_flag once;
  std::call_once(once, [] {
    processkeeps::add([] {
      keepCalls().add(QStringLiteral("first"));
      static const processkeeps::Registration madeMeanwhile([] { keepCalls().add(QStringLiteral("made meanwhile")); });
    });
    static const processkeeps::Registration second([] { keepCalls().add(QStringLiteral("second")); });
  });
}

TEST(ProcessKeeps, EveryKeepIsLetGoOfInTheOrderItCameAndOneMadeMeanwhileJoinsTheNextTime) {
  registerTheKeeps();
  keepCalls().take();
  processkeeps::forgetAll();
  const QStringList first = keepCalls().take();
  ASSERT_GE(first.size(), 2);
  EXPECT_EQ(first.mid(0, 2), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
  processkeeps::forgetAll();
  EXPECT_EQ(keepCalls().take(),
            QStringList({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("made meanwhile")}));
}

}  // namespace
}  // namespace vorn
