/*
 * Checks the label a computer is given, from the raw host name to the text shared between readers.
 * The first tests call the plain functions that build, clean and shorten a label or read a name
 * out of machine info text. The later ones go through DeviceLabelSource, which runs the lookup it
 * was given once and hands its result to each reader as a future, whether the reader is a thread
 * or a coroutine.
 */
#include "backend/DeviceLabel.h"
#include "model/GraphemeText.h"
#include "support/AwaitTask.h"
#include "support/QtPrinters.h"

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace vorn {
namespace {

TEST(DeviceLabel, TheDefaultLabelNamesTheComputer) {
  // The text before the name, "Vorn Studio (", has 13 characters, so 13 + 86 + 1 fills the limit
  // of 100 exactly. With 87 the closing parenthesis would be the 101st and is cut off.
  const QString name86(86, QLatin1Char('n'));
  const QString name87(87, QLatin1Char('n'));
  const struct {
    const char* name;
    std::optional<QString> computerName;
    QString expected;
  } cases[] = {
      {"a name", QStringLiteral("  Studio Desk \n"), QStringLiteral("Vorn Studio (Studio Desk)")},
      {"no name", std::nullopt, QStringLiteral("Vorn Studio (Computer)")},
      {"a blank name", QStringLiteral("   "), QStringLiteral("Vorn Studio (Computer)")},
      {"a tab and a line break inside", QStringLiteral("Ada\tLove\nlace"), QStringLiteral("Vorn Studio (AdaLovelace)")},
      {"format characters inside", QString::fromUtf8("Ada\u200B\u202ELaptop"), QStringLiteral("Vorn Studio (AdaLaptop)")},
      {"86 characters fit with the parenthesis", name86, QStringLiteral("Vorn Studio (") + name86 + QLatin1Char(')')},
      {"87 characters lose it", name87, QStringLiteral("Vorn Studio (") + name87},
  };
  for (const auto& c : cases) EXPECT_EQ(deviceLabelForComputerName(c.computerName), c.expected) << c.name;
  EXPECT_EQ(deviceLabelForComputerName(name86).size(), 100);
  EXPECT_EQ(deviceLabelForComputerName(QString(200, QLatin1Char('n'))).size(), 100);
}

TEST(DeviceLabel, SanitisingDropsControlsTrimsAndCutsAtOneHundredCharacters) {
  // The 100th character is the space, and it stays at the end of the result: trimming comes before
  // the cut and is not repeated after it.
  QString spaceAt100 = QString(99, QLatin1Char('a')) + QLatin1Char(' ') + QString(50, QLatin1Char('b'));
  // Emoji and combined letters count as one character each: 99 flags and one "e" with an accent.
  const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
  // One flag is two code points and four UTF-16 units, so a cut by QString size would keep far too
  // few or split one. The expected text is the two-unit accented e plus 99 flags, 398 units but
  // 100 perceived characters.
  QString flags;
  for (int i = 0; i < 120; ++i) flags += flag;
  const QString accented = QString::fromUtf8("e\u0301");
  const QString hundred(100, QLatin1Char('x'));
  const struct {
    const char* name;
    std::optional<QString> input;
    std::optional<QString> expected;
  } cases[] = {
      {"no text", std::nullopt, std::nullopt},
      {"only spaces", QStringLiteral("    "), std::nullopt},
      {"only controls", QString::fromUtf8("\t\n\a\u200B"), std::nullopt},
      {"clean and short", QStringLiteral("Vorn Studio (Desk)"), QStringLiteral("Vorn Studio (Desk)")},
      {"exactly 100", hundred, hundred},
      {"trimmed", QStringLiteral("  Desk \u3000"), QStringLiteral("Desk")},
      {"a space as the 100th character", spaceAt100, spaceAt100.left(100)},
      {"grapheme clusters", accented + flags, accented + flags.left(99 * flag.size())},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeDeviceLabel(c.input), c.expected) << c.name;
  EXPECT_TRUE(sanitizeDeviceLabel(spaceAt100)->endsWith(QLatin1Char(' ')));
  EXPECT_EQ(userPerceivedCharacterCount(*sanitizeDeviceLabel(accented + flags)), 100);
}

// Values may be bare or in either kind of quotes, with escaped quotes resolved. Other keys are
// passed over, a commented line does not count, and the last line needs no line break.
TEST(DeviceLabel, ThePrettyHostNameIsReadFromMachineInfo) {
  const struct {
    const char* text;
    std::optional<QString> expected;
  } cases[] = {
      {"PRETTY_HOSTNAME=Desk\n", QStringLiteral("Desk")},
      {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Ada's Laptop\"\nDEPLOYMENT=home\n", QStringLiteral("Ada's Laptop")},
      {"PRETTY_HOSTNAME='Studio \"B\"'", QStringLiteral("Studio \"B\"")},
      {"PRETTY_HOSTNAME=\"Say \\\"hi\\\"\"", QStringLiteral("Say \"hi\"")},
      {"# PRETTY_HOSTNAME=Old\nICON_NAME=computer", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyHostName(QByteArray(c.text)), c.expected) << c.text;
}

// The name is looked up once, off the calling thread, however many readers ask at once.
TEST(DeviceLabel, ConcurrentReadersShareOneLookup) {
  std::atomic<int> lookups = 0;
  std::atomic<bool> onCallingThread = false;
  const std::thread::id caller = std::this_thread::get_id();
  // The lookup ends only once both readers have asked, so the second asks while the first one's lookup runs.
  std::latch bothAsked(2);
  DeviceLabelSource source([&] {
    ++lookups;
    if (std::this_thread::get_id() == caller) onCallingThread = true;
    // Blocks until both readers hold their futures. This also demands that label() returns before
    // the lookup ends: if it ran the lookup itself, the reader could not reach its count_down()
    // and the test would hang.
    bothAsked.wait();
    return std::optional<QString>(QStringLiteral("Desk"));
  });
  // Holds both threads back until they exist, so that their first calls to label() come close
  // together.
  std::atomic<bool> go = false;
  QString first, second;
  std::thread a([&] {
    while (!go) std::this_thread::yield();
    QFuture<QString> label = source.label();
    bothAsked.count_down();
    first = label.result();
  });
  std::thread b([&] {
    while (!go) std::this_thread::yield();
    QFuture<QString> label = source.label();
    bothAsked.count_down();
    second = label.result();
  });
  go = true;
  // Both strings are plain QStrings written by the threads, so they may be read only after the
  // joins.
  a.join();
  b.join();
  EXPECT_EQ(first, QStringLiteral("Vorn Studio (Desk)"));
  EXPECT_EQ(second, first);
  // A reader who comes after the lookup has ended gets the kept result, and the count below must
  // still be one.
  EXPECT_EQ(source.label().result(), first);
  EXPECT_EQ(lookups, 1);
  EXPECT_FALSE(onCallingThread);
}

// Both futures are taken before the first await, so the second request does not depend on the
// first being finished. The source must outlive the task, which holds just a pointer.
QCoro::Task<QStringList> awaitTwice(DeviceLabelSource* source) {
  QFuture<QString> first = source->label();
  QFuture<QString> second = source->label();
  const QString a = co_await first;
  const QString b = co_await second;
  co_return QStringList{a, b};
}

QCoro::Task<QString> awaitDefaultLabel() {
  QFuture<QString> label = defaultDeviceLabel();
  co_return co_await label;
}

TEST(DeviceLabel, CoroutinesOnTheMainThreadAwaitTheSameResult) {
  std::atomic<int> lookups = 0;
  DeviceLabelSource source([&] {
    ++lookups;
    return std::optional<QString>();
  });
  const auto labels = test::awaitTask(awaitTwice(&source));
  ASSERT_TRUE(labels.succeeded());
  EXPECT_EQ(*labels.value, (QStringList{"Vorn Studio (Computer)", "Vorn Studio (Computer)"}));
  EXPECT_EQ(lookups, 1);
  // The process's own label comes from the system through the same path.
  const auto own = test::awaitTask(awaitDefaultLabel());
  ASSERT_TRUE(own.succeeded());
  // The rest of the label depends on the machine that runs the test, so the check stops at the
  // fixed beginning.
  EXPECT_TRUE(own.value->startsWith(QStringLiteral("Vorn Studio")));
}

}  // namespace
}  // namespace vorn
