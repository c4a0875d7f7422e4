/*
 * Puts a memory layer for two tokens in front of a wrapped store. Saves and clear() call that
 * store first and then overwrite the memory state whatever the answer was, while handing the
 * answer back to the caller. Both loads go through load(), which asks the wrapped store only while
 * the token's state is Unknown.
 */
#include "backend/auth/CachedSessionTokenStore.h"

#include "platform/MainThread.h"

namespace vorn {

CachedSessionTokenStore::CachedSessionTokenStore(std::shared_ptr<SessionTokenStoring> persistentStore)
    : m_persistentStore(std::move(persistentStore)) {}

bool CachedSessionTokenStore::saveAccessToken(const QString& token) {
  assertMainThread();
  const bool saved = m_persistentStore->saveAccessToken(token);
  // Written after the store call, so an exception there would leave the earlier state in place.
  m_accessTokenCache = token;
  return saved;
}

std::optional<QString> CachedSessionTokenStore::loadAccessToken() {
  return load(m_accessTokenCache, &SessionTokenStoring::loadAccessToken);
}

bool CachedSessionTokenStore::saveRefreshToken(const QString& token) {
  assertMainThread();
  const bool saved = m_persistentStore->saveRefreshToken(token);
  m_refreshTokenCache = token;
  return saved;
}

std::optional<QString> CachedSessionTokenStore::loadRefreshToken() {
  return load(m_refreshTokenCache, &SessionTokenStoring::loadRefreshToken);
}

SessionTokenStoring::PairSave CachedSessionTokenStore::saveTokens(const QString& accessToken,
                                                                  const QString& refreshToken) {
  assertMainThread();
  PairSave saved = m_persistentStore->saveTokens(accessToken, refreshToken);
  m_accessTokenCache = accessToken;
  m_refreshTokenCache = refreshToken;
  return saved;
}

SessionTokenStoring::PairSave CachedSessionTokenStore::saveRenewedTokens(const QString& accessToken,
                                                                         const QString& refreshToken,
                                                                         const QString& renewedRefreshToken) {
  assertMainThread();
  // renewedRefreshToken goes to the persistent store only; memory keeps refreshToken.
  PairSave saved = m_persistentStore->saveRenewedTokens(accessToken, refreshToken, renewedRefreshToken);
  m_accessTokenCache = accessToken;
  m_refreshTokenCache = refreshToken;
  return saved;
}

std::optional<SessionTokenStoring::TokenRefusal> CachedSessionTokenStore::clear() {
  assertMainThread();
  std::optional<TokenRefusal> refused = m_persistentStore->clear();
  // Deleted rather than Unknown, even after a refusal: Unknown would make the next load ask the
  // store again and could bring back a token it failed to remove.
  m_accessTokenCache = Deleted{};
  m_refreshTokenCache = Deleted{};
  return refused;
}

std::optional<QString> CachedSessionTokenStore::load(TokenCache& cache,
                                                     std::optional<QString> (SessionTokenStoring::*persistentLoad)()) {
  assertMainThread();
  if (const QString* known = std::get_if<QString>(&cache)) return *known;
  if (std::holds_alternative<Deleted>(cache)) return std::nullopt;
  // shared_ptr has no ->* operator, hence the explicit dereference; the call still dispatches
  // virtually.
  std::optional<QString> found = ((*m_persistentStore).*persistentLoad)();
  // Not found stays unknown, so the next load asks again.
  if (found) cache = *found;
  return found;
}

}  // namespace vorn
