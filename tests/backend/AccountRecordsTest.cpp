/*
 * Checks how the back end's JSON becomes account, session, second-factor and device records, and
 * where decoding stops when it does not fit. decodeBackendJson returns a record or throws
 * JsonDecodingError; decodingFailurePath gives the path of the member at fault, such as "flags[1]"
 * or "tier.key", so that a refusal for the wrong reason also fails a test. Unknown members are
 * ignored, while a known member of the wrong form fails the whole record. The push environment at
 * the end is read from a build information dictionary shared by the process, which its test sets
 * and then empties.
 */
#include "RecordTestSupport.h"
#include "backend/BackendDecoder.h"
#include "backend/records/AccountRecords.h"
#include "backend/records/AuthRecords.h"
#include "backend/records/DeviceRecords.h"
#include "backend/records/SecondFactorRecords.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::decodingFailurePath;
using test::expectedPath;
using test::kDecodes;

// Splices raw text in after the two required members and closes the object, so the text must begin
// with a comma: passing ,"tier":null gives an object with id, email and tier.
QByteArray userWith(const char* members) {
  return QByteArray(R"({"id":"usr_1","email":"ada@example.com")") + members + "}";
}

TEST(UserDTO, DecodesEveryMemberWithItsKey) {
  // The input ends with a member "extra" that has no field; it must not disturb the rest.
  const UserDTO user = decodeBackendJson<UserDTO>(
      R"({"id":"usr_1","email":"ada@example.com","displayName":"Ada","avatarUrl":"https://cdn.example/a.png",)"
      R"("emailVerified":true,"flags":["beta","staff"],"mfaEnabled":false,"canSubmitFeedback":true,)"
      R"("tier":{"key":"pro","displayName":"Pro","maxConcurrentJobs":4,"monthlyCreditGrant":2000,)"
      R"("storageBytes":107374182400},"notifications":{"transactional":true,"marketing":false},)"
      R"("nextGrantAt":"2026-06-01T00:00:00Z","createdAt":"2025-11-02T08:15:30.250+01:00","extra":[1]})");
  EXPECT_EQ(user.id, QStringLiteral("usr_1"));
  EXPECT_EQ(user.displayName, QStringLiteral("Ada"));
  EXPECT_EQ(user.avatarURL, QUrl(QStringLiteral("https://cdn.example/a.png")));
  EXPECT_EQ(user.flags, (QStringList{"beta", "staff"}));
  EXPECT_EQ(user.mfaEnabled, false);
  // The last number is 100 times 2^30 and does not fit in 32 bits, so a narrower field would lose
  // it.
  EXPECT_EQ(user.tier, (UserTierDTO{"pro", "Pro", 4, 2000, 107374182400}));
  EXPECT_EQ(user.notifications, (NotificationConsentDTO{true, false}));
  EXPECT_EQ(user.nextGrantAt, QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC));
  // The offset is applied: 08:15:30.250 at +01:00 is 07:15:30.250 in UTC, with the milliseconds
  // kept.
  EXPECT_EQ(user.createdAt, QDateTime(QDate(2025, 11, 2), QTime(7, 15, 30, 250), Qt::UTC));
}

