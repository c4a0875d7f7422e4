/*
 * Checks how account data becomes text and column models, and how the widgets then show those
 * models. ProjectAccountText is called with plain values, so its rules are laid out as tables of
 * inputs and expected strings. The models it returns are passed on to AccountColumn and
 * ProjectAccountRow, where the tests look at buttons, meter and layout for given widths. The
 * header test pushes new inputs through setInputs and keeps the popover's open state in a local
 * variable that the header reaches through a binding.
 */
#include "design/tokens/Palette.h"
#include "projects/ProjectAccountHeader.h"
#include "projects/ProjectAccountStrip.h"

#include "support/QtPrinters.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

// Without a `tierName` the user has no tier at all. A blank name such as "   " still attaches a
// tier, so the two ways of ending up with "No plan" can be tested apart.
UserDTO accountUser(std::optional<QString> displayName, std::optional<QString> tierName = std::nullopt) {
  UserDTO user;
  user.id = QStringLiteral("usr_1");
  user.email = QStringLiteral("someone@example.com");
  user.displayName = std::move(displayName);
  if (tierName) {
    UserTierDTO tier;
    tier.key = QStringLiteral("tier");
    tier.displayName = tierName;
    user.tier = tier;
  }
  return user;
}

// A local date at noon, so the local time zone never moves it to another day.
QDateTime localDay(int month, int day) { return QDateTime(QDate(2027, month, day), QTime(12, 0)); }

