/*
 * Turns the back end's credit JSON into balances, ledger entries and ledger pages, writes credit
 * counts as text, and builds and sends the ledger request. A page decodes its entries, and each
 * entry's kind is looked up in one table of wire texts, which also spells the kinds in the
 * request's query. Balance and delta texts share the same digit grouping and differ only in the
 * plus sign before a gain. Nothing here keeps state between calls.
 */
#include "billing/CreditRecords.h"

#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>

namespace vorn {

namespace {

struct LedgerTypeText {
  CreditLedgerType type;
  const char* text;
};

// Both directions of the conversion scan this table, so a new kind needs a row here as well:
// without one its wire text is not recognised and toText gives an empty string.
constexpr std::array<LedgerTypeText, 6> kLedgerTypeTexts = {{{CreditLedgerType::reserve, "RESERVE"},
                                                             {CreditLedgerType::settle, "SETTLE"},
                                                             {CreditLedgerType::refund, "REFUND"},
                                                             {CreditLedgerType::grant, "GRANT"},
                                                             {CreditLedgerType::expire, "EXPIRE"},
                                                             {CreditLedgerType::clawback, "CLAWBACK"}}};

// The digits of `magnitude` with a comma between each group of three, counted from the right.
QString groupedDigits(quint64 magnitude) {
  const QString digits = QString::number(magnitude);
  QString grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  // The length of the short first group, 0 when the digits divide evenly. For 1234567 it is 1, so
  // commas go in before indexes 1 and 4, giving "1,234,567".
  const qsizetype lead = digits.size() % 3;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // The test for i > 0 keeps a comma from opening the text when lead is 0, as with 123456. With
    // lead 2, index 1 gives -1 % 3 = -1, not 0, so the short group stays whole.
    if (i > 0 && (i - lead) % 3 == 0) grouped.append(QLatin1Char(','));
    grouped.append(digits.at(i));
  }
  return grouped;
}

// For -1500 the unsigned subtraction wraps round to 1500; for the smallest value it gives
// 9223372036854775808, one more than a qint64 can hold.
quint64 magnitudeOf(qint64 value) {
  // Through unsigned arithmetic, so the smallest 64-bit value has a magnitude too.
  return value < 0 ? quint64(0) - static_cast<quint64>(value) : static_cast<quint64>(value);
}

// One query component: everything but the unreserved characters is escaped, so a cursor or job id can never add
// or end an item. The comma that joins the ledger kinds reads the same either way and is left as it is.
QString queryComponent(const QString& text) {
  // Percent-encoded text is plain ASCII, so reading it as Latin-1 loses nothing. A cursor "a&b"
  // becomes "a%26b".
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(",")));
}

}  // namespace

std::optional<CreditLedgerType> JsonEnumTraits<CreditLedgerType>::fromText(QStringView text) {
  for (const LedgerTypeText& entry : kLedgerTypeTexts) {
    if (text == QLatin1StringView(entry.text)) return entry.type;
  }
  return std::nullopt;
}

QString JsonEnumTraits<CreditLedgerType>::toText(CreditLedgerType type) {
  for (const LedgerTypeText& entry : kLedgerTypeTexts) {
    if (entry.type == type) return QString::fromLatin1(entry.text);
  }
  return {};
}

QString formattedCreditCount(qint64 count) {
  const QString digits = groupedDigits(magnitudeOf(count));
  return count < 0 ? QLatin1Char('-') + digits : digits;
}

