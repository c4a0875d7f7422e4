/*
 * Checks the steps from ledger entries to the texts of a credit history. Entries become rows, rows
 * pass a filter by sign, and those left are grouped into titled days; apart from that, a user
 * becomes a short account summary. The steps are called directly on values built in the test, so
 * what they share is the default locale, which the fixture sets, and the time zone, which one test
 * changes.
 */
#include "billing/CreditHistory.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace vorn {
namespace {

// US English for the texts that follow the user's locale, restored afterwards.
class CreditHistoryTexts : public ::testing::Test {
 protected:
  CreditHistoryTexts() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  ~CreditHistoryTexts() override { QLocale::setDefault(m_previous); }

  // The reason is the same for every entry and jobId stays unset, so a test that needs a job sets
  // it afterwards.
  static CreditLedgerEntry entry(const char* id, qint64 delta, const QDateTime& createdAt,
                                 CreditLedgerType type = CreditLedgerType::settle) {
    CreditLedgerEntry made;
    made.id = QString::fromLatin1(id);
    made.type = type;
    made.delta = delta;
    made.reason = QStringLiteral("Image generation");
    made.createdAt = createdAt;
    return made;
  }
  // Rows are dated and timed in local time, so building the inputs in the machine's own zone keeps
  // the expected days right wherever the test runs.
  static QDateTime local(const QDate& day, const QTime& time) { return QDateTime(day, time, Qt::LocalTime); }
  static QStringList ids(const QList<CreditHistoryRow>& rows) {
    QStringList found;
    for (const CreditHistoryRow& row : rows) found.append(row.id);
    return found;
  }

