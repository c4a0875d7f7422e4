/*
 * Exercises the account card from the text it derives to the controls it builds. Initials and the
 * fallback display name are checked as plain values; the card is then built with and without a
 * plan, and its parts are looked up by object name. Those names are therefore part of what the
 * tests hold fixed, along with the email passed to the reset callback. The plan button is tested
 * on its own.
 */
#include "design/controls/ActionButton.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/surfaces/PopupRow.h"

#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

// Repeated spaces do not count as empty words and a third word is ignored, so "  ada   lovelace
// byron " gives "AL". A name with no words gives "VS".
TEST(AccountProfilePopover, InitialsOfTheFirstTwoWords) {
  const struct {
    const char* name;
    const char* initials;
  } cases[] = {{"  ada   lovelace  byron ", "AL"}, {"grace", "G"}, {"   ", "VS"}, {"", "VS"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AccountProfilePopover::initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
  }
}

// A display name that is unset and one that is set but empty both fall back to the text before the
// @, with its dots kept.
TEST(AccountProfilePopover, DisplayNameFallsBackToTheEmailsLocalPart) {
  UserDTO user;
  user.email = QStringLiteral("mira.k@example.com");
  EXPECT_EQ(user.effectiveDisplayName(), QStringLiteral("mira.k"));
  user.displayName = QString();
  EXPECT_EQ(user.effectiveDisplayName(), QStringLiteral("mira.k"));
  user.displayName = QStringLiteral("Mira Kovač");
  EXPECT_EQ(user.effectiveDisplayName(), QStringLiteral("Mira Kovač"));
}

TEST(AccountProfilePopover, BothLayoutsHandTheEmailToTheReset) {
  UserDTO user;
  user.email = QStringLiteral("mira@example.com");
  user.displayName = QStringLiteral("Mira");
  user.emailVerified = true;
  AccountProfilePlanPresentation plan{QStringLiteral("Creator plan"), QStringLiteral("Manage"), true, false, {}};
  for (const bool withPlan : {false, true}) {
    // A fresh list for each layout, so the comparison below also proves that the callback ran
    // exactly once.
    QStringList resets;
    AccountProfilePopover card(user, withPlan ? std::optional(plan) : std::nullopt,
                               [&](const QString& email) { resets << email; });
    EXPECT_EQ(card.objectName(), QStringLiteral("account-profile-popover"));
    EXPECT_EQ(card.width(), withPlan ? 360 : 318);
    // The two layouts use different classes under one object name, so the lookup goes through
    // their common base and the branches check the concrete type before casting.
    auto* reset = card.findChild<QAbstractButton*>(QStringLiteral("account-profile-reset-password-button"));
    ASSERT_NE(reset, nullptr) << withPlan;
    if (withPlan) {
      ASSERT_NE(qobject_cast<Surface::PopupRow*>(reset), nullptr);
      EXPECT_EQ(static_cast<Surface::PopupRow*>(reset)->options().title, QStringLiteral("Reset password"));
      // Runs the row's stored action directly, so this branch covers the wiring of the callback
      // and not the handling of a click.
      static_cast<Surface::PopupRow*>(reset)->options().action();
      EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("account-profile-credential-email")), nullptr);
    } else {
      ASSERT_NE(qobject_cast<ActionButton*>(reset), nullptr);
      reset->click();
      EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("account-profile-credential-email")), nullptr);
    }
    EXPECT_EQ(resets, QStringList{QStringLiteral("mira@example.com")}) << withPlan;
    // Verified: the seal shows, never the envelope.
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("account-profile-symbol-checkmark.seal.fill")), nullptr);
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("account-profile-symbol-envelope")), nullptr);
  }
  // An unset verification state is shown as not verified. Nothing presses reset on this card, so
  // its callback can stay empty.
  user.emailVerified.reset();
  AccountProfilePopover unverified(user, std::nullopt, {});
  EXPECT_NE(unverified.findChild<QWidget*>(QStringLiteral("account-profile-symbol-envelope")), nullptr);
  EXPECT_EQ(unverified.findChild<QWidget*>(QStringLiteral("account-profile-symbol-checkmark.seal.fill")), nullptr);
}

// Loading changes the text, the spoken name and the symbol but does not block the click; being
// disabled does.
TEST(AccountProfilePopover, PlanButtonWhileLoadingAndWhenDisabled) {
  int runs = 0;
  const struct {
    bool enabled;
    bool loading;
    const char* text;
    const char* spoken;
    const char* symbol;
    int runsAfterClick;
  } cases[] = {
      {true, true, "Loading…", "Loading generation plans", "arrow.triangle.2.circlepath", 1},
      {true, false, "Upgrade", "Upgrade", "arrow.up.right", 1},
      {false, false, "Upgrade", "Upgrade", "arrow.up.right", 0},
  };
  for (const auto& c : cases) {
    runs = 0;
    AccountProfilePlanButton button(
        {QStringLiteral("Free"), QStringLiteral("Upgrade"), c.enabled, c.loading, [&runs] { ++runs; }});
    EXPECT_EQ(button.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(button.accessibleName(), QString::fromUtf8(c.spoken));
    EXPECT_EQ(button.symbolName(), QString::fromUtf8(c.symbol));
    button.click();
    EXPECT_EQ(runs, c.runsAfterClick) << c.text;
  }
}

}  // namespace
}  // namespace vorn::VornFoundation