CreditBalance CreditBalance::fromJson(const JsonObjectReader& reader) {
  CreditBalance result;
  const std::optional<JsonReader> member = reader.optional("balance");
  // The exact read is tried first because a double holds every whole number only up to 2^53; a
  // larger balance read as a double could come out changed. A refusal by readInt64 is caught here
  // and only sends the number on to the rounding read.
  const bool whole = member && member->value().isDouble() && [&] {
    try {
      result.balance = member->readInt64();
      return true;
    } catch (const JsonDecodingError&) {
      return false;
    }
  }();
  if (!whole) {
    // The second read decides: its error is the one reported.
    const JsonReader again = reader.at("balance");
    const double rounded = std::round(again.readDouble());
    // 2^63 is the first double beyond the range; every double below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The cast below is undefined for a value outside this range.
    if (!(rounded >= -kLimit && rounded < kLimit))
      again.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Credit balance is outside 64 bits."));
    result.balance = static_cast<qint64>(rounded);
  }
  result.updatedAt = reader.getOptional<QDateTime>("updatedAt");
  return result;
}

// Members read with get are required, those read with getOptional are not. The delta has no
// rounding fallback, unlike a balance.
CreditLedgerEntry CreditLedgerEntry::fromJson(const JsonObjectReader& reader) {
  CreditLedgerEntry entry;
  entry.id = reader.get<QString>("id");
  entry.type = reader.get<CreditLedgerType>("type");
  entry.delta = reader.get<qint64>("delta");
  entry.reason = reader.get<QString>("reason");
  entry.jobId = reader.getOptional<QString>("jobId");
  entry.metadata = reader.getOptional<BackendJSONValue>("metadata");
  entry.createdAt = reader.get<QDateTime>("createdAt");
  return entry;
}

// The sign is added after grouping, so it never counts as a digit: 1500 gives "+1,500", -1500
// gives "-1,500" and 0 gives "0".
QString CreditLedgerEntry::formattedDelta() const {
  const QString digits = groupedDigits(magnitudeOf(delta));
  if (delta > 0) return QLatin1Char('+') + digits;
  if (delta < 0) return QLatin1Char('-') + digits;
  return digits;
}

CreditLedgerResponse CreditLedgerResponse::fromJson(const JsonObjectReader& reader) {
  CreditLedgerResponse page;
  page.entries = reader.getList<CreditLedgerEntry>("entries");
  page.nextCursor = reader.getOptional<QString>("nextCursor");
  return page;
}

QString creditLedgerPath(const std::optional<QString>& cursor, std::optional<qint64> limit,
                         const std::optional<QList<CreditLedgerType>>& types, const std::optional<QString>& jobId) {
  QStringList items;
  const auto add = [&items](const QString& name, const QString& value) {
    // Name and value are encoded before "=" and "&" are put in, so only the real separators stay
    // literal.
    items.append(queryComponent(name) + QLatin1Char('=') + queryComponent(value));
  };
  // An empty cursor, kind list or job id drops its item, while a limit is sent whatever its value,
  // 0 included.
  if (cursor && !cursor->isEmpty()) add(QStringLiteral("cursor"), *cursor);
  if (limit) add(QStringLiteral("limit"), QString::number(*limit));
  if (types && !types->isEmpty()) {
    QStringList texts;
    for (CreditLedgerType type : *types) texts.append(JsonEnumTraits<CreditLedgerType>::toText(type));
    // The list's order and duplicates are kept: reserve then grant gives "type=RESERVE,GRANT".
    add(QStringLiteral("type"), texts.join(QLatin1Char(',')));
  }
  if (jobId && !jobId->isEmpty()) add(QStringLiteral("jobId"), *jobId);
  const QString path = QStringLiteral("/v1/credits/ledger");
  if (items.isEmpty()) return path;
  return path + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

// The parameters are taken by value so that they live in the coroutine's frame; a reference to a
// caller's temporary could dangle once the coroutine suspends.
QCoro::Task<CreditLedgerResponse> creditLedger(APIClient client, std::optional<QString> cursor,
                                               std::optional<qint64> limit,
                                               std::optional<QList<CreditLedgerType>> types,
                                               std::optional<QString> jobId) {
  const QString path = creditLedgerPath(cursor, limit, types, jobId);
  QCoro::Task<CreditLedgerResponse> request = client.get<CreditLedgerResponse>(path);
  co_return co_await request;
}

}  // namespace vorn
