#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace vorn {

// The account signed in, as the projects library and the project list decide whose a linked bundle is: its id, and
// the cloud projects its cloud lists as its own, those deleted from it included (none until its cloud has been listed
// since it signed in). The application copies it from the signed-in user and the account's cloud projects service.
struct SignedInAccount {
  QString id;
  std::optional<QSet<QUuid>> listedCloudProjects;

  friend bool operator==(const SignedInAccount&, const SignedInAccount&) = default;
};

// The link of a local bundle to its cloud project. Kept in metadata.json (never in project.json) so the
// cloud code can change it without rewriting the document; carried by the project list's stubs.
struct CloudLinkage {
  CloudLinkage() = default;
  CloudLinkage(QUuid projectID, std::optional<QUuid> baseRevisionID = std::nullopt,
               std::optional<QDateTime> lastPushedModifiedAt = std::nullopt,
               std::optional<QString> accountID = std::nullopt)
      : projectID(projectID),
        baseRevisionID(std::move(baseRevisionID)),
        lastPushedModifiedAt(std::move(lastPushedModifiedAt)),
        accountID(std::move(accountID)) {}

  QUuid projectID;
  std::optional<QUuid> baseRevisionID;
  // The local modification time carried by the last push; set by the sync engine.
  std::optional<QDateTime> lastPushedModifiedAt;
  // The account whose cloud holds the project: a cloud project belongs to one account, and another account signed
  // in on this computer neither pushes to it nor takes a not-found answer of its own for the project's deletion.
  // None in a link written before links named their account; the first account the cloud answers for it as its own
  // is recorded then.
  std::optional<QString> accountID;

  // The same link, naming `account` when it names none yet.
  CloudLinkage ownedBy(const std::optional<QString>& account) const {
    CloudLinkage owned = *this;
    if (!owned.accountID) owned.accountID = account;
    return owned;
  }
  // Whether the link names an account other than `account` (a link that names none belongs to no other).
  bool belongsToAnotherAccount(const QString& account) const { return accountID && *accountID != account; }
  // Whether the project is another account's for `account`, which may then neither change nor remove it. A link that
  // names an account is that account's. One that names none (written before links named their account) is
  // `account`'s only when its cloud lists the project: until that listing is known, for instance offline, it counts
  // as another's, since what this account wrote into it would go up into the owner's cloud as hers at her next open.
  bool isAnotherAccountsFor(const SignedInAccount& account) const {
    if (accountID) return *accountID != account.id;
    return !account.listedCloudProjects || !account.listedCloudProjects->contains(projectID);
  }
  // Whether the link names `account` (none: nobody signed in), the one account an open may write the bundle for: a
  // format migration or a repair on open is left in memory for any other, and for a link that names no owner yet,
  // since the bundle may be another account's, which opens read-only.
  bool isOwnedBy(const std::optional<QString>& account) const { return account && accountID == account; }

  static CloudLinkage fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;

  // Whether the bundle holds edits no push carried: its project's modification time is not exactly the one the
  // last push recorded (never recorded counts as different). The puller and the head-conflict handling decide by it.
  bool hasUnpushedEdits(const QDateTime& modifiedAt) const {
    return !lastPushedModifiedAt || *lastPushedModifiedAt != modifiedAt;
  }

  friend bool operator==(const CloudLinkage&, const CloudLinkage&) = default;
};

std::size_t qHash(const CloudLinkage& linkage, std::size_t seed = 0);

}  // namespace vorn
