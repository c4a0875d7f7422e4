/*
 * Feeds literal JSON bodies to the API client's decoder and checks the balances and ledger pages
 * that come out, then checks how counts are written and how the ledger request path is built. The
 * decoding tests walk tables: a body meant to fail goes through decodeFailure, which turns the
 * decoder's exception into a text, and a body meant to decode is read for its values. The
 * formatting test replaces the process-wide default locale, so it has to put the old one back.
 */
#include "backend/APIClient.h"
#include "billing/CreditRecords.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vorn {
namespace {

const QDateTime kMay1 = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

// The decoder's error for a body, or none when it decodes.
template <typename T>
std::optional<QString> decodeFailure(const QByteArray& body) {
  // The decoded value is dropped here, so a caller that also needs it decodes the body a second
  // time.
  try {
    APIClient::decodeResponse<T>(body);
    return std::nullopt;
  } catch (const VornError& error) {
    // An exception_ptr can't be looked into directly, so the cause is thrown again to sort it by
    // type. A cause other than JsonCodingError still gives a text, so the body counts as failed.
    try {
      std::rethrow_exception(error.underlying());
    } catch (const JsonCodingError& coding) {
      return coding.description();
    } catch (...) {
      return QStringLiteral("?");
    }
  }
}

TEST(CreditRecords, BalanceReadsWholeNumbersAndRoundsOthersHalfAwayFromZero) {
  struct Case {
    const char* body;
    std::optional<qint64> balance;  // none: the body fails
    std::optional<QDateTime> updatedAt = std::nullopt;
  };
  // Halves on both sides of zero tell the rounding rules apart: 12.5 gives 13 and -2.5 gives -3,
  // where half to even would give 12 and -2. 1e30 lies beyond the qint64 limit of about 9.2e18, so
  // it has to fail.
  const QList<Case> cases = {
      {R"({"balance":1200})", 1200},
      {R"({"balance":1200,"updatedAt":null,"other":[1]})", 1200},
      {R"({"balance":-40,"updatedAt":"2024-05-01T10:00:00Z"})", -40, kMay1},
      {R"({"balance":12.5})", 13},
      {R"({"balance":-2.5})", -3},
      {R"({"balance":12.4})", 12},
      {R"({"balance":"1200"})", std::nullopt},
      {R"({"balance":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"balance":1e30})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    if (!c.balance) {
      EXPECT_TRUE(decodeFailure<CreditBalance>(c.body));
      continue;
    }
    const CreditBalance balance = APIClient::decodeResponse<CreditBalance>(c.body);
    EXPECT_EQ(balance.balance, *c.balance);
    EXPECT_EQ(balance.updatedAt, c.updatedAt);
  }
}

// The tail follows the closing bracket of the array, so it must bring its own leading comma; an
// empty tail leaves the cursor key out.
QByteArray page(const char* entry, const char* tail = R"(,"nextCursor":"c2")") {
  return QByteArray(R"({"entries":[)") + entry + "]" + tail + "}";
}

TEST(CreditRecords, LedgerPagesDecodeStrictly) {
  const char* good =
      R"({"id":"e1","type":"SETTLE","delta":-25,"reason":"generation","jobId":"7f3a","metadata":{"k":[1]},)"
      R"("createdAt":"2024-05-01T10:00:00.123Z"})";
  const CreditLedgerResponse decoded = APIClient::decodeResponse<CreditLedgerResponse>(page(good));
  ASSERT_EQ(decoded.entries.size(), 1);
  const CreditLedgerEntry& entry = decoded.entries.first();
  EXPECT_EQ(entry.type, CreditLedgerType::settle);
  EXPECT_EQ(entry.delta, -25);
  EXPECT_EQ(entry.jobId, QStringLiteral("7f3a"));
  EXPECT_TRUE(entry.metadata && entry.metadata->object());
  EXPECT_EQ(entry.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC));
  EXPECT_EQ(decoded.nextCursor, QStringLiteral("c2"));

