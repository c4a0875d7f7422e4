#pragma once

#include "billing/PlanTierAction.h"
#include "billing/views/PlansLook.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

namespace VornFoundation {
class ActionButton;
}

// The monthly plans of the plans dialog: a rounded table of one row per tier (plan, monthly credits, parallel
// generations, cloud storage when some tier states it, price, action), the current plan tinted and grained. While
// `busyTierKey` names a row, that row's button reads its busy title and every other row's button is disabled.
// Named "plans-tier-table"; rows "plans-tier-row-<key>", actions "plans-tier-<key>-<suffix>".
class TierTable : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QList<PlanTierRowModel> rows;
    bool showsStorage = false;
    std::optional<QString> busyTierKey;
    bool actionsEnabled = true;
    std::function<void(const PlanTierRowModel&)> onSelect;
  };

  explicit TierTable(Options options, QWidget* parent = nullptr);

  // The 140 × 140 grey noise tile that marks the current plan, made once for the process; null when it could not
  // be made.
  static const QImage& grainImage();
  // The button of the tier's row, none for a status label.
  VornFoundation::ActionButton* actionButton(const QString& tierKey) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One row of the tier table; tracks the pointer for its hover fill.
class TierRow : public plans_look::HoverRow {
  Q_OBJECT

 public:
  TierRow(const PlanTierRowModel& row, bool showsStorage, bool isBusy, bool actionsEnabled,
          std::function<void()> onSelect, QWidget* parent = nullptr);

  const PlanTierRowModel& row() const { return m_row; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  int hoverFadeMilliseconds() const override { return 160; }

 private:
  PlanTierRowModel m_row;
};

// The placeholder while the dialog has no tiers and a load runs. Named "plans-loading-state".
class PlansLoadingState : public QWidget {
  Q_OBJECT
 public:
  explicit PlansLoadingState(QWidget* parent = nullptr);
};

// Shown when the dialog has no tiers and their load failed; "Try Again" runs `onRetry`. Named "plans-load-error".
class PlansLoadFailureState : public QWidget {
  Q_OBJECT
 public:
  explicit PlansLoadFailureState(std::function<void()> onRetry, QWidget* parent = nullptr);
};

}  // namespace vorn
