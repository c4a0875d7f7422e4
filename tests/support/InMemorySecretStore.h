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
// or writes (writes fail) as an unreachable keyring does, or do both as a locked one whose unlock was cancelled does
// (its removals then fail as locked, or, quietly, answer that there was nothing to remove, as the Secret Service
// can). Counts every call.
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

  Removal remove(const QString& service, const QString& account) override {
    ++removals;
    if (isLocked) return locksQuietly ? Removal::absent : Removal::locked;
    if (refusesWrites) return Removal::refused;
    return items.remove(Key(service, account)) > 0 ? Removal::removed : Removal::absent;
  }

  bool refusesReads = false;
  bool refusesWrites = false;
  // Reads find nothing, writes answer `locked` and removals fail, keeping the items.
  bool isLocked = false;
  // With `isLocked`: a removal answers that there was no such item.
  bool locksQuietly = false;
  // Accounts whose writes alone fail, as a prompt the person cancels refuses one item.
  QSet<QString> refusesWritesTo;
  // Every item, by service and account.
  QHash<Key, QByteArray> items;
  int reads = 0;
  int writes = 0;
  int removals = 0;
};

}  // namespace vorn
