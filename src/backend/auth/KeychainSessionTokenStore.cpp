#include "backend/auth/KeychainSessionTokenStore.h"

#include "platform/Sha256Hasher.h"

#include "platform/Logging.h"

#include <QSettings>
#include <QStringDecoder>
#include <QUuid>

namespace vorn {
namespace {

const QString& currentService() {
  static const QString service = QString::fromLatin1(KeychainSessionTokenStore::kService);
  return service;
}

const QString& legacyService() {
  static const QString service = QString::fromLatin1(KeychainSessionTokenStore::kLegacyService);
  return service;
}

}  // namespace

KeychainSessionTokenStore::KeychainSessionTokenStore(std::shared_ptr<SecretStore> primary,
                                                     std::shared_ptr<SecretStore> fallback)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback)) {}

const std::shared_ptr<KeychainSessionTokenStore>& KeychainSessionTokenStore::shared() {
  static const auto store = std::make_shared<KeychainSessionTokenStore>(KeychainSecretStore::shared());
  return store;
}

bool KeychainSessionTokenStore::saveAccessToken(const QString& token) {
  return save(token, QLatin1String(kAccessTokenAccount)) == SecretStore::Write::stored;
}

std::optional<QString> KeychainSessionTokenStore::loadAccessToken() { return load(QLatin1String(kAccessTokenAccount)); }

bool KeychainSessionTokenStore::saveRefreshToken(const QString& token) {
  if (save(token, QLatin1String(kRefreshTokenAccount)) != SecretStore::Write::stored) return false;
  rememberSession(token, {});
  return true;
}

std::optional<QString> KeychainSessionTokenStore::loadRefreshToken() {
  return load(QLatin1String(kRefreshTokenAccount));
}

SessionTokenStoring::PairSave KeychainSessionTokenStore::saveTokens(const QString& accessToken,
                                                                    const QString& refreshToken) {
  const QString access = QLatin1String(kAccessTokenAccount);
  const QString refresh = QLatin1String(kRefreshTokenAccount);
  const SecretStore::Write accessWrite = save(accessToken, access);
  if (accessWrite != SecretStore::Write::stored)
    return TokenRefusal{QStringLiteral("access"), accessWrite == SecretStore::Write::locked};
  const SecretStore::Write refreshWrite = save(refreshToken, refresh);
  if (refreshWrite == SecretStore::Write::stored) {
    // A sign-in starts a session of its own, which its renewals keep.
    const QString sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeSessionID(sessionID);
    rememberSession(refreshToken, sessionID);
    // The new pair took the ended session's place.
    liftSessionEndedMark();
    return std::nullopt;
  }
  // Half a pair signs nobody in; an older refresh token left beside it belongs to a session that has ended.
  remove(access);
  remove(refresh);
  return TokenRefusal{QStringLiteral("refresh"), refreshWrite == SecretStore::Write::locked};
}

