/*
 * Holds each token in its own optional, which has no value before the first save and again after
 * clear(); the saves report success since only memory is written.
 */
#include "backend/auth/EphemeralSessionTokenStore.h"

#include "platform/MainThread.h"

namespace vorn {

bool EphemeralSessionTokenStore::saveAccessToken(const QString& token) {
  assertMainThread();
  m_accessToken = token;
  return true;
}

std::optional<QString> EphemeralSessionTokenStore::loadAccessToken() {
  assertMainThread();
  return m_accessToken;
}

bool EphemeralSessionTokenStore::saveRefreshToken(const QString& token) {
  assertMainThread();
  m_refreshToken = token;
  return true;
}

std::optional<QString> EphemeralSessionTokenStore::loadRefreshToken() {
  assertMainThread();
  return m_refreshToken;
}

// Resetting an optional cannot be refused, so no refusal is reported.
std::optional<SessionTokenStoring::TokenRefusal> EphemeralSessionTokenStore::clear() {
  assertMainThread();
  m_accessToken.reset();
  m_refreshToken.reset();
  return std::nullopt;
}

}  // namespace vorn
