#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace vorn {

// An authenticator enrolment in progress, as the back end started it: the otpauth URI an authenticator app reads and
// the shared secret in Base32. The account preferences show it as a QR code, the label the app will show and the
// secret in readable groups. Every helper is pure and quiet: what cannot be computed is absent.
struct TOTPEnrollment {
  QString provisioningURI;
  QString secretBase32;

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

// What the user typed to turn two-factor sign-in off: a six-digit authenticator code (trimmed, as typed) or a
// recovery code (trimmed, lower-cased).
struct MFADisableCredential {
  struct AuthenticatorCode {
    QString code;
    friend bool operator==(const AuthenticatorCode&, const AuthenticatorCode&) = default;
  };
  struct RecoveryCode {
    QString code;
    friend bool operator==(const RecoveryCode&, const RecoveryCode&) = default;
  };
  std::variant<AuthenticatorCode, RecoveryCode> value;

  friend bool operator==(const MFADisableCredential&, const MFADisableCredential&) = default;

  // None when nothing but white space was typed.
  static std::optional<MFADisableCredential> parse(const QString& typed);
};

}  // namespace vorn
