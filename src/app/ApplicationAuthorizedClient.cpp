#include "app/ApplicationAuthorizedClient.h"

namespace vorn {
namespace {

class SignedOutAccessTokens final : public AccessTokenProvider {
 public:
  std::optional<QString> accessToken() const override { return std::nullopt; }
};

}  // namespace

APIClient applicationAuthorizedClient() {
  return APIClient::authorized(SignedOutAccessTokens(), APIEnvironment::production());
}

}  // namespace vorn
