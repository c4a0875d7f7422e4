#pragma once

#include <QString>

namespace vorn {

// The informational notice of the sign-in flows, set by the application state and read by the sign-in screen.
// Equal when the case and the address are equal.
struct AuthNotice {
  enum class Kind {
    // A verification mail went to `email`; its link is to be opened.
    checkEmailVerification,
    verificationEmailResent,
    passwordResetEmailSent,
    emailVerified,
    emailStillUnverified,
    emailVerifiedSignInRequired,
    passwordResetReady,
    // The password was reset; sign in with the new one.
    passwordResetComplete,
    // The sign-in waits for the authentication code.
    mfaRequired,
    mfaChallengeExpired,
    // Something that needs an account was asked for where no account service is configured.
    accountServiceUnavailable,
  };

  Kind kind = Kind::mfaRequired;
  // The address of the first three cases; empty otherwise.
  QString email;

  static AuthNotice checkEmailVerification(QString email) { return {Kind::checkEmailVerification, std::move(email)}; }
  static AuthNotice verificationEmailResent(QString email) { return {Kind::verificationEmailResent, std::move(email)}; }
  static AuthNotice passwordResetEmailSent(QString email) { return {Kind::passwordResetEmailSent, std::move(email)}; }
  static AuthNotice of(Kind kind) { return {kind, {}}; }

  // The sentence a person reads for the notice.
  QString message() const;

  friend bool operator==(const AuthNotice&, const AuthNotice&) = default;
};

}  // namespace vorn
