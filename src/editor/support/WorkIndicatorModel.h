#pragma once

#include "platform/WorkActivityRegistry.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// What the timeline's work indicator ring shows, derived from the visible work items. The shown fraction of the
// reported item never moves backwards while that item stays the reported one, so a task that reports a smaller
// fraction than before does not make the ring shrink. Kept by WorkIndicatorView between updates.
struct WorkIndicatorModel {
  struct Mode {
    enum class Kind { indeterminate, determinate, idle };
    Kind kind = Kind::idle;
    // The shown fraction, determinate only.
    double fraction = 0;
    // Visible items beyond the first; 0 when idle.
    int additional = 0;

    static Mode idle() { return {}; }
    static Mode indeterminate(int additional) { return {Kind::indeterminate, 0, additional}; }
    static Mode determinate(double fraction, int additional) { return {Kind::determinate, fraction, additional}; }
    friend bool operator==(const Mode&, const Mode&) = default;
  };

  Mode mode;
  double displayedFraction = 0;
  std::optional<QUuid> reportedItemID;

  // Re-derives all three fields from the items in registration order: idle without items; indeterminate when
  // none reports a fraction; else determinate on the first item with a fraction, clamped to 0...1 and never below
  // what was shown for that same item before.
  void update(const QList<WorkActivityRegistry::Item>& items);

  // A fraction clamped to 0...1, negative and not-a-number as 0.
  static double clampedFraction(double fraction);
  // A row's percentage: "—" without a fraction, else the clamped fraction as a whole percentage cut toward zero.
  static QString percentageText(std::optional<double> fraction);
  // The ring's help text: none when idle or nothing is visible, the one item's label, or "<n> tasks running".
  static std::optional<QString> helpText(const Mode& mode, const QList<WorkActivityRegistry::Item>& visible);

  friend bool operator==(const WorkIndicatorModel&, const WorkIndicatorModel&) = default;
};

}  // namespace vorn
