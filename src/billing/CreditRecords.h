#pragma once

#include "backend/APIClient.h"
#include "backend/BackendJSONValue.h"
#include "model/JsonCoding.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

namespace vorn {

// The back end's account of the credits AI generation spends: the balance (GET "/v1/credits/balance") and the
// ledger of movements, a page at a time (GET "/v1/credits/ledger"). Only ever decoded, with the back end's date rule;
// members not named here are ignored, and an optional member that is absent or null is left empty. The credit
// balance service holds them; the credits history, the toolbar's pill and the plans read them.

// What kind of movement a ledger entry is. The wire texts are matched exactly (upper case); any other text fails
// the entry and with it the whole page.
enum class CreditLedgerType { reserve, settle, refund, grant, expire, clawback };

inline constexpr std::array<CreditLedgerType, 6> kCreditLedgerTypes = {
    CreditLedgerType::reserve, CreditLedgerType::settle, CreditLedgerType::refund,
    CreditLedgerType::grant,   CreditLedgerType::expire, CreditLedgerType::clawback};

template <>
struct JsonEnumTraits<CreditLedgerType> {
  static constexpr const char* typeName = "CreditLedgerType";
  static std::optional<CreditLedgerType> fromText(QStringView text);
  static QString toText(CreditLedgerType type);
};

// A credit count as every credit display writes it: whole, grouped in thousands with commas, whatever the user's
// locale ("1,234,567", "-1,500").
QString formattedCreditCount(qint64 count);

// The account's balance.
struct CreditBalance {
  qint64 balance = 0;
  // When the back end worked it out; none when it does not say.
  std::optional<QDateTime> updatedAt;

  // "balance" is read as a whole number, else as any number rounded half away from zero (12.5 is 13, -2.5 is -3);
  // a number whose rounding leaves 64 bits, or anything but a number, fails.
  static CreditBalance fromJson(const JsonObjectReader& reader);
  QString formattedBalance() const { return formattedCreditCount(balance); }
  friend bool operator==(const CreditBalance&, const CreditBalance&) = default;
};

// One movement of the ledger, identified by `id` (the identity pages are merged by).
struct CreditLedgerEntry {
  QString id;
  CreditLedgerType type = CreditLedgerType::reserve;
  // Whole credits only: a fraction fails the entry.
  qint64 delta = 0;
  QString reason;
  std::optional<QString> jobId;
  std::optional<BackendJSONValue> metadata;
  QDateTime createdAt;

  static CreditLedgerEntry fromJson(const JsonObjectReader& reader);
  // The magnitude grouped like a balance, "+" before a gain and "-" before a spend; zero has no sign.
  QString formattedDelta() const;
  friend bool operator==(const CreditLedgerEntry&, const CreditLedgerEntry&) = default;
};

// One page of the ledger, in the back end's order.
struct CreditLedgerResponse {
  QList<CreditLedgerEntry> entries;
  // The following page; none when this is the last.
  std::optional<QString> nextCursor;

  static CreditLedgerResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const CreditLedgerResponse&, const CreditLedgerResponse&) = default;
};

inline const QString kCreditBalancePath = QStringLiteral("/v1/credits/balance");

// The ledger's path with its query: "cursor" (when not empty), "limit", "type" (the wire texts joined by ",", when
// the list is not empty) and "jobId" (when not empty), in that order and percent-encoded; no "?" without an item.
QString creditLedgerPath(const std::optional<QString>& cursor = std::nullopt,
                         std::optional<qint64> limit = std::nullopt,
                         const std::optional<QList<CreditLedgerType>>& types = std::nullopt,
                         const std::optional<QString>& jobId = std::nullopt);

// One ledger page through the client's authorised GET; the client's errors pass through unchanged.
QCoro::Task<CreditLedgerResponse> creditLedger(APIClient client, std::optional<QString> cursor = std::nullopt,
                                               std::optional<qint64> limit = std::nullopt,
                                               std::optional<QList<CreditLedgerType>> types = std::nullopt,
                                               std::optional<QString> jobId = std::nullopt);

}  // namespace vorn