TEST(UserDTO, OnlyIdAndEmailAreRequired) {
  // "avatarURL" is treated as an unknown member, since the key is "avatarUrl", and a null tier
  // counts as absent. The result therefore equals a record with nothing but id and email set.
  const UserDTO user = decodeBackendJson<UserDTO>(userWith(R"(,"avatarURL":"https://cdn.example/a.png","tier":null)"));
  EXPECT_EQ(user, (UserDTO{.id = "usr_1", .email = "ada@example.com"})) << "the field's own name is not its key";
}

TEST(UserDTO, AMemberThatDoesNotFitFailsTheWholeRecord) {
  const struct {
    const char* members;
    // kDecodes marks a row that must decode. Optional members may be absent, but a value that is
    // present has to fit: a time needs the T and a zone, so the form with .5Z passes while the one
    // without Z fails, and an avatar address must be absolute and well formed.
    const char* failurePath;
  } cases[] = {
      {R"(,"flags":["beta",3])", "flags[1]"},
      {R"(,"flags":"beta")", "flags"},
      {R"(,"mfaEnabled":"true")", "mfaEnabled"},
      {R"(,"nextGrantAt":"2026-06-01T00:00:00.5Z")", kDecodes},
      {R"(,"nextGrantAt":"2026-06-01T00:00:00")", "nextGrantAt"},
      {R"(,"nextGrantAt":"2026-06-01 00:00:00Z")", "nextGrantAt"},
      {R"(,"nextGrantAt":1780000000)", "nextGrantAt"},
      {R"(,"createdAt":"")", "createdAt"},
      {R"(,"tier":{"displayName":"Pro"})", "tier.key"},
      {R"(,"tier":{"key":"pro","maxConcurrentJobs":1.5})", "tier.maxConcurrentJobs"},
      {R"(,"notifications":{"transactional":true})", "notifications.marketing"},
      {R"(,"avatarUrl":"")", "avatarUrl"},
      {R"(,"avatarUrl":"/avatars/1.png")", "avatarUrl"},
      {R"(,"avatarUrl":"http://exa mple.com/a.png")", "avatarUrl"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodingFailurePath<UserDTO>(userWith(c.members)), expectedPath(c.failurePath)) << c.members;
  EXPECT_EQ(decodingFailurePath<UserDTO>(R"({"id":"usr_1"})"), QStringLiteral("email"));
  // Null does not satisfy a required member; it fails at the same path as a missing one would.
  EXPECT_EQ(decodingFailurePath<UserDTO>(R"({"id":null,"email":"a@b.c"})"), QStringLiteral("id"));
  // The root is an array, so no member can be named and the path is empty.
  EXPECT_EQ(decodingFailurePath<UserDTO>(R"([])"), QString());
}

TEST(UserDTO, EffectiveDisplayName) {
  const struct {
    // A name that is not empty wins untrimmed, even one of two spaces; an empty one counts as
    // absent. The fallback is the first non-empty piece of the address between @ signs: "@a@b"
    // gives "a". With no such piece, as in "@@@", the whole address is used.
    std::optional<QString> displayName;
    const char* email;
    const char* expected;
  } cases[] = {
      {QStringLiteral("Ada"), "ada@example.com", "Ada"},
      {QStringLiteral("  "), "ada@example.com", "  "},
      {QStringLiteral(""), "ada@example.com", "ada"},
      {std::nullopt, "ada@example.com", "ada"},
      {std::nullopt, "plain", "plain"},
      {std::nullopt, "@a@b", "a"},
      {std::nullopt, "@@@", "@@@"},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    const UserDTO user{.email = QString::fromUtf8(c.email), .displayName = c.displayName};
    EXPECT_EQ(user.effectiveDisplayName(), QString::fromUtf8(c.expected)) << c.email;
  }
}

TEST(AuthSessionsResponse, OneBadSessionFailsTheList) {
  // The j delimiter is needed because the label ends in a bracket followed by a quote, which would
  // close a plain raw string.
  const AuthSessionsResponse sessions = decodeBackendJson<AuthSessionsResponse>(
      R"j({"sessions":[{"id":"s1","deviceLabel":"Vorn Studio (desk)","ip":"10.0.0.1","createdAt":"yesterday",)j"
      R"("lastUsedAt":null}]})");
  ASSERT_EQ(sessions.sessions.size(), 1);
  EXPECT_EQ(sessions.sessions.at(0), (AuthSessionDTO{"s1", "Vorn Studio (desk)", "10.0.0.1", "yesterday", {}}))
      << "times stay the text received";
  EXPECT_TRUE(decodeBackendJson<AuthSessionsResponse>(R"({"sessions":[]})").sessions.isEmpty());
  // The valid first entry is not kept. The index in the path counts from zero, so the second entry
  // is sessions[1].
  EXPECT_EQ(decodingFailurePath<AuthSessionsResponse>(R"({"sessions":[{"id":"s1","createdAt":"x"},{"id":"s2"}]})"),
            QStringLiteral("sessions[1].createdAt"));
  // A missing list is an error, unlike the empty list above.
  EXPECT_EQ(decodingFailurePath<AuthSessionsResponse>("{}"), QStringLiteral("sessions"));
  EXPECT_EQ(decodingFailurePath<NotificationConsentDTO>(R"({"transactional":true})"), QStringLiteral("marketing"));
}

// Only a JSON true selects the challenge; the case it selects decodes strictly, with no fallback.
TEST(AuthSessionResponse, TheDiscriminatorIsLenientAndTheCaseStrict) {
  const TokenPairResponse pair{"acc", "ref"};
  const MFAChallengeResponse challenge{true, "mfa"};
  const struct {
    const char* json;
    // The number 1 or the text "true" selects the token pair, so such a value beside a lone
    // mfaToken fails for want of tokens. With a true flag the challenge wins even when tokens are
    // present, and these are ignored.
    std::optional<AuthSessionResponse> expected;  // none: fails
  } cases[] = {
      {R"({"accessToken":"acc","refreshToken":"ref"})", AuthSessionResponse{pair}},
      {R"({"mfaRequired":false,"accessToken":"acc","refreshToken":"ref"})", AuthSessionResponse{pair}},
      {R"({"mfaRequired":null,"accessToken":"acc","refreshToken":"ref"})", AuthSessionResponse{pair}},
      {R"({"mfaRequired":"true","accessToken":"acc","refreshToken":"ref"})", AuthSessionResponse{pair}},
      {R"({"mfaRequired":1,"accessToken":"acc","refreshToken":"ref"})", AuthSessionResponse{pair}},
      {R"({"mfaRequired":{},"accessToken":"acc","refreshToken":"ref"})", AuthSessionResponse{pair}},
      {R"({"mfaRequired":"true","mfaToken":"mfa"})", std::nullopt},
      {R"({"mfaRequired":1,"mfaToken":"mfa"})", std::nullopt},
      {R"({"mfaRequired":true,"mfaToken":"mfa"})", AuthSessionResponse{challenge}},
      {R"({"mfaRequired":true,"mfaToken":"mfa","accessToken":"acc","refreshToken":"ref"})",
       AuthSessionResponse{challenge}},
      {R"({"mfaRequired":true,"accessToken":"acc","refreshToken":"ref"})", std::nullopt},
      {R"({"mfaRequired":false,"mfaToken":"mfa"})", std::nullopt},
      {R"({"accessToken":"acc","refreshToken":null})", std::nullopt},
      {R"([{"accessToken":"acc","refreshToken":"ref"}])", std::nullopt},
      {R"("tokens")", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.expected) {
      EXPECT_EQ(decodeBackendJson<AuthSessionResponse>(c.json), *c.expected) << c.json;
    } else {
      EXPECT_THROW(decodeBackendJson<AuthSessionResponse>(c.json), JsonDecodingError) << c.json;
    }
  }
  // The path shows which case was tried: mfaToken is missed although both tokens are there.
  EXPECT_EQ(decodingFailurePath<AuthSessionResponse>(R"({"mfaRequired":true,"accessToken":"a","refreshToken":"r"})"),
            QStringLiteral("mfaToken"));
}

TEST(AuthRecords, TheOtherAnswersDecodeStrictly) {
  EXPECT_EQ(decodeBackendJson<RegisteredResponse>(R"({"emailVerificationRequired":true,"email":"a@b.c"})"),
            (RegisteredResponse{true, "a@b.c"}));
  // The record has no field for expiresIn, and its presence does no harm.
  EXPECT_EQ(decodeBackendJson<TokenPairResponse>(R"({"accessToken":"a","refreshToken":"r","expiresIn":900})"),
            (TokenPairResponse{"a", "r"}));
  EXPECT_EQ(decodingFailurePath<TokenPairResponse>(R"({"accessToken":"a","refreshToken":null})"),
            QStringLiteral("refreshToken"));
  EXPECT_EQ(decodeBackendJson<MFATOTPSetupResponse>(R"({"provisioningUri":"otpauth://x","secretBase32":"JBSW"})"),
            (MFATOTPSetupResponse{"otpauth://x", "JBSW"}));
  EXPECT_EQ(decodingFailurePath<MFATOTPSetupResponse>(R"({"provisioningUri":"otpauth://x"})"),
            QStringLiteral("secretBase32"));
  // The codes keep the order in which they were received; they are not sorted.
  EXPECT_EQ(decodeBackendJson<MFARecoveryCodesResponse>(R"({"recoveryCodes":["b","a"]})").recoveryCodes,
            (QStringList{"b", "a"}));
  EXPECT_TRUE(decodeBackendJson<MFARecoveryCodesResponse>(R"({"recoveryCodes":[]})").recoveryCodes.isEmpty());
  EXPECT_EQ(decodingFailurePath<MFARecoveryCodesResponse>("{}"), QStringLiteral("recoveryCodes"));
  EXPECT_EQ(decodingFailurePath<MFARecoveryCodesResponse>(R"({"recoveryCodes":["a",1]})"),
            QStringLiteral("recoveryCodes[1]"));
}

TEST(DeviceRecords, TheRegistrationAnswerDecodesStrictly) {
  const QByteArray device = R"({"id":"dev_1","apnsEnvironment":"production","platform":"macos","appVersion":null,)"
                            R"("disabled":false})";
  EXPECT_EQ(decodeBackendJson<DeviceDTO>(device),
            (DeviceDTO{"dev_1", APNSEnvironment::production, "macos", std::nullopt, false}));
  // A name outside the enumeration fails the record instead of falling back to a default. The copy
  // is needed because replace() changes the array in place.
  EXPECT_EQ(decodingFailurePath<DeviceDTO>(QByteArray(device).replace("production", "sandbox")),
            QStringLiteral("apnsEnvironment"));
  // The text to remove must match the literal above exactly; otherwise replace() changes nothing
  // and the record decodes.
  EXPECT_EQ(decodingFailurePath<DeviceDTO>(QByteArray(device).replace(R"(,"disabled":false)", "")),
            QStringLiteral("disabled"));
}

TEST(DeviceRecords, ThePushEnvironmentComesFromTheBuildInformation) {
  const auto info = [](const QVariant& value) { return QVariantMap{{QStringLiteral("VornAPNSEnvironment"), value}}; };
  EXPECT_EQ(apnsEnvironment(info(QStringLiteral("development"))), APNSEnvironment::development);
  EXPECT_EQ(apnsEnvironment(info(QStringLiteral("production"))), APNSEnvironment::production);
  // The comparison is case-sensitive.
  EXPECT_EQ(apnsEnvironment(info(QStringLiteral("Production"))), std::nullopt);
  EXPECT_EQ(apnsEnvironment(info(1)), std::nullopt);
  EXPECT_EQ(apnsEnvironment({}), std::nullopt);
  // Read on every call, never cached.
  setBuildInfoDictionary(info(QStringLiteral("development")));
  EXPECT_EQ(currentAPNSEnvironment(), APNSEnvironment::development);
  // Also leaves the shared dictionary empty for tests that run later in the same process.
  setBuildInfoDictionary({});
  EXPECT_EQ(currentAPNSEnvironment(), std::nullopt);
}

}  // namespace
}  // namespace vorn