  struct Case {
    const char* name;
    QByteArray body;
    bool decodes;
    std::optional<QString> cursor = std::nullopt;
    QString failure = {};
  };
  // Rows with a bad entry keep the valid default cursor, so the entry alone is at fault. The GRANT
  // rows that decode have no jobId or metadata, so both may be absent. The empty page expects an
  // empty cursor, which differs from the nullopt of a missing or null one.
  const QList<Case> cases = {
      {"no cursor", page(R"({"id":"e","type":"GRANT","delta":5,"reason":"","createdAt":"2024-05-01T10:00:00Z"})", ""),
       true},
      {"a null cursor",
       page(R"({"id":"e","type":"GRANT","delta":5,"reason":"","createdAt":"2024-05-01T10:00:00Z"})",
            R"(,"nextCursor":null)"),
       true},
      {"an empty page", R"({"entries":[],"nextCursor":""})", true, QString()},
      {"a fractional delta",
       page(R"({"id":"e","type":"GRANT","delta":3.5,"reason":"","createdAt":"2024-05-01T10:00:00Z"})"), false},
      {"a lower-case kind",
       page(R"({"id":"e","type":"reserve","delta":-1,"reason":"","createdAt":"2024-05-01T10:00:00Z"})"), false},
      {"an unknown kind", page(R"({"id":"e","type":"BONUS","delta":1,"reason":"","createdAt":"2024-05-01T10:00:00Z"})"),
       false},
      {"a date with a space",
       page(R"({"id":"e","type":"GRANT","delta":1,"reason":"","createdAt":"2024-05-01 10:00:00"})"), false,
       std::nullopt, QStringLiteral("Invalid backend ISO-8601 date: 2024-05-01 10:00:00")},
      {"a missing reason", page(R"({"id":"e","type":"GRANT","delta":1,"createdAt":"2024-05-01T10:00:00Z"})"), false},
      {"no entries", R"({"nextCursor":"c1"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> failure = decodeFailure<CreditLedgerResponse>(c.body);
    EXPECT_EQ(!failure, c.decodes) << failure.value_or(QString()).toStdString();
    if (!c.failure.isEmpty()) {
      EXPECT_EQ(failure, c.failure);
    }
    if (c.decodes) {
      EXPECT_EQ(APIClient::decodeResponse<CreditLedgerResponse>(c.body).nextCursor, c.cursor);
    }
  }
}

TEST(CreditRecords, CountsAreGroupedWithCommasWhateverTheLocale) {
  // A default-made QLocale copies the current default, which the last line restores. German groups
  // with dots, so text that followed the locale would read 1.234.567 and fail.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The lowest qint64 has no positive counterpart, so formatting that first negates the value
  // would overflow there.
  const QList<std::pair<qint64, const char*>> balances = {
      {0, "0"},          {999, "999"},
      {1000, "1,000"},   {1234567, "1,234,567"},
      {-1500, "-1,500"}, {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"}};
  for (const auto& [value, text] : balances) {
    const CreditBalance balance{value, std::nullopt};
    EXPECT_EQ(balance.formattedBalance(), text) << value;
  }
  const QList<std::pair<qint64, const char*>> deltas = {
      {1, "+1"}, {-1000000, "-1,000,000"}, {0, "0"}, {1250, "+1,250"}, {-40, "-40"}};
  for (const auto& [value, text] : deltas) {
    CreditLedgerEntry entry;
    entry.delta = value;
    EXPECT_EQ(entry.formattedDelta(), text) << value;
  }
  QLocale::setDefault(previous);
}

TEST(CreditRecords, LedgerQueryKeepsItsOrderAndEncodesItsValues) {
  using Types = QList<CreditLedgerType>;
  struct Case {
    const char* name;
    std::optional<QString> cursor;
    std::optional<qint64> limit;
    std::optional<Types> types;
    std::optional<QString> jobId;
    const char* path;
  };
  // An empty cursor, type list or job ID is left out just like an absent one. In the last row &
  // and = belong to the value; unencoded, they would end the cursor early and start a parameter
  // named c.
  const QList<Case> cases = {
      {"nothing", {}, {}, {}, {}, "/v1/credits/ledger"},
      {"an empty cursor", QString(), {}, {}, {}, "/v1/credits/ledger"},
      {"no kinds", {}, {}, Types{}, QString(), "/v1/credits/ledger"},
      {"everything", QStringLiteral("c2"), 50, Types{CreditLedgerType::grant, CreditLedgerType::expire},
       QStringLiteral("job-1"), "/v1/credits/ledger?cursor=c2&limit=50&type=GRANT,EXPIRE&jobId=job-1"},
      {"a cursor with a space and separators",
       QStringLiteral("a b&c=d"),
       {},
       {},
       {},
       "/v1/credits/ledger?cursor=a%20b%26c%3Dd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(creditLedgerPath(c.cursor, c.limit, c.types, c.jobId), QString::fromLatin1(c.path)) << c.name;
  }
}

}  // namespace
}  // namespace vorn
