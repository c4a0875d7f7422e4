/*
 * Turns ledger entries, the user's plan and the balance record into the texts, tones and day
 * groups of a credits history. Entries become rows through creditHistoryRows(),
 * visibleCreditHistoryRows() thins them by the sign of their amount, and sections() groups what is
 * left by local day, newest day first. Times are converted to local time before a day or a clock
 * time is read from them, and dates and numbers follow the default QLocale. Functions that need
 * today's date accept a fixed `now` and read the clock without one. The date pattern cached in
 * monthDayFormat() is the one piece of state kept between calls.
 */
#include "billing/CreditHistory.h"

#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vorn {

namespace {

constexpr qsizetype kJobIDCharacters = 8;

// The first `count` characters as a reader sees them (a letter with its accents is one).
QString leadingCharacters(const QString& text, qsizetype count) {
  // A character takes at least one code unit, so a text this short cannot hold more than `count`
  // of them. The test also guarantees that the unit one past the cut, read below, exists.
  if (text.size() <= count) return text;
  // Plain ASCII up to one past the cut (no carriage return, which joins a following line feed) has one character per
  // code unit: the common case of job ids, without a boundary finder per row.
  const bool plain = std::all_of(text.cbegin(), text.cbegin() + count + 1,
                                 [](QChar c) { return c.unicode() < 0x80 && c != QLatin1Char('\r'); });
  // The unit after the cut had to be plain too: a combining accent there would belong to the last
  // character kept, and left() would tear it off.
  if (plain) return text.left(count);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype taken = 0;
  qsizetype end = 0;
  while (taken < count) {
    const qsizetype next = finder.toNextBoundary();
    // The text ran out of characters first: five accented letters of two units each are 10 units
    // but 5 characters, so a count of 8 returns the whole text.
    if (next < 0) return text;
    end = next;
    ++taken;
  }
  return text.left(end);
}

// "MMM d", or "d MMM" where the user's locale writes the day before the month. Worked out again only when the
// locale changes, so a long list does not ask the locale once per section.
QString monthDayFormat() {
  // Shared by all calls without a lock, so this function and the date texts built on it must be
  // used from one thread.
  static QString localeName;
  static QString format;
  const QLocale locale;
  if (format.isEmpty() || locale.name() != localeName) {
    localeName = locale.name();
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype day = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype month = shortFormat.indexOf(QLatin1Char('M'));
    // The first `d` and the first `M` decide: "dd/MM/yyyy" has them at 0 and 3 and gives "d MMM",
    // "M/d/yy" has them at 2 and 0 and gives "MMM d". A year in front does not matter.
    format = day >= 0 && month >= 0 && day < month ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
  }
  return format;
}

QString monthDayText(const QDate& day) { return QLocale().toString(day, monthDayFormat()); }

// The medium date: the month and day with the year.
QString mediumDateText(const QDate& day) {
  // Derived from the short pattern so that both keep the same order: "5 Mar 2024" beside "5 Mar",
  // "Mar 5, 2024" beside "Mar 5".
  const QString format =
      monthDayFormat() == QLatin1String("d MMM") ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy");
  return QLocale().toString(day, format);
}

}  // namespace