TEST(ProjectAccountStorageColumn, EachCaseShowsItsDetailMeterAndAction) {
  // `limit` tells two cases apart: nullopt means that no limit is known, and 0 means that the plan
  // has no cloud storage. `meter` is nullopt when no meter is to be shown, which differs from 0.0,
  // an empty meter.
  struct Case {
    const char* name;
    std::int64_t projects;
    std::int64_t used;
    std::optional<std::int64_t> limit;
    QString symbol;
    QString detail;
    bool warnsDetail;
    std::optional<double> meter;
    bool over;
    QString action;
    std::optional<QString> aux;
  };
  // Sizes count in decimal units, so 1'500'000 bytes read "1.5 MB". The meter is used divided by
  // limit and is not capped here: 3'000'000 of 2'000'000 gives 1.5. Being exactly full already
  // counts as over. A limit of 0 gives neither a meter nor the over state, even with bytes still
  // held. With no projects there is no count text, and one project takes the singular.
  const Case cases[] = {
      {"no limit, nothing used", 0, 0, std::nullopt, "icloud", "0 KB used", false, std::nullopt, false, "Manage",
       std::nullopt},
      {"no storage, nothing used", 1, 0, 0, "icloud", "Nothing in the cloud yet.", false, std::nullopt, false,
       "Manage", QStringLiteral("1 project")},
      {"no storage, something still held", 2, 1'500'000, 0, "icloud",
       "1.5 MB is still in the cloud, but your plan reports no cloud storage.", true, std::nullopt, false, "Manage",
       QStringLiteral("2 projects")},
      {"exactly full", 3, 2'000'000, 2'000'000, "xmark.icloud", "Full \u2014 2 MB of 2 MB. Sync paused.", true, 1.0,
       true, "View plans", QStringLiteral("3 projects")},
      {"over the limit", 1, 3'000'000, 2'000'000, "xmark.icloud", "Full \u2014 3 MB of 2 MB. Sync paused.", true, 1.5,
       true, "View plans", QStringLiteral("1 project")},
      {"in use with nothing yet", 0, 0, 2'000'000, "icloud", "0 KB of 2 MB", false, 0.0, false, "Manage",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both callbacks write into this list, so after the action runs it shows which of the two the
    // model had picked.
    QStringList ran;
    const AccountColumnModel model = ProjectAccountText::storageColumn(
        c.projects, c.used, c.limit, [&] { ran << QStringLiteral("manage"); }, [&] { ran << QStringLiteral("plans"); });
    EXPECT_EQ(model.title, QStringLiteral("Cloud Storage"));
    EXPECT_EQ(model.accessibilityIdentifier, QStringLiteral("project-account-cloud-storage-strip"));
    EXPECT_EQ(model.systemImage, c.symbol);
    EXPECT_EQ(model.detail, c.detail);
    // The two tints are separate. Bytes held under a plan without storage colour the detail text
    // as a warning but leave the icon alone; a full storage colours both.
    EXPECT_EQ(model.detailTint, c.warnsDetail ? Palette::warning() : Palette::textSecondary());
    EXPECT_EQ(model.iconTint, c.over ? Palette::warning() : Palette::textSecondary());
    EXPECT_EQ(model.meterFraction, c.meter);
    EXPECT_EQ(model.isMeterOver, c.over);
    EXPECT_EQ(model.aux, c.aux);
    EXPECT_EQ(model.action.title, c.action);
    EXPECT_TRUE(model.action.isEnabled);
    EXPECT_FALSE(model.action.isLoading);
    EXPECT_EQ(model.action.role, c.over ? VornFoundation::ActionButtonRole::primary
                                        : VornFoundation::ActionButtonRole::secondary);
    model.action.perform();
    // Comparing the whole list also proves that the action ran once and did not trigger the other
    // callback.
    EXPECT_EQ(ran, QStringList{c.over ? QStringLiteral("plans") : QStringLiteral("manage")});
  }
}

TEST(ProjectAccountTexts, RenewalNoteInitialsAndPlanLabel) {
  UserDTO granted = accountUser(QStringLiteral("Ada"));
  granted.nextGrantAt = localDay(4, 1);
  struct Renewal {
    const char* name;
    std::optional<UserDTO> user;
    std::optional<QDateTime> cancellation;
    std::optional<QString> expected;
  };
  // A cancellation date is looked at first and needs no user, so it replaces the renewal date when
  // both are present. With neither date the result is nullopt, not an empty text.
  const Renewal renewals[] = {
      {"nobody and no cancellation", std::nullopt, std::nullopt, std::nullopt},
      {"a user without a grant date", accountUser(QStringLiteral("Ada")), std::nullopt, std::nullopt},
      {"a grant date", granted, std::nullopt, QStringLiteral("Renews Apr 1")},
      {"a cancellation wins over the grant", granted, localDay(3, 7), QStringLiteral("Cancels Mar 7")},
      {"a cancellation without a user", std::nullopt, localDay(3, 7), QStringLiteral("Cancels Mar 7")},
  };
  for (const Renewal& c : renewals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProjectAccountText::creditsRenewalText(c.user, c.cancellation), c.expected);
  }

  struct Initials {
    const char* name;
    std::optional<UserDTO> user;
    QString expected;
  };
  // The name is split at white space, empty pieces are dropped and the first two words count: "
  // ada   king lovelace " gives "ada" and "king", so "AK". A name of nothing but white space falls
  // back to the same "G" as having no user.
  const Initials initials[] = {
      {"three words with spaces around", accountUser(QStringLiteral("  ada   king lovelace ")), "AK"},
      {"blank name", accountUser(QStringLiteral(" \n\t ")), "G"},
      {"one word", accountUser(QStringLiteral("madonna")), "M"},
      {"nobody signed in", std::nullopt, "G"},
  };
  for (const Initials& c : initials) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProjectAccountText::initials(c.user), c.expected);
  }

  struct Plan {
    const char* name;
    std::optional<UserDTO> user;
    std::optional<QDateTime> cancellation;
    QString expected;
  };
  // " plan" is added unless the tier name already ends in that word in either case, so "Pro"
  // becomes "Pro plan" while "TEAM PLAN" stays as it is. A blank tier name counts as no tier. A
  // cancellation is appended after a middle dot.
  const Plan plans[] = {
      {"one-word tier", accountUser(QStringLiteral("A"), QStringLiteral("Pro")), std::nullopt, "Pro plan"},
      {"ends in plan", accountUser(QStringLiteral("A"), QStringLiteral("Studio plan")), std::nullopt, "Studio plan"},
      {"ends in PLAN", accountUser(QStringLiteral("A"), QStringLiteral("TEAM PLAN")), std::nullopt, "TEAM PLAN"},
      {"blank tier", accountUser(QStringLiteral("A"), QStringLiteral("   ")), std::nullopt, "No plan"},
      {"no tier", accountUser(QStringLiteral("A")), std::nullopt, "No plan"},
      {"nobody", std::nullopt, std::nullopt, "No plan"},
      {"a scheduled cancellation", accountUser(QStringLiteral("A"), QStringLiteral("Pro")), localDay(3, 5),
       "Pro plan \u00B7 Cancels Mar 5"},
  };
  for (const Plan& c : plans) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProjectAccountText::planLabel(c.user, c.cancellation), c.expected);
  }

  // The balance arrives here as finished text, so "0" and "--" are recognised as strings and get
  // their own wording. Other text is put in front of "credits" unchanged.
  EXPECT_EQ(ProjectAccountText::popoverStatus(QStringLiteral("Pro plan"), QStringLiteral("0")),
            QStringLiteral("Pro plan \u00B7 No credits"));
  EXPECT_EQ(ProjectAccountText::popoverStatus(QStringLiteral("Pro plan"), QStringLiteral("--")),
            QStringLiteral("Pro plan \u00B7 Credits unavailable"));
  EXPECT_EQ(ProjectAccountText::popoverStatus(QStringLiteral("Pro plan"), QStringLiteral("1,200")),
            QStringLiteral("Pro plan \u00B7 1,200 credits"));
}

