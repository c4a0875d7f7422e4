#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace vorn {

// A secret store in memory for tests: items in a map, and switches that make it refuse reads (reads find nothing)
// or writes (writes fail) as an unreachable keyring does, or do both as a locked one whose unlock was cancelled does.
// Counts every call.
class InMemorySecretStore final : public SecretStore {
 public:
  using Key = QPair<QString, QString>;

  std::optional<QByteArray> read(const QString& service, const QString& account) override {
    ++reads;
    if (refusesReads || isLocked) return std::nullopt;
    const auto found = items.constFind(Key(service, account));
    if (found == items.constEnd()) return std::nullopt;
    return *found;
  }

  Write write(const QString& service, const QString& account, const QByteArray& secret) override {
    ++writes;
    if (isLocked) return Write::locked;
    if (refusesWrites || refusesWritesTo.contains(account)) return Write::refused;
    items.insert(Key(service, account), secret);
    return Write::stored;
  }

  bool remove(const QString& service, const QString& account) override {
    ++removals;
    if (refusesWrites || isLocked) return false;
    return items.remove(Key(service, account)) > 0;
  }

  bool refusesReads = false;
  bool refusesWrites = false;
  // Reads find nothing, writes answer `locked` and removals fail.
  bool isLocked = false;
  // Accounts whose writes alone fail, as a prompt the person cancels refuses one item.
  QSet<QString> refusesWritesTo;
  // Every item, by service and account.
  QHash<Key, QByteArray> items;
  int reads = 0;
  int writes = 0;
  int removals = 0;
};

}  // namespace vorn
