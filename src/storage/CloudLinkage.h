#pragma once

#include "model/JsonCoding.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace vorn {

// The link of a local bundle to its cloud project. Kept in metadata.json (never in project.json) so the
// cloud code can change it without rewriting the document; carried by the project list's stubs.
struct CloudLinkage {
  QUuid projectID;
  std::optional<QUuid> baseRevisionID;
  // The local modification time carried by the last push; set by the sync engine.
  std::optional<QDateTime> lastPushedModifiedAt;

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