SessionTokenStoring::PairSave KeychainSessionTokenStore::saveRenewedTokens(const QString& accessToken,
                                                                           const QString& refreshToken,
                                                                           const QString& renewedRefreshToken) {
  const QString refresh = QLatin1String(kRefreshTokenAccount);
  QString sessionID = knownSessionID(sessionDigest(renewedRefreshToken));
  // Whose session the keyring holds now; this read is the one that asks a locked keyring to unlock.
  const SecretStore::Lookup held = lookupItem(refresh, currentService(), Keyring::primary);
  if (held.status == SecretStore::Lookup::Status::locked) return TokenRefusal{QStringLiteral("access"), true};
  if (held.status == SecretStore::Lookup::Status::found) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = decoder(held.secret);
    const bool sameToken = !decoder.hasError() && token == renewedRefreshToken;
    const QString heldID = heldSessionID();
    if (sameToken && sessionID.isEmpty()) sessionID = heldID;
    if (!sameToken && (sessionID.isEmpty() || heldID != sessionID)) {
      // Another install signed in since: its session stays; this one lives on in this run's memory.
      rememberSession(refreshToken, sessionID);
      qCInfo(logAuth).noquote() << QStringLiteral(
          "The keyring holds another session; the renewed one is kept for this run only");
      return std::nullopt;
    }
  }
  const QString access = QLatin1String(kAccessTokenAccount);
  const SecretStore::Write accessWrite = save(accessToken, access);
  if (accessWrite != SecretStore::Write::stored)
    return TokenRefusal{QStringLiteral("access"), accessWrite == SecretStore::Write::locked};
  const SecretStore::Write refreshWrite = save(refreshToken, refresh);
  if (refreshWrite != SecretStore::Write::stored) {
    remove(access);
    remove(refresh);
    return TokenRefusal{QStringLiteral("refresh"), refreshWrite == SecretStore::Write::locked};
  }
  // An install that ended this session as it was renewed here may have taken the access token between the two
  // writes, seeing the old refresh token still there: the pair is made whole again.
  if (readItem(access, currentService(), Keyring::primary) != accessToken &&
      readItem(access, currentService(), Keyring::fallback) != accessToken) {
    save(accessToken, access);
  }
  // A pair an earlier version stored had no id: its chain starts here.
  if (sessionID.isEmpty()) sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (heldSessionID() != sessionID) writeSessionID(sessionID);
  rememberSession(refreshToken, sessionID);
  return std::nullopt;
}

std::optional<KeychainSessionTokenStore::TokenPair> KeychainSessionTokenStore::loadTokens() {
  return loadSession().tokens;
}

SessionTokenStoring::SessionLoad KeychainSessionTokenStore::loadSession() {
  if (sessionEnded()) {
    const EndedRemoval removal = removeEndedSession();
    // The keyring holds a session another install signed in with since: that one is restored.
    if (!removal.anotherSession) return {std::nullopt, removal.refusal};
  }
  SessionLoad loaded{SessionTokenStoring::loadTokens(), std::nullopt};
  // The session the pair belongs to, so that ending it later names it even once another install has renewed it.
  if (loaded.tokens) rememberSession(loaded.tokens->refreshToken, heldSessionID());
  return loaded;
}

std::optional<SessionTokenStoring::TokenRefusal> KeychainSessionTokenStore::clear() { return endSession(std::nullopt); }

std::optional<SessionTokenStoring::TokenRefusal> KeychainSessionTokenStore::endSession(
    const std::optional<QString>& refreshToken) {
  std::optional<QString> ended = refreshToken;
  if (!ended) {
    // A mark that stands already names the session; its removal is tried again.
    if (sessionEnded()) return removeEndedSession().refusal;
    // The session this process last read or wrote, else the one the keyring holds now.
    ended = lastRefreshToken();
  }
  if (!ended) {
    const SecretStore::Lookup held =
        lookupItem(QLatin1String(kRefreshTokenAccount), currentService(), Keyring::primary);
    if (held.status == SecretStore::Lookup::Status::locked) return TokenRefusal{QStringLiteral("refresh"), true, true};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = decoder(held.secret);
    // Nothing this install can name: a mark naming no session would remove whatever the keyring holds later.
    if (held.status != SecretStore::Lookup::Status::found || decoder.hasError()) return std::nullopt;
    ended = token;
    rememberSession(token, heldSessionID());
  }
  forgetLastRefreshToken();
  const QString digest = sessionDigest(*ended);
  // First, so that a removal the keyring refuses (or answers without doing) never lets the tokens sign anyone in.
  markSessionEnded(digest, knownSessionID(digest));
  return removeEndedSession().refusal;
}

