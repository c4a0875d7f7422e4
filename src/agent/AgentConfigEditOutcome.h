#pragma once

#include <QString>

namespace vorn {

// What editing an agent app's configuration file came to. The preferences screen turns it into its
// own status text.
struct AgentConfigEditOutcome {
  enum class Kind { updated, unchanged, notInstalled, failed };

  Kind kind = Kind::unchanged;
  QString message;  // the user-facing text of `failed`

  static AgentConfigEditOutcome updated() { return {Kind::updated, {}}; }
  static AgentConfigEditOutcome unchanged() { return {Kind::unchanged, {}}; }
  static AgentConfigEditOutcome notInstalled() { return {Kind::notInstalled, {}}; }
  static AgentConfigEditOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }

  friend bool operator==(const AgentConfigEditOutcome&, const AgentConfigEditOutcome&) = default;
};

}  // namespace vorn
