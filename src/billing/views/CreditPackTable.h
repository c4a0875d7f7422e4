#pragma once

#include "billing/BillingRecords.h"
#include "billing/views/PlansLook.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

namespace VornFoundation {
class ActionButton;
}

// The one-time credit packs of the plans dialog: a rounded table of one row per pack (name, price, "Buy"). While
// `busyPackKey` names a pack its button reads "Opening…" and every other "Buy" is disabled. Named
// "plans-credit-pack-table"; rows "plans-credit-pack-row-<key>", buttons "plans-credit-pack-<key>-checkout".
class CreditPackTable : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QList<BillingPack> packs;
    std::optional<QString> busyPackKey;
    bool actionsEnabled = true;
    std::function<void(const BillingPack&)> onBuy;
  };

  explicit CreditPackTable(Options options, QWidget* parent = nullptr);
  VornFoundation::ActionButton* buyButton(const QString& packKey) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One pack row; its hover fill fades over the effects-scaled state duration.
class CreditPackRow : public plans_look::HoverRow {
  Q_OBJECT

 public:
  CreditPackRow(const BillingPack& pack, bool isBusy, bool actionsEnabled, std::function<void()> onBuy,
                QWidget* parent = nullptr);
  // The length of the hover fade at an effects intensity, in seconds.
  static double hoverFadeSeconds(double intensity);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Read when a fade starts, so a machine that becomes strained animates less from then on.
  int hoverFadeMilliseconds() const override;
};

// The states that stand in for the pack table: loading ("plans-credit-packs-loading"), failed with a retry
// ("plans-credit-packs-error"), no packs ("plans-credit-packs-empty") and no paid plan ("plans-credit-packs-locked",
// whose "View plans" runs the callback).
QWidget* makeCreditPacksLoadingState(QWidget* parent = nullptr);
QWidget* makeCreditPacksFailureState(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);
QWidget* makeCreditPacksEmptyState(QWidget* parent = nullptr);
QWidget* makeCreditPacksLockedState(std::function<void()> onShowPlans, QWidget* parent = nullptr);

}  // namespace vorn