 private:
  // A default-built QLocale copies the current default. Members are initialised before the
  // constructor's body runs, so this holds the locale in force before setDefault replaces it.
  QLocale m_previous;
};

TEST_F(CreditHistoryTexts, RowsTakeTheirTitleSymbolToneAndJobFromTheEntry) {
  struct Case {
    CreditLedgerType type;
    qint64 delta;
    std::optional<QString> jobId;
    const char* title;
    const char* symbol;
    CreditHistoryTone icon;
    CreditHistoryTone amountTone;
    const char* amount;
    std::optional<QString> job;
  };
  const QString longJob = QStringLiteral("0123456789abcdef0123456789abcdef0123");
  const QList<Case> cases = {
      {CreditLedgerType::reserve, -25, QStringLiteral("7f3a"), "Credit reservation", "arrow.down",
       CreditHistoryTone::amber, CreditHistoryTone::amber, "-25", QStringLiteral("Job 7f3a")},
      {CreditLedgerType::settle, -1500, longJob, "Credit charge", "checkmark", CreditHistoryTone::amber,
       CreditHistoryTone::amber, "-1,500", QStringLiteral("Job 01234567")},
      {CreditLedgerType::refund, 25, std::nullopt, "Credit refund", "arrow.up", CreditHistoryTone::green,
       CreditHistoryTone::green, "+25", std::nullopt},
      {CreditLedgerType::grant, 1500, std::nullopt, "Credit grant", "gift", CreditHistoryTone::green,
       CreditHistoryTone::green, "+1,500", std::nullopt},
      {CreditLedgerType::expire, 0, std::nullopt, "Credit expiry", "hourglass", CreditHistoryTone::amber,
       CreditHistoryTone::muted, "0", std::nullopt},
      // The amount follows the sign, not the kind.
      {CreditLedgerType::clawback, 10, QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301xyzw"), "Credit reversal",
       "exclamationmark.triangle", CreditHistoryTone::red, CreditHistoryTone::green, "+10",
       QStringLiteral("Job e\u0301e\u0301e\u0301e\u0301e\u0301xyz")},
  };
  for (const Case& c : cases) {
    CreditLedgerEntry source = entry("e", c.delta, local(QDate(2024, 3, 5), QTime(15, 42)), c.type);
    source.jobId = c.jobId;
    const CreditHistoryRow row = CreditHistoryRow::from(source);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(CreditHistoryRow::symbolName(c.type), c.symbol);
    EXPECT_EQ(CreditHistoryRow::iconTone(c.type), c.icon);
    // Separate from the icon's tone: the expiry of 0 has an amber icon but a muted amount, written
    // without a sign.
    EXPECT_EQ(row.amountTone(), c.amountTone);
    EXPECT_EQ(row.amount, c.amount);
    // The id is cut to eight characters as a reader sees them, and a shorter one such as 7f3a
    // stays whole. In the clawback case the five accented letters take two code units each, so the
    // eight characters are 13 units; a cut at 8 units would keep only four letters.
    EXPECT_EQ(row.jobID, c.job);
    EXPECT_EQ(row.detail, QStringLiteral("Image generation"));
  }
  const CreditHistoryRow row = CreditHistoryRow::from(entry("e", -25, local(QDate(2024, 3, 5), QTime(15, 42))));
  EXPECT_TRUE(row.timeText().startsWith(QStringLiteral("3:42"))) << row.timeText().toStdString();
  EXPECT_EQ(row.accessibilityLabel(),
            QStringLiteral("Credit charge, Image generation, ") + row.timeText() + QStringLiteral(", -25 credits"));
}

TEST_F(CreditHistoryTexts, FiltersLetThroughBySignAndZeroOnlyUnderAll) {
  const QDateTime at = local(QDate(2024, 3, 5), QTime(12, 0));
  const QList<CreditHistoryRow> rows =
      creditHistoryRows({entry("spend", -5, at), entry("zero", 0, at), entry("gain", 7, at), entry("spend2", -1, at)});
  EXPECT_EQ(ids(visibleCreditHistoryRows(rows, CreditActivityFilter::all)),
            QStringList({"spend", "zero", "gain", "spend2"}));
  EXPECT_EQ(ids(visibleCreditHistoryRows(rows, CreditActivityFilter::used)), QStringList({"spend", "spend2"}));
  EXPECT_EQ(ids(visibleCreditHistoryRows(rows, CreditActivityFilter::added)), QStringList({"gain"}));
  // When the filter lets nothing through there are no sections at all, rather than an empty one.
  EXPECT_TRUE(CreditHistorySection::sections(
                  visibleCreditHistoryRows(creditHistoryRows({entry("g", 3, at)}), CreditActivityFilter::used))
                  .isEmpty());
  for (CreditActivityFilter filter : kCreditActivityFilters)
    EXPECT_EQ(creditActivityFilterFromRawValue(creditActivityFilterRawValue(filter)), filter);
  EXPECT_EQ(creditActivityFilterFromRawValue(u"All"), std::nullopt);
}

TEST_F(CreditHistoryTexts, DaysGroupNewestFirstAndKeepTheGivenOrderWithinADay) {
  const QDate today(2026, 5, 4);
  const QDateTime now = local(today, QTime(9, 0));
  // In ledger order, newest first, but with a later time listed after an earlier one on the same day.
  const QList<CreditLedgerEntry> entries = {
      entry("today-early", -1, local(today, QTime(0, 1))),
      entry("today-late", -2, local(today, QTime(8, 30))),
      entry("yesterday", -3, local(today.addDays(-1), QTime(23, 59))),
      entry("last-year", 4, local(QDate(2025, 3, 5), QTime(12, 0))),
      entry("week", 5, local(today.addDays(-6), QTime(12, 0))),
  };
  // The time is passed in, so the titles do not depend on the day of the run. Five entries make
  // four sections because two share today.
  const QList<CreditHistorySection> sections = CreditHistorySection::sections(creditHistoryRows(entries), now);
  ASSERT_EQ(sections.size(), 4);
  EXPECT_EQ(sections.at(0).title, QStringLiteral("Today"));
  EXPECT_EQ(ids(sections.at(0).rows), QStringList({"today-early", "today-late"}));
  EXPECT_EQ(sections.at(1).title, QStringLiteral("Yesterday"));
  EXPECT_EQ(sections.at(1).day, today.addDays(-1));
  // May 4 less six days. This entry is listed after the one from 2025, yet its section comes
  // first, so sections are ordered by day and not by first appearance.
  EXPECT_EQ(sections.at(2).title, QStringLiteral("Apr 28"));
  EXPECT_EQ(sections.at(3).title, QStringLiteral("Mar 5")) << "no year, however old";
  EXPECT_TRUE(CreditHistorySection::sections({}, now).isEmpty());
  // Seen a day later, the same rows are retitled.
  EXPECT_EQ(CreditHistorySection::sections(creditHistoryRows(entries), now.addDays(1)).first().title,
            QStringLiteral("Yesterday"));
}

// Days are found without converting every row: across the year's offset changes of zones that move by an hour or
// by half an hour, every row still lands in the section of its own local day, newest day first.
TEST_F(CreditHistoryTexts, EveryRowLandsOnItsLocalDayAcrossOffsetChanges) {
  for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
    SCOPED_TRACE(zone);
    test::ScopedEnvironmentVariable tz("TZ", QString::fromLatin1(zone));
    // Makes the C library read the changed TZ; without it, local times could still follow the
    // previous zone.
    tzset();
    QList<CreditLedgerEntry> entries;
    const QDateTime newest(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    // Half-hour steps: 366 * 48 of them reach from the start of 2027 back to 00:30 UTC on
    // 2025-12-31, so every offset change within 2026 is crossed.
    for (int i = 0; i < 366 * 48; ++i) {
      entries.append(entry("e", -1, newest.addSecs(-qint64(i) * 1800)));
      entries.last().id = QString::number(i);
    }
    const QList<CreditHistorySection> sections = CreditHistorySection::sections(creditHistoryRows(entries));
    qsizetype rows = 0;
    for (qsizetype i = 0; i < sections.size(); ++i) {
      if (i > 0) {
        // Strictly greater, so a day split over two sections fails as well as one out of order.
        EXPECT_GT(sections.at(i - 1).day, sections.at(i).day);
      }
      for (const CreditHistoryRow& row : sections.at(i).rows) {
        EXPECT_EQ(row.createdAt.toLocalTime().date(), sections.at(i).day)
            << row.createdAt.toString(Qt::ISODate).toStdString();
        ++rows;
      }
    }
    // The checks above cannot notice a missing row, so the count shows that none was lost or
    // repeated.
    EXPECT_EQ(rows, entries.size());
  }
  // The variable has its former value again by now, and the C library has to read it once more for
  // later tests.
  tzset();
}

TEST_F(CreditHistoryTexts, SummaryTrimsThePlanNameAndWritesItsGrantAndDate) {
  struct Case {
    const char* name;
    bool hasUser;
    bool hasTier;
    std::optional<QString> displayName;
    std::optional<qint64> grant;
    std::optional<QString> plan;
    std::optional<QString> monthly;
    std::optional<QString> next;
  };
  const QList<Case> cases = {
      {"no user", false, false, {}, {}, {}, {}, {}},
      {"no tier, but a grant date", true, false, {}, {}, {}, {}, {}},
      {"a padded name", true, true, QStringLiteral("  Pro \n"), 1500, QStringLiteral("Pro"),
       QStringLiteral("1,500 credits monthly"), QStringLiteral("Next grant Mar 5")},
      {"a blank name", true, true, QStringLiteral("   "), 0, QStringLiteral("pro_monthly"),
       QStringLiteral("No monthly credits"), QStringLiteral("Next grant Mar 5")},
      {"no name and no grant", true, true, std::nullopt, std::nullopt, QStringLiteral("pro_monthly"), std::nullopt,
       QStringLiteral("Next grant Mar 5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<UserDTO> user;
    if (c.hasUser) {
      user = UserDTO{};
      user->id = QStringLiteral("u1");
      // Set for every user, so the second case shows that a grant date without a tier gives no
      // text.
      user->nextGrantAt = local(QDate(2026, 3, 5), QTime(12, 0));
      if (c.hasTier) user->tier = UserTierDTO{QStringLiteral("pro_monthly"), c.displayName, {}, c.grant, {}};
    }
    const CreditAccountSummary summary = CreditAccountSummary::from(user);
    // Trimming comes first: three spaces become empty, and an empty or missing name gives way to
    // the tier's own pro_monthly.
    EXPECT_EQ(summary.planName, c.plan);
    // A grant of 0 is written out as none, while a missing grant gives no text.
    EXPECT_EQ(summary.monthlyCreditsText(), c.monthly);
    EXPECT_EQ(summary.nextGrantText(), c.next);
  }
}

}  // namespace
}  // namespace vorn