QString creditActivityFilterRawValue(CreditActivityFilter filter) {
  switch (filter) {
    case CreditActivityFilter::all:
      return QStringLiteral("all");
    case CreditActivityFilter::used:
      return QStringLiteral("used");
    case CreditActivityFilter::added:
      return QStringLiteral("added");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can point out a filter added later.
  return {};
}

std::optional<CreditActivityFilter> creditActivityFilterFromRawValue(QStringView text) {
  // Searches through the function above, so the two directions cannot drift apart. The match is
  // exact: "used" is found, "Used" is not.
  for (CreditActivityFilter filter : kCreditActivityFilters) {
    if (text == creditActivityFilterRawValue(filter)) return filter;
  }
  return std::nullopt;
}

QString creditActivityFilterLabel(CreditActivityFilter filter) {
  switch (filter) {
    case CreditActivityFilter::all:
      return QStringLiteral("All");
    case CreditActivityFilter::used:
      return QStringLiteral("Used");
    case CreditActivityFilter::added:
      return QStringLiteral("Added");
  }
  return {};
}

// A delta of 0 is neither used nor added and passes `all` alone.
bool creditActivityFilterPasses(CreditActivityFilter filter, qint64 delta) {
  switch (filter) {
    case CreditActivityFilter::all:
      return true;
    case CreditActivityFilter::used:
      return delta < 0;
    case CreditActivityFilter::added:
      return delta > 0;
  }
  return false;
}

CreditHistoryRow CreditHistoryRow::from(const CreditLedgerEntry& entry) {
  CreditHistoryRow row;
  row.id = entry.id;
  row.type = entry.type;
  row.title = titleOf(entry.type);
  row.detail = entry.reason;
  // An id of "abcdef1234" shows as "Job abcdef12"; an entry without a job leaves the field unset.
  if (entry.jobId) row.jobID = QStringLiteral("Job ") + leadingCharacters(*entry.jobId, kJobIDCharacters);
  row.amount = entry.formattedDelta();
  // Kept as a number beside the formatted amount because the filter and amountTone() need its
  // sign.
  row.delta = entry.delta;
  row.createdAt = entry.createdAt;
  return row;
}

QString CreditHistoryRow::titleOf(CreditLedgerType type) {
  switch (type) {
    case CreditLedgerType::reserve:
      return QStringLiteral("Credit reservation");
    case CreditLedgerType::settle:
      return QStringLiteral("Credit charge");
    case CreditLedgerType::refund:
      return QStringLiteral("Credit refund");
    case CreditLedgerType::grant:
      return QStringLiteral("Credit grant");
    case CreditLedgerType::expire:
      return QStringLiteral("Credit expiry");
    case CreditLedgerType::clawback:
      return QStringLiteral("Credit reversal");
  }
  return {};
}

QString CreditHistoryRow::symbolName(CreditLedgerType type) {
  switch (type) {
    case CreditLedgerType::reserve:
      return QStringLiteral("arrow.down");
    case CreditLedgerType::settle:
      return QStringLiteral("checkmark");
    case CreditLedgerType::refund:
      return QStringLiteral("arrow.up");
    case CreditLedgerType::grant:
      return QStringLiteral("gift");
    case CreditLedgerType::expire:
      return QStringLiteral("hourglass");
    case CreditLedgerType::clawback:
      return QStringLiteral("exclamationmark.triangle");
  }
  return {};
}

// Goes by the type and not by the amount, so the two tones of a row can differ: a settlement of 0
// has an amber icon and a muted amount.
CreditHistoryTone CreditHistoryRow::iconTone(CreditLedgerType type) {
  switch (type) {
    case CreditLedgerType::refund:
    case CreditLedgerType::grant:
      return CreditHistoryTone::green;
    case CreditLedgerType::clawback:
      return CreditHistoryTone::red;
    case CreditLedgerType::reserve:
    case CreditLedgerType::settle:
    case CreditLedgerType::expire:
      return CreditHistoryTone::amber;
  }
  return CreditHistoryTone::amber;
}

CreditHistoryTone CreditHistoryRow::amountTone() const {
  if (delta < 0) return CreditHistoryTone::amber;
  if (delta > 0) return CreditHistoryTone::green;
  return CreditHistoryTone::muted;
}

QString CreditHistoryRow::timeText() const {
  // Local time, as in sections(), so the time shown belongs to the day the row is listed under.
  return QLocale().toString(createdAt.toLocalTime().time(), QLocale::ShortFormat);
}

QString CreditHistoryRow::accessibilityLabel() const {
  // The job id is not part of the label.
  return title + QStringLiteral(", ") + detail + QStringLiteral(", ") + timeText() + QStringLiteral(", ") + amount +
         QStringLiteral(" credits");
}

QList<CreditHistoryRow> creditHistoryRows(const QList<CreditLedgerEntry>& entries) {
  QList<CreditHistoryRow> rows;
  rows.reserve(entries.size());
  for (const CreditLedgerEntry& entry : entries) rows.append(CreditHistoryRow::from(entry));
  return rows;
}

// Works on its own copy of the list and keeps the order of the rows that stay.
QList<CreditHistoryRow> visibleCreditHistoryRows(QList<CreditHistoryRow> rows, CreditActivityFilter filter) {
  if (filter != CreditActivityFilter::all)
    rows.removeIf([filter](const CreditHistoryRow& row) { return !creditActivityFilterPasses(filter, row.delta); });
  return rows;
}

QList<CreditHistorySection> CreditHistorySection::sections(QList<CreditHistoryRow> rows,
                                                           const std::optional<QDateTime>& now) {
  QList<CreditHistorySection> sections;
  QHash<QDate, qsizetype> indexOfDay;
  // The local day of the last row looked up, as a span of UTC times that surely lies inside it: ledger order puts
  // most rows of a day together, so most rows need no time zone conversion. The span keeps an hour clear of either
  // midnight, so a change of the zone's offset during the day cannot put a row of another day inside it; rows in
  // those hours are looked up one by one.
  constexpr qint64 kHour = 3600 * 1000;
  QDate spanDay;
  qint64 spanStart = 0;
  qint64 spanEnd = 0;
  qsizetype spanSection = -1;
  for (CreditHistoryRow& row : rows) {
    const qint64 at = row.createdAt.toMSecsSinceEpoch();
    // A negative index means no day has been looked up yet, which sends the first row through the
    // conversion.
    if (spanSection < 0 || at < spanStart || at >= spanEnd) {
      const QDateTime local = row.createdAt.toLocalTime();
      spanDay = local.date();
      // For a row at 15:30 local time this goes back 15.5 hours, and the span runs from 01:00 to
      // 23:00. A next row at 09:10 that day skips the conversion; one at 23:30 does not.
      const qint64 midnight = at - local.time().msecsSinceStartOfDay();
      spanStart = midnight + kHour;
      spanEnd = midnight + 23 * kHour;
      // Rows of one day need not be adjacent: a day met again later finds its existing section, so
      // no day gets two.
      const auto found = indexOfDay.constFind(spanDay);
      if (found != indexOfDay.cend()) {
        spanSection = *found;
      } else {
        // An index and not a pointer, since a later append may move the sections in memory.
        spanSection = sections.size();
        indexOfDay.insert(spanDay, spanSection);
        sections.append({spanDay, QString(), {}});
      }
    }
    sections[spanSection].rows.append(std::move(row));
  }
  // Must wait until all rows are placed, because sorting makes the stored indexes stale. Days are
  // unique here, so the order is fully determined, and rows inside a day keep the order they came
  // in.
  std::sort(sections.begin(), sections.end(),
            [](const CreditHistorySection& a, const CreditHistorySection& b) { return a.day > b.day; });
  // Read once for all titles, so a midnight passing meanwhile cannot give two sections the same
  // "Today".
  const QDate today = now.value_or(QDateTime::currentDateTime()).toLocalTime().date();
  for (CreditHistorySection& section : sections) section.title = dayTitle(section.day, today);
  return sections;
}

QString CreditHistorySection::dayTitle(const QDate& day, const QDate& today) {
  if (day == today) return QStringLiteral("Today");
  if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
  return monthDayText(day);
}

CreditAccountSummary CreditAccountSummary::from(const std::optional<UserDTO>& user) {
  // Without a tier the whole summary stays empty, the next grant date included.
  if (!user || !user->tier) return {};
  CreditAccountSummary summary;
  const UserTierDTO& tier = *user->tier;
  const QString trimmed = tier.displayName ? tier.displayName->trimmed() : QString();
  // "  Pro " becomes "Pro"; a missing or blank display name falls back to the tier's key.
  summary.planName = trimmed.isEmpty() ? tier.key : trimmed;
  summary.monthlyCreditGrant = tier.monthlyCreditGrant;
  summary.nextGrantAt = user->nextGrantAt;
  return summary;
}

std::optional<QString> CreditAccountSummary::monthlyCreditsText() const {
  // An unknown grant gives no text, while a known one of 0 or less says so in words. In US English
  // 1500 reads "1,500 credits monthly".
  if (!monthlyCreditGrant) return std::nullopt;
  if (*monthlyCreditGrant < 1) return QStringLiteral("No monthly credits");
  return QLocale().toString(*monthlyCreditGrant) + QStringLiteral(" credits monthly");
}

std::optional<QString> CreditAccountSummary::nextGrantText() const {
  if (!nextGrantAt) return std::nullopt;
  // Converted before the date is taken: a grant at 23:30 UTC on 4 March falls on 5 March two hours
  // further east.
  return QStringLiteral("Next grant ") + monthDayText(nextGrantAt->toLocalTime().date());
}

std::optional<QString> creditBalanceUpdatedText(const std::optional<CreditBalance>& balance,
                                                const std::optional<QDateTime>& now) {
  // A time at or before the start of 1970 counts as no time at all, so a zero timestamp is not
  // shown as a date.
  if (!balance || !balance->updatedAt || balance->updatedAt->toMSecsSinceEpoch() <= 0) return std::nullopt;
  const QDateTime at = balance->updatedAt->toLocalTime();
  const QDate today = now.value_or(QDateTime::currentDateTime()).toLocalTime().date();
  QString day;
  if (at.date() == today) {
    day = QStringLiteral("Today");
  } else if (at.date() == today.addDays(-1)) {
    day = QStringLiteral("Yesterday");
  } else {
    // Unlike the section titles, an older day is written with its year.
    day = mediumDateText(at.date());
  }
  return QStringLiteral("Updated ") + day + QStringLiteral(" at ") +
         QLocale().toString(at.time(), QLocale::ShortFormat);
}

}  // namespace vorn
