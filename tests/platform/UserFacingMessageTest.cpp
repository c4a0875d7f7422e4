/*
 * Pins the exact wording users see when an operation fails, for local errors and for errors
 * answered by a backend. Each test walks a table of inputs and compares the result with the whole
 * expected sentence, so rewording a message means changing its row here too. The rows share no
 * state and can stand in any order.
 */
#include "platform/UserFacingMessage.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(UserFacingMessageTest, OnlyPlainSentencesReachTheUser) {
  // Each row runs in the export context, so a rejected text ends as that context's fallback
  // sentence. Surrounding white space alone doesn't reject a text: the first row loses its blanks
  // and newline and is kept. Readable English isn't enough either, as the rows on the file format
  // and the refresh token show, while the capitals of "HEVC" do no harm.
  const std::pair<const char*, const char*> cases[] = {
      {"  Export failed: disk full \n", "Export failed: disk full"},
      {"", "Export failed. Please try again."},
      {"   ", "Export failed. Please try again."},
      {"Error Domain=AVFoundationErrorDomain Code=-11800", "Export failed. Please try again."},
      {"bad; worse", "Export failed. Please try again."},
      {"asset 6F9619FF-8B86-D011-B42D-00C04FC964FF is missing", "Export failed. Please try again."},
      {"EXPORT_FAILED: writer", "Export failed. Please try again."},
      {"The file couldn't be opened because it isn't in the correct format.", "Export failed. Please try again."},
      {"std::bad_alloc", "Export failed. Please try again."},
      {"Refresh token expired", "Export failed. Please try again."},
      {"HEVC encoder is missing", "HEVC encoder is missing"},
  };
  for (const auto& [raw, shown] : cases) {
    EXPECT_EQ(sanitizedMessage(QString::fromUtf8(raw), ErrorMessageContext::export_), QString::fromUtf8(shown)) << raw;
  }
  // No message at all ends like a blank one, in the fallback; another context here shows that the
  // sentence follows the context.
  EXPECT_EQ(sanitizedMessage(std::nullopt, ErrorMessageContext::library),
            QStringLiteral("Could not update the Library. Please try again."));
  EXPECT_EQ(fallbackMessage(ErrorMessageContext::projectLoad),
            QStringLiteral("Couldn't load this project. The project file may be damaged or unsupported."));
}

// Rows fill these fields by position, so a new or moved field shifts the meaning of each row
// below. An empty pair of braces means the backend gave no such value.
struct BackendCase {
  std::optional<const char*> code;
  std::optional<const char*> message;
  std::optional<int> status;
  // Seconds, as put into the sentence: 30 gives "Try again in 30 seconds", while 0 reads like an
  // absent value and gives "Wait a moment".
  std::optional<int> retryAfter;
  ErrorMessageContext context;
  const char* expected;
};

// Keeps an absent text apart from a blank one, so that both can be passed on as they are.
std::optional<QString> text(std::optional<const char*> raw) {
  if (!raw) return std::nullopt;
  return QString::fromUtf8(*raw);
}

TEST(UserFacingMessageTest, BackendErrorsBecomeTheirSentences) {
  using C = ErrorMessageContext;
  const char* credits = "Not enough credits to run this generation. Upgrade your plan or buy more credits.";
  const char* wrongPassword = "Email or password is incorrect. Please try again.";
  // Rows that differ in one value show what decides. "Upstream timed out" is shown with status 400
  // but replaced with 503. INVALID_INPUT with the same message shows it for an export, but a fixed
  // sentence for a generation. The code "insufficient credits" gives the credits sentence even
  // with status 500.
  const BackendCase cases[] = {
      // Codes are trimmed, dashes and spaces become underscores, letters upper case.
      {"  auth-invalid-credentials ", {}, {}, {}, C::auth, wrongPassword},
      {{}, "Invalid Credentials supplied", 400, {}, C::auth, wrongPassword},
      {"SOMETHING_ELSE", {}, 402, {}, C::generation, credits},
      {"insufficient credits", {}, 500, {}, C::export_, credits},
      {"INVALID_INPUT", "Prompt was too long", 400, {}, C::export_, "Prompt was too long"},
      {"INVALID_INPUT",
       "Prompt was too long",
       400,
       {},
       C::generation,
       "The model couldn't use this prompt. Adjust the prompt and try again — your credits were refunded."},
      {{}, {}, 429, 30, C::general, "Too many requests. Try again in 30 seconds."},
      {{}, {}, 429, 1, C::general, "Too many requests. Try again in 1 seconds."},
      {{}, {}, 429, 0, C::general, "Too many requests. Wait a moment, then try again."},
      {"TOO_MANY_REQUESTS", {}, {}, {}, C::general, "Too many requests. Wait a moment, then try again."},
      {{}, "Upstream timed out", 503, {}, C::library, "Could not update the Library. Please try again."},
      {{}, "Upstream timed out", 400, {}, C::library, "Upstream timed out"},
      {{},
       "PROJECT_HEAD_CONFLICT: stale",
       400,
       {},
       C::projectLoad,
       "Couldn't load this project. The project file may be damaged or unsupported."},
      {{},
       "Job 6F9619FF-8B86-D011-B42D-00C04FC964FF failed",
       {},
       {},
       C::generation,
       "Generation failed. Please try again."},
      {"MFA_INVALID", {}, 400, {}, C::auth, "That code didn't work. Check it and try again."},
      {{}, "The authenticator code is incorrect", {}, {}, C::auth, "That code didn't work. Check it and try again."},
      {"EMAIL_TAKEN", {}, 409, {}, C::auth, "An account already exists for this email. Sign in instead."},
      {"VALIDATION_FAILED", "Name is required", 400, {}, C::account, "Name is required"},
      {"VALIDATION_FAILED", "  ", 404, {}, C::library, "Library item not found."},
      {"PROJECT_HEAD_CONFLICT", {}, 409, {}, C::projectLoad, "This project changed elsewhere. Refresh and try again."},
      {{}, {}, 403, {}, C::generation, "You don't have access to this generation feature yet."},
      {{}, {}, 403, {}, C::billing, "You don't have permission to do that."},
      {{}, "Title too long", 422, {}, C::projectLoad, "Title too long"},
      {{}, {}, 422, {}, C::auth, "Check your account details and try again."},
      {{}, {}, 401, {}, C::billing, "Your session expired. Please sign in again."},
      {"   ", {}, {}, {}, C::billing, "Could not refresh billing status."},
      {{}, {}, {}, {}, C::creditHistory, "Could not load credit history."},
      {"auth_user_suspended",
       {},
       403,
       {},
       C::auth,
       "This account has been suspended. Please contact support@vorn.studio for help."},
  };
  for (const BackendCase& c : cases) {
    // The placeholders keep a failing row recognisable when it has no code or message; rows
    // lacking both differ only in the expected text printed.
    EXPECT_EQ(backendErrorMessage(text(c.code), text(c.message), c.status, c.retryAfter, c.context),
              QString::fromUtf8(c.expected))
        << c.code.value_or("(no code)") << " / " << c.message.value_or("(no message)");
  }
}

}  // namespace
}  // namespace vorn
