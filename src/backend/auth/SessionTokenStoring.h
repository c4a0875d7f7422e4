#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

// Where the signed-in account's access and refresh tokens live. The session coordinator owns one store and is its
// only writer; the sign-in service and the application state read it. Stores are shared by reference and used on
// the main thread only. Nothing here throws: a save answers whether the token was stored, a load answers the token
// or none.
class SessionTokenStoring {
 public:
  virtual ~SessionTokenStoring() = default;
  virtual bool saveAccessToken(const QString& token) = 0;
  virtual std::optional<QString> loadAccessToken() = 0;
  virtual bool saveRefreshToken(const QString& token) = 0;
  virtual std::optional<QString> loadRefreshToken() = 0;
  // A token whose save (or, with `removal`, whose removal) was refused: "access" or "refresh", and whether a keyring
  // that is there but locked (its unlock prompt cancelled) refused it, rather than one that is missing or failed.
  struct TokenRefusal {
    QString tokenKind;
    bool keyringLocked = false;
    bool removal = false;
    friend bool operator==(const TokenRefusal&, const TokenRefusal&) = default;
  };
  // What became of a pair: both stored, or the token whose save was refused first.
  using PairSave = std::optional<TokenRefusal>;
  // Saves the pair a sign-in or a renewal hands out: a store that can tell keeps both or neither. This one saves
  // them one after the other and stops at a refusal, so a store that asks the person asks once.
  virtual PairSave saveTokens(const QString& accessToken, const QString& refreshToken) {
    if (!saveAccessToken(accessToken)) return TokenRefusal{QStringLiteral("access")};
    if (!saveRefreshToken(refreshToken)) return TokenRefusal{QStringLiteral("refresh")};
    return std::nullopt;
  }
  // Saves the pair a renewal of `renewedRefreshToken` handed out. A store shared with other installs of the
  // application keeps it only while it still holds that session (or a renewal of it), so that one install's renewal
  // never writes over the session another install signed in with since; the others save it as a sign-in's pair.
  virtual PairSave saveRenewedTokens(const QString& accessToken, const QString& refreshToken,
                                     const QString& renewedRefreshToken) {
    static_cast<void>(renewedRefreshToken);
    return saveTokens(accessToken, refreshToken);
  }
  struct TokenPair {
    QString accessToken;
    QString refreshToken;
    friend bool operator==(const TokenPair&, const TokenPair&) = default;
  };
  // Reads the pair as one: the access token first and the refresh token only when it was found, so a store that
  // asks the person asks once (and a cancelled unlock is not asked again); both tokens or none.
  virtual std::optional<TokenPair> loadTokens() {
    const std::optional<QString> access = loadAccessToken();
    if (!access) return std::nullopt;
    const std::optional<QString> refresh = loadRefreshToken();
    if (!refresh) return std::nullopt;
    return TokenPair{*access, *refresh};
  }
  // Removes both tokens: none when the store let them go (or cannot tell), else the token whose removal was refused
  // first, with `removal` set.
  virtual std::optional<TokenRefusal> clear() = 0;
  // Ends the session whose refresh token is `refreshToken` (none when it is not known): as clear(), for a store
  // shared with other installs of the application, which removes only that session's tokens.
  virtual std::optional<TokenRefusal> endSession(const std::optional<QString>& refreshToken) {
    static_cast<void>(refreshToken);
    return clear();
  }
  // What the launch's read of the pair came to: the pair, or none; and, when the store tried again to remove the
  // tokens of a session that ended earlier, the token whose removal was refused.
  struct SessionLoad {
    std::optional<TokenPair> tokens;
    std::optional<TokenRefusal> removalRefused;
  };
  virtual SessionLoad loadSession() { return {loadTokens(), std::nullopt}; }
  // Whether other installs of the application keep their sessions in this store too (the person's keyring), so that
  // one of them may renew the session this one holds.
  virtual bool isSharedWithOtherInstalls() const { return false; }
  // The pair into which another install renewed the session of `refusedRefreshToken` (a renewal the back end refused
  // here because that install spent the token a moment earlier), read from the store again; none when the store
  // holds no renewal of that session. A slow store answers none here and reads it in reloadRenewalOf().
  virtual std::optional<TokenPair> loadRenewalOf(const QString& refusedRefreshToken) {
    static_cast<void>(refusedRefreshToken);
    return std::nullopt;
  }
  // The same without holding up the main thread; the pair found becomes this store's.
  virtual QCoro::Task<std::optional<TokenPair>> reloadRenewalOf(QString refusedRefreshToken) {
    co_return loadRenewalOf(refusedRefreshToken);
  }
  // Ends the session whose renewal of `refusedRefreshToken` the back end refused: as clear(), except that a store
  // shared with other installs ends that token alone, so that a renewal of the same session another install made
  // (and keeps) is not ended here with it.
  virtual std::optional<TokenRefusal> endRefusedSession(const QString& refusedRefreshToken) {
    static_cast<void>(refusedRefreshToken);
    return clear();
  }
  // Reads what a slow store keeps before it is first needed, without holding up the main thread; nothing to do for
  // a store in memory.
  virtual QCoro::Task<void> preload() { co_return; }
};

}  // namespace vorn
