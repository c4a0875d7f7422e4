#pragma once

#include "backend/auth/SessionTokenStoring.h"

#include <memory>
#include <variant>

namespace vorn {

// An in-memory cache in front of another store, so that the keyring is read at most once per token while its value
// is known. A token the persistent store refused to save is still served from memory for the rest of the process;
// a token the persistent store does not have is looked up again on every load; after clear() nothing is looked up
// until the next save. Main thread.
class CachedSessionTokenStore final : public SessionTokenStoring {
 public:
  // What is known about one token: its value, nothing (not looked up, or looked up and not found), or that this
  // store cleared it.
  struct Unknown {
    friend bool operator==(Unknown, Unknown) = default;
  };
  struct Deleted {
    friend bool operator==(Deleted, Deleted) = default;
  };
  using TokenCache = std::variant<QString, Unknown, Deleted>;

  explicit CachedSessionTokenStore(std::shared_ptr<SessionTokenStoring> persistentStore);

  bool saveAccessToken(const QString& token) override;
  std::optional<QString> loadAccessToken() override;
  bool saveRefreshToken(const QString& token) override;
  std::optional<QString> loadRefreshToken() override;
  PairSave saveTokens(const QString& accessToken, const QString& refreshToken) override;
  PairSave saveRenewedTokens(const QString& accessToken, const QString& refreshToken,
                             const QString& renewedRefreshToken) override;
  std::optional<TokenRefusal> clear() override;

  const TokenCache& accessTokenCache() const { return m_accessTokenCache; }
  const TokenCache& refreshTokenCache() const { return m_refreshTokenCache; }

 private:
  std::optional<QString> load(TokenCache& cache, std::optional<QString> (SessionTokenStoring::*persistentLoad)());

  std::shared_ptr<SessionTokenStoring> m_persistentStore;
  TokenCache m_accessTokenCache = Unknown{};
  TokenCache m_refreshTokenCache = Unknown{};
};

}  // namespace vorn
