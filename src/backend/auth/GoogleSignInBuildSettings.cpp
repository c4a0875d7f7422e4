/*
 * Gathers OAuth client values supplied as preprocessor macros into a map, under the keys that the
 * provider's configureIfNeeded() reads.
 */
#include "backend/auth/GoogleSignInIdentityProvider.h"

#ifndef VORN_BUILD_GOOGLE_OAUTH_CLIENT_ID
#define VORN_BUILD_GOOGLE_OAUTH_CLIENT_ID ""
#endif
#ifndef VORN_BUILD_GOOGLE_OAUTH_SERVER_CLIENT_ID
#define VORN_BUILD_GOOGLE_OAUTH_SERVER_CLIENT_ID ""
#endif
#ifndef VORN_BUILD_GOOGLE_OAUTH_CLIENT_SECRET
#define VORN_BUILD_GOOGLE_OAUTH_CLIENT_SECRET ""
#endif

namespace vorn {

QVariantMap googleSignInBuildSettings() {
  QVariantMap settings;
  const auto put = [&settings](const char* key, const char* value) {
    const QString text = QString::fromUtf8(value);
    // An empty value gets no entry, so the provider sees the key as missing: an error for the
    // client ID, merely unset for the other two.
    if (!text.isEmpty()) settings.insert(QString::fromLatin1(key), text);
  };
  put(GoogleSignInIdentityProvider::kClientIDKey, VORN_BUILD_GOOGLE_OAUTH_CLIENT_ID);
  put(GoogleSignInIdentityProvider::kServerClientIDKey, VORN_BUILD_GOOGLE_OAUTH_SERVER_CLIENT_ID);
  put(GoogleSignInIdentityProvider::kClientSecretKey, VORN_BUILD_GOOGLE_OAUTH_CLIENT_SECRET);
  return settings;
}

}  // namespace vorn