std::optional<SessionTokenStoring::TokenPair> KeychainSessionTokenStore::loadRenewalOf(
    const QString& refusedRefreshToken) {
  const QString sessionID = knownSessionID(sessionDigest(refusedRefreshToken));
  // A pair whose session this process cannot name is not known as the same session: another account's sign-in
  // would look just like it.
  if (sessionID.isEmpty()) return std::nullopt;
  const std::optional<QString> refresh = load(QLatin1String(kRefreshTokenAccount));
  if (!refresh || *refresh == refusedRefreshToken || heldSessionID() != sessionID) return std::nullopt;
  // The renewal writes the access token before the refresh token: the new refresh token's pair is whole.
  const std::optional<QString> access = load(QLatin1String(kAccessTokenAccount));
  if (!access) return std::nullopt;
  rememberSession(*refresh, sessionID);
  return TokenPair{*access, *refresh};
}

std::optional<SessionTokenStoring::TokenRefusal> KeychainSessionTokenStore::endRefusedSession(
    const QString& refusedRefreshToken) {
  forgetLastRefreshToken();
  markSessionEnded(sessionDigest(refusedRefreshToken), QString());
  return removeEndedSession().refusal;
}

QString KeychainSessionTokenStore::sessionDigest(const QString& refreshToken) {
  return QString::fromLatin1(Sha256Hasher::digest(refreshToken.toUtf8()).toHex());
}

KeychainSessionTokenStore::EndedRemoval KeychainSessionTokenStore::removeEndedSession() {
  const QString refreshAccount = QLatin1String(kRefreshTokenAccount);
  // Whose session the keyring holds now. This read is the one that asks a locked keyring to unlock.
  const SecretStore::Lookup held = lookupItem(refreshAccount, currentService(), Keyring::primary);
  if (held.status == SecretStore::Lookup::Status::locked)
    return {TokenRefusal{QStringLiteral("refresh"), true, true}, false};
  const QString ended = endedSessionDigest();
  if (ended.isEmpty()) {
    // An earlier version's mark names no session: it cannot tell the ended one from another install's, so it
    // removes nothing and goes.
    liftSessionEndedMark();
    return {std::nullopt, true};
  }
  if (held.status == SecretStore::Lookup::Status::found) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = decoder(held.secret);
    if (!decoder.hasError() && sessionDigest(token) != ended) {
      const QString endedID = endedSessionID();
      // Another install renewed the session that ended here: it stays that install's, and is not restored here.
      if (!endedID.isEmpty() && heldSessionID() == endedID) return {};
      // Another install signed in since: its session is not this one's to end.
      liftSessionEndedMark();
      return {std::nullopt, true};
    }
  }
  // Another install of the account may renew the session at this very moment (its renewal answered, this one's
  // refused, a few milliseconds apart) and write its new pair between this read and the removals: each removal goes
  // only while the keyring's refresh token, which names the session, is still the ended one's (or gone). An access
  // token taken between the other install's two writes is written again by its renewal (saveRenewedTokens).
  const auto holdsOnlyTheEndedSession = [this, &refreshAccount, &ended] {
    const SecretStore::Lookup now = lookupItem(refreshAccount, currentService(), Keyring::primary);
    if (now.status != SecretStore::Lookup::Status::found) return true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = decoder(now.secret);
    return decoder.hasError() || sessionDigest(token) == ended;
  };
  const auto renewedMeanwhile = [] {
    qCInfo(logAuth).noquote() << QStringLiteral(
        "Another install renewed the ended session while it was being removed; its new pair stays");
  };
  if (!holdsOnlyTheEndedSession()) {
    renewedMeanwhile();
    return {};
  }
  const ItemsRemoval access = removeItems(QLatin1String(kAccessTokenAccount));
  if (!access.refusal && !holdsOnlyTheEndedSession()) {
    renewedMeanwhile();
    return {};
  }
  // A keyring that stayed locked is not asked again.
  const ItemsRemoval refresh =
      access.refusal == SecretStore::Removal::locked ? ItemsRemoval{} : removeItems(refreshAccount);
  // The id names nothing once the pair has gone; what it answers changes nothing. A renewal that landed as it went
  // is of the same session, whose id it gets back.
  if (!access.refusal && !refresh.refusal && holdsOnlyTheEndedSession()) {
    removeItems(QLatin1String(kSessionIDAccount));
    if (!holdsOnlyTheEndedSession()) {
      renewedMeanwhile();
      if (const QString endedID = endedSessionID(); !endedID.isEmpty()) writeSessionID(endedID);
      return {};
    }
  }
  // A keyring that removed nothing may be one that answers so while it keeps them: the mark stays until one is seen
  // to go.
  if (!access.refusal && !refresh.refusal) {
    if (access.removedAny || refresh.removedAny) liftSessionEndedMark();
    return {};
  }
  const ItemsRemoval& refused = access.refusal ? access : refresh;
  return {TokenRefusal{access.refusal ? QStringLiteral("access") : QStringLiteral("refresh"),
                       *refused.refusal == SecretStore::Removal::locked, true},
          false};
}

