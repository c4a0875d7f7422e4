#pragma once

namespace vorn {

// Why the plans dialog is shown: offered right after a sign-in, to an account without a paid plan, or to manage a
// paid plan.
enum class PlansDialogContext { postSignIn, upgrade, manageSubscription };

enum class PlansDialogSection { plans, creditPacks };

// The credit shortfall that opened the credit packs: what the blocked generation needs and what the account has.
struct CreditPackPurchaseContext {
  int needed = 0;
  int available = 0;
  friend bool operator==(const CreditPackPurchaseContext&, const CreditPackPurchaseContext&) = default;
};

}  // namespace vorn
