#include "backend/BackendClock.h"

#include "support/QtPrinters.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vorn {
namespace {

URLResponse answerDated(const QByteArray& date) {
  URLResponse response;
  response.statusCode = 200;
  if (!date.isNull()) response.headers.set("Date", date);
  return response;
}

// The "Date" header an answer carries: only an HTTP date counts, and it moves the back end's clock against this
// computer's by how far it stood from the moment the answer arrived (its whole seconds, give or take the half
// second they cut).
TEST(BackendClockTest, ReadsTheBackEndsClockFromTheDateHeaderOfItsAnswers) {
  const QDateTime arrived(QDate(2027, 1, 1), QTime(12, 0, 0), Qt::UTC);
  const struct {
    const char* name;
    QByteArray date;
    std::optional<qint64> aheadSeconds;
  } rows[] = {
      {"nine minutes ahead", "Fri, 01 Jan 2027 12:09:00 GMT", 9 * 60},
      {"nine minutes behind", "Fri, 01 Jan 2027 11:51:00 GMT", -9 * 60},
      {"in step", "Fri, 01 Jan 2027 12:00:00 GMT", 0},
      {"no header", QByteArray(), std::nullopt},
      {"not a date", "tomorrow", std::nullopt},
      {"another zone", "Fri, 01 Jan 2027 12:09:00 +0100", std::nullopt},
      {"a month that is none", "Fri, 01 Foo 2027 12:09:00 GMT", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BackendClock clock;
    clock.observe(answerDated(row.date), arrived);
    if (!row.aheadSeconds) {
      EXPECT_FALSE(clock.offset());
      EXPECT_EQ(clock.toLocal(arrived), arrived) << "a time is left as it was";
      continue;
    }
    ASSERT_TRUE(clock.offset());
    EXPECT_NEAR(double(clock.offset()->count()), *row.aheadSeconds * 1000.0, 600.0);
    // A time the back end stamped a minute before its own now reads as a minute before this computer's.
    const QDateTime stamped = arrived.addSecs(*row.aheadSeconds - 60);
    EXPECT_NEAR(double(clock.toLocal(stamped).msecsTo(arrived)), 60'000.0, 600.0);
  }
}

}  // namespace
}  // namespace vorn