bool KeychainSessionTokenStore::sessionEnded() { return QSettings().contains(QLatin1String(kSessionEndedKey)); }

QString KeychainSessionTokenStore::endedSessionDigest() {
  const QVariant mark = QSettings().value(QLatin1String(kSessionEndedKey));
  // An earlier version's mark is `true`, which names no session.
  if (mark.typeId() == QMetaType::Bool) return {};
  const QString digest = mark.toString();
  return digest == QLatin1String("true") ? QString() : digest;
}

QString KeychainSessionTokenStore::endedSessionID() {
  return QSettings().value(QLatin1String(kEndedSessionIDKey)).toString();
}

void KeychainSessionTokenStore::markSessionEnded(const QString& digest, const QString& sessionID) {
  QSettings settings;
  if (settings.value(QLatin1String(kSessionEndedKey)).toString() == digest &&
      settings.value(QLatin1String(kEndedSessionIDKey)).toString() == sessionID)
    return;
  settings.setValue(QLatin1String(kSessionEndedKey), digest);
  if (sessionID.isEmpty()) {
    settings.remove(QLatin1String(kEndedSessionIDKey));
  } else {
    settings.setValue(QLatin1String(kEndedSessionIDKey), sessionID);
  }
  settings.sync();
}

void KeychainSessionTokenStore::liftSessionEndedMark() {
  QSettings settings;
  if (!settings.contains(QLatin1String(kSessionEndedKey)) && !settings.contains(QLatin1String(kEndedSessionIDKey)))
    return;
  settings.remove(QLatin1String(kSessionEndedKey));
  settings.remove(QLatin1String(kEndedSessionIDKey));
  settings.sync();
}

QString KeychainSessionTokenStore::heldSessionID() const {
  const QString account = QLatin1String(kSessionIDAccount);
  if (std::optional<QString> id = readItem(account, currentService(), Keyring::primary)) return *id;
  return readItem(account, currentService(), Keyring::fallback).value_or(QString());
}

void KeychainSessionTokenStore::writeSessionID(const QString& sessionID) const {
  const QString account = QLatin1String(kSessionIDAccount);
  if (writeItem(sessionID, account, Keyring::primary) == SecretStore::Write::stored) {
    deleteItem(account, currentService(), Keyring::fallback);
    return;
  }
  // A pair without its id is still a pair: it is only compared by its token.
  writeItem(sessionID, account, Keyring::fallback);
}

QString KeychainSessionTokenStore::knownSessionID(const QString& digest) const {
  std::lock_guard lock(m_sessionsLock);
  return m_sessionIDs.value(digest);
}

void KeychainSessionTokenStore::rememberSession(const QString& refreshToken, const QString& sessionID) {
  std::lock_guard lock(m_sessionsLock);
  m_lastRefreshToken = refreshToken;
  if (!sessionID.isEmpty()) m_sessionIDs.insert(sessionDigest(refreshToken), sessionID);
}

std::optional<QString> KeychainSessionTokenStore::lastRefreshToken() const {
  std::lock_guard lock(m_sessionsLock);
  return m_lastRefreshToken;
}

void KeychainSessionTokenStore::forgetLastRefreshToken() {
  std::lock_guard lock(m_sessionsLock);
  m_lastRefreshToken.reset();
}

