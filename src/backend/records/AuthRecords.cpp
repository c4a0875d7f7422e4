/*
 * Writes the request bodies of the authentication exchanges and decodes their answers. The bodies
 * are independent of each other, each putting its members under fixed keys. On the answer side,
 * AuthSessionResponse first looks at one member of the object and then hands the same reader to
 * one of two other records, so their key sets decide whether a sign-in answer decodes.
 */
#include "backend/records/AuthRecords.h"

namespace vorn {

void LoginBody::toJson(JsonObjectWriter& writer) const {
  writer.put("email", email);
  writer.put("password", password);
}

void RegisterBody::toJson(JsonObjectWriter& writer) const {
  writer.put("email", email);
  writer.put("password", password);
  writer.put("displayName", displayName);
  writer.put("acceptedLegal", acceptedLegal);
}

// putIfPresent, unlike the put in RegisterBody, omits "acceptedLegal" when it has no value.
void GoogleOAuthBody::toJson(JsonObjectWriter& writer) const {
  writer.put("idToken", idToken);
  writer.putIfPresent("acceptedLegal", acceptedLegal);
}

void AppleOAuthBody::toJson(JsonObjectWriter& writer) const {
  writer.put("identityToken", identityToken);
  writer.put("authorizationCode", authorizationCode);
  writer.putIfPresent("givenName", givenName);
  writer.putIfPresent("familyName", familyName);
  writer.putIfPresent("acceptedLegal", acceptedLegal);
}

void MFAVerifyBody::toJson(JsonObjectWriter& writer) const {
  writer.put("mfaToken", mfaToken);
  writer.put("code", code);
}

void RefreshBody::toJson(JsonObjectWriter& writer) const { writer.put("refreshToken", refreshToken); }

void LogoutBody::toJson(JsonObjectWriter& writer) const { writer.put("refreshToken", refreshToken); }

void VerifyEmailBody::toJson(JsonObjectWriter& writer) const { writer.put("token", token); }

void EmailVerifyResendBody::toJson(JsonObjectWriter& writer) const { writer.put("email", email); }

void PasswordForgotBody::toJson(JsonObjectWriter& writer) const { writer.put("email", email); }

void PasswordResetBody::toJson(JsonObjectWriter& writer) const {
  writer.put("token", token);
  writer.put("newPassword", newPassword);
}

// Both members are strings filled by position, so exchanging the two reads would compile and put
// the refresh token in place of the access token.
TokenPairResponse TokenPairResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<QString>("accessToken"), reader.get<QString>("refreshToken")};
}

MFAChallengeResponse MFAChallengeResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<bool>("mfaRequired"), reader.get<QString>("mfaToken")};
}

RegisteredResponse RegisteredResponse::fromJson(const JsonObjectReader& reader) {
  return {reader.get<bool>("emailVerificationRequired"), reader.get<QString>("email")};
}

AuthSessionResponse AuthSessionResponse::fromJson(const JsonObjectReader& reader) {
  // Looked up in the raw object because a typed read through `reader` would fail on a missing or
  // mistyped value, and ordinary token answers may lack this key.
  const QJsonValue discriminator = reader.object().value(QLatin1StringView(kDiscriminatorKey));
  // The record type returned picks the variant's alternative. The challenge decoder reads
  // "mfaRequired" again, so a challenge from here has it true.
  if (discriminator.isBool() && discriminator.toBool()) return {MFAChallengeResponse::fromJson(reader)};
  return {TokenPairResponse::fromJson(reader)};
}

}  // namespace vorn
