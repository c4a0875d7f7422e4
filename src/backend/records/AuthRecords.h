#pragma once

#include "backend/records/LegalRecords.h"
#include "model/JsonCoding.h"

#include <QString>

#include <optional>
#include <variant>

namespace vorn {

// The records of the authentication exchanges: sign-up, e-mail and password, Google and Apple sign-in, the second
// factor during sign-in, token renewal and sign-out, e-mail verification and password reset. The authentication
// service builds the bodies (only encoded: an optional without a value leaves its key out) and reads the answers
// (only decoded, strictly). Keys equal the member names.

// POST of the e-mail and password sign-in.
struct LoginBody {
  QString email;
  QString password;
  void toJson(JsonObjectWriter& writer) const;
};

struct RegisterBody {
  QString email;
  QString password;
  QString displayName;
  AcceptedLegalDTO acceptedLegal;
  void toJson(JsonObjectWriter& writer) const;
};

// The Google sign-in exchange; the accepted versions only when the user accepted them in this flow.
struct GoogleOAuthBody {
  QString idToken;
  std::optional<AcceptedLegalDTO> acceptedLegal;
  void toJson(JsonObjectWriter& writer) const;
};

// The Sign in with Apple exchange; the names only when Apple shared them.
struct AppleOAuthBody {
  QString identityToken;
  QString authorizationCode;
  std::optional<QString> givenName;
  std::optional<QString> familyName;
  std::optional<AcceptedLegalDTO> acceptedLegal;
  void toJson(JsonObjectWriter& writer) const;
};

// The second-factor step of a sign-in: the challenge's token and the code the user typed.
struct MFAVerifyBody {
  QString mfaToken;
  QString code;
  void toJson(JsonObjectWriter& writer) const;
};

struct RefreshBody {
  QString refreshToken;
  void toJson(JsonObjectWriter& writer) const;
};

struct LogoutBody {
  QString refreshToken;
  void toJson(JsonObjectWriter& writer) const;
};

// The token that the link in the verification e-mail carries.
struct VerifyEmailBody {
  QString token;
  void toJson(JsonObjectWriter& writer) const;
};

struct EmailVerifyResendBody {
  QString email;
  void toJson(JsonObjectWriter& writer) const;
};

struct PasswordForgotBody {
  QString email;
  void toJson(JsonObjectWriter& writer) const;
};

// The reset token of the e-mailed link and the new password.
struct PasswordResetBody {
  QString token;
  QString newPassword;
  void toJson(JsonObjectWriter& writer) const;
};

// A new pair of session tokens: the answer of the second-factor step and of the renewal.
struct TokenPairResponse {
  QString accessToken;
  QString refreshToken;

  static TokenPairResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const TokenPairResponse&, const TokenPairResponse&) = default;
};

// The back end's demand for a second factor before it issues tokens.
struct MFAChallengeResponse {
  bool mfaRequired = true;
  // Identifies the pending sign-in; sent back in MFAVerifyBody.
  QString mfaToken;

  static MFAChallengeResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const MFAChallengeResponse&, const MFAChallengeResponse&) = default;
};

struct RegisteredResponse {
  bool emailVerificationRequired = false;
  QString email;

  static RegisteredResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const RegisteredResponse&, const RegisteredResponse&) = default;
};

// The answer of the password, Google and Apple sign-ins: either the tokens or a second-factor challenge.
//
// The member "mfaRequired" decides, and it is read leniently: only a JSON true selects the challenge; absent, null,
// false or any other type (the string "true", the number 1) selects the tokens. The case it selects is decoded
// strictly from the same whole object and there is no fallback to the other case, so a true without "mfaToken"
// fails even when both tokens are present, and a challenge ignores any token members.
struct AuthSessionResponse {
  static constexpr const char* kDiscriminatorKey = "mfaRequired";

  std::variant<TokenPairResponse, MFAChallengeResponse> value;

  const TokenPairResponse* tokens() const { return std::get_if<TokenPairResponse>(&value); }
  const MFAChallengeResponse* mfaChallenge() const { return std::get_if<MFAChallengeResponse>(&value); }

  static AuthSessionResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const AuthSessionResponse&, const AuthSessionResponse&) = default;
};

}  // namespace vorn
