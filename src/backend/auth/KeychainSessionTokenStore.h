#pragma once

#include "backend/auth/SessionTokenStoring.h"
#include "platform/SecretStore.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace vorn {

// The tokens as items of the user's keyring: service "Vorn Studio Auth", accounts "access_token" and
// "refresh_token", the token's UTF-8 bytes as the secret. A token is written to the primary keyring, or to the
// fallback keyring when the primary refuses; items that earlier versions left under the legacy service (the
// application's old identifier) are migrated by the first load that finds them and deleted by every save.
//
// Each account has four items: current (primary, "Vorn Studio Auth"), fallback ("Vorn Studio Auth"), legacy
// primary and legacy fallback. A load reads current, then fallback (migrated), then legacy fallback (migrated); the
// legacy primary item is never read, only deleted. On Linux the primary keyring is the Secret Service and there is
// no fallback (its items read as nothing and refuse writes). The keyring calls are synchronous and may wait for an
// unlock prompt: one thread at a time, which in the application is the session's background writer.
//
// A locked keyring can refuse to let a signed-out session's tokens go, and the back end may never have heard of the
// sign-out either. So ending a session first records, in this install's settings (outside the keyring), that it
// ended: the SHA-256 digest of its refresh token (never the token) and the session's own id. While that mark stands no
// load gives a token, and the load of a launch tries the removal again. The keyring is the person's, shared by every
// install of the application, so an install ends only the session it ended itself: a removal deletes the items only
// while they still hold that session's refresh token. The session's id is a third item beside the pair, made by a
// sign-in and kept by every renewal, so that a renewal another install made of the ended session is still known as
// that session: it is neither restored here nor removed from under the install that renewed it. Once the keyring
// holds another session (an install that signed in since) the mark goes and that session is this install's too. The
// mark goes as well once the keyring has removed a token without refusing any, or a new pair has been stored. A
// session this install cannot name (nothing read yet, a keyring that stayed locked) is never ended by a mark that
// names none: such a mark would remove whatever the keyring holds later. A session the back end refused to renew
// (another install of the account spent its refresh token a moment before, renewing the same session) is first
// looked for again in the keyring, and its mark, when it ends, names that refresh token alone: the renewal the
// other install keeps is not this mark's to end, and restores here at the next launch.
//
// A renewal's pair is written only while the keyring holds the renewed session, so an install still signed in with
// an older session never writes over the one another install signed in with since (it keeps its renewal for the rest
// of its run).
//
// A keyring the person keeps locked is asked to unlock once per clear or load: the first answer that it stayed
// locked ends the call.
class KeychainSessionTokenStore final : public SessionTokenStoring {
 public:
  static constexpr char kService[] = "Vorn Studio Auth";
  // The settings key of the mark that the stored session ended.
  static constexpr char kSessionEndedKey[] = "vorn.auth.sessionEnded";
  // The settings key of the ended session's id, beside the mark.
  static constexpr char kEndedSessionIDKey[] = "vorn.auth.sessionEndedSessionID";
  static constexpr char kLegacyService[] = "studio.vorn.vorn-studio-macos";
  static constexpr char kAccessTokenAccount[] = "access_token";
  static constexpr char kRefreshTokenAccount[] = "refresh_token";
  // The item holding the session's id: made by a sign-in, kept by its renewals.
  static constexpr char kSessionIDAccount[] = "session_id";

  explicit KeychainSessionTokenStore(std::shared_ptr<SecretStore> primary,
                                     std::shared_ptr<SecretStore> fallback = nullptr);

  // The application's store, over the process's keyring with no fallback.
  static const std::shared_ptr<KeychainSessionTokenStore>& shared();