TEST(ProjectAccountCreditsColumn, UnknownBalanceAndLoadingPlans) {
  // An unknown balance is shown as "--", the same mark that popoverStatus turns into "Credits
  // unavailable".
  const AccountColumnModel idle = ProjectAccountText::creditsColumn(std::nullopt, std::nullopt, false, {});
  EXPECT_EQ(idle.detail, QStringLiteral("-- available"));
  EXPECT_EQ(idle.aux, std::nullopt);
  EXPECT_EQ(idle.action.title, QStringLiteral("Manage"));
  EXPECT_TRUE(idle.action.isEnabled);
  EXPECT_FALSE(idle.action.isLoading);
  // While plans load, the balance stays visible; what changes is the action, which gets a new
  // title, is disabled and is marked as loading.
  const AccountColumnModel loading =
      ProjectAccountText::creditsColumn(QStringLiteral("2,345"), QStringLiteral("Renews Apr 1"), true, {});
  EXPECT_EQ(loading.detail, QStringLiteral("2,345 available"));
  EXPECT_EQ(loading.action.title, QStringLiteral("Loading plans\u2026"));
  EXPECT_FALSE(loading.action.isEnabled);
  EXPECT_TRUE(loading.action.isLoading);
  // The flag in the model has to reach the real button, so a column is built from the loading
  // model.
  AccountColumn column(loading, true);
  EXPECT_FALSE(column.actionButton()->isEnabled());
}

TEST(InlineAccountMeter, ClampsTheShareAndTakesItsColourFromOverOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double fraction;
    double drawn;
  };
  // Finite values are limited to the range 0 to 1, so 1.7 draws 1.0 and -0.3 draws 0. Positive
  // infinity draws 0 and not a full bar, so values that are not finite have to be sorted out apart
  // from the limiting.
  const Case cases[] = {{1.7, 1.0}, {nan, 0.0}, {inf, 0.0}, {-inf, 0.0}, {-0.3, 0.0}, {0.4, 0.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_DOUBLE_EQ(InlineAccountMeter::clampedFraction(c.fraction), c.drawn);
  }
  // Both meters get the same share above 1 and differ in the flag alone, so a difference in colour
  // can come from nothing but the flag.
  const InlineAccountMeter over(1.7, true);
  const InlineAccountMeter calm(1.7, false);
  EXPECT_EQ(over.fillColor(), Palette::srgb(0.82, 0.62, 0.28, 0.9));
  EXPECT_EQ(calm.fillColor(), Palette::srgb(0.353, 0.541, 0.71, 0.9));
  EXPECT_DOUBLE_EQ(calm.drawnFraction(), 1.0);
  // No limit and no projects give a model with neither meter nor count text. The column then has
  // no such child widgets, and callers of meter() and auxLabel() must expect null.
  const AccountColumn withoutMeter(ProjectAccountText::storageColumn(0, 0, std::nullopt, {}, {}), true);
  EXPECT_EQ(withoutMeter.meter(), nullptr);
  EXPECT_EQ(withoutMeter.auxLabel(), nullptr);
}

