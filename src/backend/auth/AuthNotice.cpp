/*
 * Maps each notice kind to the sentence shown for it. Just the three kinds that report a sent mail
 * put the address into the text; for the others any address is ignored, so the fixed sentences
 * need no data.
 */
#include "backend/auth/AuthNotice.h"

namespace vorn {

QString AuthNotice::message() const {
  switch (kind) {
    case Kind::checkEmailVerification:
      return QStringLiteral("Check ") + email + QStringLiteral(" for your verification link.");
    case Kind::verificationEmailResent:
      return QStringLiteral("New verification email sent to ") + email + QStringLiteral(".");
    case Kind::passwordResetEmailSent:
      return QStringLiteral("Password reset email sent to ") + email + QStringLiteral(".");
    case Kind::emailVerified:
      return QStringLiteral("Email verified.");
    case Kind::emailStillUnverified:
      return QStringLiteral(
          "That link did not verify your email yet. Open the newest verification email and try the link again.");
    case Kind::emailVerifiedSignInRequired:
      return QStringLiteral("Email verified. Sign in to continue.");
    case Kind::passwordResetReady:
      return QStringLiteral("Enter a new password to finish resetting your account.");
    case Kind::passwordResetComplete:
      return QStringLiteral("Password reset complete. Sign in with your new password.");
    case Kind::mfaRequired:
      return QStringLiteral("Enter your authentication code to continue.");
    case Kind::mfaChallengeExpired:
      return QStringLiteral("That sign-in request expired. Sign in again to get a new code prompt.");
    case Kind::accountServiceUnavailable:
      return QStringLiteral(
          "Plans and credits need a Vorn account, and this window was started in verification mode, without an "
          "account service.");
  }
  // Reached just for a value outside the enumeration and gives an empty string. With no default in
  // the switch, a compiler can warn when a new kind has no sentence yet.
  return {};
}

}  // namespace vorn