  bool saveAccessToken(const QString& token) override;
  std::optional<QString> loadAccessToken() override;
  bool saveRefreshToken(const QString& token) override;
  std::optional<QString> loadRefreshToken() override;
  // The access token first, then the refresh token; a refused refresh token takes the access token's items out
  // again, so the keyring holds the pair or neither (and a refused access token is the only write the person is
  // asked about).
  PairSave saveTokens(const QString& accessToken, const QString& refreshToken) override;
  // As saveTokens, under the renewed session's id, while the keyring holds that session (or holds none); a keyring
  // that holds another one is left as it is, and nothing is refused.
  PairSave saveRenewedTokens(const QString& accessToken, const QString& refreshToken,
                             const QString& renewedRefreshToken) override;
  // While the session is marked as ended: nothing, after trying the removal again (unless the keyring turns out to
  // hold another session, which loads). Otherwise as every store.
  std::optional<TokenPair> loadTokens() override;
  // The same, with the refusal of that removal.
  SessionLoad loadSession() override;
  // As endSession() with no token.
  std::optional<TokenRefusal> clear() override;
  // Marks the session of `refreshToken` as ended, then deletes its items while the keyring holds it; the first token
  // the keyring refused to remove, if any. With no token given, the session this process last read or wrote, else
  // the one the keyring holds now (when a mark already stands, that mark's removal is tried again); with none of
  // them known (a keyring that holds none, or one that stayed locked) nothing is marked.
  std::optional<TokenRefusal> endSession(const std::optional<QString>& refreshToken) override;
  bool isSharedWithOtherInstalls() const override { return true; }
  // The pair the keyring holds now, when it is a renewal of the session `refusedRefreshToken` belonged to as this
  // process read or wrote it (another refresh token under the same session id); none otherwise, or while a mark
  // stands.
  std::optional<TokenPair> loadRenewalOf(const QString& refusedRefreshToken) override;
  // Marks `refusedRefreshToken` alone as ended (its digest, no session id), then removes its items while the keyring
  // holds it: the renewal another install made of its session, in the keyring now or later, is not ended with it.
  std::optional<TokenRefusal> endRefusedSession(const QString& refusedRefreshToken) override;

  // The digest the ended-session mark records for a refresh token: its SHA-256, in lower-case hexadecimal.
  static QString sessionDigest(const QString& refreshToken);

  // Writes the current item, else the fallback item (refused, or locked when a locked keyring refused it, when both
  // refuse); then deletes the item the write made stale and both legacy items.
  SecretStore::Write save(const QString& token, const QString& account);
  // The first token found among current, fallback and legacy fallback; a token found elsewhere than in the current
  // item is saved again (migrated) before it is returned, whatever that save answers. Nothing while the session is
  // marked as ended.
  std::optional<QString> load(const QString& account);
  // Deletes all four items of the account; true when at least one deletion succeeded.
  bool remove(const QString& account);

 private:
  enum class Keyring { primary, fallback };
  // What the deletion of an account's four items came to.
  struct ItemsRemoval {
    bool removedAny = false;
    // The first refusal, when a keyring refused or stayed locked (which ends the deletions).
    std::optional<SecretStore::Removal> refusal;
  };
  ItemsRemoval removeItems(const QString& account);
  // What trying the ended session's removal again came to.
  struct EndedRemoval {
    // The first token whose removal was refused.
    std::optional<TokenRefusal> refusal;
    // The keyring holds another session than the one that ended: the mark went and nothing was removed.
    bool anotherSession = false;
  };
  // Deletes the session's items while the keyring holds the ended session, and lifts the ended-session mark when
  // the keyring let a token go and refused none, or holds another session.
  EndedRemoval removeEndedSession();
  static bool sessionEnded();
  // The digest the mark records; empty when it records none (an earlier version's mark).
  static QString endedSessionDigest();
  static QString endedSessionID();
  // Marks the session as ended: its refresh token's digest and its id (empty when it has none).
  static void markSessionEnded(const QString& digest, const QString& sessionID);
  static void liftSessionEndedMark();
  // The id the keyring's session item holds; empty when there is none.
  QString heldSessionID() const;
  // Writes the session's id item (to the fallback keyring when the primary refuses).
  void writeSessionID(const QString& sessionID) const;
  // The id of the session whose refresh token has `digest`, as this process last read or wrote it.
  QString knownSessionID(const QString& digest) const;
  // Notes the pair this process read or wrote last, and its session's id when it has one.
  void rememberSession(const QString& refreshToken, const QString& sessionID);
  std::optional<QString> lastRefreshToken() const;
  void forgetLastRefreshToken();
  SecretStore* keyring(Keyring which) const;
  std::optional<QString> readItem(const QString& account, const QString& service, Keyring which) const;
  // The read, telling a keyring that stayed locked from a missing item.
  SecretStore::Lookup lookupItem(const QString& account, const QString& service, Keyring which) const;
  SecretStore::Write writeItem(const QString& token, const QString& account, Keyring which) const;
  SecretStore::Removal deleteItem(const QString& account, const QString& service, Keyring which) const;

  std::shared_ptr<SecretStore> m_primary;
  std::shared_ptr<SecretStore> m_fallback;
  // Session ids by refresh-token digest, of the pairs this process read or wrote: a session another install renewed
  // since is still named by the id its older token had here.
  mutable std::mutex m_sessionsLock;
  QHash<QString, QString> m_sessionIDs;
  // The refresh token of the pair this process read or wrote last, until its session ends.
  std::optional<QString> m_lastRefreshToken;
};

}  // namespace vorn