TEST(ProjectAccountRow, TriesItsThreeLayoutsAgainstTheWidth) {
  const AccountColumnModel credits =
      ProjectAccountText::creditsColumn(QStringLiteral("1,200"), QStringLiteral("Renews Apr 1"), false, {});
  const AccountColumnModel storage = ProjectAccountText::storageColumn(2, 500'000, 2'000'000, {}, {});
  ProjectAccountRow row(credits, storage);
  // Qt holds back resize events for a hidden widget until it is shown, so the row is shown before
  // the loop starts to resize it.
  row.show();
  // The switching points are worked out from the columns' own widths, because text widths depend
  // on the font of the machine that runs the test.
  const int labelled = row.credits()->requiredWidth(true) + row.storage()->requiredWidth(true) + 25;
  const int symbols = row.credits()->requiredWidth(false) + row.storage()->requiredWidth(false) + 25;
  // The cases below need a range in which the symbols fit but the titles do not. Without one, the
  // middle layout could not be reached.
  ASSERT_LT(symbols, labelled);
  struct Case {
    const char* name;
    int width;
    ProjectAccountRow::Layout layout;
    bool titles;
  };
  // The widths lie on both sides of the switching points: 40 above the labelled width, 4 above the
  // symbol width, and 40 below it. Stacked columns no longer share the width, so their titles come
  // back.
  const Case cases[] = {
      {"wide: side by side with titles", labelled + 40, ProjectAccountRow::Layout::sideBySide, true},
      {"narrower: symbols only", symbols + 4, ProjectAccountRow::Layout::sideBySideSymbolsOnly, false},
      {"narrowest: stacked with titles back", symbols - 40, ProjectAccountRow::Layout::stacked, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    row.resize(c.width, row.heightForWidth(c.width));
    EXPECT_EQ(row.layout(), c.layout);
    // The symbols-only layout works by emptying the title option of the button, which is why the
    // options are read here.
    EXPECT_EQ(row.credits()->actionButton()->options().title.isEmpty(), !c.titles);
    EXPECT_EQ(row.storage()->actionButton()->options().title.isEmpty(), !c.titles);
    const bool stacked = c.layout == ProjectAccountRow::Layout::stacked;
    // Checks the real positions as well as the reported layout: storage lies below credits when
    // stacked, and not otherwise.
    EXPECT_EQ(row.storage()->y() > row.credits()->y(), stacked);
  }
  EXPECT_GT(row.heightForWidth(symbols - 40), row.heightForWidth(labelled + 40));

  // One column alone keeps its title at any width.
  ProjectAccountRow single(std::nullopt, storage);
  single.resize(200, single.heightForWidth(200));
  EXPECT_EQ(single.layout(), ProjectAccountRow::Layout::stacked);
  EXPECT_EQ(single.storage()->actionButton()->options().title, QStringLiteral("Manage"));
  EXPECT_EQ(single.credits(), nullptr);
}

TEST(ProjectAccountHeaderViews, TriggerAndPromptFollowTheirInputs) {
  bool presented = false;
  int plans = 0;
  ProjectAccountSummaryHeader::Inputs inputs;
  // The open state lives in `presented`, not in the header. The getter and setter capture it by
  // reference, so a toggle can be seen here directly.
  inputs.isAccountPopoverPresented =
      VornFoundation::Binding<bool>([&] { return presented; }, [&](const bool& value) { presented = value; });
  inputs.onPlanSelected = [&] { ++plans; };
  ProjectAccountSummaryHeader header(inputs, [] { return 0.0; });
  // The same pointer is read again after setInputs, so the header must update its trigger in place
  // and not build a new one.
  ProjectAccountTrigger* trigger = header.trigger();
  EXPECT_EQ(trigger->objectName(), QStringLiteral("project-account-settings-button"));
  EXPECT_EQ(trigger->accessibleName(), QStringLiteral("Account menu"));
  EXPECT_EQ(trigger->accessibilityValue(), QStringLiteral("Guest, No plan, Collapsed"));
  EXPECT_FALSE(trigger->isEnabled());
  header.toggle();
  EXPECT_FALSE(presented) << "nobody signed in: the trigger does nothing";
  // Without a user there is nothing to show, and the result is null, so callers have to test for
  // it.
  EXPECT_EQ(header.makePopoverContent(), nullptr);

  inputs.currentUser = accountUser(QStringLiteral("Ada Lovelace"), QStringLiteral("Pro"));
  // Changing the local `inputs` is not enough; the new user is handed over by this call.
  header.setInputs(inputs);
  EXPECT_TRUE(trigger->isEnabled());
  EXPECT_EQ(trigger->inputs().initials, QStringLiteral("AL"));
  header.toggle();
  EXPECT_TRUE(presented);
  EXPECT_EQ(trigger->accessibilityValue(), QStringLiteral("Ada Lovelace, Pro plan, Expanded"));
  // The caller takes ownership of the content widget, and the unique_ptr deletes it at the end of
  // the test.
  std::unique_ptr<QWidget> content(header.makePopoverContent());
  EXPECT_NE(content, nullptr);

  ProjectGetPlanCTA prompt(false, [&] { ++plans; }, [] { return 0.0; });
  EXPECT_EQ(prompt.objectName(), QStringLiteral("project-account-choose-plan-button"));
  EXPECT_EQ(prompt.accessibleName(), QStringLiteral("Get a plan"));
  prompt.click();
  // onPlanSelected of the header adds to the same counter, so a value of 1 also shows that none of
  // the steps above selected a plan.
  EXPECT_EQ(plans, 1);
  prompt.setLoading(true);
  EXPECT_FALSE(prompt.isEnabled());
  EXPECT_EQ(prompt.accessibleName(), QStringLiteral("Loading generation plans"));
  EXPECT_EQ(prompt.pillText(), QStringLiteral("Loading plans\u2026"));
  // click() does nothing on a disabled button, so disabling the prompt while it loads is what
  // keeps the counter at 1.
  prompt.click();
  EXPECT_EQ(plans, 1) << "a loading prompt takes no clicks";
}

}  // namespace
}  // namespace vorn
