#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// Why a project's sync stopped, with the sentence the cloud views show for it.
class SyncFailure {
 public:
  enum class Kind { missingFile, diverged, conflictForked, tooLarge, server, local };

  // `path` is bundle-relative.
  static SyncFailure missingFile(QString path);
  static SyncFailure diverged();
  static SyncFailure conflictForked(QUuid forkProjectID, QString forkName);
  static SyncFailure tooLarge();
  // `code` is the back end's error code; people never see it.
  static SyncFailure server(QString code);
  static SyncFailure local(QString message);

  Kind kind() const { return m_kind; }
  const QString& path() const { return m_text; }
  const QString& code() const { return m_text; }
  const QString& message() const { return m_text; }
  const QString& forkName() const { return m_text; }
  const QUuid& forkProjectID() const { return m_forkProjectID; }
  QString userMessage() const;
  // The sentence of a failure the engine tries again after by itself (a push the back end turned down).
  QString userMessageWhileRetrying() const { return userMessage() + QStringLiteral(" Vorn keeps trying on its own."); }

  friend bool operator==(const SyncFailure&, const SyncFailure&) = default;

 private:
  SyncFailure(Kind kind, QString text, QUuid fork = {}) : m_kind(kind), m_text(std::move(text)), m_forkProjectID(fork) {}

  Kind m_kind;
  // The path, the code, the message or the fork's name, by kind.
  QString m_text;
  QUuid m_forkProjectID;
};

// What a project's sync engine is doing, or why it stopped.
class SyncState {
 public:
  enum class Kind { idle, syncing, offlinePending, retrying, overQuota, signedOut, pausedByUser, failed };

  static const SyncState idle;
  static const SyncState syncing;
  static const SyncState offlinePending;
  static const SyncState retrying;
  static const SyncState overQuota;
  static const SyncState signedOut;
  static const SyncState pausedByUser;
  static SyncState failed(SyncFailure failure) { return SyncState(Kind::failed, std::move(failure)); }

  Kind kind() const { return m_kind; }
  // Set for `failed` only.
  const std::optional<SyncFailure>& failure() const { return m_failure; }

  friend bool operator==(const SyncState&, const SyncState&) = default;

 private:
  explicit SyncState(Kind kind, std::optional<SyncFailure> failure = std::nullopt)
      : m_kind(kind), m_failure(std::move(failure)) {}

  Kind m_kind;
  std::optional<SyncFailure> m_failure;
};

inline const SyncState SyncState::idle{Kind::idle};
inline const SyncState SyncState::syncing{Kind::syncing};
inline const SyncState SyncState::offlinePending{Kind::offlinePending};
inline const SyncState SyncState::retrying{Kind::retrying};
inline const SyncState SyncState::overQuota{Kind::overQuota};
inline const SyncState SyncState::signedOut{Kind::signedOut};
inline const SyncState SyncState::pausedByUser{Kind::pausedByUser};

}  // namespace vorn