SecretStore::Write KeychainSessionTokenStore::save(const QString& token, const QString& account) {
  const SecretStore::Write primary = writeItem(token, account, Keyring::primary);
  if (primary == SecretStore::Write::stored) {
    deleteItem(account, currentService(), Keyring::fallback);
  } else if (const SecretStore::Write fallback = writeItem(token, account, Keyring::fallback);
             fallback != SecretStore::Write::stored) {
    // A locked keyring is worth saying so: unlocking it would have kept the token.
    const bool locked = primary == SecretStore::Write::locked || fallback == SecretStore::Write::locked;
    return locked ? SecretStore::Write::locked : SecretStore::Write::refused;
  }
  deleteItem(account, legacyService(), Keyring::primary);
  deleteItem(account, legacyService(), Keyring::fallback);
  return SecretStore::Write::stored;
}

std::optional<QString> KeychainSessionTokenStore::load(const QString& account) {
  if (sessionEnded()) return std::nullopt;
  if (std::optional<QString> current = readItem(account, currentService(), Keyring::primary)) return current;
  // A token anywhere else moves to the current item; when that fails the old item stays for the next load.
  for (const auto& [service, which] : {std::pair{&currentService(), Keyring::fallback},
                                       std::pair{&legacyService(), Keyring::fallback}}) {
    if (std::optional<QString> found = readItem(account, *service, which)) {
      save(*found, account);
      return found;
    }
  }
  return std::nullopt;
}

bool KeychainSessionTokenStore::remove(const QString& account) { return removeItems(account).removedAny; }

KeychainSessionTokenStore::ItemsRemoval KeychainSessionTokenStore::removeItems(const QString& account) {
  ItemsRemoval result;
  // All four, whatever the earlier ones answered.
  for (const auto& [service, which] :
       {std::pair{&currentService(), Keyring::primary}, std::pair{&currentService(), Keyring::fallback},
        std::pair{&legacyService(), Keyring::primary}, std::pair{&legacyService(), Keyring::fallback}}) {
    const SecretStore::Removal removal = deleteItem(account, *service, which);
    if (removal == SecretStore::Removal::removed) result.removedAny = true;
    const bool refused = removal == SecretStore::Removal::refused || removal == SecretStore::Removal::locked;
    if (refused && !result.refusal) result.refusal = removal;
    // A keyring that stayed locked through its prompt is not asked again.
    if (removal == SecretStore::Removal::locked) break;
  }
  return result;
}

SecretStore* KeychainSessionTokenStore::keyring(Keyring which) const {
  return which == Keyring::primary ? m_primary.get() : m_fallback.get();
}

SecretStore::Lookup KeychainSessionTokenStore::lookupItem(const QString& account, const QString& service,
                                                          Keyring which) const {
  SecretStore* store = keyring(which);
  if (!store) return SecretStore::Lookup::of(SecretStore::Lookup::Status::absent);
  return store->lookup(service, account);
}

std::optional<QString> KeychainSessionTokenStore::readItem(const QString& account, const QString& service,
                                                           Keyring which) const {
  SecretStore* store = keyring(which);
  if (!store) return std::nullopt;
  const std::optional<QByteArray> data = store->read(service, account);
  if (!data) return std::nullopt;
  // Bytes that are not UTF-8 are no token.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString token = decoder(*data);
  if (decoder.hasError()) return std::nullopt;
  return token;
}

SecretStore::Write KeychainSessionTokenStore::writeItem(const QString& token, const QString& account,
                                                        Keyring which) const {
  SecretStore* store = keyring(which);
  return store ? store->write(currentService(), account, token.toUtf8()) : SecretStore::Write::refused;
}

SecretStore::Removal KeychainSessionTokenStore::deleteItem(const QString& account, const QString& service,
                                                           Keyring which) const {
  SecretStore* store = keyring(which);
  // A keyring this system does not have holds nothing.
  return store ? store->remove(service, account) : SecretStore::Removal::absent;
}

}  // namespace vorn
