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
  // What became of a pair: both stored, or the token ("access" or "refresh") whose save was refused first.
  using PairSave = std::optional<QString>;
  // Saves the pair a sign-in or a renewal hands out: a store that can tell keeps both or neither. This one saves
  // them one after the other and stops at a refusal, so a store that asks the person asks once.
  virtual PairSave saveTokens(const QString& accessToken, const QString& refreshToken) {
    if (!saveAccessToken(accessToken)) return QStringLiteral("access");
    if (!saveRefreshToken(refreshToken)) return QStringLiteral("refresh");
    return std::nullopt;
  }
  // Removes both tokens.
  virtual void clear() = 0;
  // Reads what a slow store keeps before it is first needed, without holding up the main thread; nothing to do for
  // a store in memory.
  virtual QCoro::Task<void> preload() { co_return; }
};

}  // namespace vorn
