#pragma once

#include <QString>
#include <QVariantMap>

namespace vorn {

// Why a generation may not start: the account has no AI plan, its concurrent generations are all running, or its
// credits fall short of the estimate. The editor decides it before a generation starts; the editor view shows the
// gate dialog while the editor holds one, and agent tools get its refusal text instead.
struct EditorGenerationGate {
  enum class Kind { insufficientCredits, concurrencyReached, planRequired };
  Kind kind = Kind::planRequired;
  int needed = 0;     // insufficientCredits only
  int available = 0;  // insufficientCredits only
  int limit = 0;      // concurrencyReached only

  static EditorGenerationGate planRequired() { return {}; }
  static EditorGenerationGate concurrencyReached(int limit) { return {Kind::concurrencyReached, 0, 0, limit}; }
  static EditorGenerationGate insufficientCredits(int needed, int available) {
    return {Kind::insufficientCredits, needed, available, 0};
  }

  // The dialog's title and message.
  QString title() const;
  QString message() const;
  // What an agent tool is told ("concurrency_reached: 2 concurrent generation(s) already running").
  QString refusalText() const;
  // The reason code of the "generation_gate_blocked" event, and the event's attributes.
  QString reasonCode() const;
  QVariantMap eventAttributes() const;

  friend bool operator==(const EditorGenerationGate&, const EditorGenerationGate&) = default;
};

}  // namespace vorn
