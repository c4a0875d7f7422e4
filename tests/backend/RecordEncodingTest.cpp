/*
 * Pins the JSON text that request bodies from the record headers turn into, using one table and
 * one loop. Each row builds a body from positional values, passes it through encodedText, which
 * encodes it and renders compact text with sorted members, and pairs the result with a literal.
 * Comparing whole strings means a renamed key, an extra member or a changed value fails the row.
 * No decoding happens here, and the rows share only the two constants below, which are never
 * modified.
 */
#include "RecordTestSupport.h"
#include "backend/records/AuthRecords.h"
#include "backend/records/CloudProjectRecords.h"
#include "backend/records/DeviceRecords.h"
#include "backend/records/FeedbackRecords.h"
#include "backend/records/ProfileRecords.h"
#include "backend/records/SecondFactorRecords.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::encodedText;

// Positional: the first value is written as terms and the second as privacy. The two versions
// differ on purpose of the check: with equal values, swapped members would still match the
// expected text.
const AcceptedLegalDTO kAccepted{QStringLiteral("2026-01"), QStringLiteral("2026-02")};
// Given in upper case because QUuid stores the value, not its spelling. The rows that use it
// expect 6f9619ff-8b86-d011-b42d-00cf4fc964ff, so they pin both the lower case and the absence of
// the braces that QUuid::toString adds by default. It also serves as a parent revision and as a
// file id.
const QUuid kUpperCaseId = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));

