#pragma once

#include "backend/records/SecondFactorRecords.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {

// An authenticator enrolment in progress, as the back end started it: the otpauth URI an authenticator app reads and
// the shared secret in Base32. The account preferences show it as a QR code, the label the app will show and the
// secret in readable groups. Every helper is pure and quiet: what cannot be computed is absent.
struct TOTPEnrollment {
  QString provisioningURI;
  QString secretBase32;

  static TOTPEnrollment fromSetup(const MFATOTPSetupResponse& setup) {
    return {setup.provisioningUri, setup.secretBase32};
  }

  friend bool operator==(const TOTPEnrollment&, const TOTPEnrollment&) = default;

  // The URI when it parses and its scheme is "otpauth" (any letter case).
  std::optional<QUrl> provisioningURL() const;
  // The URI's path without its surrounding slashes, percent-escapes decoded ("Issuer:name"); none when empty.
  std::optional<QString> accountLabel() const;
  // The secret without any white space, in groups of four joined by single spaces.
  QString formattedSecret() const;

  // A QR code of `text` (error correction level M, with its quiet zone), its modules scaled by a whole number so
  // they stay sharp, the largest that fits `side` (at least 1); its logical size is `side` by `side`. None for an
  // empty text, a side not above 0 or a text too long to encode.
  static std::optional<QImage> qrCodeImage(const QString& text, double side);
};

// A second factor as the user typed it: a six-digit authenticator code, kept as typed, or a recovery code, which the
// back end compares in lower case. Both are trimmed of surrounding white space.
struct SecondFactorEntry {
  enum class Kind { code, recoveryCode };
  Kind kind = Kind::code;
  QString text;

  friend bool operator==(const SecondFactorEntry&, const SecondFactorEntry&) = default;
};

// Exactly six numeric characters of any script (Arabic-Indic digits count) are a code, any other text a recovery
// code; nothing but white space is none.
std::optional<SecondFactorEntry> parseSecondFactor(const QString& typed);
// Whether `typed`, trimmed, is exactly six numeric characters of any script.
bool isSixDigitCode(const QString& typed);

}  // namespace vorn
