#pragma once

#include "backend/records/AccountRecords.h"
#include "billing/CreditRecords.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// What the credits history lists, derived afresh from the service's ledger on every redraw and never stored: one
// row per ledger entry, the rows the activity filter lets through, the rows grouped into days newest first, and the
// plan summary of the signed-in account. Plain values; the texts follow the user's locale and time zone except the
// amounts, which every credit display writes alike. Main thread.

// Which movements the history shows.
enum class CreditActivityFilter { all, used, added };

inline constexpr std::array<CreditActivityFilter, 3> kCreditActivityFilters = {
    CreditActivityFilter::all, CreditActivityFilter::used, CreditActivityFilter::added};

// "all", "used", "added"; and back, exactly those three.
QString creditActivityFilterRawValue(CreditActivityFilter filter);
std::optional<CreditActivityFilter> creditActivityFilterFromRawValue(QStringView text);
// "All", "Used", "Added".
QString creditActivityFilterLabel(CreditActivityFilter filter);
// all: every delta; used: below 0; added: above 0. A zero movement shows only under all.
bool creditActivityFilterPasses(CreditActivityFilter filter, qint64 delta);

// The colour a row's icon or amount is drawn in; the views map these to the palette.
enum class CreditHistoryTone { amber, green, red, muted };

// One ledger entry as the history lists it.
struct CreditHistoryRow {
  QString id;
  CreditLedgerType type = CreditLedgerType::reserve;
  QString title;
  // The entry's reason as it came.
  QString detail;
  // "Job " and the first 8 characters of the entry's job id; none without a job.
  std::optional<QString> jobID;
  // The entry's signed amount text.
  QString amount;
  qint64 delta = 0;
  QDateTime createdAt;

  static CreditHistoryRow from(const CreditLedgerEntry& entry);

  // The title, symbol and icon colour of a kind of movement.
  static QString titleOf(CreditLedgerType type);
  static QString symbolName(CreditLedgerType type);
  static CreditHistoryTone iconTone(CreditLedgerType type);
  // Amber for a spend, green for a gain, muted for zero: by the sign, whatever the kind.
  CreditHistoryTone amountTone() const;
  // The entry's time as the row shows it ("3:42 PM" in US English).
  QString timeText() const;
  // What a screen reader says for the row: title, detail, time and amount with " credits".
  QString accessibilityLabel() const;

  friend bool operator==(const CreditHistoryRow&, const CreditHistoryRow&) = default;
};

// One row per entry, in the ledger's order.
QList<CreditHistoryRow> creditHistoryRows(const QList<CreditLedgerEntry>& entries);
// The rows the filter lets through, order kept.
QList<CreditHistoryRow> visibleCreditHistoryRows(QList<CreditHistoryRow> rows, CreditActivityFilter filter);

// One local day of the history.
struct CreditHistorySection {
  // The day in the local time zone that holds every row of the section.
  QDate day;
  // "Today", "Yesterday", or the month and day ("Mar 5" in US English), never the year.
  QString title;
  // In the order given.
  QList<CreditHistoryRow> rows;

  // Groups rows by their local day, newest day first; rows keep their order within a day. `now` decides what today
  // is (the current time when absent), so a list left open across midnight is retitled at its next redraw.
  static QList<CreditHistorySection> sections(QList<CreditHistoryRow> rows,
                                              const std::optional<QDateTime>& now = std::nullopt);
  // The title of one day seen from `today`.
  static QString dayTitle(const QDate& day, const QDate& today);

  friend bool operator==(const CreditHistorySection&, const CreditHistorySection&) = default;
};

// The plan block of the history, from the signed-in account.
struct CreditAccountSummary {
  // The tier's display name trimmed, else its key; none without a user or tier.
  std::optional<QString> planName;
  std::optional<qint64> monthlyCreditGrant;
  std::optional<QDateTime> nextGrantAt;

  static CreditAccountSummary from(const std::optional<UserDTO>& user);
  // "No monthly credits" below 1, else the grant in the user's locale and " credits monthly"; none without a grant.
  std::optional<QString> monthlyCreditsText() const;
  // "Next grant " and the month and day; none without a date.
  std::optional<QString> nextGrantText() const;

  friend bool operator==(const CreditAccountSummary&, const CreditAccountSummary&) = default;
};

// The line under the balance: "Updated " and when the back end worked the balance out ("Today at 3:42 PM",
// "Yesterday at …", else the date and time in the user's locale, seen from `now`); none without a balance, without
// that time, or for a time not after the start of 1970.
std::optional<QString> creditBalanceUpdatedText(const std::optional<CreditBalance>& balance,
                                                const std::optional<QDateTime>& now = std::nullopt);

}  // namespace vorn