// Each body writes exactly the keys it has values for: an optional without a value leaves its key out (never null),
// except the parent revision of a push, which is always written.
TEST(RecordEncoding, BodiesWriteExactlyTheirKeys) {
  // The array initialiser encodes all the bodies before the loop starts, so an exception from one
  // encoding ends the test with no row compared. Braces in a row follow the body's member order,
  // not the key order of the text: MFADisableBody takes code, recovery code, password, so {{}, {},
  // "pw"} sets only the password. Empty is not the same as absent: an empty display name is
  // written as "", an empty context as {} and an empty manifest as [], while copy hints given as
  // {} drop their key. A device row that names no platform still expects "macos", the member's
  // default.
  const struct {
    // Printed when the row fails; keep it distinct, since the failing source line is the same for
    // all rows.
    const char* name;
    QString actual;
    // Keys must be typed in sorted order without spaces, whatever order the body declares them in:
    // RegisterBody starts with the e-mail, yet its text starts with acceptedLegal. Long texts are
    // split into adjacent raw literals that the compiler joins with nothing between them, so the
    // comma at the split has to be inside one of the pieces.
    const char* expected;
  } cases[] = {
      {"login", encodedText(LoginBody{"a@b.c", "pw"}), R"({"email":"a@b.c","password":"pw"})"},
      {"register always carries the accepted versions", encodedText(RegisterBody{"a@b.c", "pw", "Ada", kAccepted}),
       R"({"acceptedLegal":{"privacy":"2026-02","terms":"2026-01"},"displayName":"Ada","email":"a@b.c","password":"pw"})"},
      {"google without accepted versions", encodedText(GoogleOAuthBody{"tok", std::nullopt}), R"({"idToken":"tok"})"},
      {"google with accepted versions", encodedText(GoogleOAuthBody{"tok", kAccepted}),
       R"({"acceptedLegal":{"privacy":"2026-02","terms":"2026-01"},"idToken":"tok"})"},
      {"apple without the optional members", encodedText(AppleOAuthBody{"id", "code", {}, {}, {}}),
       R"({"authorizationCode":"code","identityToken":"id"})"},
      {"apple with all members", encodedText(AppleOAuthBody{"id", "code", "Ada", "Lovelace", kAccepted}),
       R"({"acceptedLegal":{"privacy":"2026-02","terms":"2026-01"},"authorizationCode":"code","familyName":"Lovelace",)"
       R"("givenName":"Ada","identityToken":"id"})"},
      {"second-factor step", encodedText(MFAVerifyBody{"mfa", "123456"}), R"({"code":"123456","mfaToken":"mfa"})"},
      {"refresh", encodedText(RefreshBody{"r"}), R"({"refreshToken":"r"})"},
      {"logout", encodedText(LogoutBody{"r"}), R"({"refreshToken":"r"})"},
      {"verify e-mail", encodedText(VerifyEmailBody{"t"}), R"({"token":"t"})"},
      {"resend verification", encodedText(EmailVerifyResendBody{"a@b.c"}), R"({"email":"a@b.c"})"},
      {"forgot password", encodedText(PasswordForgotBody{"a@b.c"}), R"({"email":"a@b.c"})"},
      {"reset password", encodedText(PasswordResetBody{"t", "new"}), R"({"newPassword":"new","token":"t"})"},
      {"confirm second factor", encodedText(MFAConfirmBody{"123456"}), R"({"code":"123456"})"},
      {"disable second factor, no proof", encodedText(MFADisableBody{}), "{}"},
      {"disable second factor, a code", encodedText(MFADisableBody{"123456", {}, {}}), R"({"code":"123456"})"},
      {"disable second factor, a password", encodedText(MFADisableBody{{}, {}, "pw"}), R"({"password":"pw"})"},
      {"disable second factor, every proof", encodedText(MFADisableBody{"1", "r-1", "pw"}),
       R"({"code":"1","password":"pw","recoveryCode":"r-1"})"},
      {"rename to nothing", encodedText(UpdateProfileBody{""}), R"({"displayName":""})"},
      {"consent, marketing only", encodedText(NotificationConsentBody{std::nullopt, false}), R"({"marketing":false})"},
      {"consent, neither", encodedText(NotificationConsentBody{}), "{}"},
      {"consent, both", encodedText(NotificationConsentBody{true, false}), R"({"marketing":false,"transactional":true})"},
      {"delete account, no proof", encodedText(DeleteAccountBody{}), "{}"},
      {"delete account, both proofs", encodedText(DeleteAccountBody{"pw", "123456"}),
       R"({"mfaCode":"123456","password":"pw"})"},
      {"device without a version", encodedText(RegisterDeviceBody{"0aff", APNSEnvironment::development}),
       R"({"apnsEnvironment":"development","apnsToken":"0aff","platform":"macos"})"},
      {"device with a version", encodedText(RegisterDeviceBody{"0aff", APNSEnvironment::production, "macos", "1.2"}),
       R"({"apnsEnvironment":"production","apnsToken":"0aff","appVersion":"1.2","platform":"macos"})"},
      {"feedback without attachments and context",
       encodedText(FeedbackSubmissionBody{FeedbackType::bug, "S", "D", std::nullopt, std::nullopt}),
       R"({"description":"D","subject":"S","type":"bug"})"},
      {"feedback with an empty context object",
       encodedText(FeedbackSubmissionBody{FeedbackType::other, "S", "D", std::nullopt, BackendJSONValue::Object{}}),
       R"({"context":{},"description":"D","subject":"S","type":"other"})"},
      {"feedback with attachments and a context",
       encodedText(FeedbackSubmissionBody{FeedbackType::feature, "S", "D", QStringList{"f1"},
                                          BackendJSONValue::Object{{"surface", "editor"}}}),
       R"({"attachmentFileIds":["f1"],"context":{"surface":"editor"},"description":"D","subject":"S","type":"feature"})"},
      {"create project: the id in lower case", encodedText(CreateProjectRequestBody{kUpperCaseId, "Film", 2048}),
       R"({"declaredBytes":2048,"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","name":"Film"})"},
      {"first push: a null parent and no copy hints",
       encodedText(PreparePushRequestBody{std::nullopt, {ManifestEntry{"media/a.mov", "ab12", 7}}, {}}),
       R"({"manifest":[{"path":"media/a.mov","sha256":"ab12","size":7}],"parentRevisionId":null})"},
      {"later push with copy hints", encodedText(PreparePushRequestBody{kUpperCaseId, {}, {CopyHintBody{"ab12", kUpperCaseId}}}),
       R"({"copyHints":[{"fileId":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","sha256":"ab12"}],"manifest":[],)"
       R"("parentRevisionId":"6f9619ff-8b86-d011-b42d-00cf4fc964ff"})"},
      {"finalise a first push", encodedText(FinalizeRevisionRequestBody{std::nullopt, {}, "H4sI", "Studio"}),
       R"({"deviceName":"Studio","documentGzipBase64":"H4sI","manifest":[],"parentRevisionId":null})"},
      {"download links", encodedText(AssetDownloadUrlsRequestBody{{"a", "b"}}), R"({"sha256s":["a","b"]})"},
      {"acquire the lease", encodedText(AcquireLeaseRequestBody{"dev-1", "Studio", true}),
       R"({"deviceId":"dev-1","deviceName":"Studio","force":true})"},
      {"release the lease", encodedText(ReleaseLeaseRequestBody{"dev-1"}), R"({"deviceId":"dev-1"})"},
  };
  // EXPECT_EQ rather than ASSERT_EQ, so one mismatch doesn't hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(c.actual, QString::fromUtf8(c.expected)) << c.name;
}

}  // namespace
}  // namespace vorn
