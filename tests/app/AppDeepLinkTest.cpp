/*
 * Checks that AppDeepLink::parse turns a URL into a link of the right kind and payload, or into
 * nothing. A table of URLs feeds one parameterised test, which passes a fixed web host so that
 * those results do not hang on the default one. Two plain tests follow: one for link equality,
 * which has to tell an absent payload from an empty one, and one for parsing without a host
 * argument.
 */
#include "app/AppDeepLink.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = AppDeepLink::Kind;

const QString kHost = QStringLiteral("links.vorn.test");

// One row of the table. An expected value of nullopt means that parse has to refuse the URL.
struct ParseCase {
  const char* url;
  std::optional<AppDeepLink> expected;
};

// Lets a row name just the kind when the link carries no payload. Leaving the value out gives
// nullopt, which differs from passing QString().
std::optional<AppDeepLink> expect(Kind kind, std::optional<QString> value = std::nullopt) {
  return AppDeepLink{kind, std::move(value)};
}

class AppDeepLinkParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AppDeepLinkParse, GivesTheLinkOrNone) {
  const ParseCase& c = GetParam();
  const std::optional<AppDeepLink> parsed = AppDeepLink::parse(QUrl(QString::fromUtf8(c.url)), kHost);
  // Has to be an ASSERT: if one side held a link and the other did not, the lines below would read
  // an empty optional.
  ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.url;
  // Both sides are empty here, so a refused URL has nothing more to compare.
  if (!parsed) return;
  EXPECT_EQ(parsed->kindName(), c.expected->kindName()) << c.url;
  // Compares optionals, so nullopt and an empty string differ. A null QString still equals an
  // empty one, so QString() in a row matches either.
  EXPECT_EQ(parsed->value, c.expected->value) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Links, AppDeepLinkParse,
    ::testing::Values(
        // Web links.
        ParseCase{"https://links.vorn.test/auth/verify?token=t1", expect(Kind::authVerify, QStringLiteral("t1"))},
        ParseCase{"https://links.vorn.test/auth/verify", std::nullopt},
        ParseCase{"https://links.vorn.test/auth/verify?token=", std::nullopt},
        ParseCase{"https://links.vorn.test/auth/verify?token", std::nullopt},
        ParseCase{"https://LINKS.Vorn.TEST/auth/verify?token=t1", expect(Kind::authVerify, QStringLiteral("t1"))},
        ParseCase{"https://links.vorn.test/Auth/Verify?token=t1", std::nullopt},
        ParseCase{"https://links.vorn.test/auth/verify/?token=t1", std::nullopt},
        ParseCase{"http://links.vorn.test/auth/verify?token=t1", std::nullopt},
        ParseCase{"https://elsewhere.test/auth/verify?token=t1", std::nullopt},
        ParseCase{"https://links.vorn.test:8443/auth/verify?token=t1#x", expect(Kind::authVerify, QStringLiteral("t1"))},
        ParseCase{"https://links.vorn.test/auth/verify?token=first&token=second",
                  expect(Kind::authVerify, QStringLiteral("first"))},
        ParseCase{"https://links.vorn.test/auth/verify?Token=t1", std::nullopt},
        ParseCase{"https://links.vorn.test/auth/verify?token=a%2Bb%20c", expect(Kind::authVerify, QStringLiteral("a+b c"))},
        ParseCase{"https://links.vorn.test/auth/reset?token=r1", expect(Kind::authPasswordReset, QStringLiteral("r1"))},
        ParseCase{"https://links.vorn.test/auth/reset?token=", std::nullopt},
        ParseCase{"https://links.vorn.test/billing/success?session_id=cs_1",
                  expect(Kind::billingSuccess, QStringLiteral("cs_1"))},
        ParseCase{"https://links.vorn.test/billing/success?session_id=", expect(Kind::billingSuccess)},
        ParseCase{"https://links.vorn.test/billing/cancelled", expect(Kind::billingCancelled)},
        ParseCase{"https://links.vorn.test/billing/portal-return?x=1", expect(Kind::billingPortalReturn)},
        // The custom scheme's paths do not exist on the web host, and the other way round.
        ParseCase{"https://links.vorn.test/auth/verified", std::nullopt},
        ParseCase{"https://links.vorn.test/auth/password-reset?token=r1", std::nullopt},
        ParseCase{"razovadodo://auth/verify?token=t1", std::nullopt},
        ParseCase{"razovadodo://auth/reset?token=t1", std::nullopt},
        // Custom-scheme links, in host and path forms.
        ParseCase{"razovadodo://auth/verified", expect(Kind::authVerified)},
        ParseCase{"razovadodo:///auth/verified/", expect(Kind::authVerified)},
        ParseCase{"razovadodo:/auth/verified", expect(Kind::authVerified)},
        ParseCase{"RAZOVADODO://AUTH/verified", expect(Kind::authVerified)},
        ParseCase{"razovadodo://auth/Verified", std::nullopt},
        ParseCase{"razovadodo://auth/password-reset?token=abc",
                  expect(Kind::authPasswordReset, QStringLiteral("abc"))},
        ParseCase{"razovadodo://auth/password-reset", expect(Kind::authPasswordReset)},
        ParseCase{"razovadodo://auth/password-reset?token=", expect(Kind::authPasswordReset, QString())},
        ParseCase{"razovadodo://billing/success?session_id=cs_2",
                  expect(Kind::billingSuccess, QStringLiteral("cs_2"))},
        ParseCase{"razovadodo://billing/success?session_id=", expect(Kind::billingSuccess)},
        ParseCase{"razovadodo://billing//cancelled/", expect(Kind::billingCancelled)},
        ParseCase{"razovadodo:///billing/cancelled//", expect(Kind::billingCancelled)},
        ParseCase{"razovadodo://billing/portal-return", expect(Kind::billingPortalReturn)},
        ParseCase{"razovadodo://", std::nullopt},
        // Neither form.
        ParseCase{"file:///tmp/a.vornproj", std::nullopt}, ParseCase{"/auth/verify?token=t1", std::nullopt},
        ParseCase{"", std::nullopt}));

// The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
TEST(AppDeepLink, EqualityTellsAnAbsentFromAnEmptyPayload) {
  EXPECT_EQ((AppDeepLink{Kind::authPasswordReset, std::nullopt}), (AppDeepLink{Kind::authPasswordReset, std::nullopt}));
  EXPECT_NE((AppDeepLink{Kind::authPasswordReset, std::nullopt}), (AppDeepLink{Kind::authPasswordReset, QString()}));
  EXPECT_NE((AppDeepLink{Kind::billingCancelled, std::nullopt}), (AppDeepLink{Kind::billingPortalReturn, std::nullopt}));
}

// Leaves out the host argument that the table passes, so a change to the default host shows up
// here and not in the rows.
TEST(AppDeepLink, UsesTheWebHostSetting) {
  // The default web host, written in capitals, is a web link's host.
  EXPECT_TRUE(AppDeepLink::parse(QUrl(QStringLiteral("https://WWW.VORN.INVALID/billing/cancelled"))));
}

}  // namespace
}  // namespace vorn
