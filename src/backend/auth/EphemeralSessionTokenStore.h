#pragma once

#include "backend/auth/SessionTokenStoring.h"

namespace vorn {

// Tokens in memory only, for processes that run under a test host: nothing reaches the keyring. Main thread.
class EphemeralSessionTokenStore final : public SessionTokenStoring {
 public:
  bool saveAccessToken(const QString& token) override;
  std::optional<QString> loadAccessToken() override;
  bool saveRefreshToken(const QString& token) override;
  std::optional<QString> loadRefreshToken() override;
  std::optional<TokenRefusal> clear() override;

 private:
  std::optional<QString> m_accessToken;
  std::optional<QString> m_refreshToken;
};

}  // namespace vorn
